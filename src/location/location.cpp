// SPDX-License-Identifier: GPL-2.0-or-later
#include "location.h"

namespace {

// Keeps a folder view's place as a plain value, converts it to and from a URL, and walks its
// history. The current folder is held twice, in baFolder and in the visit at iVisit, and enter()
// and arrive() change both together. The history holds at least one visit from construction on, so
// iVisit is a valid index at any time.
const QString schemeEnd = QStringLiteral("://");

} // namespace

Location::Location()
    : csScheme(QStringLiteral("file"))
    , vHistory{Visit()}
{
}

Location::Location(const QByteArray &folder, const QString &scheme)
    : csScheme(scheme)
    , baFolder(folder)
    , vHistory{Visit{folder, QByteArray()}}
{
}

Location Location::fromUrl(const QString &url)
{
    if (url.startsWith(QLatin1Char('/')))
        return Location(url.toUtf8());
    const int end = url.indexOf(schemeEnd);
    // Refuses both a missing separator (-1) and an empty scheme (0).
    if (end <= 0)
        return Location();
    const QString scheme = url.left(end);
    for (const QChar c : scheme) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+')
            && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return Location();
    }
    const QByteArray path = QByteArray::fromPercentEncoding(url.mid(end + 3).toUtf8());
    if (!path.startsWith('/'))
        return Location();
    return Location(path, scheme.toLower());
}

// Every byte but the plain ASCII ones is encoded: a name that is not UTF-8 survives the round
// trip, and no name can be read as another.
QString Location::url() const
{
    return csScheme + schemeEnd + QString::fromLatin1(baFolder.toPercentEncoding("/"));
}

void Location::setSort(int column, Qt::SortOrder sortOrder)
{
    iSortColumn = column;
    order = sortOrder;
}

void Location::enter(const QByteArray &folder, const QByteArray &leftRow)
{
    // Recorded before the same-folder test, so that re-entering the folder still updates its row.
    vHistory[iVisit].row = leftRow;
    if (folder == baFolder)
        return;
    // With visits A, B, C and the cursor on B, entering D drops C and leaves A, B, D.
    vHistory.resize(iVisit + 1);
    vHistory.append(Visit{folder, QByteArray()});
    if (vHistory.size() > maxHistory)
        vHistory.removeFirst();
    iVisit = vHistory.size() - 1;
    baFolder = folder;
}

bool Location::back(const QByteArray &leftRow)
{
    return goToVisit(iVisit - 1, leftRow);
}

bool Location::forward(const QByteArray &leftRow)
{
    return goToVisit(iVisit + 1, leftRow);
}

bool Location::goToVisit(int n, const QByteArray &leftRow)
{
    // A refused step changes nothing: leftRow is not recorded either.
    if (n < 0 || n >= vHistory.size() || n == iVisit)
        return false;
    arrive(n, leftRow);
    return true;
}

void Location::arrive(int n, const QByteArray &leftRow)
{
    // The row belongs to the visit being left, so it is stored before iVisit moves.
    vHistory[iVisit].row = leftRow;
    iVisit = n;
    baFolder = vHistory.at(n).folder;
}

bool Location::operator==(const Location &other) const
{
    return csScheme == other.csScheme && baFolder == other.baFolder && baRoot == other.baRoot
           && csFilter == other.csFilter && iSortColumn == other.iSortColumn && order == other.order
           && bDotFiles == other.bDotFiles && vHistory == other.vHistory && iVisit == other.iVisit;
}
