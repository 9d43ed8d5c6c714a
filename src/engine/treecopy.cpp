// SPDX-License-Identifier: GPL-2.0-or-later
#include "treecopy.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "folderpool.h"
#include "fsprimitives.h"
#include "walkdir.h"

namespace {

// Larger files stay for the walk, which shows each of them with its own progress: the threads
// gain nothing on them, the disk's bandwidth being the limit, and a file is counted done only
// once it is whole.
constexpr qint64 kLargest = 4 * 1048576;
constexpr size_t kChunk = 1048576;
constexpr auto kPoll = std::chrono::milliseconds(20);
// As in the walk: below this many levels every folder is shown; deeper, where putting a path
// together costs as much as its levels, one ten times a second.
constexpr int kShownEveryFolder = 64;
constexpr qint64 kShownEveryMs = 100;

qint64 coarseMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// For the calls whose failure changes nothing: glibc may mark them warn_unused_result.
void ignoreResult(int) {}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Folders open at once over all threads, two descriptors each: a folder found beyond it stays
// for the walk, which keeps a budget of its own.
int mostOpen()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 16;
    return int(qBound<rlim_t>(16, limit.rlim_cur / 8, 1024));
}

// A source entry whose copy is whole, in a move: it goes once the copy is flushed.
struct MOVED
{
    QByteArray name;
    struct stat st;
};

// One folder: its source, read whole, and its copy, open until everything below is done.
struct TASK
{
    WalkDir in;
    UniqueFd out;
    int iOut = -1;
    TASK *pUp = nullptr;
    QByteArray name;
    // Levels below the job's item.
    int iDepth = 0;
    bool bMade = false;
    mode_t mode = 0;
    struct timespec times[2] = {};
    // Its own listing, and each folder below it not done yet.
    std::atomic<int> iPending{1};
    // Something below it stays.
    std::atomic<bool> bKept{false};
    // Written under the pool's lock: children finish on any thread.
    TreeCopy::LEFT left;
};

struct POOL : FolderPool<TASK>
{
    bool bMoving = false;
    QSet<QPair<dev_t, ino_t>> *pMadeDirs = nullptr;
    int iMostOpen = 16;
    // Folders to be shown before the threads read them, and how many were: each thread waits
    // for its own, so that the user (and a test) sees a folder before anything in it is done.
    std::condition_variable shownCv;
    std::vector<QByteArray> vShow;
    qint64 llShowAsked = 0;
    qint64 llShowDone = 0;
    std::atomic<qint64> llShownAtMs{0};
    std::atomic<bool> bShareRefused{false};
    // The kernel's copy between the two file systems: not tried yet, being tried by one thread
    // (the others use read and write meanwhile), working, refused. It is asked once per job.
    enum { kUntried, kTrying, kWorks, kRefused };
    std::atomic<int> iKernelCopy{kUntried};
    std::atomic<bool> bShared{false};
    std::atomic<qint64> llAttributesLost{0};

    void leave(TASK *task, const QByteArray &name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        task->left.setNames.insert(name);
        task->bKept = true;
    }

    void work()
    {
        while (TASK *task = next()) {
            if (task->iDepth <= kShownEveryFolder || shownLongAgo())
                show(pathOf(task));
            copyListing(task);
            finish(task);
        }
    }

    bool shownLongAgo()
    {
        const qint64 llNow = coarseMs();
        qint64 llLast = llShownAtMs;
        return llNow - llLast >= kShownEveryMs
               && llShownAtMs.compare_exchange_strong(llLast, llNow);
    }

    void show(const QByteArray &path)
    {
        std::unique_lock<std::mutex> lock(mutex);
        vShow.push_back(path);
        const qint64 llTicket = ++llShowAsked;
        ended.notify_all();
        shownCv.wait(lock, [this, llTicket] { return llShowDone >= llTicket; });
    }

    void copyListing(TASK *task)
    {
        if (bStop) {
            task->bKept = true;
            return;
        }
        WalkDir &dir = task->in;
        while (const dirent *entry = dir.next()) {
            if (!fsprim::isDots(entry->d_name))
                dir.keep(entry);
        }
        // A listing read only in part is the walk's, whole: it reads it again and reports.
        if (errno != 0) {
            std::lock_guard<std::mutex> lock(mutex);
            task->left.bAll = true;
            task->bKept = true;
            return;
        }
        std::vector<MOVED> vMoved;
        for (int i = 0; i < dir.count(); ++i) {
            waitWhileHeld();
            const QByteArray name(dir.name(i));
            if (bStop || !entry(task, name, dir.type(i), vMoved))
                leave(task, name);
        }
        removeMoved(task, vMoved);
    }

    // The sources of whole copies go once the destination's file system wrote them out; after
    // an abort too. What cannot go stays for the walk, which finds its copy identical.
    void removeMoved(TASK *task, const std::vector<MOVED> &vMoved)
    {
        if (vMoved.empty())
            return;
        if (::syncfs(task->iOut) != 0) {
            for (const MOVED &moved : vMoved)
                leave(task, moved.name);
            return;
        }
        const int fd = task->in.fd();
        for (const MOVED &moved : vMoved) {
            struct stat st;
            const char *name = moved.name.constData();
            if (!fsprim::statAt(fd, name, st) || st.st_dev != moved.st.st_dev
                || st.st_ino != moved.st.st_ino || st.st_size != moved.st.st_size
                || !sameTime(st.st_mtim, moved.st.st_mtim) || ::unlinkat(fd, name, 0) != 0) {
                leave(task, moved.name);
                continue;
            }
            llUnits += moved.st.st_size + 1;
            ++llFiles;
        }
    }

    // One entry, all or nothing: false when it stays for the walk as it was.
    bool entry(TASK *task, const QByteArray &name, unsigned char type, std::vector<MOVED> &vMoved)
    {
        const char *csName = name.constData();
        struct stat st;
        // A regular file listed in a new folder is opened without a look first.
        const bool bListed = task->bMade && type == DT_REG;
        if (!bListed && !fsprim::statAt(task->in.fd(), csName, st))
            return false;
        if (!task->bMade && !S_ISDIR(st.st_mode) && !nameIsFree(task, csName))
            return false;
        struct stat stCopied;
        if (bListed || S_ISREG(st.st_mode)) {
            if (!copyFile(task, csName, stCopied))
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            if (!copyLink(task, csName, st))
                return false;
            stCopied = st;
        } else if (S_ISDIR(st.st_mode)) {
            return enter(task, name, st);
        } else {
            return false;
        }
        if (bMoving) {
            vMoved.push_back(MOVED{name, stCopied});
        } else {
            llUnits += stCopied.st_size + 1;
            ++llFiles;
        }
        return true;
    }

    // Only a name that is not there is free.
    static bool nameIsFree(TASK *task, const char *name)
    {
        struct stat st;
        return !fsprim::statAt(task->iOut, name, st) && errno == ENOENT;
    }

    bool copyFile(TASK *task, const char *name, struct stat &st)
    {
        const UniqueFd in(::openat(task->in.fd(), name,
                                   O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        // Holes, more names than one and large files are the walk's.
        if (!in.isValid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1
            || st.st_size > kLargest || qint64(st.st_blocks) * 512 < qint64(st.st_size))
            return false;
        QByteArray temp;
        UniqueFd out(fsprim::openUnnamed(task->iOut, st.st_mode & 0777));
        if (!out.isValid()) {
            if (!fsprim::unnamedRefused(errno))
                return false;
            const auto make = [task](const char *tempName) {
                return ::openat(task->iOut, tempName,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            };
            out.reset(fsprim::makeTempAt(QByteArray(name), temp, make));
            if (!out.isValid())
                return false;
        }
        const bool bPlaced = fill(in.get(), out.get(), st) && place(task, name, out, temp);
        if (!bPlaced && !temp.isEmpty())
            ::unlinkat(task->iOut, temp.constData(), 0);
        return bPlaced;
    }

    // Data, owner, attributes, times and mode, as the engine's own copy gives them, in its order:
    // the owner before the data, the mode last, since writes and owner changes clear the set-ID
    // bits.
    bool fill(int fdIn, int fdOut, const struct stat &st)
    {
        struct stat stNew;
        if (::fstat(fdOut, &stNew) != 0)
            return false;
        // An owner the user may not give leaves the file to the user, as in the engine's copy.
        if (stNew.st_uid != st.st_uid || stNew.st_gid != st.st_gid)
            ignoreResult(::fchown(fdOut, st.st_uid, st.st_gid));
        if (!copyData(fdIn, fdOut, st))
            return false;
        struct stat stNow;
        if (::fstat(fdIn, &stNow) != 0 || stNow.st_size != st.st_size
            || !sameTime(stNow.st_ctim, st.st_ctim))
            return false;
        if (!fsprim::copyAttributes(fdIn, fdOut))
            ++llAttributesLost;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(fdOut, times) != 0)
            return false;
        const mode_t mode = st.st_mode & 07777;
        return ((mode & (S_ISUID | S_ISGID)) == 0 && (stNew.st_mode & 07777) == mode)
               || ::fchmod(fdOut, mode) == 0;
    }

    bool copyData(int fdIn, int fdOut, const struct stat &st)
    {
        if (st.st_size == 0)
            return true;
        if (!bShareRefused) {
            if (::ioctl(fdOut, FICLONE, fdIn) == 0) {
                bShared = true;
                return true;
            }
            if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOTTY || errno == ENOSYS
                || errno == EINVAL || errno == EPERM || errno == ETXTBSY)
                bShareRefused = true;
        }
        qint64 llPos = 0;
        int iState = iKernelCopy;
        const bool bTrying
            = iState == kUntried && iKernelCopy.compare_exchange_strong(iState, kTrying);
        while ((bTrying || iState == kWorks) && llPos < st.st_size && !bStop) {
            const ssize_t n = ::copy_file_range(fdIn, nullptr, fdOut, nullptr, kChunk, 0);
            if (n <= 0) {
                if (n < 0 && (errno == EXDEV || errno == ENOSYS))
                    iState = kRefused;
                break;
            }
            llPos += n;
        }
        if (bTrying)
            iKernelCopy = iState == kRefused ? kRefused : llPos > 0 ? kWorks : kUntried;
        std::vector<char> buffer;
        while (llPos < st.st_size && !bStop) {
            if (buffer.empty())
                buffer.resize(kChunk);
            if (::lseek(fdIn, llPos, SEEK_SET) < 0 || ::lseek(fdOut, llPos, SEEK_SET) < 0)
                return false;
            const ssize_t n = ::read(fdIn, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = ::write(fdOut, buffer.data() + off, size_t(n - off));
                if (w <= 0)
                    return false;
                off += w;
            }
            llPos += n;
        }
        // A source that changed its length meanwhile is the walk's to report; one that grew shows
        // in the look at its record that follows.
        return llPos == st.st_size && !bStop;
    }

    // Linked to its name only when nothing stands there.
    static bool place(TASK *task, const char *name, UniqueFd &out, const QByteArray &temp)
    {
        if (temp.isEmpty())
            return fsprim::linkUnnamed(out.get(), task->iOut, name) == 0;
        return out.reset() == 0
               && fsprim::renameNoReplaceAt(task->iOut, temp.constData(), task->iOut, name) == 0;
    }

    bool copyLink(TASK *task, const char *name, const struct stat &st)
    {
        QByteArray target;
        if (!fsprim::readLinkAt(task->in.fd(), name, st.st_size, target)
            || ::symlinkat(target.constData(), task->iOut, name) != 0)
            return false;
        ignoreResult(::fchownat(task->iOut, name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW));
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ignoreResult(::utimensat(task->iOut, name, times, AT_SYMLINK_NOFOLLOW));
        return true;
    }

    // A folder is made (or, in a folder that was there already, one there is taken as it is),
    // both sides opened, and handed to the threads. Anything short of that undoes what it made.
    bool enter(TASK *task, const QByteArray &name, const struct stat &st)
    {
        const char *csName = name.constData();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pMadeDirs->contains(qMakePair(st.st_dev, st.st_ino)))
                return false;
        }
        if (iOpen >= iMostOpen)
            return false;
        bool bMade = task->bMade;
        if (!bMade) {
            struct stat stDst;
            if (fsprim::statAt(task->iOut, csName, stDst)) {
                if (!S_ISDIR(stDst.st_mode))
                    return false;
            } else if (errno == ENOENT) {
                bMade = true;
            } else {
                return false;
            }
        }
        if (bMade && ::mkdirat(task->iOut, csName, (st.st_mode & 07777) | S_IRWXU) != 0)
            return false;
        auto child = std::make_unique<TASK>();
        child->out = fsprim::openDirAt(task->iOut, csName);
        struct stat stIn;
        struct stat stOut;
        if (!child->out.isValid() || ::fstat(child->out.get(), &stOut) != 0
            || !child->in.take(fsprim::openDirAt(task->in.fd(), csName))
            || ::fstat(child->in.fd(), &stIn) != 0 || stIn.st_dev != st.st_dev
            || stIn.st_ino != st.st_ino) {
            child.reset();
            if (bMade)
                ::unlinkat(task->iOut, csName, AT_REMOVEDIR);
            return false;
        }
        if (bMade) {
            std::lock_guard<std::mutex> lock(mutex);
            pMadeDirs->insert(qMakePair(stOut.st_dev, stOut.st_ino));
        }
        child->iOut = child->out.get();
        child->pUp = task;
        child->name = name;
        child->iDepth = task->iDepth + 1;
        child->bMade = bMade;
        child->left.bMade = bMade;
        child->mode = st.st_mode & 07777;
        child->times[0] = st.st_atim;
        child->times[1] = st.st_mtim;
        add(task, std::move(child));
        // Its outcome reaches this folder through finish().
        return true;
    }

    // A folder whose listing and folders below are all done gets its attributes, mode and times,
    // and in a move its source goes; one with something left below goes to the walk, with what
    // is left, and keeps its source. After an abort a new folder still gets what it can. The root
    // is the walk's to finish, and its end ends the pool.
    void finish(TASK *task)
    {
        finishUp(task, [this](TASK *done, TASK *up) {
            bool bKept = done->bKept || bStop;
            if (done->bMade && (!bKept || bStop) && !finishDir(done))
                bKept = true;
            if (!bKept && bMoving
                && ::unlinkat(up->in.fd(), done->name.constData(), AT_REMOVEDIR) != 0)
                bKept = true;
            if (bKept) {
                std::lock_guard<std::mutex> lock(mutex);
                up->left.setNames.insert(done->name);
                up->left.mapDirs[done->name] = std::move(done->left);
                up->bKept = true;
            }
        });
    }

    bool finishDir(TASK *task)
    {
        if (!fsprim::copyAttributes(task->in.fd(), task->iOut))
            ++llAttributesLost;
        if (::fchmod(task->iOut, task->mode) != 0)
            return false;
        ignoreResult(::futimens(task->iOut, task->times));
        return true;
    }
};

} // namespace

TreeCopy::TreeCopy(int workers, bool bMove, QSet<QPair<dev_t, ino_t>> &made, bool &bKernelRefused,
                   bool &bShareRefused)
    : iWorkers(workers)
    , bMoving(bMove)
    , setMadeDirs(made)
    , bKernelCopyRefused(bKernelRefused)
    , bSharingRefused(bShareRefused)
{
}

void TreeCopy::run(int fdIn, int fdOut, bool bMade, const QByteArray &path, int iDepth,
                   const std::function<bool()> &aborted,
                   const std::function<void(const DONE &)> &done,
                   const std::function<void(const QByteArray &)> &shown, LEFT &left)
{
    POOL pool;
    pool.bMoving = bMoving;
    pool.pMadeDirs = &setMadeDirs;
    pool.rootPath = path;
    pool.iMostOpen = mostOpen();
    pool.bShareRefused = bSharingRefused;
    pool.iKernelCopy = bKernelCopyRefused ? POOL::kRefused : POOL::kUntried;
    TASK root;
    root.iOut = fdOut;
    root.iDepth = iDepth;
    root.bMade = bMade;
    root.left.bMade = bMade;
    // A description of its own: reading the caller's would leave it at the end of the listing.
    if (!root.in.take(fsprim::openDirAt(fdIn, "."))) {
        left.bAll = true;
        return;
    }
    pool.vTodo.push_back(&root);
    std::vector<std::thread> threads;
    for (int i = 0; i < iWorkers; ++i)
        threads.emplace_back([&pool] { pool.work(); });
    bool bSharedShown = false;
    const auto forward = [&pool, &done, &bSharedShown] {
        DONE report;
        report.llUnits = pool.llUnits.exchange(0);
        report.llFiles = pool.llFiles.exchange(0);
        report.llAttributesLost = pool.llAttributesLost.exchange(0);
        report.bShared = pool.bShared && !bSharedShown;
        bSharedShown = bSharedShown || report.bShared;
        if (report.llUnits || report.llFiles || report.llAttributesLost || report.bShared)
            done(report);
    };
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        for (;;) {
            pool.ended.wait_for(lock, kPoll,
                                [&pool] { return pool.bFinished || !pool.vShow.empty(); });
            if (pool.bFinished)
                break;
            pool.bHold = true;
            std::vector<QByteArray> vShow;
            vShow.swap(pool.vShow);
            lock.unlock();
            for (const QByteArray &path : vShow)
                shown(path);
            // After the report, which may be where the user stops the job.
            forward();
            if (!pool.bStop && aborted())
                pool.bStop = true;
            lock.lock();
            pool.llShowDone += qint64(vShow.size());
            pool.bHold = false;
            pool.shownCv.notify_all();
            pool.wake.notify_all();
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    forward();
    bSharingRefused = pool.bShareRefused;
    bKernelCopyRefused = pool.iKernelCopy == POOL::kRefused;
    left = std::move(root.left);
}
