// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef LOCATION_H
#define LOCATION_H

#include <QByteArray>
#include <QString>
#include <QVector>
#include <Qt>

// What a folder view shows, as a value: the source and folder (together a URL such as
// "file:///home/me"), the folder the tree may not rise above, the filter text, the sort, whether
// dot files show, and the folders visited before and after, each with the row the cursor was on.
class Location
{
public:
    struct Visit
    {
        QByteArray folder;
        // The name the cursor was on when the folder was left, empty when none.
        QByteArray row;
        bool operator==(const Visit &other) const
        {
            return folder == other.folder && row == other.row;
        }
    };

    // The most visits the history keeps; the oldest go first.
    static constexpr int maxHistory = 100;

    Location();
    explicit Location(const QByteArray &folder, const QString &scheme = QStringLiteral("file"));
    // "scheme://path" with the path percent-encoded; a bare absolute path is a local folder.
    // An invalid location (no folder) for anything else.
    static Location fromUrl(const QString &url);
    QString url() const;
    bool isValid() const { return !baFolder.isEmpty(); }

    const QString &scheme() const { return csScheme; }
    // The source of the folder now shown; the history's visits may lie in another.
    void setScheme(const QString &scheme) { csScheme = scheme; }
    const QByteArray &folder() const { return baFolder; }
    // Empty (as made) when the tree goes no higher than the folder itself.
    const QByteArray &rootLimit() const { return baRoot; }
    void setRootLimit(const QByteArray &root) { baRoot = root; }
    const QString &filter() const { return csFilter; }
    void setFilter(const QString &text) { csFilter = text; }
    int sortColumn() const { return iSortColumn; }
    Qt::SortOrder sortOrder() const { return order; }
    void setSort(int column, Qt::SortOrder sortOrder);
    bool showsDotFiles() const { return bDotFiles; }
    void setShowDotFiles(bool show) { bDotFiles = show; }

    // Goes to folder, forgetting the visits ahead; leftRow is where the cursor was in the folder
    // left. The same folder again only records the row.
    void enter(const QByteArray &folder, const QByteArray &leftRow = QByteArray());
    bool canGoBack() const { return iVisit > 0; }
    bool canGoForward() const { return iVisit + 1 < vHistory.size(); }
    // Steps through the history, recording leftRow for the folder left; false at its end.
    bool back(const QByteArray &leftRow = QByteArray());
    bool forward(const QByteArray &leftRow = QByteArray());
    // Goes to the n-th visit of history(), as a menu of them offers.
    bool goToVisit(int n, const QByteArray &leftRow = QByteArray());
    // The row the cursor was on when this folder was last left through the history.
    QByteArray rowToRestore() const { return vHistory.at(iVisit).row; }
    const QVector<Visit> &history() const { return vHistory; }
    int visitIndex() const { return iVisit; }

    bool operator==(const Location &other) const;
    bool operator!=(const Location &other) const { return !(*this == other); }

private:
    void arrive(int n, const QByteArray &leftRow);

    QString csScheme;
    QByteArray baFolder;
    QByteArray baRoot;
    QString csFilter;
    int iSortColumn = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool bDotFiles = true;
    QVector<Visit> vHistory;
    int iVisit = 0;
};

#endif
