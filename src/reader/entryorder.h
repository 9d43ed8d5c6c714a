// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ENTRYORDER_H
#define ENTRYORDER_H

#include <Qt>

struct DirEntry;
class QString;

// The listing's order: ".." first, then folders, then files, each group by the sort column
// (name, size, type, modification time) with the name breaking ties. Names compare in natural
// order, so file2 comes before file10.
class EntryOrder
{
public:
    explicit EntryOrder(int column = 0, Qt::SortOrder order = Qt::AscendingOrder);

    bool operator()(const DirEntry &a, const DirEntry &b) const;
    int column() const { return iColumn; }
    Qt::SortOrder order() const { return eOrder; }

    static int compareNames(const QString &a, const QString &b);
    // By the names as shown, then by their bytes: names that show alike still have an order.
    static int compareNames(const DirEntry &a, const DirEntry &b);

private:
    int compareKeys(const DirEntry &a, const DirEntry &b) const;

    int iColumn;
    Qt::SortOrder eOrder;
};

#endif
