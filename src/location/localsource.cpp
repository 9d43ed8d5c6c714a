// SPDX-License-Identifier: GPL-2.0-or-later
#include "localsource.h"

#include <sys/stat.h>

#include "dirload.h"
#include "dirreader.h"
#include "dirwatcher.h"

LocalSource::LocalSource(QObject *parent)
    : ListingSource(parent)
    , pWatcher(new DirWatcher(this))
{
    // Signal to signal: the watcher's events go out unchanged as this source's own. The watcher is
    // a child of the source and is deleted with it.
    connect(pWatcher, &DirWatcher::changed, this, &ListingSource::changed);
}

std::shared_ptr<ListingLoad> LocalSource::read(const QByteArray &path, const ReadOptions &options,
                                               QObject *receiver, Done done, Prepare prepare,
                                               BeforeExamine beforeExamine)
{
    // The callbacks are moved on, so what they captured is not copied again.
    return DirLoad::start(path, options, receiver, std::move(done), std::move(prepare),
                          std::move(beforeExamine));
}

bool LocalSource::examine(const QByteArray &dirPath, const QByteArray &name,
                          const ReadOptions &options, DirEntry &entry) const
{
    return DirReader::examine(dirPath, name, options, entry);
}

int LocalSource::watch(const QByteArray &path, bool contentChanges, int *error)
{
    return pWatcher->add(path, contentChanges, error);
}

int LocalSource::watchContent(const QByteArray &path) const
{
    return pWatcher->addContentChanges(path);
}

void LocalSource::unwatch(int wd)
{
    pWatcher->remove(wd);
}

QString LocalSource::unwatchedReason(int error) const
{
    return DirWatcher::reason(error);
}

bool LocalSource::stamp(const QByteArray &path, qint64 out[3]) const
{
    struct stat st;
    // stat() follows links, so a link to a folder counts as a folder.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    out[0] = qint64(st.st_dev);
    out[1] = qint64(st.st_ino);
    // Seconds and nanoseconds become one number, 2 s and 5 ns giving 2000000005. Adding, removing
    // or renaming an entry changes this time, while device and inode tell a folder from another
    // put at the same path.
    out[2] = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}
