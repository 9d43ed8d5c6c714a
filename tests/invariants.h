// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef INVARIANTS_H
#define INVARIANTS_H

// What must hold on disk after any transfer job, whatever failed and whatever the user answered:
//   copy    the sources are byte-identical to before; nothing outside the destination changed;
//           every new destination entry stems from its source, and a file there either is
//           complete or visibly is not (its size differs); a destination file that stood there
//           before is either untouched or completely replaced; nothing that stood there vanished.
//   move    every item is in exactly one place, complete: still where it was, or at the
//           destination; nothing else changed.
//   delete  nothing outside the items was removed or changed; what is left of the items is as it
//           was.
// A job that reported nothing and was let run to its end (no Abort, no No) also left the
// complete result. Each check returns the violations it found, one line each.

#include <QMap>
#include <QString>
#include <QStringList>

#include "treesnapshot.h"

namespace invariants {

struct ENTRY
{
    char cType = '?'; // d directory, f regular file, l link, o anything else
    uint uMode = 0;
    qint64 llSize = 0;
    QByteArray baData; // digest of a file's bytes, a link's target
};

inline bool operator==(const ENTRY &a, const ENTRY &b)
{
    return a.cType == b.cType && a.uMode == b.uMode && a.llSize == b.llSize && a.baData == b.baData;
}

inline bool operator!=(const ENTRY &a, const ENTRY &b)
{
    return !(a == b);
}

// Every entry below a root by its path relative to the root.
using TREE = QMap<QString, ENTRY>;

inline ENTRY entryOf(const TreeSnapshot::Entry &from)
{
    ENTRY e;
    e.uMode = from.st.st_mode & 07777;
    e.llSize = from.st.st_size;
    if (from.isDir()) {
        e.cType = 'd';
        e.llSize = 0;
    } else if (from.isFile()) {
        e.cType = 'f';
        e.baData = from.bReadable ? from.digest : QByteArrayLiteral("<unreadable>");
    } else if (from.isLink()) {
        e.cType = 'l';
        e.uMode = 0;
        e.baData = from.target;
    } else {
        e.cType = 'o';
        e.uMode = from.st.st_mode;
    }
    return e;
}

inline TREE snapshot(const QString &root)
{
    TREE tree;
    const TreeSnapshot walked(root);
    for (const TreeSnapshot::Entry &e : walked.entries())
        tree.insert(e.name(), entryOf(e));
    return tree;
}

inline bool isAtOrBelow(const QString &path, const QString &top)
{
    return path == top || path.startsWith(top + QLatin1Char('/'));
}

inline QString describe(const ENTRY &e)
{
    return QStringLiteral("%1 %2 %3 bytes")
        .arg(e.cType)
        .arg(e.uMode, 4, 8, QLatin1Char('0'))
        .arg(e.llSize);
}

inline QString describe(const TREE &tree, const QString &path)
{
    return tree.contains(path) ? describe(tree.value(path)) : QStringLiteral("missing");
}

// The entries at and below top, by their path relative to top ("" for top itself).
inline TREE subtree(const TREE &tree, const QString &top)
{
    TREE out;
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        if (isAtOrBelow(it.key(), top))
            out.insert(it.key().mid(top.size()), it.value());
    }
    return out;
}

inline QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Entries outside the given tops must be as they were, and no entry may have appeared there.
inline void othersUnchanged(const TREE &before, const TREE &after, const QStringList &tops,
                            QStringList &violations)
{
    const auto outside = [&tops](const QString &path) {
        for (const QString &top : tops) {
            if (isAtOrBelow(path, top))
                return false;
        }
        return true;
    };
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (outside(it.key()) && after.value(it.key()) != it.value())
            violations << QStringLiteral("changed outside the job: %1 (was %2, now %3)")
                              .arg(it.key(), describe(it.value()), describe(after, it.key()));
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (outside(it.key()) && !before.contains(it.key()))
            violations << QStringLiteral("appeared outside the job: %1").arg(it.key());
    }
}

// One entry of a copy's destination against its source.
inline void checkCopied(const QString &path, const ENTRY &copy, const ENTRY *pSource,
                        const ENTRY *pOld, bool bComplete, QStringList &violations)
{
    if (pOld && copy == *pOld) {
        // Untouched; a directory merged into keeps its own mode.
        if (bComplete && pSource && copy.cType != 'd' && copy != *pSource)
            violations
                << QStringLiteral("not replaced by a job that reported nothing: %1").arg(path);
        return;
    }
    if (!pSource) {
        violations << QStringLiteral("destination entry without a source: %1").arg(path);
        return;
    }
    if (copy.cType != pSource->cType) {
        violations << QStringLiteral("copy of another type: %1 (%2, source %3)")
                          .arg(path, describe(copy), describe(*pSource));
        return;
    }
    const bool bSameBytes = copy.llSize == pSource->llSize && copy.baData == pSource->baData;
    if (copy.cType == 'f' && copy.llSize == pSource->llSize && !bSameBytes)
        violations << QStringLiteral("looks complete but differs from its source: %1").arg(path);
    else if (copy.cType == 'l' && !bSameBytes)
        violations << QStringLiteral("link with another target: %1").arg(path);
    else if (copy.cType == 'f' && pOld && !bSameBytes)
        violations << QStringLiteral("replaced destination lost: %1 is neither its old content "
                                     "nor the complete copy (%2, old %3, source %4)")
                          .arg(path, describe(copy), describe(*pOld), describe(*pSource));
    else if (bComplete && copy != *pSource)
        violations << QStringLiteral("incomplete after a job that reported nothing: %1 (%2, "
                                     "source %3)")
                          .arg(path, describe(copy), describe(*pSource));
}

// Where a Copy of items (paths relative to the root) into the directory dstDir puts each item.
inline QMap<QString, QString> copyTargets(const QStringList &items, const QString &dstDir)
{
    QMap<QString, QString> targets;
    for (const QString &item : items)
        targets.insert(dstDir + QLatin1Char('/') + nameOf(item), item);
    return targets;
}

// A copy job: sourceOf maps the path of each copy to the path of its item, all in dstDir (the
// items' destination directory, which the job may have had to create with its ancestors).
inline QStringList checkCopy(const TREE &before, const TREE &after,
                             const QMap<QString, QString> &sourceOf, const QString &dstDir,
                             bool bComplete)
{
    QStringList violations;
    TREE ancestorsMade = after;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (!(it.value().cType == 'd' && isAtOrBelow(dstDir, it.key())
              && !before.contains(it.key())))
            ancestorsMade.remove(it.key());
    }
    othersUnchanged(before, after, QStringList{dstDir} + ancestorsMade.keys(), violations);
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (!isAtOrBelow(it.key(), dstDir) || it.key() == dstDir)
            continue;
        const QString top = it.key().section(QLatin1Char('/'), 0, dstDir.count('/') + 1);
        const QString src
            = sourceOf.contains(top) ? sourceOf.value(top) + it.key().mid(top.size()) : QString();
        const bool bHasSource = !src.isEmpty() && before.contains(src);
        const ENTRY source = before.value(src);
        const bool bOld = before.contains(it.key());
        const ENTRY old = before.value(it.key());
        checkCopied(it.key(), it.value(), bHasSource ? &source : nullptr, bOld ? &old : nullptr,
                    bComplete, violations);
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (isAtOrBelow(it.key(), dstDir) && !after.contains(it.key()))
            violations << QStringLiteral("destination entry vanished: %1").arg(it.key());
    }
    for (auto top = sourceOf.constBegin(); bComplete && top != sourceOf.constEnd(); ++top) {
        const TREE source = subtree(before, top.value());
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            if (!after.contains(top.key() + it.key()))
                violations << QStringLiteral("missing after a job that reported nothing: %1")
                                  .arg(top.key() + it.key());
        }
    }
    return violations;
}

// A Move of items into dstDir.
inline QStringList checkMove(const TREE &before, const TREE &after, const QStringList &items,
                             const QString &dstDir, bool bComplete)
{
    QStringList violations;
    QStringList tops = items;
    for (const QString &item : items)
        tops << dstDir + QLatin1Char('/') + nameOf(item);
    othersUnchanged(before, after, tops, violations);
    for (const QString &item : items) {
        const QString dest = dstDir + QLatin1Char('/') + nameOf(item);
        const TREE original = subtree(before, item);
        const TREE stoodThere = subtree(before, dest);
        const TREE nowHere = subtree(after, item);
        const TREE nowThere = subtree(after, dest);
        const bool bStayed = nowHere == original && nowThere == stoodThere;
        const bool bMoved = nowHere.isEmpty() && nowThere == original;
        if (!bStayed && !bMoved)
            violations << QStringLiteral("%1 is not in exactly one place, complete (%2 entries "
                                         "left, %3 at the destination, of %4)")
                              .arg(item)
                              .arg(nowHere.size())
                              .arg(nowThere.size())
                              .arg(original.size());
        else if (bComplete && !bMoved && !original.isEmpty())
            violations << QStringLiteral("not moved by a job that reported nothing: %1").arg(item);
    }
    return violations;
}

// A Delete of items.
inline QStringList checkDelete(const TREE &before, const TREE &after, const QStringList &items,
                               bool bComplete)
{
    QStringList violations;
    othersUnchanged(before, after, items, violations);
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const ENTRY old = before.value(it.key());
        const bool bSame = it.value().cType == 'd'
                               ? old.cType == 'd' && old.uMode == it.value().uMode
                               : old == it.value();
        if (!before.contains(it.key()) || !bSame)
            violations << QStringLiteral("left changed by a delete: %1").arg(it.key());
    }
    for (const QString &item : items) {
        if (bComplete && !subtree(after, item).isEmpty())
            violations
                << QStringLiteral("still there after a job that reported nothing: %1").arg(item);
    }
    return violations;
}

} // namespace invariants

#endif
