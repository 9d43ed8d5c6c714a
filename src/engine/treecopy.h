// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TREECOPY_H
#define TREECOPY_H

#include <functional>
#include <map>
#include <sys/types.h>

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QtGlobal>

// Copies (or moves) what lies below one directory into another with several threads at once,
// each on a folder of its own, every call relative to that folder's descriptors. It never asks
// and never warns: whatever would need a word (a name that is taken, a failure, a file with more
// names than one, a special file, a large or sparse file) stays where it is, and what it left is
// handed back for the caller's own walk, which then meets only those entries and asks about them
// in its own order. What the threads did is done either way, so what is left, and hence every
// question, does not depend on which thread came first.
//
// Each file is written without a name (or under a hidden temporary one) and linked to its name
// only once it is whole; a folder gets its mode and times once everything below it is in. In a
// move a source entry goes only after the destination's file system flushed its copy (one flush
// per folder), and a source folder only once nothing below it stayed.
class TreeCopy
{
public:
    // What the threads left below one folder for the caller's walk: the names of its entries to
    // work on (every entry when bAll: the folder could not be read whole), and for each folder
    // among them that they entered, what they left there.
    struct LEFT
    {
        QSet<QByteArray> setNames;
        std::map<QByteArray, LEFT> mapDirs;
        // The threads made the folder: it is this job's, and gets its mode and times from the walk.
        bool bMade = false;
        bool bAll = false;
    };
    // What the caller's progress learns, on its own thread, since the last call.
    struct DONE
    {
        // Work units (size + 1 per file) and entries done; entries whose extended attributes or
        // ACLs the destination refused; whether any copy shares its data with its source.
        qint64 llUnits = 0;
        qint64 llFiles = 0;
        qint64 llAttributesLost = 0;
        bool bShared = false;
    };

    // setMadeDirs: the directories this job made, by device and inode; a source among them is the
    // copy itself and stays for the walk, which refuses it. The threads add the ones they make.
    // bKernelCopyRefused, bShareRefused: the kernel refused to copy between the two file systems,
    // or to share extents there, once in this job; it will not change its mind. Both are updated.
    TreeCopy(int iWorkers, bool bMoving, QSet<QPair<dev_t, ino_t>> &setMadeDirs,
             bool &bKernelCopyRefused, bool &bShareRefused);

    // Copies what lies below the directory open on fdIn into the one open on fdOut (bMade: this job
    // made it, so nothing stands there yet). path: fdIn's path, bytes as shown, iDepth its levels
    // below the job's item; shown gets, on the calling thread, the path of each folder before the
    // threads work in it (deep below the item, of one ten times a second). aborted is
    // polled on the calling thread often enough for a stop within 100 ms; after it nothing more is
    // copied, and in a move only the sources of whole, flushed copies still go.
    void run(int fdIn, int fdOut, bool bMade, const QByteArray &path, int iDepth,
             const std::function<bool()> &aborted, const std::function<void(const DONE &)> &done,
             const std::function<void(const QByteArray &)> &shown, LEFT &left);

private:
    int iWorkers;
    bool bMoving;
    QSet<QPair<dev_t, ino_t>> &setMadeDirs;
    bool &bKernelCopyRefused;
    bool &bSharingRefused;
};

#endif
