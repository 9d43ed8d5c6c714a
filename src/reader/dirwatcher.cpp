// SPDX-License-Identifier: GPL-2.0-or-later
#include "dirwatcher.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>

// Turns what one inotify descriptor reports into batches of WatchEvent. The constructor opens the
// descriptor non-blocking and ties it to a socket notifier, which runs readEvents() when there is
// something to read; that empties the queue and emits changed() once for the lot. When the
// descriptor cannot be opened, its errno is kept for add() to pass on, no notifier exists, and the
// other calls return without touching inotify.
DirWatcher::DirWatcher(QObject *parent)
    : QObject(parent)
    , iFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (iFd < 0) {
        iInitError = errno;
        return;
    }
    pNotifier = new QSocketNotifier(iFd, QSocketNotifier::Read, this);
    connect(pNotifier, &QSocketNotifier::activated, this, &DirWatcher::readEvents);
}

DirWatcher::~DirWatcher()
{
    if (iFd >= 0)
        ::close(iFd);
}

namespace {

const quint32 contentMask = IN_CLOSE_WRITE | IN_ATTRIB | IN_MODIFY;

} // namespace

int DirWatcher::add(const QByteArray &path, bool contentChanges, int *error)
{
    if (iFd < 0) {
        if (error)
            *error = iInitError;
        return -1;
    }
    // IN_ONLYDIR and IN_DONT_FOLLOW make the call fail for a file or a link instead of watching it
    // or its target.
    quint32 mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                   | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    if (contentChanges)
        mask |= contentMask;
    const int wd = ::inotify_add_watch(iFd, path.constData(), mask);
    if (wd < 0 && error)
        *error = errno;
    return wd;
}

QString DirWatcher::reason(int error)
{
    if (error == ENOSPC)
        return QStringLiteral(
            "the limit of inotify watches is reached, fs.inotify.max_user_watches");
    if (error == EMFILE)
        return QStringLiteral("the limit of inotify instances is reached");
    return QString::fromLocal8Bit(std::strerror(error));
}

int DirWatcher::addContentChanges(const QByteArray &path) const
{
    if (iFd < 0)
        return -1;
    // IN_MASK_ADD joins these bits to an existing watch; without it they would replace the
    // creation, deletion and move events that add() asked for.
    return ::inotify_add_watch(iFd, path.constData(),
                               contentMask | IN_MASK_ADD | IN_ONLYDIR | IN_DONT_FOLLOW);
}

void DirWatcher::remove(int wd)
{
    if (iFd >= 0 && wd >= 0)
        ::inotify_rm_watch(iFd, wd);
}

void DirWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    QVector<WatchEvent> events;
    for (;;) {
        const ssize_t n = ::read(iFd, buffer, sizeof buffer);
        // The descriptor does not block, so an emptied queue ends the loop with -1 and EAGAIN.
        if (n <= 0)
            break;
        for (ssize_t pos = 0; pos < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + pos);
            // len counts the NUL padding after the name too, so it leads to the next record, while
            // the name itself is taken up to its first NUL.
            pos += ssize_t(sizeof(struct inotify_event) + e->len);
            WatchEvent event;
            event.wd = e->wd;
            event.mask = e->mask;
            event.cookie = e->cookie;
            if (e->len > 0)
                event.name = QByteArray(e->name);
            events.append(event);
        }
    }
    if (!events.isEmpty())
        emit changed(events);
}
