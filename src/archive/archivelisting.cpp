// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivelisting.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThreadPool>

#include "archiveentry.h"
#include "archivereader.h"
#include "dirreader.h"
#include "listingload.h"
#include "localsource.h"
#include "namebytes.h"

namespace {

// Few threads: each lists a whole archive, and a tab seldom has more than one open.
QThreadPool *listingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setExpiryTimeout(1000);
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// The archive file's identity and change: another file at its path, or one written again, is
// listed again. 0 or the errno that says why path is no archive's file.
int fileStamp(const QByteArray &path, qint64 out[3], qint64 *mtime = nullptr)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return ENOTDIR;
    out[0] = qint64(st.st_dev);
    out[1] = qint64(st.st_ino);
    out[2] = (qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^ qint64(st.st_size);
    if (mtime)
        *mtime = st.st_mtim.tv_sec;
    return 0;
}

DirEntry dotDot(qint64 mtime)
{
    DirEntry entry;
    entry.name = QByteArrayLiteral("..");
    entry.text = QStringLiteral("..");
    entry.mode = S_IFDIR | 0755;
    entry.mtime = mtime;
    entry.dir = true;
    return entry;
}

bool keeps(const DirEntry &entry, const ReadOptions &options)
{
    if (options.bNoLinks && entry.link)
        return false;
    return !options.bDirsOnly || entry.dir;
}

// One archive's folders, each with its entries by name.
struct Folders
{
    qint64 stamp[3] = {0, 0, 0};
    qint64 mtime = 0;
    int error = 0;
    QString message;
    QHash<QByteArray, std::vector<DirEntry>> folders;
    QHash<QByteArray, QHash<QByteArray, size_t>> index;

    std::vector<DirEntry> &folder(const QByteArray &inside)
    {
        auto it = folders.find(inside);
        if (it == folders.end()) {
            it = folders.insert(inside, {});
            index.insert(inside, {});
        }
        return it.value();
    }

    // A later entry of the same name stands for the earlier one, as an extraction would leave
    // it; an implied folder never hides a real one.
    void add(const ArchiveEntry &entry)
    {
        QList<QByteArray> components;
        if (ArchiveEntry::splitName(entry.name, components) != ArchiveEntry::NameCheck::Safe)
            return;
        const QByteArray leaf = components.takeLast();
        const QByteArray parent = components.join('/');
        DirEntry row;
        row.name = leaf;
        row.text = NameBytes::display(leaf);
        row.size = entry.type == ArchiveEntry::Type::File ? entry.size : 0;
        row.mtime = entry.mtime;
        row.uid = entry.uid;
        row.mode = entry.mode;
        row.dir = entry.type == ArchiveEntry::Type::Directory;
        row.link = entry.type == ArchiveEntry::Type::Symlink;
        if (row.dir)
            folder(parent.isEmpty() ? leaf : parent + '/' + leaf);
        std::vector<DirEntry> &rows = folder(parent);
        QHash<QByteArray, size_t> &names = index[parent];
        const auto it = names.constFind(leaf);
        if (it == names.constEnd()) {
            names.insert(leaf, rows.size());
            rows.push_back(std::move(row));
        } else if (!entry.implied) {
            rows[it.value()] = std::move(row);
        }
    }
};

// Every source of the program finds the listings the others made while one of them still holds
// it: a tab makes a source for its tree and a new one for its list at each change of folder, and
// a folder entered inside an archive must not list the whole archive again.
struct Listings
{
    std::mutex mutex;
    QHash<QByteArray, std::weak_ptr<Folders>> listed;
    // Held while an archive is listed, so that two reads of one archive list it once.
    QHash<QByteArray, std::shared_ptr<std::mutex>> listing;
    // The files found to be archives, each with its stamp then: telling a large zip by its
    // content reads its whole central directory, and a model asks at each change of folder.
    QHash<QByteArray, std::array<qint64, 3>> recognised;
};

Listings &listings()
{
    static Listings shared;
    return shared;
}

} // namespace

struct ArchiveListing::Cache
{
    std::atomic<bool> bStop{false};
    std::mutex mutex;
    // What this source read, kept while it lives.
    QHash<QByteArray, std::shared_ptr<Folders>> archives;

    std::shared_ptr<Folders> cached(const QByteArray &archive)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return archives.value(archive);
    }

    void keep(const QByteArray &archive, const std::shared_ptr<Folders> &folders)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        archives.insert(archive, folders);
    }

    std::shared_ptr<Folders> folders(const QByteArray &archive)
    {
        Listings &shared = listings();
        std::shared_ptr<std::mutex> serial;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            std::shared_ptr<std::mutex> &one = shared.listing[archive];
            if (!one)
                one = std::make_shared<std::mutex>();
            serial = one;
        }
        const std::lock_guard<std::mutex> listingOne(*serial);
        auto fresh = std::make_shared<Folders>();
        fresh->error = fileStamp(archive, fresh->stamp, &fresh->mtime);
        if (fresh->error != 0)
            return fresh;
        const auto current = [&fresh](const std::shared_ptr<Folders> &known) {
            return known && std::equal(fresh->stamp, fresh->stamp + 3, known->stamp);
        };
        std::shared_ptr<Folders> known = cached(archive);
        if (!current(known)) {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            known = shared.listed.value(archive).lock();
        }
        if (current(known)) {
            keep(archive, known);
            return known;
        }
        QVector<ArchiveEntry> entries;
        if (!ArchiveReader::list(archive, entries, fresh->message, &bStop) && entries.isEmpty())
            fresh->error = bStop ? ECANCELED : EIO;
        fresh->folder(QByteArray());
        for (const ArchiveEntry &entry : qAsConst(entries))
            fresh->add(entry);
        if (!bStop) {
            keep(archive, fresh);
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.listed.insert(archive, fresh);
        }
        return fresh;
    }
};

namespace {

// One read of a folder inside an archive, on the listing pool.
class ArchiveLoad : public ListingLoad
{
public:
    void cancel() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        bCancelled = true;
    }

    void deliver(int error, const ListingSource::Entries &entries)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (bCancelled)
            return;
        ListingSource::Done done = fnDone;
        QMetaObject::invokeMethod(
            pReceiver, [done, error, entries] { done(error, entries); }, Qt::QueuedConnection);
    }

    bool cancelled() const { return bCancelled; }

    std::mutex mutex;
    std::atomic<bool> bCancelled{false};
    QObject *pReceiver = nullptr;
    ListingSource::Done fnDone;
};

} // namespace

ArchiveListing::ArchiveListing(QObject *parent)
    : ListingSource(parent)
    , pCache(std::make_shared<Cache>())
    , pLocal(new LocalSource(this))
{
    connect(pLocal, &ListingSource::changed, this, &ListingSource::changed);
}

ArchiveListing::~ArchiveListing()
{
    pCache->bStop = true;
}

bool ArchiveListing::isArchive(const QByteArray &path)
{
    std::array<qint64, 3> stamp;
    if (fileStamp(path, stamp.data()) != 0)
        return false;
    Listings &shared = listings();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        const auto it = shared.recognised.constFind(path);
        if (it != shared.recognised.constEnd() && it.value() == stamp)
            return true;
    }
    if (!ArchiveReader::isArchive(path))
        return false;
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.recognised.insert(path, stamp);
    return true;
}

bool ArchiveListing::split(const QByteArray &path, QByteArray &archive, QByteArray &inside,
                           int *error)
{
    const QByteArray clean = NameBytes::cleanPath(path);
    int iEnd = 0;
    while (iEnd >= 0) {
        iEnd = clean.indexOf('/', iEnd + 1);
        const QByteArray prefix = iEnd < 0 ? clean : clean.left(iEnd);
        struct stat st;
        if (::stat(prefix.constData(), &st) != 0) {
            if (error)
                *error = errno;
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            archive = prefix;
            inside = iEnd < 0 ? QByteArray() : clean.mid(iEnd + 1);
            return true;
        }
    }
    if (error)
        *error = 0;
    return false;
}

std::shared_ptr<ListingLoad> ArchiveListing::read(const QByteArray &path,
                                                  const ReadOptions &options, QObject *receiver,
                                                  Done done, Prepare prepare,
                                                  BeforeExamine beforeExamine)
{
    QByteArray archive;
    QByteArray inside;
    int error = 0;
    if (!split(path, archive, inside, &error) && error == 0)
        return pLocal->read(path, options, receiver, std::move(done), std::move(prepare),
                            std::move(beforeExamine));
    auto load = std::make_shared<ArchiveLoad>();
    load->pReceiver = receiver;
    load->fnDone = std::move(done);
    std::shared_ptr<Cache> cache = pCache;
    listingPool()->start([load, cache, archive, inside, options, prepare, error] {
        auto entries = std::make_shared<std::vector<DirEntry>>();
        int result = error;
        if (result == 0) {
            const std::shared_ptr<Folders> folders = cache->folders(archive);
            const auto it = folders->folders.constFind(inside);
            result = folders->error                      ? folders->error
                     : it == folders->folders.constEnd() ? ENOENT
                                                         : 0;
            if (result == 0) {
                if (options.bDotDot)
                    entries->push_back(dotDot(folders->mtime));
                for (const DirEntry &entry : it.value()) {
                    if (keeps(entry, options))
                        entries->push_back(entry);
                }
                DirReader::sort(*entries, options.order);
            }
        }
        if (prepare && !load->cancelled())
            prepare(result, entries);
        load->deliver(result, entries);
    });
    return load;
}

// A model reaches a folder through each component of its path. An archive's file on the way is
// a folder of this source; so is a folder inside an archive not listed yet, which its read then
// finds or reports missing: listing here would hold the GUI thread for the whole archive.
bool ArchiveListing::examine(const QByteArray &dirPath, const QByteArray &name,
                             const ReadOptions &options, DirEntry &entry) const
{
    QByteArray archive;
    QByteArray inside;
    int error = 0;
    if (!split(dirPath, archive, inside, &error)) {
        if (error != 0)
            return false;
        ReadOptions all = options;
        all.bDirsOnly = false;
        if (!pLocal->examine(dirPath, name, all, entry))
            return false;
        const QByteArray full = NameBytes::join(dirPath, name);
        if (!entry.dir && S_ISREG(entry.mode) && isArchive(full))
            entry.dir = true;
        return keeps(entry, options);
    }
    const std::shared_ptr<Folders> folders = pCache->cached(archive);
    if (!folders) {
        entry = dotDot(0);
        entry.name = name;
        entry.text = NameBytes::display(name);
        return keeps(entry, options);
    }
    const auto names = folders->index.constFind(inside);
    if (names == folders->index.constEnd())
        return false;
    const auto row = names->constFind(name);
    if (row == names->constEnd())
        return false;
    entry = folders->folders.constFind(inside)->at(row.value());
    return keeps(entry, options);
}

int ArchiveListing::watch(const QByteArray &path, bool contentChanges, int *error)
{
    QByteArray archive;
    QByteArray inside;
    int splitError = 0;
    if (!split(path, archive, inside, &splitError) && splitError == 0)
        return pLocal->watch(path, contentChanges, error);
    if (error)
        *error = 0;
    return -1;
}

int ArchiveListing::watchContent(const QByteArray &path) const
{
    QByteArray archive;
    QByteArray inside;
    int error = 0;
    if (!split(path, archive, inside, &error) && error == 0)
        return pLocal->watchContent(path);
    return -1;
}

void ArchiveListing::unwatch(int wd)
{
    pLocal->unwatch(wd);
}

// An archive is read once and looked at again on the poll: nothing the user must be told.
QString ArchiveListing::unwatchedReason(int error) const
{
    return error == 0 ? QString() : pLocal->unwatchedReason(error);
}

bool ArchiveListing::stamp(const QByteArray &path, qint64 out[3]) const
{
    QByteArray archive;
    QByteArray inside;
    int error = 0;
    if (!split(path, archive, inside, &error))
        return error == 0 && pLocal->stamp(path, out);
    if (fileStamp(archive, out) != 0)
        return false;
    const std::shared_ptr<Folders> folders = pCache->cached(archive);
    // Not listed yet, or listed from another file: the folder is read again either way.
    return !folders || !std::equal(out, out + 3, folders->stamp)
           || folders->folders.contains(inside);
}

QString ArchiveListing::listingError(const QByteArray &archive) const
{
    const std::shared_ptr<Folders> folders = pCache->cached(archive);
    return folders ? folders->message : QString();
}
