// SPDX-License-Identifier: GPL-2.0-or-later
#include "entryorder.h"

#include <QString>

#include "direntry.h"

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

ushort folded(QChar c)
{
    const ushort u = c.unicode();
    if (u < 128)
        return u >= 'A' && u <= 'Z' ? ushort(u + ('a' - 'A')) : u;
    return c.toCaseFolded().unicode();
}

// Compares the digit runs at a and b as numbers and moves both past them; 0 when equal.
int compareNumbers(const QChar *&a, const QChar *aEnd, const QChar *&b, const QChar *bEnd)
{
    while (a < aEnd && a->unicode() == '0')
        ++a;
    while (b < bEnd && b->unicode() == '0')
        ++b;
    const QChar *aStart = a;
    const QChar *bStart = b;
    while (a < aEnd && isDigit(*a))
        ++a;
    while (b < bEnd && isDigit(*b))
        ++b;
    const auto aLength = a - aStart;
    const auto bLength = b - bStart;
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (auto i = 0; i < aLength; ++i) {
        if (aStart[i] != bStart[i])
            return aStart[i] < bStart[i] ? -1 : 1;
    }
    return 0;
}

QString suffixOf(const DirEntry &entry)
{
    if (entry.dir)
        return QString();
    const int dot = entry.text.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : entry.text.mid(dot + 1);
}

// Compared once or twice per comparison of a sort: the general string comparison costs more
// than the rest of it.
bool isDotDot(const QByteArray &name)
{
    return name.size() == 2 && name.at(0) == '.' && name.at(1) == '.';
}

int sign(qint64 difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

} // namespace

EntryOrder::EntryOrder(int column, Qt::SortOrder order)
    : iColumn(column)
    , eOrder(order)
{
}

int EntryOrder::compareNames(const QString &a, const QString &b)
{
    const QChar *p = a.constData();
    const QChar *pEnd = p + a.size();
    const QChar *q = b.constData();
    const QChar *qEnd = q + b.size();
    while (p < pEnd && q < qEnd) {
        if (isDigit(*p) && isDigit(*q)) {
            const int c = compareNumbers(p, pEnd, q, qEnd);
            if (c != 0)
                return c;
            continue;
        }
        const ushort x = folded(*p++);
        const ushort y = folded(*q++);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if ((p < pEnd) != (q < qEnd))
        return p < pEnd ? 1 : -1;
    // Equal but for case or leading zeros: a fixed order all the same, so a sort is stable
    // from one load to the next.
    return a.compare(b);
}

int EntryOrder::compareNames(const DirEntry &a, const DirEntry &b)
{
    const int c = compareNames(a.text, b.text);
    return c != 0 ? c : (a.name < b.name ? -1 : (b.name < a.name ? 1 : 0));
}

int EntryOrder::compareKeys(const DirEntry &a, const DirEntry &b) const
{
    int c = 0;
    switch (iColumn) {
    case 1:
        c = sign((a.dir ? 0 : a.size) - (b.dir ? 0 : b.size));
        break;
    case 2:
        c = compareNames(suffixOf(a), suffixOf(b));
        break;
    case 3:
        c = sign(a.mtime - b.mtime);
        break;
    default:
        break;
    }
    return c != 0 ? c : compareNames(a, b);
}

bool EntryOrder::operator()(const DirEntry &a, const DirEntry &b) const
{
    const bool aUp = isDotDot(a.name);
    const bool bUp = isDotDot(b.name);
    if (aUp || bUp)
        return aUp && !bUp;
    if (a.dir != b.dir)
        return a.dir;
    const int c = compareKeys(a, b);
    return eOrder == Qt::AscendingOrder ? c < 0 : c > 0;
}
