// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TREEPURGE_H
#define TREEPURGE_H

#include <functional>
#include <sys/types.h>

#include <QByteArray>
#include <QtGlobal>

// Deletes what lies below one directory with several threads at once, each on a folder of its
// own, every call relative to that folder's descriptor. It never asks and never warns: whatever
// would need a word (a failure, a mount point, a read-only file the user is to be asked about)
// stays where it is, with the folders above it, for the caller's own walk, which then meets only
// those entries and asks about them in its own order. A silent entry is gone either way, so what
// remains, and hence every question, does not depend on which thread came first.
class TreePurge
{
public:
    // Threads for a tree on device dev: one on a rotational disk, where more would only make the
    // head seek; a few elsewhere (solid state, memory file systems, a virtio disk, whose kind the
    // guest is not told), at most the number of cores.
    // QUORVEL_WORKERS in the environment sets the number (1: no threads at all).
    static int workersFor(dev_t dev);

    // dev: the device of the job's item; another one below is a mount point. bKeepReadOnly: the
    // user is to be asked about read-only regular files, which therefore stay.
    TreePurge(int iWorkers, dev_t dev, bool bKeepReadOnly);

    // Empties the directory open on fd (path: where it is shown). aborted is polled on the
    // calling thread often enough for a stop within 100 ms; done gets, on the calling thread, the
    // work units (size + 1 per file) and the files deleted since its last call. After an abort
    // nothing more goes. True when everything below fd went.
    bool run(int fd, const QByteArray &path, const std::function<bool()> &aborted,
             const std::function<void(qint64 llUnits, qint64 llFiles)> &done);

private:
    int iWorkers;
    dev_t devTree;
    bool bKeepReadOnly;
};

#endif
