// SPDX-License-Identifier: GPL-2.0-or-later
#include "filesearch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>

#include "contentmatcher.h"
#include "namepatterns.h"

namespace {

// A batch leaves when it is this big, or when its first result has waited this long.
constexpr int kBatchSize = 1000;
constexpr auto kBatchDelay = std::chrono::milliseconds(50);
// A file whose first block holds a NUL is binary.
constexpr size_t kBinaryProbe = 64 * 1024;
// File reads start with this buffer; it grows for long lines up to the most, beyond which a
// line is searched in pieces that overlap by kOverlap bytes.
constexpr size_t kReadBlock = 256 * 1024;
constexpr size_t kReadMost = 16 * 1024 * 1024;
constexpr size_t kOverlap = 64 * 1024;
constexpr size_t kDirBuffer = 64 * 1024;

// The record layout that getdents64 writes. readFolder() casts the raw buffer to it, so the order
// and types of the fields have to stay as the kernel has them.
struct linux_dirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct Folder
{
    QByteArray path;
    // Depth of the folder's entries: 1 for the root's.
    int depth = 1;
};

// Division rounds toward zero, so a time before 1970 leaves a negative rest, which tv_nsec must
// not hold. For -1500 ms, sec is -1 and rest -500; the correction makes them -2 and 500, which is
// again -1.5 s.
struct timespec toTimespec(const QDateTime &t)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    qint64 sec = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) {
        --sec;
        rest += 1000;
    }
    struct timespec ts;
    ts.tv_sec = time_t(sec);
    ts.tv_nsec = long(rest * 1000000);
    return ts;
}

// Strictly earlier: equal times give false, so a file modified exactly at either time limit of a
// query is left out.
inline bool before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

QByteArray joined(const QByteArray &dir, const char *name, size_t size)
{
    QByteArray path;
    path.reserve(dir.size() + 1 + int(size));
    path.append(dir);
    if (!dir.endsWith('/'))
        path.append('/');
    path.append(name, int(size));
    return path;
}

SearchResult::Kind kindOf(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return SearchResult::File;
    case DT_DIR:
        return SearchResult::Folder;
    case DT_LNK:
        return SearchResult::Link;
    default:
        return SearchResult::Other;
    }
}

// Other has no bit, so sockets, devices and pipes match only a query for any type.
int typeBit(SearchResult::Kind kind)
{
    switch (kind) {
    case SearchResult::File:
        return SearchQuery::Files;
    case SearchResult::Folder:
        return SearchQuery::Folders;
    case SearchResult::Link:
        return SearchQuery::Links;
    case SearchResult::Other:
        break;
    }
    return 0;
}

// UTF-16 text after its byte-order mark as UTF-8; an odd last byte is dropped.
QByteArray utf16ToUtf8(const char *data, size_t size, bool bigEndian)
{
    QVector<char16_t> units(int(size / 2));
    for (int i = 0; i < units.size(); ++i) {
        const uchar a = uchar(data[2 * i]);
        const uchar b = uchar(data[2 * i + 1]);
        units[i] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    return QString::fromUtf16(units.constData(), units.size()).toUtf8();
}

} // namespace

// The state every thread of one search shares. The stack of folders, and the count of
// threads busy with one, tell when the search is over: nothing on the stack and nobody busy.
struct FileSearch::Run
{
    QByteArray root;
    SearchQuery query;
    bool needStat = false;
    bool hasAfter = false;
    bool hasBefore = false;
    struct timespec after = {0, 0};
    struct timespec before = {0, 0};
    dev_t rootDevice = 0;
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Folder> stack;
    int busy = 0;

    std::mutex errorMutex;
    QVector<SearchError> errors;

    std::thread coordinator;
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;

    // Blocks until there is a folder to read and returns false when the search is over or stopped.
    // An empty stack alone is not the end, since a busy thread may still push subfolders. Each
    // true must be answered by one push(), even with nothing found: otherwise busy never falls to
    // 0 and the other threads wait for good.
    bool pop(Folder &folder)
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stop.load() || !stack.empty() || busy == 0; });
        if (stop.load() || stack.empty())
            return false;
        folder = std::move(stack.back());
        stack.pop_back();
        ++busy;
        return true;
    }

    // Hands the folders found over and marks the caller's folder done.
    void push(std::vector<Folder> &found)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Done under the same lock as the stacking below. Were busy lowered in a step of its own,
        // another thread could see an empty stack with nobody busy and quit while folders were
        // about to arrive.
        --busy;
        for (Folder &f : found)
            stack.push_back(std::move(f));
        // Waiters wait for work, or for the end: both may have come.
        if (found.size() == 1 && busy > 0)
            wake.notify_one();
        else if (!found.empty() || busy == 0)
            wake.notify_all();
        found.clear();
    }

    // The list needs the lock; the count is atomic beside it, so it can be read while the search
    // runs.
    void addError(const QByteArray &path, int code, std::atomic<qint64> &count)
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        errors.append(SearchError{path, code});
        count.fetch_add(1, std::memory_order_relaxed);
    }
};

// One thread of a search, with its own matchers and buffers.
class FileSearch::Walker
{
public:
    // m_query refers to the query inside run, so the Run has to outlive its walkers. The results
    // of the set() calls are not looked at because start() has already tried the same name and
    // text patterns and refuses a query whose patterns fail.
    Walker(FileSearch *owner, Run *run)
        : m_owner(owner)
        , m_run(run)
        , m_query(run->query)
        , m_dirBuffer(kDirBuffer)
    {
        m_names.set(m_query.names, m_query.nameSyntax == SearchQuery::RegularExpression,
                    m_query.namesCaseSensitive);
        m_excluded.set(m_query.excluded, false, m_query.namesCaseSensitive);
        if (m_query.hasText())
            m_content.set(m_query);
    }

    // Reads folders until pop() says the search is over. A batch's age is looked at only between
    // folders, so in a large folder results may wait longer than kBatchDelay unless the batch
    // fills up.
    void run()
    {
        Folder folder;
        std::vector<Folder> found;
        while (m_run->pop(folder)) {
            readFolder(folder, found);
            m_run->push(found);
            flush(false);
        }
        flush(true);
    }

private:
    // Unread is neither answer: a file that could not be read, was skipped as binary or was cut
    // short by a stop matches neither a query for a text nor one for its absence.
    enum class Content { Holds, Lacks, Unread };

    void readFolder(const Folder &folder, std::vector<Folder> &found);
    bool entryMatches(int dirFd, const char *name, size_t size, unsigned char type,
                      const struct stat *st, const QByteArray &dirPath);
    Content contentOf(int dirFd, const char *name, size_t size, const QByteArray &dirPath);
    Content scan(int fd, off_t size, int *error);
    Content scanUtf16(int fd, size_t have, bool end, bool bigEndian, int *error);
    void report(const QByteArray &path, int error)
    {
        m_run->addError(path, error, m_owner->m_errorCount);
    }
    void addResult(QByteArray path, SearchResult::Kind kind);
    void flush(bool always);

    FileSearch *m_owner;
    Run *m_run;
    const SearchQuery &m_query;
    NamePatterns m_names;
    NamePatterns m_excluded;
    ContentMatcher m_content;
    std::vector<char> m_dirBuffer;
    std::vector<char> m_fileBuffer;
    QVector<SearchResult> m_batch;
    std::chrono::steady_clock::time_point m_batchStart;
};

// Lists one folder, collects its subfolders in found and passes each entry through the filters.
// Entries are examined relative to the open descriptor, so they are still found if the folder is
// renamed meanwhile. The early returns leave found empty, and run() still calls push() after them.
void FileSearch::Walker::readFolder(const Folder &folder, std::vector<Folder> &found)
{
    const bool isRoot = folder.depth == 1;
    // The root may be reached through a link: the user chose it by that path.
    const int fd = ::open(folder.path.constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // A folder removed since its parent was read was simply not there to search; a root
        // that is missing is the user's to know.
        const int error = errno;
        if (error != ENOENT || isRoot)
            report(folder.path, error);
        return;
    }
    struct stat st;
    // Tested on the opened folder itself, not on its path. A mount point can still be a result,
    // because its parent's listing reports it; only its contents are left out.
    if (m_query.oneFileSystem && !isRoot
        && (::fstat(fd, &st) != 0 || st.st_dev != m_run->rootDevice)) {
        ::close(fd);
        return;
    }
    qint64 files = 0;
    for (;;) {
        if (m_run->stop.load(std::memory_order_relaxed))
            break;
        // n is the number of bytes filled with records of varying length, 0 at the folder's end.
        const long n = ::syscall(SYS_getdents64, fd, m_dirBuffer.data(), m_dirBuffer.size());
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            report(folder.path, error);
            break;
        }
        if (n == 0)
            break;
        for (long off = 0; off < n;) {
            const auto *d = reinterpret_cast<const linux_dirent64 *>(m_dirBuffer.data() + off);
            // Advanced before the tests below, as each of their continues relies on off standing
            // at the next record already.
            off += d->d_reclen;
            const char *name = d->d_name;
            // Skips exactly "." and "..", which would lead the search in circles; a name such as
            // "..a" goes on to the hidden test.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            // A hidden or excluded folder is dropped here before it can reach found, so everything
            // below it is left out as well.
            if (name[0] == '.' && !m_query.hidden)
                continue;
            const size_t size = std::strlen(name);
            if (!m_excluded.isEmpty() && m_excluded.matches(name, size))
                continue;
            unsigned char type = d->d_type;
            // Some file systems do not tell the type in the listing; those entries cost a stat
            // even when the query needs none.
            const bool statted = type == DT_UNKNOWN || m_run->needStat;
            if (statted) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    const int error = errno;
                    if (error != ENOENT)
                        report(joined(folder.path, name, size), error);
                    continue;
                }
                type = IFTODT(st.st_mode);
            }
            if (type == DT_DIR) {
                // A limit of 0 or less means none. With maxDepth 2, a folder among the root's
                // entries (depth 1) is still read, its entries having depth 2, but their
                // subfolders are not.
                if (m_query.maxDepth <= 0 || folder.depth < m_query.maxDepth)
                    found.push_back(Folder{joined(folder.path, name, size), folder.depth + 1});
            } else {
                ++files;
            }
            // Asked for folders too, whether or not they are descended into: the depth limit
            // bounds the reading, not the matching.
            if (entryMatches(fd, name, size, type, statted ? &st : nullptr, folder.path))
                addResult(joined(folder.path, name, size), kindOf(type));
        }
    }
    ::close(fd);
    // Added once per folder, so that the threads do not contend for the counters at every entry.
    m_owner->m_files.fetch_add(files, std::memory_order_relaxed);
    m_owner->m_folders.fetch_add(1, std::memory_order_relaxed);
}

// Applies the tests from cheap to dear, the file's contents last. st is null unless readFolder()
// examined the entry, so needStat must be set whenever the query has a size or time limit; a new
// test that uses st has to be covered by it as well.
bool FileSearch::Walker::entryMatches(int dirFd, const char *name, size_t size, unsigned char type,
                                      const struct stat *st, const QByteArray &dirPath)
{
    const SearchResult::Kind kind = kindOf(type);
    if (m_query.types != SearchQuery::AnyType && !(m_query.types & typeBit(kind)))
        return false;
    if (!m_names.matches(name, size))
        return false;
    if (m_query.minSize >= 0 || m_query.maxSize >= 0) {
        // Any size limit leaves only regular files, as the size of a folder or link says nothing
        // about contents.
        if (kind != SearchResult::File || (m_query.minSize >= 0 && st->st_size < m_query.minSize)
            || (m_query.maxSize >= 0 && st->st_size > m_query.maxSize))
            return false;
    }
    if (m_run->hasAfter && !before(m_run->after, st->st_mtim))
        return false;
    if (m_run->hasBefore && !before(st->st_mtim, m_run->before))
        return false;
    if (m_query.hasText()) {
        if (kind != SearchResult::File)
            return false;
        const Content c = contentOf(dirFd, name, size, dirPath);
        return c == (m_query.notContaining ? Content::Lacks : Content::Holds);
    }
    return true;
}

// Opens the file relative to its folder and has scan() search it. A failure is reported with the
// full path and gives Unread, so one unreadable file does not end the search.
FileSearch::Walker::Content FileSearch::Walker::contentOf(int dirFd, const char *name, size_t size,
                                                          const QByteArray &dirPath)
{
    if (m_run->stop.load(std::memory_order_relaxed))
        return Content::Unread;
    // Not following a link and not waiting on a pipe that took a file's place since the folder
    // was read; only a regular file is read.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ENOENT is a file deleted since the listing, ELOOP a link that has taken its place,
        // refused by O_NOFOLLOW. Neither is an error to the user.
        if (error != ENOENT && error != ELOOP)
            report(joined(dirPath, name, size), error);
        return Content::Unread;
    }
    struct stat st;
    Content c = Content::Unread;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISREG(st.st_mode))
        c = scan(fd, st.st_size, &error);
    if (error != 0)
        report(joined(dirPath, name, size), error);
    ::close(fd);
    return c;
}

// Reads the file in large blocks and searches each up to its last line end, carrying the rest
// over, so that a match within one line is never split between two blocks. *error is set when
// a read failed.
FileSearch::Walker::Content FileSearch::Walker::scan(int fd, off_t fileSize, int *error)
{
    // The buffer is kept from file to file and never shrinks, so a thread that has met a long line
    // goes on with the larger one.
    if (m_fileBuffer.size() < kReadBlock)
        m_fileBuffer.resize(kReadBlock);
    size_t have = 0;
    off_t offset = 0;
    bool first = true;
    for (;;) {
        if (m_run->stop.load(std::memory_order_relaxed))
            return Content::Unread;
        // The buffer is full without a line end to cut at. It doubles, from 256 KiB up to 16 MiB;
        // at that size its contents have been searched already, and just the last 64 KiB stay in
        // front of the next piece, so that a match of up to that length across the cut is still
        // found.
        if (have == m_fileBuffer.size()) {
            if (m_fileBuffer.size() >= kReadMost) {
                std::memmove(m_fileBuffer.data(), m_fileBuffer.data() + have - kOverlap, kOverlap);
                have = kOverlap;
            } else {
                m_fileBuffer.resize(m_fileBuffer.size() * 2);
            }
        }
        size_t want = m_fileBuffer.size() - have;
        // One read takes a small file whole, its end seen as a short read.
        if (first && fileSize >= 0 && size_t(fileSize) < want)
            want = size_t(fileSize) + 1;
        // pread with an offset of its own leaves the file position alone, which lets scanUtf16()
        // start again from any byte count.
        const ssize_t n = ::pread(fd, m_fileBuffer.data() + have, want, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return Content::Unread;
        }
        const char *data = m_fileBuffer.data();
        if (first) {
            first = false;
            const size_t probe = std::min(size_t(n), kBinaryProbe);
            // Has to come before the binary test: plain Latin text in UTF-16 has a NUL in every
            // other byte and would be taken for binary.
            if (m_query.utf16 && n >= 2
                && ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE)
                    || (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF)))
                return scanUtf16(fd, size_t(n), size_t(n) < want, uchar(data[0]) == 0xFE, error);
            if (!m_query.searchBinary && std::memchr(data, 0, probe))
                return Content::Unread;
        }
        offset += n;
        const size_t total = have + size_t(n);
        const bool end = n == 0 || size_t(n) < want;
        size_t upTo = total;
        if (!end) {
            // Only the new bytes are looked through, since the part carried over holds no line end
            // that has not been searched up to. With no line end, upTo is 0: nothing is searched
            // yet and the whole piece is kept.
            const void *nl = memrchr(data + have, '\n', size_t(n));
            upTo = nl ? size_t(static_cast<const char *>(nl) - data) + 1 : 0;
            if (!nl && total == m_fileBuffer.size() && total >= kReadMost)
                upTo = total;
        }
        if (upTo > 0 && m_content.matches(data, upTo))
            return Content::Holds;
        if (end)
            return Content::Lacks;
        // A full buffer of the greatest size was searched to its end. Leaving have at total sends
        // the next round into the overlap step above instead of dropping everything.
        if (upTo == total && total >= kReadMost) {
            have = total;
            continue;
        }
        // The unfinished line moves to the front. With 1000 bytes in the buffer and the last line
        // end at index 899, upTo is 900 and 100 bytes stay.
        std::memmove(m_fileBuffer.data(), data + upTo, total - upTo);
        have = total - upTo;
    }
}

// The rest of a UTF-16 file whose first have bytes (its byte-order mark first) are in the
// buffer: decoded in pieces of up to kReadMost bytes, cut after a line end.
FileSearch::Walker::Content FileSearch::Walker::scanUtf16(int fd, size_t have, bool end,
                                                          bool bigEndian, int *error)
{
    const char newline[2] = {bigEndian ? '\0' : '\n', bigEndian ? '\n' : '\0'};
    // The byte-order mark is stepped over in the first piece only; later pieces start with text.
    size_t skip = 2;
    off_t offset = off_t(have);
    if (m_fileBuffer.size() < kReadMost)
        m_fileBuffer.resize(kReadMost);
    for (;;) {
        while (!end && have < m_fileBuffer.size()) {
            if (m_run->stop.load(std::memory_order_relaxed))
                return Content::Unread;
            const ssize_t n
                = ::pread(fd, m_fileBuffer.data() + have, m_fileBuffer.size() - have, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *error = errno;
                return Content::Unread;
            }
            end = n == 0;
            have += size_t(n);
            offset += n;
        }
        const char *data = m_fileBuffer.data();
        // Whole units only: with have 9 and skip 2, upTo is 8 and the ninth byte waits for its
        // other half in the next piece.
        size_t upTo = skip + (have - skip) / 2 * 2;
        if (!end) {
            // Goes back two bytes at a time to stay on unit boundaries; a search by bytes could
            // take the halves of two neighbouring characters for a line end.
            for (size_t i = upTo; i >= skip + 2; i -= 2) {
                if (data[i - 2] == newline[0] && data[i - 1] == newline[1]) {
                    upTo = i;
                    break;
                }
            }
        }
        const QByteArray text = utf16ToUtf8(data + skip, upTo - skip, bigEndian);
        if (m_content.matches(text.constData(), size_t(text.size())))
            return Content::Holds;
        if (end)
            return Content::Lacks;
        std::memmove(m_fileBuffer.data(), data + upTo, have - upTo);
        have -= upTo;
        skip = 0;
    }
}

void FileSearch::Walker::addResult(QByteArray path, SearchResult::Kind kind)
{
    // The delay counts from the first result of a batch, so the clock starts only when the batch
    // was empty.
    if (m_batch.isEmpty())
        m_batchStart = std::chrono::steady_clock::now();
    m_batch.append(SearchResult{std::move(path), kind});
    m_owner->m_found.fetch_add(1, std::memory_order_relaxed);
    if (m_batch.size() >= kBatchSize)
        flush(true);
}

void FileSearch::Walker::flush(bool always)
{
    if (m_batch.isEmpty())
        return;
    if (!always && std::chrono::steady_clock::now() - m_batchStart < kBatchDelay)
        return;
    // Emitted on the walker's thread; a receiver living in another thread gets the batch through
    // its event queue by default.
    emit m_owner->resultsFound(m_batch);
    m_batch.clear();
}

FileSearch::FileSearch(QObject *parent)
    : QObject(parent)
{
    // Queued signals copy their arguments by registered type, and the results are emitted from
    // threads other than the receiver's.
    qRegisterMetaType<SearchResult>();
    qRegisterMetaType<QVector<SearchResult>>();
}

// Stopping first keeps joinRun() from waiting for the whole search. The threads use this object's
// counters and signals, so they must have ended before it goes.
FileSearch::~FileSearch()
{
    stop();
    joinRun();
}

// Checks the query, prepares a new Run and starts its threads. The patterns are tried out before
// the last run is dropped, so a refused start leaves that run's errors readable.
bool FileSearch::start(const QByteArray &root, const SearchQuery &query, QString *error)
{
    if (isRunning()) {
        if (error)
            *error = tr("A search is still running");
        return false;
    }
    NamePatterns probe;
    QString reason;
    if (!probe.set(query.names, query.nameSyntax == SearchQuery::RegularExpression,
                   query.namesCaseSensitive, &reason)) {
        if (error)
            *error = tr("Invalid name pattern: %1").arg(reason);
        return false;
    }
    ContentMatcher content;
    if (query.hasText() && !content.set(query, &reason)) {
        if (error)
            *error = tr("Invalid text pattern: %1").arg(reason);
        return false;
    }
    // The last search is done, but its coordinator may still be emitting finished(); it has to end
    // before its Run is replaced.
    joinRun();

    auto run = std::make_unique<Run>();
    run->root = root;
    // "/home/" becomes "/home", while "/" alone stays.
    while (run->root.size() > 1 && run->root.endsWith('/'))
        run->root.chop(1);
    run->query = query;
    run->needStat = query.needsStat();
    QDateTime after = query.modifiedAfter;
    if (query.modifiedWithinDays > 0) {
        // Of the two lower limits the later one holds: 7 days means 604800 seconds back from now,
        // and an earlier modifiedAfter gives way to it.
        const QDateTime within
            = QDateTime::currentDateTime().addSecs(-qint64(query.modifiedWithinDays) * 86400);
        if (!after.isValid() || after < within)
            after = within;
    }
    run->hasAfter = after.isValid();
    if (run->hasAfter)
        run->after = toTimespec(after);
    run->hasBefore = query.modifiedBefore.isValid();
    if (run->hasBefore)
        run->before = toTimespec(query.modifiedBefore);
    struct stat st;
    // A failure is not reported here, as opening the root in readFolder() will fail and report it.
    // stat follows a link, just as that open does for the root.
    if (::stat(run->root.constData(), &st) == 0)
        run->rootDevice = st.st_dev;
    run->stack.push_back(Folder{run->root, 1});

    m_found = 0;
    m_files = 0;
    m_folders = 0;
    m_errorCount = 0;
    m_stopped = false;
    int threads = m_threadCount;
    // The hardware's count may be unknown and come as 0, which becomes 1; a machine with 32
    // threads uses 12.
    if (threads <= 0)
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 12u));
    m_run = std::move(run);
    Run *r = m_run.get();
    // The coordinator is itself a walker, so with threads at 4 it starts three others. It alone
    // joins them, and it is the one thread that wait() has to join.
    r->coordinator = std::thread([this, r, threads] {
        std::vector<std::thread> others;
        for (int i = 1; i < threads; ++i) {
            try {
                others.emplace_back([this, r] { Walker(this, r).run(); });
            } catch (const std::system_error &) {
                // Fewer threads search all the same, only slower.
                break;
            }
        }
        Walker(this, r).run();
        for (std::thread &t : others)
            t.join();
        // No lock is needed once the other walkers have been joined. Sorting gives the errors an
        // order that does not depend on which thread met them first.
        std::sort(r->errors.begin(), r->errors.end(),
                  [](const SearchError &a, const SearchError &b) { return a.path < b.path; });
        // Set before done, so that whoever sees the search finished also sees whether it was
        // stopped.
        m_stopped = r->stop.load();
        {
            std::lock_guard<std::mutex> lock(r->doneMutex);
            r->done = true;
        }
        r->doneWake.notify_all();
        // Comes after done is set, so a receiver finds isRunning() false and errors() filled. It
        // is emitted on the coordinator's thread, where a directly called slot must not call
        // wait(), which joins that very thread.
        emit finished();
    });
    return true;
}

// Only asks: the threads look at the flag between steps and end soon after. Use wait() to know
// that they have.
void FileSearch::stop()
{
    if (!m_run)
        return;
    {
        // Although stop is atomic, it is set under the mutex: otherwise a thread in pop() could
        // test it, miss the change and fall asleep just after the notification below.
        std::lock_guard<std::mutex> lock(m_run->mutex);
        m_run->stop = true;
    }
    m_run->wake.notify_all();
}

// True when the search has ended or none was started, false when msecs ran out first; a negative
// msecs waits without limit.
bool FileSearch::wait(int msecs)
{
    if (!m_run)
        return true;
    {
        std::unique_lock<std::mutex> lock(m_run->doneMutex);
        if (msecs < 0)
            m_run->doneWake.wait(lock, [this] { return m_run->done; });
        else if (!m_run->doneWake.wait_for(lock, std::chrono::milliseconds(msecs),
                                           [this] { return m_run->done; }))
            return false;
    }
    // After done the coordinator has only its signal left to send. A second wait() finds it joined
    // already and skips this.
    if (m_run->coordinator.joinable())
        m_run->coordinator.join();
    return true;
}

bool FileSearch::isRunning() const
{
    if (!m_run)
        return false;
    std::lock_guard<std::mutex> lock(m_run->doneMutex);
    return !m_run->done;
}

// Empty while a search runs, as the list is still growing then. Once isRunning() has seen done
// under its mutex, no thread changes the list, so it is read without errorMutex.
QVector<SearchError> FileSearch::errors() const
{
    if (!m_run || isRunning())
        return {};
    return m_run->errors;
}

// Waits without limit, so callers either stop the search first or know it to be done. Destroying a
// Run whose coordinator was not joined would end the program.
void FileSearch::joinRun()
{
    if (m_run) {
        wait(-1);
        m_run.reset();
    }
}
