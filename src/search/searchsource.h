// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SEARCHSOURCE_H
#define SEARCHSOURCE_H

#include <deque>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QTimer>

#include "direntry.h"
#include "listingsource.h"
#include "localsource.h"
#include "searcherror.h"
#include "searchquery.h"
#include "searchresult.h"

class DirWatcher;
class FileSearch;

// The results of a search as the listing of its root folder: each entry is named by its path
// below the root ("sub/dir/x.json", bytes as found), so the usual columns and sorts apply and
// every command acts on root + name. The search starts with the first read of the root; its
// results reach the model as watch events on the root's watch, in the batches the search sends,
// examined already on the search's threads. The folders that hold results are watched, so a
// result removed or renamed away drops out and a changed one shows its new size and date;
// nothing new that appears there is a result. Every other folder (the tree's, a folder entered
// from the results) is the local file system's.
class SearchSource : public ListingSource
{
    Q_OBJECT

public:
    explicit SearchSource(QObject *parent = nullptr);
    ~SearchSource() override;

    static QString schemeName() { return QStringLiteral("search"); }
    // What a search of root looks for, for the sources made for it from now on: a location of
    // the "search" scheme names its root only.
    static void defineSearch(const QByteArray &root, const SearchQuery &query);
    // The search last defined for root, if any.
    static std::optional<SearchQuery> definedSearch(const QByteArray &root);
    // "Search: *.json in /home/alex/src", the name of a results tab.
    static QString title(const QByteArray &root, const SearchQuery &query);

    QString scheme() const override { return schemeName(); }
    std::shared_ptr<ListingLoad> read(const QByteArray &path, const ReadOptions &options,
                                      QObject *receiver, Done done, Prepare prepare = {},
                                      BeforeExamine beforeExamine = {}) override;
    bool examine(const QByteArray &dirPath, const QByteArray &name, const ReadOptions &options,
                 DirEntry &entry) const override;
    int watch(const QByteArray &path, bool contentChanges, int *error = nullptr) override;
    int watchContent(const QByteArray &path) const override;
    void unwatch(int wd) override;
    QString unwatchedReason(int error) const override;
    bool stamp(const QByteArray &path, qint64 out[3]) const override;

    // The root whose results this source lists, empty while it lists none.
    const QByteArray &root() const { return baRoot; }
    QString title() const { return title(baRoot, query); }
    const SearchQuery &searchQuery() const { return query; }
    bool isSearching() const;
    // Ends the search where it is; the results found stay.
    void stop();
    // "12,500 found in 100,000 files, 1,000 folders", then what stopped it or went wrong.
    QString summary() const;
    // What could not be read, once the search has ended.
    QVector<SearchError> errors() const;

signals:
    // The counts changed: a few times a second while the search runs, and once at its end.
    void progressed();
    void searchFinished();

private:
    void startSearch(const ReadOptions &options);
    void examineBatch(const QVector<SearchResult> &batch);
    void takeBatch(std::vector<DirEntry> &entries);
    void handOver();
    void watchFolderOf(const QByteArray &name);
    void resultEvents(const QVector<WatchEvent> &events);
    void folderGone(const QByteArray &prefix, QVector<WatchEvent> &out);
    void dropResultWatches();
    std::shared_ptr<ListingLoad> rereadResults(const ReadOptions &options, QObject *receiver,
                                               Done done, Prepare prepare);

    LocalSource local;
    DirWatcher *pResultWatcher = nullptr;
    FileSearch *pSearch;
    QTimer timerProgress;
    QTimer timerPending;
    // Results examined and not yet filed, in the order they came.
    std::deque<DirEntry> dqIncoming;
    QByteArray baRoot;
    SearchQuery query;
    ReadOptions readOptions;
    bool bStarted = false;
    QString csStartError;
    // Entries examined on the search's threads, waiting for the model to ask for them.
    mutable QHash<QByteArray, DirEntry> hashWaiting;
    // Every result found, and the results of each folder by its path below the root with a
    // trailing slash ("" for the root's own).
    QSet<QByteArray> setFound;
    QHash<QByteArray, QVector<QByteArray>> hashByFolder;
    QHash<int, QByteArray> hashWatchFolder;
    QHash<QByteArray, int> hashFolderWatch;
};

#endif
