// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRANSFERJOB_H
#define TRANSFERJOB_H

#include <QByteArray>
#include <QList>

#include "aglobal.h"

// A job on an archive rather than a transfer of files: Extract (sources: the archive; destination:
// the folder it goes into), Pack (the sources into a new archive at destination, whose suffix
// names its format), Test (sources: the archive, every entry read and checked).
enum class ArchiveOp : int { None, Extract, Pack, Test };

// One transfer as the user asked for it, handed to a JobQueue: what to do, to which entries (the
// bytes of their paths, as the directory entries have them), and where to.
struct TransferJob
{
    TransferOp op = TransferOp::Copy;
    QList<QByteArray> sources;
    // The directory the sources go into (Copy, Move), or the one source's new path (CopyFileTo,
    // MoveTo); unused by a Delete.
    QByteArray destination;
    // The user agreed to the whole of a delete before it was submitted.
    bool bDeleteAgreed = false;
    // Waits for the queued jobs submitted before it, instead of starting at once.
    bool bQueued = false;
    // Ask at the end: a file that needs an answer waits in the job's pending questions while the
    // job goes on with the rest (see JobQueue::answer). Jobs the user starts set it by default.
    bool bAskAtEnd = false;
    // With an archive operation, op is unused.
    ArchiveOp archive = ArchiveOp::None;
    // Extract: the names inside the archive to extract (with all under those that are folders),
    // all when empty.
    QList<QByteArray> entries;
    // Pack: 0 to 9 (zstd up to 19), below 0 the format's default.
    int iLevel = -1;
};

#endif
