// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MYFILESYSTEMMODEL_H
#define MYFILESYSTEMMODEL_H

#include <deque>
#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPersistentModelIndex>
#include <QSet>
#include <QTimer>

#include "entryorder.h"
#include "readoptions.h"
#include "watchevent.h"

class ListingSource;
struct DirEntry;
struct FsDir;
struct FsNode;
struct FsRead;

// A folder view's listing model: a tree of directories below "/" whose directories its source
// reads away from the GUI thread when first shown, handed to the views in small batches and kept
// up to date through the source's watches. The list model reads the one directory it shows; the
// tree model reads directories only, each when the tree first shows or expands it.
class myFileSystemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit myFileSystemModel(std::unique_ptr<ListingSource> source);
    ~myFileSystemModel() override;

    void setColumns(int n);
    void setFilter(QDir::Filters filters);
    void setFilterText(const QString &text);
    // Names that begin with "." are shown (the default) or left out; ".." always stays.
    void setShowDotFiles(bool show);
    void getFolderStats(QString path, qint64 &dirs, qint64 &files, qint64 &bytes);

    // A path as text is what the user typed or what the configuration holds; a path as bytes
    // is one that came from the disk. What the model gives back as text is for showing only.
    QModelIndex setRootPath(const QString &path);
    QModelIndex setRootPath(const QByteArray &path);
    QString rootPath() const;
    const QByteArray &localRootPath() const { return baRootPathShown; }
    QModelIndex index(const QString &path, int column = 0);
    QModelIndex index(const QByteArray &path, int column = 0);
    QString filePath(const QModelIndex &index) const;
    QString fileName(const QModelIndex &index) const;
    QByteArray localPath(const QModelIndex &index) const;
    QByteArray localName(const QModelIndex &index) const;
    bool isDir(const QModelIndex &index) const;
    qint64 size(const QModelIndex &index) const;
    QDateTime lastModified(const QModelIndex &index) const;
    bool isLoading() const;
    // Why the shown directory has no watch (then it is polled), or empty when it has one.
    QString unwatchedReason() const { return csUnwatched; }

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Right after setRootPath: the rows of other's shown folder, the same one, come at once in
    // this model's order and filter; the read begun by setRootPath is merged into them when it
    // is done, so that nothing changed since other read the folder goes unseen.
    void seedFrom(const myFileSystemModel &other);
    // A held model looks at the disk only once let go: its folders wait, watched, with no rows.
    void holdReads(bool hold);
    bool holdsReads() const { return bHoldReads; }
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    bool showsDotFiles() const { return !bHideDotFiles; }
    const QString &filterText() const { return csFilterText; }

    // The tree's current folder, shown with an open folder's icon.
    void setOpenFolder(const QModelIndex &index);
    const ListingSource *source() const { return pSource.get(); }
    ListingSource *source() { return pSource.get(); }

    int iColumns = 4;

signals:
    void directoryLoaded(const QString &path);
    // A change on disk altered the counts of the loaded directory path.
    void totalsChanged(const QString &path);
    // The shown directory itself was removed or moved away.
    void rootPathRemoved(const QString &path);

private:
    FsNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const FsNode *node, int column = 0) const;
    int rowOf(const FsNode *node) const;
    QByteArray pathOf(const FsNode *node) const;
    // The shown row of that name, or null.
    FsNode *child(FsNode *dir, const QByteArray &name) const;
    // The child of that name, shown or hidden, or null.
    FsNode *named(FsNode *dir, const QByteArray &name) const;
    FsNode *chainChild(FsNode *dir, const QByteArray &name);
    FsNode *findOrCreate(const QByteArray &path, bool create = true);

    void startRead(FsNode *dir);
    void launch(FsNode *dir);
    void adoptWatch(FsNode *dir, int wd);
    void readDone(FsNode *dir, int error, const EntryOrder &readOrder,
                  std::shared_ptr<FsRead> read);
    void pumpBatches();
    bool pumpOne(FsNode *dir, qint64 deadlineNs);
    void finishRead(FsNode *dir);
    void forgetDir(FsNode *node);
    void dropChildren(FsNode *node);

    QByteArray wayDown(const FsNode *dir) const;
    bool shows(const DirEntry &entry, const QByteArray &way) const;
    bool shows(const FsNode *dir, const DirEntry &entry) const;
    void applyDotFiles(FsNode *dir);
    void hideRows(FsNode *dir);
    void revealRows(FsNode *dir);
    void placeRuns(FsNode *dir, std::vector<std::unique_ptr<FsNode>> &back);
    int insertPosition(FsNode *dir, const DirEntry &entry) const;
    std::unique_ptr<FsNode> adopt(FsNode *dir, DirEntry entry);
    void insertRow(FsNode *dir, DirEntry entry);
    void insertRows(FsNode *dir, std::vector<DirEntry> &entries);
    void removeRow(FsNode *dir, int row);
    void removeHidden(FsNode *dir, const QByteArray &name);
    void updateRow(FsNode *dir, FsNode *node, const DirEntry &entry);
    void renameRow(FsNode *dir, const QByteArray &from, const QByteArray &to);
    void placeRow(FsNode *dir, int row);
    FsDir *ensureDir(FsNode *node);
    void count(FsNode *dir, const DirEntry &entry, int sign);
    void reportTotals();
    void sortDir(FsNode *dir);
    void sortLater(FsNode *dir);
    void reorder(FsNode *dir, const std::vector<quint32> &order);

    void watchEvents(const QVector<WatchEvent> &events);
    void applyEvents();
    void applyEvent(const WatchEvent &event);
    void dirGone(FsNode *dir);
    void watchEnded(FsNode *dir);
    void startPolling(int error);
    bool pollStamp(qint64 stamp[3]) const;
    void poll();
    void entryAppeared(FsNode *dir, const QByteArray &name);
    void entriesAppeared(const WatchEvent &first);
    void entryGone(FsNode *dir, const QByteArray &name);
    void entryChanged(FsNode *dir, const QByteArray &name);
    void flushChanged();
    void reread(FsNode *dir);
    void merge(FsNode *dir, FsRead &read);

    QIcon fileIcon(const FsNode *node) const;
    QVariant decoration(const QModelIndex &index, const FsNode *node) const;
    QVariant displayText(const QModelIndex &index, const FsNode *node) const;
    QString ownerName(quint32 uid) const;
    QString timeText(qint64 mtime) const;

    // First, so that it goes last: the loads cancelled in the destructor may still be using it.
    std::unique_ptr<ListingSource> pSource;
    std::unique_ptr<FsNode> pRoot;
    QPersistentModelIndex indexOpen;
    ReadOptions options;
    QByteArray baRootPathShown;
    QString csFilterText;
    bool bHideDotFiles = false;
    QHash<int, FsNode *> hashWatches;
    QHash<quint64, FsNode *> hashLoads;
    quint64 iNextLoad = 0;
    std::vector<FsNode *> vBatching;
    bool bHoldReads = false;
    std::vector<FsNode *> vHeld;
    QTimer timerBatches;
    std::deque<WatchEvent> qEvents;
    QTimer timerEvents;
    QHash<FsNode *, QSet<QByteArray>> hashDirty;
    QTimer timerChanged;
    bool bTotalsChanged = false;
    // The shown directory without a watch: its identity and change time, looked at on a timer.
    QTimer timerPoll;
    QString csUnwatched;
    qint64 aPolled[3] = {0, 0, 0};

    QFileIconProvider iconProvider;
    QIcon iconFolder;
    QIcon iconFile;
    QIcon iconLink;
    QIcon iconOpen;
    QMimeDatabase mimeTypes;
    mutable QHash<QString, int> hashTypeIcons;
    mutable std::vector<QIcon> vTypeIcons;
    // Each owner and each minute is turned into text once: a listing has few of either.
    mutable QHash<quint32, QString> hashOwners;
    mutable QHash<qint64, QString> hashTimes;
};

#endif
