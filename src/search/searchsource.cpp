// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchsource.h"

#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <sys/inotify.h>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include "dirload.h"
#include "dirreader.h"
#include "dirwatcher.h"
#include "filesearch.h"
#include "listingload.h"
#include "namebytes.h"

namespace {

// The watch number of the results: no inotify descriptor gets this high.
constexpr int kResultsWatch = 0x40000000;
constexpr int kProgressMs = 250;
// The GUI thread's share of one turn of its event loop spent filing results.
constexpr qint64 kHandOverNs = 3 * 1000 * 1000;

QHash<QByteArray, SearchQuery> &definedSearches()
{
    static QHash<QByteArray, SearchQuery> searches;
    return searches;
}

QByteArray cleanRoot(const QByteArray &path)
{
    return NameBytes::cleanPath(path);
}

// The folder part of a result's name, with its slash: "sub/dir/" for "sub/dir/x.json".
QByteArray folderPrefix(const QByteArray &name)
{
    const int slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray() : name.left(slash + 1);
}

// A load of the results: what it posts is checked against cancel() on the receiver's thread,
// where cancel() runs too, so nothing reaches the model after it.
class ResultsLoad : public ListingLoad
{
public:
    void cancel() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        bCancelled = true;
    }
    bool cancelled()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bCancelled;
    }
    std::mutex mutex;
    bool bCancelled = false;
};

void deliver(const std::shared_ptr<ResultsLoad> &load, QObject *receiver,
             const ListingSource::Done &done, int error, const ListingSource::Entries &entries)
{
    QMetaObject::invokeMethod(
        receiver,
        [load, done, error, entries] {
            if (!load->cancelled())
                done(error, entries);
        },
        Qt::QueuedConnection);
}

} // namespace

SearchSource::SearchSource(QObject *parent)
    : ListingSource(parent)
    , pSearch(new FileSearch(this))
{
    connect(&local, &ListingSource::changed, this, &ListingSource::changed);
    // Examined where they were found: the GUI thread only files the entries away.
    connect(pSearch, &FileSearch::resultsFound, this, &SearchSource::examineBatch,
            Qt::DirectConnection);
    connect(
        pSearch, &FileSearch::finished, this,
        [this] {
            timerProgress.stop();
            emit progressed();
            emit searchFinished();
        },
        Qt::QueuedConnection);
    timerPending.setSingleShot(true);
    timerPending.setInterval(0);
    connect(&timerPending, &QTimer::timeout, this, &SearchSource::handOver);
    timerProgress.setInterval(kProgressMs);
    connect(&timerProgress, &QTimer::timeout, this, &SearchSource::progressed);
}

// The search's threads examine into this source and post to it: they end first.
SearchSource::~SearchSource()
{
    pSearch->stop();
    pSearch->wait();
}

void SearchSource::defineSearch(const QByteArray &root, const SearchQuery &query)
{
    definedSearches().insert(cleanRoot(root), query);
}

std::optional<SearchQuery> SearchSource::definedSearch(const QByteArray &root)
{
    const auto it = definedSearches().constFind(cleanRoot(root));
    if (it == definedSearches().constEnd())
        return std::nullopt;
    return *it;
}

QString SearchSource::title(const QByteArray &root, const SearchQuery &query)
{
    QString what = query.names.trimmed();
    if (what.isEmpty())
        what = query.hasText() ? QLatin1Char('"') + query.text + QLatin1Char('"')
                               : QStringLiteral("*");
    return tr("Search: %1 in %2").arg(what, NameBytes::display(cleanRoot(root)));
}

std::shared_ptr<ListingLoad> SearchSource::read(const QByteArray &path, const ReadOptions &options,
                                                QObject *receiver, Done done, Prepare prepare,
                                                BeforeExamine beforeExamine)
{
    if (options.bDirsOnly || baRoot.isEmpty() || cleanRoot(path) != baRoot)
        return local.read(path, options, receiver, std::move(done), std::move(prepare),
                          std::move(beforeExamine));
    if (bStarted)
        return rereadResults(options, receiver, std::move(done), std::move(prepare));
    startSearch(options);
    auto load = std::make_shared<ResultsLoad>();
    auto entries = std::make_shared<std::vector<DirEntry>>();
    const int error = csStartError.isEmpty() ? 0 : EINVAL;
    if (prepare)
        prepare(error, entries);
    deliver(load, receiver, done, error, entries);
    return load;
}

void SearchSource::startSearch(const ReadOptions &options)
{
    bStarted = true;
    readOptions = options;
    // Its own inotify descriptor, made only by the source that lists results: the tree's source
    // of the same tab never needs one.
    pResultWatcher = new DirWatcher(this);
    connect(pResultWatcher, &DirWatcher::changed, this, &SearchSource::resultEvents);
    if (!pSearch->start(baRoot, query, &csStartError))
        return;
    timerProgress.start();
    emit progressed();
}

// On a search thread: each result looked at as a folder's row would be, named below the root.
void SearchSource::examineBatch(const QVector<SearchResult> &batch)
{
    std::vector<DirEntry> entries;
    entries.reserve(size_t(batch.size()));
    const int skip = baRoot.endsWith('/') ? baRoot.size() : baRoot.size() + 1;
    for (const SearchResult &result : batch) {
        DirEntry entry;
        const QByteArray name = result.path.mid(skip);
        if (!DirReader::examine(baRoot, name, readOptions, entry))
            continue;
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return;
    QMetaObject::invokeMethod(
        this, [this, entries = std::move(entries)]() mutable { takeBatch(entries); },
        Qt::QueuedConnection);
}

void SearchSource::takeBatch(std::vector<DirEntry> &entries)
{
    std::move(entries.begin(), entries.end(), std::back_inserter(dqIncoming));
    if (!timerPending.isActive())
        timerPending.start();
}

// The model applies what it is given at once: the results that queued up while the GUI thread
// was busy are filed and handed over a few milliseconds' worth at a time, one share per turn of
// the event loop, so that they do not add up to one long stall.
void SearchSource::handOver()
{
    QElapsedTimer clock;
    clock.start();
    QVector<WatchEvent> events;
    while (!dqIncoming.empty() && clock.nsecsElapsed() < kHandOverNs) {
        DirEntry &entry = dqIncoming.front();
        if (!setFound.contains(entry.name)) {
            setFound.insert(entry.name);
            watchFolderOf(entry.name);
            events.append(WatchEvent{kResultsWatch, IN_CREATE, 0, entry.name});
            hashWaiting.insert(entry.name, std::move(entry));
        }
        dqIncoming.pop_front();
    }
    if (!dqIncoming.empty())
        timerPending.start();
    if (!events.isEmpty())
        emit changed(events);
}

// A folder that holds results is watched once, with the changes of its files' contents; one
// that cannot be watched keeps its rows as they were found.
void SearchSource::watchFolderOf(const QByteArray &name)
{
    const QByteArray prefix = folderPrefix(name);
    hashByFolder[prefix].append(name);
    if (hashFolderWatch.contains(prefix))
        return;
    const int wd = pResultWatcher->add(NameBytes::join(baRoot, prefix), true);
    hashFolderWatch.insert(prefix, wd);
    if (wd >= 0)
        hashWatchFolder.insert(wd, prefix);
}

// What happens in a watched folder, told as changes of the results' rows: a result removed or
// moved away goes, one made again under its name (an editor's save) comes back, and a folder
// that goes takes the results below it along.
void SearchSource::resultEvents(const QVector<WatchEvent> &events)
{
    QVector<WatchEvent> out;
    for (const WatchEvent &event : events) {
        if (event.mask & IN_Q_OVERFLOW) {
            out.append(WatchEvent{-1, IN_Q_OVERFLOW, 0, QByteArray()});
            continue;
        }
        const auto it = hashWatchFolder.constFind(event.wd);
        if (it == hashWatchFolder.constEnd())
            continue;
        const QByteArray prefix = it.value();
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            folderGone(prefix, out);
            continue;
        }
        const QByteArray name = prefix + event.name;
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            hashWaiting.remove(name);
            folderGone(name + '/', out);
        }
        if (!setFound.contains(name))
            continue;
        if (event.mask & (IN_DELETE | IN_MOVED_FROM))
            out.append(WatchEvent{kResultsWatch, IN_DELETE, 0, name});
        else if (event.mask & (IN_CREATE | IN_MOVED_TO))
            out.append(WatchEvent{kResultsWatch, IN_CREATE, 0, name});
        else
            out.append(WatchEvent{kResultsWatch, event.mask, 0, name});
    }
    if (!out.isEmpty())
        emit changed(out);
}

// Every result at or below the folder prefix goes; the folders' watches end with them.
void SearchSource::folderGone(const QByteArray &prefix, QVector<WatchEvent> &out)
{
    for (auto it = hashByFolder.begin(); it != hashByFolder.end();) {
        if (!it.key().startsWith(prefix)) {
            ++it;
            continue;
        }
        for (const QByteArray &name : it.value()) {
            hashWaiting.remove(name);
            out.append(WatchEvent{kResultsWatch, IN_DELETE, 0, name});
        }
        const int wd = hashFolderWatch.take(it.key());
        if (wd >= 0) {
            hashWatchFolder.remove(wd);
            pResultWatcher->remove(wd);
        }
        it = hashByFolder.erase(it);
    }
}

// A read of the root after the first (a lost event, a refresh) looks at the results found so
// far again, away from the GUI thread; the search goes on.
std::shared_ptr<ListingLoad> SearchSource::rereadResults(const ReadOptions &options,
                                                         QObject *receiver, Done done,
                                                         Prepare prepare)
{
    auto load = std::make_shared<ResultsLoad>();
    QVector<QByteArray> names;
    names.reserve(setFound.size());
    for (const QByteArray &name : qAsConst(setFound))
        names.append(name);
    const QByteArray root = baRoot;
    auto work = [load, receiver, done, prepare, names, root, options] {
        auto entries = std::make_shared<std::vector<DirEntry>>();
        entries->reserve(size_t(names.size()));
        for (const QByteArray &name : names) {
            if (load->cancelled())
                return;
            DirEntry entry;
            if (DirReader::examine(root, name, options, entry))
                entries->push_back(std::move(entry));
        }
        DirReader::sort(*entries, options.order);
        {
            std::lock_guard<std::mutex> lock(load->mutex);
            if (load->bCancelled)
                return;
            if (prepare)
                prepare(0, entries);
        }
        deliver(load, receiver, done, 0, entries);
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error &) {
        work();
    }
    return load;
}

bool SearchSource::examine(const QByteArray &dirPath, const QByteArray &name,
                           const ReadOptions &options, DirEntry &entry) const
{
    if (!baRoot.isEmpty() && cleanRoot(dirPath) == baRoot) {
        const auto it = hashWaiting.find(name);
        if (it != hashWaiting.end()) {
            entry = std::move(it.value());
            hashWaiting.erase(it);
            return true;
        }
    }
    return local.examine(dirPath, name, options, entry);
}

// The root of a defined search is watched through its results; the first watch of one names
// the root this source lists.
int SearchSource::watch(const QByteArray &path, bool contentChanges, int *error)
{
    const QByteArray clean = cleanRoot(path);
    if (baRoot.isEmpty() && definedSearches().contains(clean)) {
        baRoot = clean;
        query = definedSearches().value(clean);
    }
    if (!baRoot.isEmpty() && clean == baRoot)
        return kResultsWatch;
    return local.watch(path, contentChanges, error);
}

int SearchSource::watchContent(const QByteArray &path) const
{
    if (!baRoot.isEmpty() && cleanRoot(path) == baRoot)
        return kResultsWatch;
    return local.watchContent(path);
}

void SearchSource::unwatch(int wd)
{
    if (wd != kResultsWatch) {
        local.unwatch(wd);
        return;
    }
    stop();
    dropResultWatches();
}

void SearchSource::dropResultWatches()
{
    for (auto it = hashWatchFolder.constBegin(); it != hashWatchFolder.constEnd(); ++it)
        pResultWatcher->remove(it.key());
    hashWatchFolder.clear();
    hashFolderWatch.clear();
}

QString SearchSource::unwatchedReason(int error) const
{
    return local.unwatchedReason(error);
}

bool SearchSource::stamp(const QByteArray &path, qint64 out[3]) const
{
    return local.stamp(path, out);
}

bool SearchSource::isSearching() const
{
    return pSearch->isRunning();
}

void SearchSource::stop()
{
    pSearch->stop();
}

QString SearchSource::summary() const
{
    if (!csStartError.isEmpty())
        return csStartError;
    static const QLocale english(QLocale::English);
    QString text = tr("%1 found in %2 files, %3 folders")
                       .arg(english.toString(pSearch->foundCount()),
                            english.toString(pSearch->filesLookedAt()),
                            english.toString(pSearch->foldersLookedAt()));
    const qint64 errors = pSearch->errorCount();
    if (errors > 0)
        text += tr(", %1 not readable").arg(english.toString(errors));
    if (!pSearch->isRunning() && pSearch->wasStopped())
        text += tr(" (stopped)");
    return text;
}

QVector<SearchError> SearchSource::errors() const
{
    return pSearch->errors();
}
