// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FILESEARCH_H
#define FILESEARCH_H

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QVector>

#include "searcherror.h"
#include "searchquery.h"
#include "searchresult.h"

// A search below one folder, run by a pool of threads that share a stack of folders still to
// read: each reads one folder through its descriptor and pushes the folders it finds. Results
// arrive in batches (resultsFound, queued to the receiver's thread), a few per second at most
// when they are few; the counters can be read at any time; the folders and files that could
// not be read are handed over once, when the search has ended (finished). Links are never
// followed; the root itself may be reached through one.
class FileSearch : public QObject
{
    Q_OBJECT
public:
    explicit FileSearch(QObject *parent = nullptr);
    // Stops the search and waits for its threads.
    ~FileSearch() override;

    // Threads for the next search; 0 (the default) picks one per core, at most 12.
    void setThreadCount(int count) { m_threadCount = count; }

    // Starts searching below root (raw bytes). False, with the reason in *error, when a
    // pattern of the query does not compile, or when a search is still running.
    bool start(const QByteArray &root, const SearchQuery &query, QString *error = nullptr);
    // Asks the threads to stop; they do at the next folder or block of a file.
    void stop();
    // Waits until the threads have ended; false when msecs (negative: no limit) passed first.
    bool wait(int msecs = -1);
    bool isRunning() const;

    qint64 foundCount() const { return m_found.load(std::memory_order_relaxed); }
    qint64 filesLookedAt() const { return m_files.load(std::memory_order_relaxed); }
    qint64 foldersLookedAt() const { return m_folders.load(std::memory_order_relaxed); }
    // Folders and files that could not be read so far; errors() lists them at the end.
    qint64 errorCount() const { return m_errorCount.load(std::memory_order_relaxed); }
    // Once finished: what could not be read, sorted by path, and whether stop() cut it short.
    QVector<SearchError> errors() const;
    bool wasStopped() const { return m_stopped.load(); }

signals:
    void resultsFound(const QVector<SearchResult> &batch);
    void finished();

private:
    struct Run;
    class Walker;
    friend class Walker;

    void joinRun();

    int m_threadCount = 0;
    std::unique_ptr<Run> m_run;
    std::atomic<qint64> m_found{0};
    std::atomic<qint64> m_files{0};
    std::atomic<qint64> m_folders{0};
    std::atomic<qint64> m_errorCount{0};
    std::atomic<bool> m_stopped{false};
};

#endif
