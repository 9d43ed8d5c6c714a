// SPDX-License-Identifier: GPL-2.0-or-later
#include "treepurge.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QFile>

#include "folderpool.h"
#include "fsprimitives.h"
#include "walkdir.h"

namespace {

// The most workers any device gets: beyond it the directory locks of the kernel, not the cores,
// set the pace.
constexpr int kMostWorkers = 8;
// Folders open at once, over all workers; a folder found beyond it is left to the caller's walk,
// which keeps its own budget.
constexpr int kMostOpen = 256;
constexpr auto kPoll = std::chrono::milliseconds(20);

// A virtio disk is a file or volume of the host, whose kind its driver is never told: its
// rotational flag is the kernel's default for a disk that does not say, not a report. Such hosts
// keep their images on solid state or arrays mostly, and their caches take the seeks of several
// folders at once; a one-thread walk there is as slow as on the slowest disk.
bool unknownKind(const QByteArray &base)
{
    for (const char *tail : {"/device/driver", "/../device/driver"}) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink((base + tail).constData(), target, sizeof target - 1);
        if (n > 0)
            return QByteArray(target, int(n)).endsWith("/virtio_blk");
    }
    return false;
}

bool rotational(dev_t dev)
{
    const QByteArray base
        = "/sys/dev/block/" + QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    if (unknownKind(base))
        return false;
    // A partition has no queue of its own: its disk's is one level up.
    for (const char *tail : {"/queue/rotational", "/../queue/rotational"}) {
        QFile file(QString::fromLatin1(base + tail));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}

// One folder below the purged one, open until everything below it is done.
struct TASK
{
    WalkDir dir;
    TASK *pUp = nullptr;
    QByteArray name;
    // Its own listing, and each folder below it not done yet.
    std::atomic<int> iPending{1};
    // Something below it stays.
    std::atomic<bool> bKept{false};
};

struct POOL : FolderPool<TASK>
{
    dev_t devTree;
    bool bKeepReadOnly;

    // A task whose listing and folders below are all done is removed from the folder above,
    // unless something below it stays; the root task ends the pool.
    void finish(TASK *task)
    {
        finishUp(task, [this](TASK *done, TASK *up) {
            // Its descriptor goes before the folder itself.
            done->dir.close();
            if (done->bKept || bStop
                || ::unlinkat(up->dir.fd(), done->name.constData(), AT_REMOVEDIR) != 0)
                up->bKept = true;
        });
    }

    void work()
    {
        while (TASK *task = next()) {
            purge(task);
            finish(task);
        }
    }

    void purge(TASK *task)
    {
        if (bStop) {
            task->bKept = true;
            return;
        }
        WalkDir &dir = task->dir;
        for (;;) {
            const dirent *entry = dir.next();
            if (!entry)
                break;
            if (!fsprim::isDots(entry->d_name))
                dir.keep(entry);
        }
        if (errno != 0)
            task->bKept = true;
        for (int i = 0; i < dir.count(); ++i) {
            waitWhileHeld();
            if (bStop) {
                task->bKept = true;
                return;
            }
            if (!entry(task, dir.name(i)))
                task->bKept = true;
        }
    }

    // False when the entry stays.
    bool entry(TASK *task, const char *name)
    {
        const int fd = task->dir.fd();
        struct stat st;
        if (!fsprim::statAt(fd, name, st))
            return false;
        if (S_ISDIR(st.st_mode))
            return enter(task, name);
        if (bKeepReadOnly && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
            return false;
        if (::unlinkat(fd, name, 0) != 0)
            return false;
        llUnits += st.st_size + 1;
        ++llFiles;
        return true;
    }

    bool enter(TASK *task, const char *name)
    {
        if (iOpen >= kMostOpen)
            return false;
        UniqueFd fd = fsprim::openDirAt(task->dir.fd(), name);
        if (!fd.isValid())
            return false;
        auto child = std::make_unique<TASK>();
        child->pUp = task;
        child->name = name;
        if (fsprim::isMountRoot(fd.get(), devTree, [&] { return pathOf(child.get()); })
            || !child->dir.take(std::move(fd)))
            return false;
        add(task, std::move(child));
        // Its outcome reaches this folder through finish().
        return true;
    }
};

} // namespace

int TreePurge::workersFor(dev_t dev)
{
    if (const char *set = std::getenv("QUORVEL_WORKERS")) {
        const int n = std::atoi(set);
        if (n >= 1)
            return qMin(n, kMostWorkers);
    }
    const int iCores = int(std::thread::hardware_concurrency());
    // Device 0:x is a file system without a block device of its own (tmpfs, a network one).
    if (major(dev) != 0 && rotational(dev))
        return 1;
    return qBound(1, iCores, kMostWorkers);
}

TreePurge::TreePurge(int workers, dev_t dev, bool bKeep)
    : iWorkers(workers)
    , devTree(dev)
    , bKeepReadOnly(bKeep)
{
}

bool TreePurge::run(int fd, const QByteArray &path, const std::function<bool()> &aborted,
                    const std::function<void(qint64, qint64)> &done)
{
    POOL pool;
    pool.devTree = devTree;
    pool.bKeepReadOnly = bKeepReadOnly;
    pool.rootPath = path;
    TASK root;
    // A description of its own: reading the caller's would leave it at the end of the listing.
    if (!root.dir.take(fsprim::openDirAt(fd, ".")))
        return false;
    pool.vTodo.push_back(&root);
    std::vector<std::thread> threads;
    for (int i = 0; i < iWorkers; ++i)
        threads.emplace_back([&pool] { pool.work(); });
    const auto forward = [&pool, &done] {
        const qint64 llUnits = pool.llUnits.exchange(0);
        const qint64 llFiles = pool.llFiles.exchange(0);
        if (llUnits || llFiles)
            done(llUnits, llFiles);
    };
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        while (!pool.ended.wait_for(lock, kPoll, [&pool] { return pool.bFinished; })) {
            pool.bHold = true;
            lock.unlock();
            if (!pool.bStop && aborted())
                pool.bStop = true;
            forward();
            lock.lock();
            pool.bHold = false;
            pool.wake.notify_all();
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    forward();
    return !root.bKept;
}
