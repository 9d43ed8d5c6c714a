// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRANSFERPROGRESS_H
#define TRANSFERPROGRESS_H

#include <QtGlobal>

class QString;

// What a transfer engine tells about its progress, and how it learns that it is to stop. Called
// on the engine's thread; an implementation that shows it elsewhere makes its own crossing.
class TransferProgress
{
public:
    virtual ~TransferProgress() = default;

    virtual bool isAborted() const = 0;
    virtual void abort() = 0;
    // Work units: one per entry plus the bytes of its data.
    virtual void setTotal(qint64 llUnits) = 0;
    virtual void addTotal(qint64 llUnits) = 0;
    virtual void addDone(qint64 llUnits) = 0;
    // The entry being worked on, as the user knows it (or "Counting...").
    virtual void showPath(const QString &path) = 0;
    // A copy shares its data with the source (the file system keeps one set of extents for
    // both) rather than writing them again: once per job, at the first such file.
    virtual void showSharing() {}
};

#endif
