// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIRREADER_H
#define DIRREADER_H

#include <atomic>
#include <functional>
#include <vector>

#include <QByteArray>

#include "direntry.h"
#include "readoptions.h"

// Reads one directory with getdents64 and fstatat and sorts the result. Large directories are
// examined and sorted by several threads; the caller's thread is never the GUI thread.
class DirReader
{
public:
    using Step = std::function<void()>;
    using Chunk = std::function<void(size_t begin, size_t end)>;

    // 0, or the errno of the failed open or read. cancel is polled between the steps;
    // beforeExamine, when given, runs once the folder is open, before any entry is examined.
    static int read(const QByteArray &path, const ReadOptions &options,
                    const std::atomic<bool> &cancel, std::vector<DirEntry> &out,
                    const Step &beforeExamine = {});

    // Fills entry for name in the directory dirPath; false when it is gone or is left out by
    // the options.
    static bool examine(const QByteArray &dirPath, const QByteArray &name,
                        const ReadOptions &options, DirEntry &entry);

    static void sort(std::vector<DirEntry> &entries, const EntryOrder &order);

    // Threads for n entries: one for small directories, where starting threads costs more.
    static int threadsFor(size_t n);
    // Runs work over [0, n) in threadsFor(n) contiguous chunks, one thread each (the caller's
    // alone when that is one), and returns when all are done.
    static void forChunks(size_t n, const Chunk &work);
};

#endif
