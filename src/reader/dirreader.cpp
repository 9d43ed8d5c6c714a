// SPDX-License-Identifier: GPL-2.0-or-later
#include "dirreader.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "namebytes.h"

namespace {

// A name as getdents gave it: offset into the name buffer and the entry's type.
struct RawName
{
    quint32 offset;
    unsigned char type;
};

struct Dirent64
{
    quint64 ino;
    qint64 off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

const size_t parallelThreshold = 16384;
const int maxThreads = 4;
// From this many entries on, eight threads examine them in clearly less time than four do.
const size_t wideThreshold = 65536;
const int wideMaxThreads = 8;

class DirFd
{
public:
    explicit DirFd(const QByteArray &path)
        : fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~DirFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    DirFd(const DirFd &) = delete;
    DirFd &operator=(const DirFd &) = delete;
    int fd;
};

bool isDotDot(const char *name)
{
    return name[0] == '.' && name[1] == '.' && name[2] == 0;
}

bool isDot(const char *name)
{
    return name[0] == '.' && name[1] == 0;
}

// Whether an entry of this type can be kept without looking closer.
bool rejectedByType(unsigned char type, const ReadOptions &options)
{
    if (!options.bDirsOnly)
        return false;
    if (type == DT_UNKNOWN)
        return false;
    if (type == DT_LNK)
        return options.bNoLinks;
    return type != DT_DIR;
}

// The names of one getdents call, and what examining them found.
struct NameBlock
{
    QByteArray names;
    std::vector<RawName> raw;
    std::vector<DirEntry> entries;
    std::vector<char> kept;
};

// A stretch of one block's entries, examined by one thread.
struct Piece
{
    NameBlock *block;
    size_t begin;
    size_t end;
};

const size_t pieceEntries = 2048;

// The next names into block: 0 or the errno of the read; atEnd once none are left.
int readBlock(int fd, std::vector<char> &buffer, const ReadOptions &options, NameBlock &block,
              bool &atEnd)
{
    const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n < 0)
        return errno;
    atEnd = n == 0;
    for (long pos = 0; pos < n;) {
        const auto *d = reinterpret_cast<const Dirent64 *>(buffer.data() + pos);
        pos += d->reclen;
        if (isDot(d->name) || (isDotDot(d->name) && !options.bDotDot))
            continue;
        if (rejectedByType(d->type, options))
            continue;
        block.raw.push_back({quint32(block.names.size()), d->type});
        block.names.append(d->name, int(::strlen(d->name)) + 1);
    }
    return 0;
}

// The cores this process may run on: a process bound to some of them (taskset, a container's
// share) gains nothing from threads beyond those.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

void fill(DirEntry &entry, const struct stat &st)
{
    entry.size = st.st_size;
    entry.mtime = st.st_mtim.tv_sec;
    entry.uid = st.st_uid;
    entry.mode = st.st_mode;
    entry.dir = S_ISDIR(st.st_mode);
}

// The attributes of one entry; false when it is gone or not wanted.
bool examineAt(int fd, const char *name, unsigned char type, const ReadOptions &options,
               DirEntry &entry)
{
    // The tree shows names only, so a directory it keeps needs no stat at all.
    if (options.bDirsOnly && options.bNoLinks && type == DT_DIR) {
        entry.dir = true;
        return true;
    }
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fill(entry, st);
    if (S_ISLNK(st.st_mode)) {
        if (options.bNoLinks)
            return false;
        entry.link = true;
        struct stat target;
        if (::fstatat(fd, name, &target, 0) == 0)
            fill(entry, target);
        else
            entry.mode = 0;
    }
    return !options.bDirsOnly || entry.dir;
}

void examinePiece(int fd, const ReadOptions &options, const Piece &piece,
                  const std::atomic<bool> &cancel)
{
    NameBlock &block = *piece.block;
    for (size_t i = piece.begin; i < piece.end && !cancel; ++i) {
        const char *name = block.names.constData() + block.raw[i].offset;
        DirEntry &entry = block.entries[i];
        block.kept[i] = examineAt(fd, name, block.raw[i].type, options, entry);
        if (block.kept[i]) {
            const int length = int(::strlen(name));
            entry.name = QByteArray(name, length);
            entry.text = NameBytes::display(name, length);
        }
    }
}

// Chunks sorted on their own threads, then merged pairwise, each round's merges in parallel.
template<typename T, typename Less>
void parallelSort(std::vector<T> &items, const Less &less)
{
    const int threads = DirReader::threadsFor(items.size());
    if (threads <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const size_t n = items.size();
    const size_t step = (n + size_t(threads) - 1) / size_t(threads);
    std::vector<size_t> bounds;
    for (size_t b = 0; b < n; b += step)
        bounds.push_back(b);
    bounds.push_back(n);
    const auto at = [&items](size_t i) {
        return items.begin() + std::ptrdiff_t(i);
    };
    std::vector<std::thread> pool;
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
        pool.emplace_back([&, i] { std::sort(at(bounds[i]), at(bounds[i + 1]), less); });
    for (std::thread &t : pool)
        t.join();
    while (bounds.size() > 2) {
        pool.clear();
        std::vector<size_t> next;
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            next.push_back(bounds[i]);
            if (i + 2 < bounds.size())
                pool.emplace_back([&, i] {
                    std::inplace_merge(at(bounds[i]), at(bounds[i + 1]), at(bounds[i + 2]), less);
                });
        }
        next.push_back(n);
        for (std::thread &t : pool)
            t.join();
        bounds.swap(next);
    }
}

// An entry as a name order sees it: "..", folder or file, and the first bytes of its name in
// a form that compares as the natural order does: letters folded to lower case, a run of
// digits as a mark, its length without leading zeros and its digits. The form stops at the
// first letter beyond ASCII or when its 16 bytes are full; names alike that far are compared
// in full.
struct SortItem
{
    SortItem() = default;
    SortItem(const DirEntry &entry, quint32 at)
        : index(at)
        , up(isDotDot(entry.name.constData()))
        , dir(entry.dir)
    {
        encode(entry.text);
    }

    // <0, 0 (the bytes cannot tell) or >0.
    static int compare(const SortItem &a, const SortItem &b)
    {
        const int n = std::min(a.length, b.length);
        const quint64 highMask = n >= 8 ? ~quint64(0) : prefixMask(n);
        const quint64 x = a.high & highMask;
        const quint64 y = b.high & highMask;
        if (x != y)
            return x < y ? -1 : 1;
        const quint64 lowMask = n <= 8 ? 0 : prefixMask(n - 8);
        const quint64 u = a.low & lowMask;
        const quint64 v = b.low & lowMask;
        return u == v ? 0 : (u < v ? -1 : 1);
    }

    quint64 high = 0;
    quint64 low = 0;
    quint32 index = 0;
    quint8 length = 0;
    bool up = false;
    bool dir = false;

private:
    static quint64 prefixMask(int bytes)
    {
        return bytes == 0 ? 0 : ~quint64(0) << (64 - 8 * bytes);
    }

    bool put(unsigned byte)
    {
        if (length >= 16)
            return false;
        quint64 &word = length < 8 ? high : low;
        word |= quint64(byte & 0xff) << (56 - 8 * (length % 8));
        ++length;
        return true;
    }

    void encode(const QString &name)
    {
        const QChar *p = name.constData();
        const QChar *end = p + name.size();
        while (p < end) {
            const ushort c = p->unicode();
            if (c >= 128)
                return;
            if (c < '0' || c > '9') {
                if (!put(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c))
                    return;
                ++p;
                continue;
            }
            while (p < end && p->unicode() == '0')
                ++p;
            const QChar *digits = p;
            while (p < end && p->unicode() >= '0' && p->unicode() <= '9')
                ++p;
            const auto run = p - digits;
            // A run of digits meets a letter as any digit would: all digits sit together
            // between the same two letters of ASCII.
            if (run > 255 || !put('0') || !put(unsigned(run)))
                return;
            for (const QChar *d = digits; d < p; ++d) {
                if (!put(d->unicode()))
                    return;
            }
        }
    }
};

// The entries in order as pointers, so that a read collected in blocks moves each entry once,
// to its sorted place.
void sortPointers(std::vector<DirEntry *> &entries, const EntryOrder &order)
{
    if (order.column() != 0) {
        parallelSort(entries,
                     [&order](const DirEntry *a, const DirEntry *b) { return order(*a, *b); });
        return;
    }
    // Each comparison of a name order would read two names from wherever they are on the heap;
    // most are settled by the names' first bytes, kept here side by side.
    std::vector<SortItem> items(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        items[i] = SortItem(*entries[i], quint32(i));
    const bool ascending = order.order() == Qt::AscendingOrder;
    parallelSort(items, [&entries, ascending](const SortItem &a, const SortItem &b) {
        if (a.up || b.up)
            return a.up && !b.up;
        if (a.dir != b.dir)
            return a.dir;
        int c = SortItem::compare(a, b);
        if (c == 0)
            c = EntryOrder::compareNames(*entries[a.index], *entries[b.index]);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<DirEntry *> sorted(entries.size());
    for (size_t i = 0; i < items.size(); ++i)
        sorted[i] = entries[items[i].index];
    entries.swap(sorted);
}

} // namespace

int DirReader::threadsFor(size_t n)
{
    if (n < parallelThreshold)
        return 1;
    return std::max(1, std::min(n < wideThreshold ? maxThreads : wideMaxThreads, usableCores()));
}

void DirReader::forChunks(size_t n, const Chunk &work)
{
    const int threads = threadsFor(n);
    if (threads <= 1) {
        work(0, n);
        return;
    }
    std::vector<std::thread> pool;
    const size_t step = (n + size_t(threads) - 1) / size_t(threads);
    for (size_t begin = 0; begin < n; begin += step)
        pool.emplace_back(work, begin, std::min(n, begin + step));
    for (std::thread &t : pool)
        t.join();
}

// The names are examined while the next ones are read: the threads start once the names read
// so far make a large folder, and more join as it grows; a small folder is examined by the
// caller's thread alone once its names are read.
int DirReader::read(const QByteArray &path, const ReadOptions &options,
                    const std::atomic<bool> &cancel, std::vector<DirEntry> &out,
                    const Step &beforeExamine)
{
    out.clear();
    const DirFd dir(path);
    if (dir.fd < 0)
        return errno;
    if (beforeExamine)
        beforeExamine();
    std::vector<std::unique_ptr<NameBlock>> blocks;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Piece> pieces;
    bool reading = true;
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !pieces.empty() || !reading; });
            if (pieces.empty())
                return;
            const Piece piece = pieces.front();
            pieces.pop_front();
            lock.unlock();
            examinePiece(dir.fd, options, piece, cancel);
            lock.lock();
        }
    };
    // On two cores the reading and the examining slow each other down more than they gain.
    const bool overlap = usableCores() > 2;
    std::vector<std::thread> pool;
    std::vector<char> buffer(256 * 1024);
    size_t count = 0;
    int error = 0;
    for (;;) {
        auto block = std::make_unique<NameBlock>();
        bool atEnd = false;
        error = readBlock(dir.fd, buffer, options, *block, atEnd);
        if (error != 0 || atEnd || cancel)
            break;
        const size_t n = block->raw.size();
        block->entries.resize(n);
        block->kept.assign(n, 0);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (size_t begin = 0; begin < n; begin += pieceEntries)
                pieces.push_back({block.get(), begin, std::min(n, begin + pieceEntries)});
            blocks.push_back(std::move(block));
        }
        count += n;
        // This thread reads on meanwhile and joins them once the names are all read.
        if (overlap) {
            while (int(pool.size()) < threadsFor(count) - 1)
                pool.emplace_back(work);
            wake.notify_all();
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reading = false;
        if (error != 0 || cancel)
            pieces.clear();
    }
    while (int(pool.size()) < threadsFor(count) - 1)
        pool.emplace_back(work);
    wake.notify_all();
    work();
    for (std::thread &t : pool)
        t.join();
    if (error != 0 || cancel)
        return error;
    std::vector<DirEntry *> kept;
    kept.reserve(count);
    for (const std::unique_ptr<NameBlock> &block : blocks) {
        for (size_t i = 0; i < block->entries.size(); ++i) {
            if (block->kept[i])
                kept.push_back(&block->entries[i]);
        }
    }
    sortPointers(kept, options.order);
    out.reserve(kept.size());
    for (DirEntry *entry : kept)
        out.push_back(std::move(*entry));
    return 0;
}

bool DirReader::examine(const QByteArray &dirPath, const QByteArray &name,
                        const ReadOptions &options, DirEntry &entry)
{
    if (isDot(name.constData()) || (isDotDot(name.constData()) && !options.bDotDot))
        return false;
    const DirFd dir(dirPath);
    if (dir.fd < 0)
        return false;
    entry = DirEntry();
    entry.name = name;
    entry.text = NameBytes::display(name);
    return examineAt(dir.fd, name.constData(), DT_UNKNOWN, options, entry);
}

void DirReader::sort(std::vector<DirEntry> &entries, const EntryOrder &order)
{
    if (order.column() != 0) {
        parallelSort(entries, order);
        return;
    }
    std::vector<DirEntry *> at(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        at[i] = &entries[i];
    sortPointers(at, order);
    std::vector<DirEntry> sorted;
    sorted.reserve(entries.size());
    for (DirEntry *entry : at)
        sorted.push_back(std::move(*entry));
    entries.swap(sorted);
}
