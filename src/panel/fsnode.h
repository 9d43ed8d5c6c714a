// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FSNODE_H
#define FSNODE_H

#include <memory>
#include <vector>

#include <QByteArray>

#include "direntry.h"
#include "nameindex.h"
#include "watchevent.h"

class DirLoad;
class ListingLoad;
struct FsDir;
struct FsNode;

// A directory's read made into nodes on the reader's thread, in the read's order, with their
// index by name and their totals: handing them to the views costs the GUI thread little more
// than moving pointers.
struct FsRead
{
    std::vector<std::unique_ptr<FsNode>> nodes;
    NameIndex names;
    qint64 iDirs = 0;
    qint64 iFiles = 0;
    qint64 iBytes = 0;
    // The watch the reader's thread added the content changes to, or -1.
    int iWatch = -1;
};

// One item of a listing model. A directory that has been looked into carries an FsDir.
struct FsNode
{
    DirEntry entry;
    FsNode *parent = nullptr;
    std::unique_ptr<FsDir> dir;
    // Where the node was last found among its parent's rows; checked before it is trusted.
    mutable int iRowHint = 0;
    // Left out by the filter text: the node is in its parent's hidden list, not in its rows.
    bool bHidden = false;
    // The model's icon for the type the name says, once a view has asked; -1 before.
    mutable int iTypeIcon = -1;
};

// The children of a directory node and the state of their reading.
//   Unread -> Reading (a pool thread reads and sorts) -> Batching (sorted rows are handed to the
//   views a few milliseconds' worth per event-loop turn) -> Read (changes come through inotify).
// Events that arrive before Read wait in deferred and are applied once the rows are complete.
struct FsDir
{
    enum State { Unread, Reading, Batching, Read };

    QByteArray baPath;
    std::vector<std::unique_ptr<FsNode>> rows;
    // Children the filter text hides; unordered.
    std::vector<std::unique_ptr<FsNode>> hidden;
    // Every child, shown or hidden, by name: a change on disk names its entry, and a directory
    // of a million entries cannot be searched row by row for each. Keyed by the bytes: two
    // names that show alike are two entries.
    NameIndex names;
    State state = Unread;
    int iWatch = -1;
    std::shared_ptr<ListingLoad> load;
    quint64 iLoadId = 0;
    std::shared_ptr<DirLoad> sortLoad;
    quint64 iSortId = 0;
    // Counts changes of the rows, so that a sort of an older copy is known to be stale.
    quint64 iGeneration = 0;
    std::shared_ptr<FsRead> pending;
    size_t iPendingNext = 0;
    // The most rows the next batch hands over.
    size_t iBatchRows = 4096;
    bool bResortAfterBatches = false;
    std::vector<WatchEvent> deferred;
    // Totals over every child but "..", the hidden ones included.
    qint64 iDirs = 0;
    qint64 iFiles = 0;
    qint64 iBytes = 0;
};

#endif
