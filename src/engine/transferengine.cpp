// SPDX-License-Identifier: GPL-2.0-or-later
// A job runs in two steps: counting (every item walked with fstatat into the file, directory and
// work-unit totals; a Move only looks at its items, since a rename never descends, and counts an
// item's tree only when its rename reports another file system), then the operation, item by
// item. Every step tests the abort flag first; every failure and every question waits for the
// asker's answer, or, in a job that asks at the end, parks its file (see transferparking.cpp).
//
// The items and the destination are opened by the paths the user gave, once each. Everything
// below them goes through open directories: openat(O_NOFOLLOW | O_DIRECTORY) to descend, so a
// directory that was swapped for a link is refused instead of followed, and the *at calls on
// the names inside. Modes, owners, times and extended attributes are set through the descriptor
// of what was just made.
//
// Copies: a regular file's data go in 1 MiB chunks, inside the kernel where possible; a sparse
// source gives only its data extents, so its copy keeps the holes. The data go to a file without
// a name (O_TMPFILE) that gets its name only once its data, mode and owner are in, or where the
// file system cannot, to a hidden temporary name renamed into place: a name holds nothing, the
// old file or the whole new one, even after a crash. Pipes, sockets and devices are made anew
// and never opened.

#include "transferengine.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "answercodes.h"
#include "fsprimitives.h"
#include "namebytes.h"
#include "questionpark.h"
#include "transferasker.h"
#include "transferprogress.h"
#include "treecopy.h"
#include "treepurge.h"
#include "uniquefd.h"
#include "walkdir.h"

namespace {

using namespace AnswerCode;

constexpr int kChunk = 1048576;
constexpr int kStartOver = -2;
// Below this many levels every entry is shown; deeper, where putting a path together costs as
// much as its levels, the shown path changes ten times a second.
constexpr int kShownEveryEntry = 64;
constexpr qint64 kShownEveryMs = 100;
// The kernel frees a removed file's cached pages and blocks after its name is gone, for a large
// file in a time of the order of its copy's into memory; several such files go at once.
constexpr qint64 kSlowToRemove = 4 * 1048576;
constexpr int kMostRemovers = 8;
// What removeCopied found: the source is no longer what was copied.
constexpr int kSourceChanged = -1;

// A member set for one scope and given its old value back after it.
template<typename T>
class Swapped
{
public:
    Swapped(T &value, T during)
        : ref(value)
        , old(std::exchange(value, during))
    {
    }
    ~Swapped() { ref = old; }
    Swapped(const Swapped &) = delete;
    Swapped &operator=(const Swapped &) = delete;

private:
    T &ref;
    T old;
};

// For the calls whose failure changes nothing: glibc may mark them warn_unused_result.
void ignoreResult(int) {}

// Date and size of one side of the replace question.
QString stampOf(const struct stat &st)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QDateTime::fromSecsSinceEpoch(st.st_mtime)
               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + QLatin1Char(' ') + english.toString(qlonglong(st.st_size)) + QStringLiteral(" bytes");
}

QString replaceDetails(const QString &src, const struct stat &stSrc, const struct stat &stDst)
{
    return stampOf(stDst) + QStringLiteral("\n\nWith file:\n") + src + QLatin1Char('\n')
           + stampOf(stSrc);
}

bool isOlder(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Access and modification times as the source has them, for futimens and utimensat.
struct Times
{
    explicit Times(const struct stat &st)
        : ts{st.st_atim, st.st_mtim}
    {
    }
    struct timespec ts[2];
};

bool isSpecial(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

// Holes take no blocks: fewer blocks than bytes mean holes (or compression, where looking for
// holes finds none and costs little).
bool isSparse(const struct stat &st)
{
    return qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

qint64 coarseMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Exactly n bytes, or false: a file that ends early or fails to read is no match for another.
bool readFull(int fd, char *buffer, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        n -= size_t(got);
    }
    return true;
}

// Copies of files with more names than one stay open (O_PATH) until their other names came up:
// half of what the process may open, the rest left to the walk and everything else.
size_t linkBudget()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return size_t(qBound<rlim_t>(0, limit.rlim_cur / 2, 65536));
}

} // namespace

// Where the data of one copy go: a file without a name, one under a hidden temporary name
// (baTemp), or, where the directory takes no new entry, the old file itself.
struct TransferEngine::LSOUT
{
    enum class Kind { Unnamed, Named, InPlace };
    UniqueFd fd;
    QByteArray baTemp;
    Kind kind = Kind::Unnamed;
    bool bReplace = false;
};

TransferEngine::TransferEngine(TransferOp operation, const QList<QByteArray> &items,
                               const QByteArray &destination, TransferProgress &progressSink,
                               TransferAsker &questions)
    : op(operation)
    , lsDestination(pathOf(destination))
    , progress(progressSink)
    , asker(questions)
{
    for (const QByteArray &item : items)
        lstItems.append(pathOf(item));
}

TransferEngine::TransferEngine(TransferOp operation, const QStringList &items,
                               const QString &destination, TransferProgress &progressSink,
                               TransferAsker &questions)
    : TransferEngine(operation, NameBytes::fromText(items), NameBytes::fromText(destination),
                     progressSink, questions)
{
}

TransferEngine::~TransferEngine() = default;

TransferEngine::LSPATH TransferEngine::pathOf(const QByteArray &path)
{
    return LSPATH{NameBytes::display(path), path};
}

TransferEngine::LSPATH TransferEngine::pathOf(const QString &path)
{
    return LSPATH{path, NameBytes::fromText(path)};
}

// The names from below the item down to this entry, each after a "/", in one run of bytes put
// together from the end: a copy shows every file it works on.
QByteArray TransferEngine::NODE::namesBelowTop(const NODE *&pTop) const
{
    int iLength = 0;
    for (pTop = this; pTop->pUp; pTop = pTop->pUp)
        iLength += 1 + pTop->name.size();
    QByteArray names(iLength, Qt::Uninitialized);
    char *pEnd = names.data() + iLength;
    for (const NODE *pAt = this; pAt->pUp; pAt = pAt->pUp) {
        pEnd -= pAt->name.size();
        std::memcpy(pEnd, pAt->name.constData(), size_t(pAt->name.size()));
        *--pEnd = '/';
    }
    return names;
}

QString TransferEngine::NODE::shown() const
{
    if (!pUp)
        return top.cs;
    const NODE *pTop = nullptr;
    const QByteArray names = namesBelowTop(pTop);
    return pTop->top.cs + NameBytes::display(names);
}

QByteArray TransferEngine::NODE::bytes() const
{
    const NODE *pTop = nullptr;
    const QByteArray names = namesBelowTop(pTop);
    return pTop->top.ba + names;
}

TransferEngine::NODE TransferEngine::NODE::child(int fd, const QByteArray &childName) const
{
    NODE node;
    node.dirfd = fd;
    node.name = childName;
    node.pUp = this;
    node.iDepth = iDepth + 1;
    return node;
}

// base ends in "/"; the item's name is the text after its last "/".
TransferEngine::LSPATH TransferEngine::joined(const LSPATH &base, const LSPATH &item)
{
    return LSPATH{base.cs + item.cs.mid(item.cs.lastIndexOf(QLatin1Char('/')) + 1),
                  base.ba + item.ba.mid(item.ba.lastIndexOf('/') + 1)};
}

// The one place where a path the user gave is walked: its directory is opened (following
// links, as the user's own path does), and the entry is known by its name there from then on.
// csPrefix: the warning for a directory that cannot be opened, or null to pass it over quietly.
bool TransferEngine::openTop(const LSPATH &path, UniqueFd &parent, NODE &node, const char *csPrefix)
{
    const int iSlash = path.ba.lastIndexOf('/');
    const QByteArray dir = iSlash > 0 ? path.ba.left(iSlash) : iSlash == 0 ? "/" : ".";
    QByteArray name = path.ba.mid(iSlash + 1);
    if (name.isEmpty())
        name = ".";
    while (!(parent = fsprim::openDirPath(dir)).isValid()) {
        const int err = errno;
        if (!csPrefix || aborted() || warn(csPrefix, path.cs, err) != kRetry)
            return false;
    }
    node = NODE{parent.get(), name, nullptr, path, 0};
    return true;
}

bool TransferEngine::aborted() const
{
    return progress.isAborted();
}

void TransferEngine::show(const NODE &node)
{
    if (node.iDepth > kShownEveryEntry) {
        const qint64 llNow = coarseMs();
        if (llNow - llShownAtMs < kShownEveryMs)
            return;
        llShownAtMs = llNow;
    }
    progress.showPath(node.shown());
}

// Opens dir again, when it gave its descriptor up for the budget, through ".." of the level below
// it; node is dir's entry, for the warning.
bool TransferEngine::reachAbove(WalkDir &dir, const WalkDir &below, const NODE &node)
{
    while (!dir.isOpen() && !dir.reopenAbove(below)) {
        const int err = errno;
        if (aborted())
            return false;
        const int iAnswer
            = err != 0
                  ? warn("Error accessing directory:\n", node.shown(), err)
                  : warnText(QStringLiteral("Directory moved during the job:\n") + node.shown());
        if (iAnswer != kRetry)
            return false;
    }
    return true;
}

void TransferEngine::run()
{
    fsprim::raiseDescriptorLimit();
    uLinkBudget = linkBudget();
    uParkBudget = uLinkBudget / 2;
    // Refused before counting: a count of "/" would walk every file system there is.
    if (op == TransferOp::Delete)
        dropRootDirectory();
    progress.showPath(QStringLiteral("Counting..."));
    for (const LSPATH &item : qAsConst(lstItems))
        countItem(item);
    if (aborted())
        return;
    switch (op) {
    case TransferOp::Delete:
        runDelete();
        break;
    case TransferOp::Copy:
        runCopy();
        break;
    case TransferOp::Move:
        runMove();
        break;
    case TransferOp::CopyFileTo:
        runCopyFileTo();
        break;
    case TransferOp::MoveTo:
        runMoveTo();
        break;
    }
    if (pPark)
        settleParked();
    showSummary();
}

// A job that passed anything over does not end as if all were done.
void TransferEngine::showSummary()
{
    if (llSkipped + llFailed + llAttributesLost + llIdentical == 0)
        return;
    QString text = QStringLiteral("Done: %1, skipped: %2, failed: %3")
                       .arg(llDone)
                       .arg(llSkipped)
                       .arg(llFailed);
    if (llIdentical > 0)
        text += QStringLiteral("\nidentical, skipped: %1").arg(llIdentical);
    if (llAttributesLost > 0)
        text += QStringLiteral("\nExtended attributes or ACLs not kept: %1").arg(llAttributesLost);
    asker.note(text);
}

void TransferEngine::runDelete()
{
    // One file or one empty directory goes without a question; anything more asks per file,
    // unless the user already agreed to all of it.
    bDeleteAll = bDeleteAgreed || llFiles + llDirs <= 1;
    for (const LSPATH &item : qAsConst(lstItems))
        deleteItem(item);
}

void TransferEngine::runCopy()
{
    bReplaceAll = false;
    // The destination is put together from its bytes: its shown text may not read back.
    const LSPATH base = pathOf(lsDestination.ba == "/" ? lsDestination.ba : lsDestination.ba + '/');
    for (const LSPATH &item : qAsConst(lstItems)) {
        if (aborted())
            continue;
        const LSPATH dest = joined(base, item);
        makeParents(dest);
        copyItem(item, dest);
    }
}

// 1 for a directory, 0 for anything else or nothing there, -1 when the user gave up on a
// destination that could not be examined: guessing "not a directory" then would move the items
// into its parent, a place nobody asked for.
int TransferEngine::destinationKind(const LSPATH &dest)
{
    struct stat st;
    while (::lstat(dest.ba.constData(), &st) != 0) {
        if (errno == ENOENT)
            return 0;
        if (warn("Error moving:\n", dest.cs, errno) != kRetry)
            return -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

void TransferEngine::runMove()
{
    bReplaceAll = false;
    progress.setTotal(lstItems.size());
    LSPATH base = lsDestination;
    const int iKind = destinationKind(base);
    if (iKind < 0)
        return;
    if (iKind == 0)
        base = pathOf(base.ba.left(qMax(0, base.ba.lastIndexOf('/'))));
    if (!base.ba.endsWith('/'))
        base = pathOf(base.ba + '/');
    for (const LSPATH &item : qAsConst(lstItems)) {
        if (aborted())
            continue;
        moveOne(item, joined(base, item));
        progress.addDone(1);
    }
}

// A folder given a new name is copied as a whole tree; anything else as one file.
void TransferEngine::runCopyFileTo()
{
    bReplaceAll = false;
    makeParents(lsDestination);
    if (lstItems.size() != 1)
        return;
    struct stat st;
    const LSPATH &item = lstItems.first();
    if (::lstat(item.ba.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        copyItem(item, lsDestination);
    else
        copyOneFile(item, lsDestination);
}

void TransferEngine::runMoveTo()
{
    bReplaceAll = false;
    progress.setTotal(1);
    if (lstItems.size() != 1)
        return;
    makeParents(lsDestination);
    moveOne(lstItems.first(), lsDestination);
    progress.addDone(1);
}

void TransferEngine::makeParents(const LSPATH &dest)
{
    while (xs_mkdir(dest.ba) != 0) {
        if (warn("Error creating directory:\n", dest.cs, errno) != kRetry)
            return;
    }
}

// An existing target is replaced only after the replace question (or YesAll); otherwise the
// rename refuses to replace an entry that appeared meanwhile. A target on another file system
// is left to the copy, which asks about each file it would replace.
void TransferEngine::moveOne(const LSPATH &item, const LSPATH &dest)
{
    UniqueFd srcParent;
    UniqueFd dstParent;
    NODE src;
    NODE dst;
    if (!openTop(item, srcParent, src, "Error moving:\n")
        || !openTop(dest, dstParent, dst, "Error moving:\n"))
        return;
    moveNode(src, dst);
}

// src and dst are a move's item and its target, each known by its path.
void TransferEngine::moveNode(const NODE &src, const NODE &dst)
{
    PARKSITE site{&src, &dst, std::exchange(nextPreset, std::nullopt)};
    site.bMoveItem = true;
    for (;;) {
        struct stat stSrc;
        struct stat stDst;
        bool bAgreed = false;
        NODE target = dst;
        if (fsprim::statAt(dst.dirfd, dst.name.constData(), stDst)
            && fsprim::statAt(src.dirfd, src.name.constData(), stSrc)) {
            if (sameInode(stSrc, stDst)) {
                sameFile(dst.top.cs);
                return;
            }
            if (stSrc.st_dev != stDst.st_dev) {
                moveAcross(src, dst, false);
                return;
            }
            const Swapped<PARKSITE *> parking(pSite, pPark ? &site : pSite);
            const Choice choice = isIdentical(src, dst, stSrc, stDst)
                                      ? Choice::Replace
                                      : mayReplace(src.top.cs, stSrc, dst.top.cs, stDst);
            if (choice == Choice::Skip)
                return;
            bAgreed = choice == Choice::Replace;
            if (choice == Choice::Rename && !freeName(dst, "Error moving:\n", target))
                return;
        }
        const int iResult = bAgreed
                                ? ::renameat(src.dirfd, src.name.constData(), target.dirfd,
                                             target.name.constData())
                                : fsprim::renameNoReplaceAt(src.dirfd, src.name.constData(),
                                                            target.dirfd, target.name.constData());
        const int err = errno;
        if (iResult == 0) {
            ++llDone;
            return;
        }
        if (err == EXDEV) {
            moveAcross(src, target, bAgreed);
            return;
        }
        if (warn("Error moving:\n", src.top.cs, err) != kRetry)
            return;
    }
}

// The item is copied by the copy's own steps, which take each source entry away once its copy
// is whole and on the destination's disk: a directory's files once they all went through (see
// removeSources), the directory after its entries. What is skipped, fails or is aborted keeps
// its source, and so does every directory above it. The total grows by the item's tree only now,
// since a rename needs no count. bAgreed: the user already agreed to replace the item's target.
void TransferEngine::moveAcross(const NODE &src, const NODE &dst, bool bAgreed)
{
    struct stat st;
    while (!fsprim::statAt(src.dirfd, src.name.constData(), st)) {
        if (warn("Error moving:\n", src.shown(), errno) != kRetry)
            return;
    }
    if (S_ISDIR(st.st_mode)) {
        // Counted once already, as the move's item.
        --llDirs;
        countDir(src.dirfd, src.name.constData());
    } else {
        progress.addTotal(st.st_size + 1);
    }
    bMoving = true;
    // The answer was about the item itself: a directory's entries get questions of their own.
    bAgreedOnce = bAgreed && !S_ISDIR(st.st_mode);
    QList<PENDING> pending;
    pPending = &pending;
    copyTree(src, dst, &st);
    pPending = nullptr;
    bMoving = false;
    bAgreedOnce = false;
    removeSources(dst.dirfd, dst, pending);
}

TransferEngine::Choice TransferEngine::mayReplace(const QString &src, const struct stat &stSrc,
                                                  const QString &dst, const struct stat &stDst)
{
    if (pSite && pSite->preset && !pSite->bPresetUsed) {
        const Choice choice = presetChoice(*pSite->preset, stSrc, stDst);
        pSite->bPresetUsed = true;
        pSite->bAgreed = choice == Choice::Replace;
        return choice;
    }
    if (bReplaceAll || bAgreedOnce) {
        bAgreedOnce = false;
        return Choice::Replace;
    }
    if (bNoAll) {
        ++llSkipped;
        return Choice::Skip;
    }
    if (bOlderAll)
        return olderChoice(stSrc, stDst);
    const QString text = QStringLiteral("Replace file:\n") + dst;
    if (pSite && park(true, text))
        return Choice::Skip;
    const int iAnswer = asker.replace(text, replaceDetails(src, stSrc, stDst));
    switch (iAnswer) {
    case kAbort:
        progress.abort();
        return Choice::Skip;
    case kNoAll:
        bNoAll = true;
        ++llSkipped;
        return Choice::Skip;
    case kNo:
        ++llSkipped;
        return Choice::Skip;
    case kOlder:
        bOlderAll = true;
        return olderChoice(stSrc, stDst);
    case kRename:
        return Choice::Rename;
    case kYesAll:
        bReplaceAll = true;
        return Choice::Replace;
    default:
        return Choice::Replace;
    }
}

// Same size and, read through, the same bytes: such a destination needs no question and no copy.
// Its times become the source's, as a copy's would. Anything that cannot be read, or that is not
// what was looked at, is not identical: the question then decides.
bool TransferEngine::isIdentical(const NODE &src, const NODE &dst, const struct stat &stSrc,
                                 const struct stat &stDst)
{
    if (!S_ISREG(stSrc.st_mode) || !S_ISREG(stDst.st_mode) || stSrc.st_size != stDst.st_size)
        return false;
    const UniqueFd in(
        ::openat(src.dirfd, src.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    const UniqueFd out(
        ::openat(dst.dirfd, dst.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat stIn;
    struct stat stOut;
    if (!in.isValid() || !out.isValid() || ::fstat(in.get(), &stIn) != 0
        || ::fstat(out.get(), &stOut) != 0 || !sameInode(stIn, stSrc) || !sameInode(stOut, stDst))
        return false;
    constexpr size_t kCompareChunk = 262144;
    std::vector<char> a(kCompareChunk);
    std::vector<char> b(kCompareChunk);
    for (qint64 llLeft = stSrc.st_size; llLeft > 0;) {
        if (aborted())
            return false;
        const size_t uWant = size_t(qMin<qint64>(llLeft, qint64(kCompareChunk)));
        if (!readFull(in.get(), a.data(), uWant) || !readFull(out.get(), b.data(), uWant)
            || std::memcmp(a.data(), b.data(), uWant) != 0)
            return false;
        llLeft -= qint64(uWant);
    }
    ignoreResult(::futimens(out.get(), Times(stSrc).ts));
    return true;
}

// Replaced only when the destination was modified before the source.
TransferEngine::Choice TransferEngine::olderChoice(const struct stat &stSrc,
                                                   const struct stat &stDst)
{
    if (isOlder(stDst.st_mtim, stSrc.st_mtim))
        return Choice::Replace;
    ++llSkipped;
    return Choice::Skip;
}

// Nothing to do and nothing to decide: the entry already is where it would go.
void TransferEngine::sameFile(const QString &dst)
{
    ++llSkipped;
    asker.note(QStringLiteral("Source and destination are the same file:\n") + dst);
}

// The first free "name (N).ext" beside dst, N from 2, shortened to fit (see numberedName): the
// user chose to keep both, and a name too long would keep neither. Only a name that is not there
// is free; a look that fails otherwise is reported with csPrefix, since taking that name could
// replace what stands there. False when the user gave up. A name that turns up meanwhile is not
// replaced: the copy or the rename refuses it and asks again.
bool TransferEngine::freeName(const NODE &dst, const char *csPrefix, NODE &free)
{
    const int iSlash = dst.top.ba.lastIndexOf('/');
    const int iSlashShown = dst.top.cs.lastIndexOf(QLatin1Char('/'));
    free = dst;
    struct stat st;
    for (int n = 2;;) {
        free.name = fsprim::numberedName(dst.name, n);
        // An entry below an item is shown by its name; an item has a path of its own.
        if (!dst.pUp) {
            free.top.ba = dst.top.ba.left(iSlash + 1) + free.name;
            free.top.cs = dst.top.cs.left(iSlashShown + 1) + NameBytes::display(free.name);
        }
        if (fsprim::statAt(dst.dirfd, free.name.constData(), st)) {
            ++n;
            continue;
        }
        const int err = errno;
        if (err == ENOENT)
            return true;
        if (aborted() || warn(csPrefix, free.shown(), err) != kRetry)
            return false;
    }
}

void TransferEngine::countPath(const QString &path)
{
    countItem(pathOf(path));
}

void TransferEngine::countItem(const LSPATH &path)
{
    UniqueFd parent;
    NODE node;
    struct stat st;
    if (aborted() || !openTop(path, parent, node, nullptr)
        || !fsprim::statAt(node.dirfd, node.name.constData(), st))
        return;
    if (!S_ISDIR(st.st_mode))
        countEntry(st);
    else if (op == TransferOp::Move || op == TransferOp::MoveTo)
        ++llDirs;
    else
        countDir(node.dirfd, node.name.constData());
}

void TransferEngine::countEntry(const struct stat &st)
{
    ++llFiles;
    progress.addTotal(st.st_size + 1);
}

// Quiet: a directory that cannot be read counts as one entry, and an entry gone since the listing
// as one counted (a Delete that found too little would skip its questions).
void TransferEngine::countDir(int dirfd, const char *name)
{
    std::deque<WalkDir> stack;
    if (!enterCount(stack, dirfd, name))
        return;
    struct stat st;
    const struct stat stGone = {};
    while (!stack.empty()) {
        if (aborted())
            return;
        WalkDir &dir = stack.back();
        if (dir.iNext < dir.count()) {
            const int i = dir.iNext++;
            const char *entry = dir.name(i);
            if (dir.type(i) == DT_DIR)
                enterCount(stack, dir.fd(), entry);
            else if (!fsprim::statAt(dir.fd(), entry, st))
                countEntry(stGone);
            else if (S_ISDIR(st.st_mode))
                enterCount(stack, dir.fd(), entry);
            else
                countEntry(st);
            continue;
        }
        ++llDirs;
        // A directory moved away meanwhile: the levels above count as what they are.
        if (stack.size() > 1 && !stack[stack.size() - 2].isOpen()
            && !stack[stack.size() - 2].reopenAbove(dir)) {
            llDirs += qint64(stack.size()) - 1;
            return;
        }
        stack.pop_back();
    }
}

// False when the directory was counted at once, as one that cannot be read.
bool TransferEngine::enterCount(std::deque<WalkDir> &stack, int dirfd, const char *name)
{
    WalkDir dir;
    if (!dir.take(fsprim::openDirUntouched(dirfd, name))) {
        ++llDirs;
        return false;
    }
    while (const dirent *entry = dir.next()) {
        if (!fsprim::isDots(entry->d_name))
            dir.keep(entry);
    }
    stack.push_back(std::move(dir));
    closeBeyondBudget(stack, [](WalkDir &level, auto close) { close(level); });
    return true;
}

void TransferEngine::deletePath(const QString &path)
{
    deleteItem(pathOf(path));
}

// The item itself, or a link to it, is "/" when it has the root's device and inode.
bool TransferEngine::isRootDirectory(const LSPATH &path)
{
    struct stat st;
    struct stat stRoot;
    return ::stat(path.ba.constData(), &st) == 0 && ::stat("/", &stRoot) == 0 && S_ISDIR(st.st_mode)
           && st.st_dev == stRoot.st_dev && st.st_ino == stRoot.st_ino
           && ::lstat(path.ba.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// As rm --preserve-root: the root directory is never an item of a Delete.
void TransferEngine::dropRootDirectory()
{
    for (int i = lstItems.size() - 1; i >= 0; --i) {
        if (isRootDirectory(lstItems.at(i))) {
            warnText(QStringLiteral("The root directory is never deleted:\n") + lstItems.at(i).cs);
            lstItems.removeAt(i);
        }
    }
}

// One directory of a Delete on the way down, with its entries.
struct TransferEngine::DELETELEVEL
{
    NODE node;
    WalkDir dir;
    // Emptied by the workers before it was listed: what is left needs a word, and nothing below
    // is worth handing to them again.
    bool bPurged = false;
};

void TransferEngine::deleteItem(const LSPATH &path)
{
    if (isRootDirectory(path)) {
        warnText(QStringLiteral("The root directory is never deleted:\n") + path.cs);
        return;
    }
    UniqueFd parent;
    NODE node;
    if (!openTop(path, parent, node, "Error accessing directory:\n"))
        return;
    struct stat st;
    const bool bKnown = fsprim::statAt(node.dirfd, node.name.constData(), st);
    iWorkers = bKnown ? TreePurge::workersFor(st.st_dev) : 1;
    deleteTree(node, bKnown ? &st : nullptr, bKnown ? st.st_dev : 0);
}

// pKnown: the item's lstat record when the caller has just taken it. devTree: the device of
// the job's item, below which another one is a mount point.
void TransferEngine::deleteTree(const NODE &node, const struct stat *pKnown, dev_t devTree)
{
    show(node);
    if (aborted())
        return;
    struct stat st;
    const bool bKnown = pKnown || fsprim::statAt(node.dirfd, node.name.constData(), st);
    if (pKnown)
        st = *pKnown;
    if (bKnown && !S_ISDIR(st.st_mode)) {
        if (deleteFile(node, &st))
            ++llDone;
        progress.addDone(st.st_size + 1);
        return;
    }
    deleteDir(node, devTree);
}

// Each directory is read whole when the walk enters it and removed once the walk leaves it empty.
// After an abort nothing more goes, not even the directories emptied already.
void TransferEngine::deleteDir(const NODE &node, dev_t devTree)
{
    std::deque<DELETELEVEL> stack;
    if (!enterDelete(stack, node, devTree, true))
        return;
    while (!stack.empty()) {
        if (aborted())
            return;
        DELETELEVEL &level = stack.back();
        WalkDir &dir = level.dir;
        if (dir.iNext < dir.count()) {
            const int i = dir.iNext++;
            deleteEntry(stack, level.node.child(dir.fd(), QByteArray(dir.name(i))), devTree);
        } else {
            leaveDelete(stack);
        }
    }
}

// The next entries of dir, all of them. A failed read is not the end of the directory: passing
// it over silently would leave entries uncopied or undeleted without a word. Retry reads on.
bool TransferEngine::listAll(WalkDir &dir, const char *csPrefix, const NODE &node)
{
    for (;;) {
        if (const dirent *entry = dir.next()) {
            if (!fsprim::isDots(entry->d_name))
                dir.keep(entry);
            continue;
        }
        if (errno == 0)
            return true;
        if (warn(csPrefix, node.shown(), errno) != kRetry)
            return false;
    }
}

// A directory that is a link by the time it is opened is refused by the open and reported:
// nothing below it is touched. Another file system mounted inside the tree is left as it is.
// False when nothing was entered.
bool TransferEngine::enterDelete(std::deque<DELETELEVEL> &stack, const NODE &node, dev_t devTree,
                                 bool bTop)
{
    UniqueFd fd;
    while (!(fd = fsprim::openDirAt(node.dirfd, node.name.constData())).isValid()) {
        if (warn("Error accessing directory:\n", node.shown(), errno) != kRetry)
            return false;
    }
    if (!bTop && fsprim::isMountRoot(fd.get(), devTree, [&node] { return node.bytes(); })) {
        warnText(QStringLiteral("Mount point not deleted:\n") + node.shown());
        return false;
    }
    const bool bPurged = (!stack.empty() && stack.back().bPurged) || purge(fd.get(), node, devTree);
    stack.push_back(DELETELEVEL{node, WalkDir(), bPurged});
    DELETELEVEL &level = stack.back();
    if (!level.dir.take(std::move(fd))) {
        warn("Error accessing directory:\n", node.shown(), errno);
        stack.pop_back();
        return false;
    }
    listAll(level.dir, "Error accessing directory:\n", level.node);
    // What the workers left is asked about in an order that does not depend on which of them
    // came first.
    if (bPurged)
        level.dir.sortByName();
    closeBeyondBudget(stack, [](DELETELEVEL &deeper, auto close) { close(deeper.dir); });
    return true;
}

// Once every file may go without a question, the workers empty the directory first, several
// folders at once; the walk then lists what they left, which needs a word, and asks about it in
// its own order. False when they did not run.
bool TransferEngine::purge(int fd, const NODE &node, dev_t devTree)
{
    if (!bDeleteAll || iWorkers < 2 || aborted())
        return false;
    show(node);
    const bool bKeepReadOnly = bDeleteAgreed && op == TransferOp::Delete && !bReadOnlyAll;
    TreePurge(iWorkers, devTree, bKeepReadOnly)
        .run(
            fd, node.bytes(), [this] { return aborted(); },
            [this](qint64 llUnits, qint64 llFiles) {
                progress.addDone(llUnits);
                llDone += llFiles;
            });
    return true;
}

// The directory the walk is done with is closed and removed from the one above, opened again
// first if it gave its descriptor up.
void TransferEngine::leaveDelete(std::deque<DELETELEVEL> &stack)
{
    DELETELEVEL &level = stack.back();
    if (stack.size() > 1) {
        DELETELEVEL &above = stack[stack.size() - 2];
        if (!reachAbove(above.dir, level.dir, above.node)) {
            stack.clear();
            return;
        }
        level.node.dirfd = above.dir.fd();
    }
    level.dir.close();
    while (::unlinkat(level.node.dirfd, level.node.name.constData(), AT_REMOVEDIR) != 0) {
        if (warn("Error deleting directory:\n", level.node.shown(), errno) != kRetry)
            break;
    }
    stack.pop_back();
}

void TransferEngine::deleteEntry(std::deque<DELETELEVEL> &stack, const NODE &child, dev_t devTree)
{
    struct stat st;
    while (!fsprim::statAt(child.dirfd, child.name.constData(), st)) {
        if (warn("Error deleting directory:\n", child.shown(), errno) != kRetry)
            return;
    }
    if (S_ISDIR(st.st_mode)) {
        show(child);
        if (!aborted())
            enterDelete(stack, child, devTree, false);
        return;
    }
    if (deleteFile(child, &st))
        ++llDone;
    progress.addDone(st.st_size + 1);
}

void TransferEngine::deleteOneFile(const QString &path)
{
    UniqueFd parent;
    NODE node;
    if (openTop(pathOf(path), parent, node, "Error deleting file:\n"))
        deleteFile(node);
}

// Anything but a directory is unlinked; a directory (a link's destination that is one) must be
// empty, as the library's remove() has it.
bool TransferEngine::deleteFile(const NODE &node, const struct stat *pKnown)
{
    show(node);
    if (!mayDeleteReadOnly(node, pKnown))
        return false;
    if (!bDeleteAll) {
        const int iAnswer = ask(QStringLiteral("Delete file:\n") + node.shown());
        // A copy's question about the link it replaces ends in that link's own failure.
        if (iAnswer == kNo && op == TransferOp::Delete)
            ++llSkipped;
        if (iAnswer == kAbort || iAnswer == kNo)
            return false;
        if (iAnswer == kYesAll)
            bDeleteAll = true;
    }
    for (;;) {
        int iResult = ::unlinkat(node.dirfd, node.name.constData(), 0);
        if (iResult != 0 && errno == EISDIR)
            iResult = ::unlinkat(node.dirfd, node.name.constData(), AT_REMOVEDIR);
        if (iResult == 0)
            return true;
        if (warn("Error deleting file:\n", node.shown(), errno) != kRetry)
            return false;
    }
}

// A file its owner made read-only was protected on purpose: a delete agreed to as a whole still
// asks about it. Without that agreement the per-file question asks anyway, and its YesAll meant
// the rest too. Root gets the question as well, since the mode bits say the same to it.
bool TransferEngine::mayDeleteReadOnly(const NODE &node, const struct stat *pKnown)
{
    if (!bDeleteAgreed || op != TransferOp::Delete || bReadOnlyAll || !pKnown
        || !S_ISREG(pKnown->st_mode) || (pKnown->st_mode & S_IWUSR) != 0)
        return true;
    const int iAnswer = ask(QStringLiteral("Delete read-only file:\n") + node.shown());
    if (iAnswer == kYesAll)
        bReadOnlyAll = true;
    if (iAnswer == kNo)
        ++llSkipped;
    return iAnswer != kNo && iAnswer != kAbort;
}

void TransferEngine::copyPath(const QString &src, const QString &dst)
{
    copyItem(pathOf(src), pathOf(dst));
}

void TransferEngine::copyItem(const LSPATH &src, const LSPATH &dst)
{
    UniqueFd srcParent;
    UniqueFd dstParent;
    NODE srcNode;
    NODE dstNode;
    if (aborted() || !openTop(src, srcParent, srcNode, "Error reading directory:\n")
        || !openTop(dst, dstParent, dstNode, "Unable to open destination file:\n"))
        return;
    copyTree(srcNode, dstNode, nullptr);
}

// One directory of a copy on the way down: the source, read whole, and the directory made for
// it. Their entries' dirfd is the one of the level above when they were entered.
struct TransferEngine::COPYLEVEL
{
    NODE src;
    NODE dst;
    WalkDir in;
    WalkDir out;
    mode_t mode;
    struct timespec times[2];
    bool bMade;
    bool bWhole;
    qint64 llFailedBefore;
    // In a move, the source entries whose copies are whole here.
    QList<PENDING> pending;
    // What the threads left of this directory for the walk (null: they did not come here), and
    // what they left below it when they started here.
    const TreeCopy::LEFT *pLeft = nullptr;
    std::unique_ptr<TreeCopy::LEFT> upLeft;
};

// True when the entry, with everything below it, is whole at the destination (and, in a move,
// gone from the source).
bool TransferEngine::copyTree(const NODE &src, const NODE &dst, const struct stat *pKnown)
{
    show(src);
    if (aborted())
        return false;
    struct stat st;
    if (pKnown)
        st = *pKnown;
    // A source that cannot be examined is reported here: its mode is unknown, so no directory
    // is made for it.
    while (!pKnown && !fsprim::statAt(src.dirfd, src.name.constData(), st)) {
        if (warn("Error reading directory:\n", src.shown(), errno) != kRetry)
            return false;
    }
    if (!S_ISDIR(st.st_mode))
        return copyEntry(src, dst, &st, false, false, 0, 0);
    return copyDir(src, dst, st);
}

// The directories from the item down to where the copy is, each read whole when it is entered
// and finished when it is left: its attributes, mode and times once its entries are in, then, in
// a move, the sources whose copies are whole and the source directory itself.
bool TransferEngine::copyDir(const NODE &src, const NODE &dst, const struct stat &st)
{
    iWorkers = copyWorkers(dst, st);
    std::deque<COPYLEVEL> stack;
    if (!enterCopy(stack, src, dst, st, nullptr))
        return false;
    QList<PENDING> *pOuter = pPending;
    for (;;) {
        COPYLEVEL &level = stack.back();
        pPending = &level.pending;
        // Every step would return at once after an abort; no need to examine the rest.
        if (level.in.iNext < level.in.count() && !aborted()) {
            copyListed(stack, level);
            continue;
        }
        const bool bWhole = leaveCopy(stack);
        if (stack.empty()) {
            pPending = pOuter;
            return bWhole;
        }
        stack.back().bWhole = stack.back().bWhole && bWhole;
    }
}

// Threads for a copy: as many as the slower of the two devices takes (see TreePurge).
int TransferEngine::copyWorkers(const NODE &dst, const struct stat &stSrc)
{
    struct stat stDst;
    const int iSource = TreePurge::workersFor(stSrc.st_dev);
    return ::fstat(dst.dirfd, &stDst) == 0 ? qMin(iSource, TreePurge::workersFor(stDst.st_dev)) : 1;
}

// False when nothing was entered: the user gave up on the directory (nothing goes below it then,
// since what stands at its name is no directory of this job), or on reading its source, whose
// copy then gets its mode and times at once. pLeft: what the threads left of the directory, when
// they came here; null when they did not.
bool TransferEngine::enterCopy(std::deque<COPYLEVEL> &stack, const NODE &src, const NODE &dst,
                               const struct stat &st, const TreeCopy::LEFT *pLeft)
{
    if (setMadeDirs.contains(qMakePair(st.st_dev, st.st_ino))) {
        warnText(QStringLiteral("Cannot copy a directory into itself:\n") + src.shown());
        return false;
    }
    const qint64 llFailedBefore = llFailed;
    UniqueFd out;
    bool bMade = false;
    if (!makeDir(dst, st.st_mode & 07777, out, bMade))
        return false;
    // Made by the threads: this job's, as if the walk had made it.
    if (pLeft)
        bMade = pLeft->bMade;
    UniqueFd in;
    while (!(in = fsprim::openDirAt(src.dirfd, src.name.constData())).isValid()
           && warn("Error reading directory:\n", src.shown(), errno) == kRetry) {
    }
    WalkDir dirOut;
    if (!dirOut.take(std::move(out))) {
        warn("Error creating directory:\n", dst.shown(), errno);
        return false;
    }
    const bool bOpened = in.isValid();
    WalkDir dirIn;
    if (!dirIn.take(std::move(in))) {
        if (bOpened)
            warn("Error reading directory:\n", src.shown(), errno);
        if (bMade)
            finishDir(dst, -1, dirOut.fd(), st.st_mode & 07777, st);
        return false;
    }
    stack.push_back(COPYLEVEL{src,
                              dst,
                              std::move(dirIn),
                              std::move(dirOut),
                              st.st_mode & 07777,
                              {st.st_atim, st.st_mtim},
                              bMade,
                              true,
                              llFailedBefore,
                              {},
                              pLeft,
                              {}});
    COPYLEVEL &level = stack.back();
    if (!pLeft)
        copyParallel(level);
    level.bWhole = listAll(level.in, "Error reading directory:\n", level.src);
    if (level.pLeft && !level.pLeft->bAll) {
        const QSet<QByteArray> &names = level.pLeft->setNames;
        level.in.retain([&names](const char *name) {
            return names.contains(QByteArray::fromRawData(name, int(std::strlen(name))));
        });
    }
    // Every question then comes in the same order, whatever the threads did first.
    level.in.sortByName();
    closeBeyondBudget(stack, [](COPYLEVEL &deeper, auto close) {
        close(deeper.in);
        close(deeper.out);
    });
    return true;
}

// Once the directory is entered, the threads copy what needs no word below it, several folders at
// once; the walk then goes on with what they left (level.pLeft), in its own order.
void TransferEngine::copyParallel(COPYLEVEL &level)
{
    if (iWorkers < 2 || aborted())
        return;
    level.upLeft = std::make_unique<TreeCopy::LEFT>();
    const dev_t dev = level.in.device();
    bool bShareRefused = setShareRefused.contains(dev);
    TreeCopy(iWorkers, bMoving, setMadeDirs, bKernelCopyRefused, bShareRefused)
        .run(
            level.in.fd(), level.out.fd(), level.bMade, level.src.bytes(), level.src.iDepth,
            [this] { return aborted(); },
            [this](const TreeCopy::DONE &done) {
                progress.addDone(done.llUnits);
                llDone += done.llFiles;
                llAttributesLost += done.llAttributesLost;
                if (done.bShared && !bSharedAny) {
                    bSharedAny = true;
                    progress.showSharing();
                }
            },
            [this](const QByteArray &path) { progress.showPath(NameBytes::display(path)); },
            *level.upLeft);
    if (bShareRefused)
        setShareRefused.insert(dev);
    level.pLeft = level.upLeft.get();
}

// The next entry of the directory the copy is in. A regular file listed in a directory this job
// made is opened without a look first: the open's own record is the one that counts, and saves a
// call per file.
void TransferEngine::copyListed(std::deque<COPYLEVEL> &stack, COPYLEVEL &level)
{
    WalkDir &in = level.in;
    const int i = in.iNext++;
    const char *name = in.name(i);
    // One copy of the name serves both sides.
    const QByteArray baName(name);
    const NODE childSrc = level.src.child(in.fd(), baName);
    const NODE childDst = level.dst.child(level.out.fd(), baName);
    struct stat st;
    bool bCopied;
    if (level.bMade && in.type(i) == DT_REG) {
        bCopied = copyEntry(childSrc, childDst, nullptr, true, true, in.device(), in.entryInode(i));
    } else if (!fsprim::statAt(in.fd(), name, st)) {
        bCopied = copyFile(childSrc, childDst, nullptr, false);
    } else if (S_ISDIR(st.st_mode)) {
        show(childSrc);
        const TreeCopy::LEFT *pLeft = nullptr;
        if (level.pLeft) {
            const auto it = level.pLeft->mapDirs.find(baName);
            if (it != level.pLeft->mapDirs.end())
                pLeft = &it->second;
        }
        // Entered: its result comes when the walk leaves it.
        if (!aborted() && enterCopy(stack, childSrc, childDst, st, pLeft))
            return;
        bCopied = false;
    } else {
        bCopied = copyEntry(childSrc, childDst, &st, level.bMade, false, 0, 0);
    }
    level.bWhole = level.bWhole && bCopied;
}

// Made writable for its owner while the entries went in; now it gets the source's mode and
// times, through its descriptor: the name may stand for something else by now. A directory
// that was there already keeps its own. fdIn: the source directory, for its attributes, or -1.
void TransferEngine::finishDir(const NODE &dst, int fdIn, int fdOut, mode_t mode,
                               const struct stat &st)
{
    if (fdIn >= 0)
        copyAttributes(fdIn, fdOut);
    // The path is put together only for a warning: a deep walk would spend its time on it.
    if (::fchmod(fdOut, mode) != 0) {
        const int err = errno;
        setMode(dst.shown(), fdOut, nullptr, mode, -1, err);
    }
    ignoreResult(::futimens(fdOut, Times(st).ts));
}

// Finishes the directory the walk is done with, and takes the level off. True when it is whole
// at the destination (and, in a move, gone from the source).
bool TransferEngine::leaveCopy(std::deque<COPYLEVEL> &stack)
{
    COPYLEVEL &level = stack.back();
    if (level.bMade) {
        struct stat st = {};
        st.st_atim = level.times[0];
        st.st_mtim = level.times[1];
        finishDir(level.dst, level.in.fd(), level.out.fd(), level.mode, st);
    }
    // The entries that went through leave their sources, also when others did not. They were
    // entries of this directory, which may have been opened again since.
    for (PENDING &entry : level.pending)
        entry.node.dirfd = level.in.fd();
    const bool bRemoved = removeSources(level.out.fd(), level.dst, level.pending);
    bool bWhole = level.bWhole && bRemoved && llFailed == level.llFailedBefore && !aborted();
    if (stack.size() > 1) {
        COPYLEVEL &above = stack[stack.size() - 2];
        if (!reachAbove(above.in, level.in, above.src)
            || !reachAbove(above.out, level.out, above.dst)) {
            // The levels above cannot be reached any more: nothing of them is finished.
            stack.clear();
            return false;
        }
        level.src.dirfd = above.in.fd();
    }
    bWhole = bWhole && (!bMoving || removeSourceDir(level.src));
    stack.pop_back();
    return bWhole;
}

// False when the user gave up on the directory: nothing goes below it then, since what stands
// at its name (a link, a file) is no directory of this job. out: the directory, open. bMade
// tells whether it is new.
bool TransferEngine::makeDir(const NODE &dst, mode_t mode, UniqueFd &out, bool &bMade)
{
    const char *name = dst.name.constData();
    for (;;) {
        struct stat st;
        if (fsprim::statAt(dst.dirfd, name, st) && S_ISDIR(st.st_mode)) {
            if ((out = fsprim::openDirAt(dst.dirfd, name)).isValid())
                return true;
        } else if (::mkdirat(dst.dirfd, name, mode | S_IRWXU) == 0) {
            if ((out = fsprim::openDirAt(dst.dirfd, name)).isValid()) {
                bMade = true;
                if (::fstat(out.get(), &st) == 0)
                    setMadeDirs.insert(qMakePair(st.st_dev, st.st_ino));
                return true;
            }
        }
        if (warn("Error creating directory:\n", dst.shown(), errno) != kRetry)
            return false;
    }
}

// A later name of a file with more names than one, whose first copy this job made, becomes a
// link to that copy, as a copy of a tree keeps its hard links; the first copy of each is
// remembered. devDir and inoListed: the source directory's device and the listing's inode for a
// file not examined yet (pKnown null).
bool TransferEngine::copyEntry(const NODE &src, const NODE &dst, const struct stat *pKnown,
                               bool bNewDir, bool bListedRegular, dev_t devDir, ino_t inoListed)
{
    if (!mapLinked.empty()
        && linkToCopy(src, dst,
                      pKnown ? std::make_pair(pKnown->st_dev, pKnown->st_ino)
                             : std::make_pair(devDir, inoListed)))
        return true;
    struct stat stCopied;
    QByteArray placed;
    if (!copyFile(src, dst, pKnown, bNewDir, bListedRegular, &stCopied, &placed))
        return false;
    if (S_ISREG(stCopied.st_mode) && stCopied.st_nlink > 1 && mapLinked.size() < uLinkBudget)
        rememberCopy(dst, placed, stCopied);
    return true;
}

// Nothing is linked unless the source still is that file; anything that stands at the
// destination's name, or a link refused (too many links, a file system without them), leaves
// the entry to the copy's own steps.
bool TransferEngine::linkToCopy(const NODE &src, const NODE &dst, std::pair<dev_t, ino_t> key)
{
    const auto it = mapLinked.find(key);
    struct stat st;
    if (it == mapLinked.end() || aborted() || !fsprim::statAt(src.dirfd, src.name.constData(), st)
        || !S_ISREG(st.st_mode) || st.st_dev != key.first || st.st_ino != key.second)
        return false;
    show(src);
    if (fsprim::linkUnnamed(it->second.fd.get(), dst.dirfd, dst.name.constData()) != 0)
        return false;
    progress.addDone(st.st_size + 1);
    if (bMoving)
        pPending->append(PENDING{src, st});
    else
        ++llDone;
    if (--it->second.uLeft == 0)
        mapLinked.erase(it);
    return true;
}

// The copy is held without being opened for reading or writing; it must still be a regular
// file of the source's length.
void TransferEngine::rememberCopy(const NODE &dst, const QByteArray &placed,
                                  const struct stat &stCopied)
{
    UniqueFd fd(::openat(dst.dirfd, placed.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || st.st_size != stCopied.st_size)
        return;
    mapLinked[std::make_pair(stCopied.st_dev, stCopied.st_ino)]
        = LINKED{std::move(fd), stCopied.st_nlink - 1};
}

void TransferEngine::copyOneFile(const QString &src, const QString &dst)
{
    copyOneFile(pathOf(src), pathOf(dst));
}

void TransferEngine::copyOneFile(const LSPATH &src, const LSPATH &dst)
{
    UniqueFd srcParent;
    UniqueFd dstParent;
    NODE srcNode;
    NODE dstNode;
    if (!openTop(src, srcParent, srcNode, "Cannot find source file:\n")
        || !openTop(dst, dstParent, dstNode, "Unable to open destination file:\n"))
        return;
    copyFile(srcNode, dstNode, nullptr, false);
}

// pKnown: the source's lstat record, taken by the caller just before; a Retry takes a new one.
// bNewDir: dst lies in a directory this job has just made, so nothing stands there yet; a
// regular file is then written without looking first, and anything that turned up meanwhile
// makes the copy start over and look. bListedRegular: the directory listed src as a regular
// file and nothing has looked at it yet; if the open finds anything else, the copy starts over
// and looks. True when the copy is whole (and, in a move, the source gone).
bool TransferEngine::copyFile(const NODE &src, const NODE &dst, const struct stat *pKnown,
                              bool bNewDir, bool bListedRegular, struct stat *pCopied,
                              QByteArray *pPlaced)
{
    if (aborted())
        return false;
    show(src);
    PARKSITE site{&src, &dst, std::exchange(nextPreset, std::nullopt)};
    const Swapped<PARKSITE *> parking(pSite, pPark ? &site : pSite);
    const qint64 llFailedBefore = llFailed;
    const qint64 llSkippedBefore = llSkipped;
    struct stat stSrc;
    struct stat stDst;
    struct stat stCopied;
    NODE target = dst;
    if (pKnown)
        stSrc = *pKnown;
    for (bool bFresh = pKnown || bListedRegular;; bFresh = false) {
        const bool bUnstated = bFresh && !pKnown;
        while (!bFresh && !fsprim::statAt(src.dirfd, src.name.constData(), stSrc)) {
            if (warn("Cannot find source file:\n", src.shown(), errno) != kRetry)
                return false;
        }
        const bool bUnseen = bFresh && bNewDir && (bUnstated || S_ISREG(stSrc.st_mode));
        bool bExists = !bUnseen && fsprim::statAt(dst.dirfd, dst.name.constData(), stDst);
        // Only a name that is not there is free: one that cannot be examined may hold a file,
        // which the copy would then meet again and again at its last step.
        const int errDst = errno;
        if (!bUnseen && !bExists && errDst != ENOENT) {
            if (warn("Unable to open destination file:\n", dst.shown(), errDst) != kRetry)
                return false;
            continue;
        }
        // Copying a file onto itself would truncate it before it is read.
        if (bExists && sameInode(stSrc, stDst)) {
            sameFile(dst.shown());
            return false;
        }
        target = dst;
        if (bExists && isIdentical(src, dst, stSrc, stDst)) {
            // Already there: a move lets its source go as if it had been copied.
            progress.addDone(stSrc.st_size + 1);
            if (bMoving)
                pPending->append(PENDING{src, stSrc});
            else
                ++llIdentical;
            if (pCopied)
                *pCopied = stSrc;
            if (pPlaced)
                *pPlaced = dst.name;
            return true;
        }
        if (bExists) {
            const Choice choice = mayReplace(src.shown(), stSrc, dst.shown(), stDst);
            if (choice == Choice::Skip)
                return false;
            if (choice == Choice::Rename) {
                if (!freeName(dst, "Unable to open destination file:\n", target))
                    return false;
                bExists = false;
            }
        }
        const struct stat *pDst = bExists ? &stDst : nullptr;
        if (!bUnstated)
            stCopied = stSrc;
        Step step;
        if (bUnstated)
            step = copyData(src, target, pDst, stCopied, true);
        else if (S_ISLNK(stSrc.st_mode))
            step = copyLink(src, target, stSrc, bExists);
        else if (isSpecial(stSrc.st_mode))
            step = copySpecial(target, stSrc, pDst);
        else
            step = copyData(src, target, pDst, stCopied, false);
        if (step == Step::Done)
            break;
    }
    if (llFailed != llFailedBefore || llSkipped != llSkippedBefore || site.bParked || aborted())
        return false;
    if (bMoving)
        pPending->append(PENDING{src, stCopied});
    else
        ++llDone;
    if (pCopied)
        *pCopied = stCopied;
    if (pPlaced)
        *pPlaced = target.name;
    return true;
}

// The destination's file system writes out what it holds before any source goes: a copy that
// only sat in memory would be lost with a power failure or a stick pulled out, and its source
// with it. One flush per directory. Sources that are kept (the flush failed, or the user gave
// up) are then in both places. After an abort the sources of whole copies still go, silently.
bool TransferEngine::removeSources(int dstFd, const NODE &dst, const QList<PENDING> &pending)
{
    if (pending.isEmpty())
        return true;
    while (::syncfs(dstFd) != 0) {
        const int err = errno;
        if (aborted() || warn("Error writing file:\n", dst.shown(), err) != kRetry)
            return false;
    }
    const std::vector<int> vFirst = removeAll(pending);
    bool bAll = true;
    for (int i = 0; i < pending.size(); ++i) {
        if (removeSource(pending.at(i).node, vFirst[size_t(i)]))
            ++llDone;
        else
            bAll = false;
    }
    return bAll;
}

// The first try at each source, the slow ones on threads of their own: 0 when it went, else the
// reason it stayed (an errno, or kSourceChanged). Nothing is asked here; removeSource asks, in
// the order of the list.
std::vector<int> TransferEngine::removeAll(const QList<PENDING> &pending)
{
    const size_t uCount = size_t(pending.size());
    std::vector<int> vResult(uCount);
    int iSlow = 0;
    for (const PENDING &entry : pending)
        iSlow += entry.st.st_size >= kSlowToRemove ? 1 : 0;
    std::atomic<size_t> uNext{0};
    const auto work = [&] {
        for (size_t i = uNext++; i < uCount; i = uNext++)
            vResult[i] = removeCopied(pending.at(int(i)).node, pending.at(int(i)).st);
    };
    std::vector<std::thread> vThreads;
    for (int i = 1; i < qMin(iSlow, kMostRemovers); ++i)
        vThreads.emplace_back(work);
    work();
    for (std::thread &thread : vThreads)
        thread.join();
    return vResult;
}

// The source goes only when its name still holds what was copied, as it was copied. Any thread.
int TransferEngine::removeCopied(const NODE &src, const struct stat &stCopied)
{
    struct stat st;
    if (!fsprim::statAt(src.dirfd, src.name.constData(), st) || !sameInode(st, stCopied)
        || st.st_size != stCopied.st_size || st.st_mtim.tv_sec != stCopied.st_mtim.tv_sec
        || st.st_mtim.tv_nsec != stCopied.st_mtim.tv_nsec)
        return kSourceChanged;
    return ::unlinkat(src.dirfd, src.name.constData(), 0) == 0 ? 0 : errno;
}

// The user hears of a source that stayed after its first try (iFirst), and may try again.
bool TransferEngine::removeSource(const NODE &src, int iFirst)
{
    if (iFirst == kSourceChanged) {
        if (!aborted())
            warnText(QStringLiteral("Source file changed while it was copied:\n") + src.shown());
        return false;
    }
    for (int err = iFirst; err != 0;) {
        if (aborted() || warn("Error deleting file:\n", src.shown(), err) != kRetry)
            return false;
        err = ::unlinkat(src.dirfd, src.name.constData(), 0) == 0 ? 0 : errno;
    }
    return true;
}

bool TransferEngine::removeSourceDir(const NODE &src)
{
    while (::unlinkat(src.dirfd, src.name.constData(), AT_REMOVEDIR) != 0) {
        const int err = errno;
        if (aborted() || warn("Error deleting directory:\n", src.shown(), err) != kRetry)
            return false;
    }
    return true;
}

TransferEngine::Step TransferEngine::copyLink(const NODE &src, const NODE &dst,
                                              const struct stat &stSrc, bool bExists)
{
    // The target is read before anything at the destination is removed.
    QByteArray target;
    if (!fsprim::readLinkAt(src.dirfd, src.name.constData(), stSrc.st_size, target))
        return warn("Unable to read symbolic link:\n", src.shown(), errno) == kRetry ? Step::Retry
                                                                                     : Step::Done;
    if (bExists)
        deleteFile(dst);
    if (::symlinkat(target.constData(), dst.dirfd, dst.name.constData()) == 0) {
        const char *name = dst.name.constData();
        ignoreResult(::fchownat(dst.dirfd, name, stSrc.st_uid, stSrc.st_gid, AT_SYMLINK_NOFOLLOW));
        ignoreResult(::utimensat(dst.dirfd, name, Times(stSrc).ts, AT_SYMLINK_NOFOLLOW));
        // Counted as the link's length and one, like every other entry.
        progress.addDone(stSrc.st_size + 1);
        return Step::Done;
    }
    return warn("Unable to create symbolic link:\n", dst.shown(), errno) == kRetry ? Step::Retry
                                                                                   : Step::Done;
}

// Pipes, sockets and device nodes are made anew, never opened: a pipe would wait for a writer
// that may never come, and a device such as /dev/zero never ends. An existing destination is
// replaced only by a complete node, made under a temporary name beside it.
TransferEngine::Step TransferEngine::copySpecial(const NODE &dst, const struct stat &stSrc,
                                                 const struct stat *pDst)
{
    const auto make = [&dst, &stSrc](const char *name) {
        return ::mknodat(dst.dirfd, name, stSrc.st_mode & (S_IFMT | 07777), stSrc.st_rdev);
    };
    const bool bReplace = pDst && !S_ISDIR(pDst->st_mode);
    NODE made = dst;
    if ((bReplace ? fsprim::makeTempAt(dst.name, made.name, make) : make(dst.name.constData()))
        != 0) {
        if (errno == EEXIST && !pDst)
            return Step::Retry;
        return warn("Unable to create special file:\n", dst.shown(), errno) == kRetry ? Step::Retry
                                                                                      : Step::Done;
    }
    ignoreResult(::fchownat(dst.dirfd, made.name.constData(), stSrc.st_uid, stSrc.st_gid,
                            AT_SYMLINK_NOFOLLOW));
    // The node was made with the umask applied; the copy gets the source's bits. The call never
    // follows a link that might have been swapped in for the node.
    const mode_t mode = stSrc.st_mode & 07777;
    const int iStatus = ::fchmodat(dst.dirfd, made.name.constData(), mode, AT_SYMLINK_NOFOLLOW);
    setMode(dst.shown(), -1, &made, mode, iStatus, errno);
    ignoreResult(
        ::utimensat(dst.dirfd, made.name.constData(), Times(stSrc).ts, AT_SYMLINK_NOFOLLOW));
    progress.addDone(stSrc.st_size + 1);
    if (!bReplace
        || ::renameat(dst.dirfd, made.name.constData(), dst.dirfd, dst.name.constData()) == 0)
        return Step::Done;
    const int err = errno;
    ::unlinkat(dst.dirfd, made.name.constData(), 0);
    return warn("Unable to create special file:\n", dst.shown(), err) == kRetry ? Step::Retry
                                                                                : Step::Done;
}

// pDst: the destination's lstat record when one exists.
// stRead: the record of the source as opened.
TransferEngine::Step TransferEngine::copyData(const NODE &src, const NODE &dst,
                                              const struct stat *pDst, struct stat &stRead,
                                              bool bListedRegular)
{
    struct stat &stSrc = stRead;
    const int fd = openSource(src, stSrc, bListedRegular);
    if (fd < 0)
        return fd == kStartOver ? Step::Retry : Step::Done;
    const UniqueFd in(fd);
    LSOUT out;
    const mode_t mode = stSrc.st_mode & 07777;
    const int iOpened = openOutput(dst, mode, pDst, out);
    if (iOpened < 0)
        return iOpened == kStartOver ? Step::Retry : Step::Done;
    const bool bInPlace = out.kind == LSOUT::Kind::InPlace;
    if (bInPlace && !reserveInPlace(dst, out.fd.get(), stSrc.st_size))
        return Step::Done;
    // A file written in place keeps its own extents: a clone would swap them all at once.
    const bool bShared = !bInPlace && shareData(in.get(), out.fd.get(), stSrc);
    struct stat stNew;
    const bool bKnown = prepareDestination(in.get(), dst, out, stSrc, stNew, bShared);
    qint64 llWritten = bShared ? qint64(stSrc.st_size) : 0;
    int err = 0;
    DataEnd end = DataEnd::Complete;
    // Holes of a source written in place must overwrite the old data there: its copy is dense.
    if (bShared)
        progress.addDone(llWritten);
    else
        end = pump(in.get(), out.fd.get(), stSrc, bInPlace, llWritten, err);
    progress.addDone(1);
    // A source that changed its length meanwhile gives no copy that could pass for complete:
    // the data are read up to the source's end, wherever it is by then.
    if (end == DataEnd::Complete && llWritten != stSrc.st_size)
        end = DataEnd::Changed;
    if (end == DataEnd::Complete)
        end = recheckSource(in.get(), stSrc, err);
    // Nothing stays of the preallocation beyond the bytes written, nor of an old file written in
    // place beyond the new length (cut only once the new data are all in).
    if ((bInPlace ? end == DataEnd::Complete : llWritten != stSrc.st_size)
        && ::ftruncate(out.fd.get(), llWritten) != 0 && end == DataEnd::Complete) {
        err = errno;
        end = DataEnd::WriteFailed;
    }
    // After the data: a write takes away a file capability, and changes the times.
    if (end == DataEnd::Complete) {
        copyAttributes(in.get(), out.fd.get());
        ignoreResult(::futimens(out.fd.get(), Times(stSrc).ts));
    }
    // The reason of a failed last step is set by commit: it is read only after commit ran.
    end = commit(dst, out, mode, bKnown ? &stNew : nullptr, end, err);
    return dataOutcome(src, dst, end, err);
}

// Where source and copy are on one file system that can share extents (btrfs, XFS), the copy
// shares the source's data instead of writing them again: it takes no time and no room until
// either file is changed. The first shared file tells the progress window. A source's file system
// that refused once is not asked again in this job.
bool TransferEngine::shareData(int fdIn, int fdOut, const struct stat &stSrc)
{
    if (stSrc.st_size == 0 || setShareRefused.contains(stSrc.st_dev))
        return false;
    if (::ioctl(fdOut, FICLONE, fdIn) == 0) {
        if (!bSharedAny) {
            bSharedAny = true;
            progress.showSharing();
        }
        return true;
    }
    const int err = errno;
    // Anything else (no room for the clone's records, a fault) is the ordinary copy's to meet.
    if (err == EXDEV || err == EOPNOTSUPP || err == ENOTTY || err == ENOSYS || err == EINVAL
        || err == EPERM || err == ETXTBSY)
        setShareRefused.insert(stSrc.st_dev);
    return false;
}

// The source as it was opened (stSrc) against the source now, on its descriptor: a write or a
// truncation that came and went during the copy, or one that left the length as it was, moves
// the change time; the copy would otherwise pass for complete with old and new data mixed, or
// with zeros where data were (a sparse source cut short).
TransferEngine::DataEnd TransferEngine::recheckSource(int fdIn, const struct stat &stSrc, int &err)
{
    struct stat st;
    if (::fstat(fdIn, &st) != 0) {
        err = errno;
        return DataEnd::ReadFailed;
    }
    if (st.st_size != stSrc.st_size || st.st_ctim.tv_sec != stSrc.st_ctim.tv_sec
        || st.st_ctim.tv_nsec != stSrc.st_ctim.tv_nsec)
        return DataEnd::Changed;
    return DataEnd::Complete;
}

// Where the directory takes no new entry the old file is overwritten, so first the room for the
// whole new length is set aside, without touching the old data or length: a full disk or quota
// then leaves the old file as it was. A file system that cannot set room aside is asked about
// before anything is written. False when the user gave up or passed the file over.
bool TransferEngine::reserveInPlace(const NODE &dst, int fdOut, qint64 llSize)
{
    while (llSize > 0 && ::fallocate(fdOut, FALLOC_FL_KEEP_SIZE, 0, llSize) != 0) {
        const int err = errno;
        if (err != EOPNOTSUPP && err != ENOSYS) {
            if (aborted() || warn("Error writing file:\n", dst.shown(), err) != kRetry)
                return false;
            continue;
        }
        if (bInPlaceAll)
            return true;
        // A risk of its own, which an answer about replacing the file did not take.
        const Swapped<PARKSITE *> asked(pSite, nullptr);
        const int iAnswer = ask(QStringLiteral("Overwrite the old file in place? A full disk would "
                                               "leave it damaged:\n")
                                + dst.shown());
        if (iAnswer == kYesAll)
            bInPlaceAll = true;
        else if (iAnswer == kNo)
            ++llSkipped;
        return iAnswer == kYes || iAnswer == kYesAll;
    }
    return true;
}

TransferEngine::Step TransferEngine::dataOutcome(const NODE &src, const NODE &dst, DataEnd end,
                                                 int err)
{
    switch (end) {
    case DataEnd::WriteFailed:
        return warn("Error writing file:\n", dst.shown(), err) == kRetry ? Step::Retry : Step::Done;
    case DataEnd::ReadFailed:
        return warn("Error reading file:\n", src.shown(), err) == kRetry ? Step::Retry : Step::Done;
    case DataEnd::Changed:
        return warnText(QStringLiteral("Source file changed while it was copied:\n") + src.shown())
                       == kRetry
                   ? Step::Retry
                   : Step::Done;
    case DataEnd::Taken:
        return Step::Retry;
    default:
        return Step::Done;
    }
}

// Opened without following a link and without waiting for a writer, then looked at again: what
// was examined as a regular file may have been replaced since. The descriptor's own record is
// the source record from here on. Returns the descriptor, kStartOver when the user wants the
// copy to begin again from the source check, or -1 when the user gave up.
int TransferEngine::openSource(const NODE &src, struct stat &stSrc, bool bListedRegular)
{
    for (;;) {
        UniqueFd fd(::openat(src.dirfd, src.name.constData(),
                             O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        const bool bStat = fd.isValid() && ::fstat(fd.get(), &stSrc) == 0;
        if (bStat && S_ISREG(stSrc.st_mode))
            return fd.release();
        // Not what the listing said (gone, a link, anything else): looked at as any entry is.
        if (bListedRegular)
            return kStartOver;
        const int err = errno;
        if (!bStat) {
            if (warn("Unable to open source file:\n", src.shown(), err) != kRetry)
                return -1;
            continue;
        }
        const int iAnswer = warnText(QStringLiteral("Unable to open source file:\n") + src.shown()
                                     + QStringLiteral("\nNot a regular file"));
        return iAnswer == kRetry ? kStartOver : -1;
    }
}

// The old destination, when there is one, stays whole until its replacement is: the data go to
// a new file that takes its name at the end (see place). A regular file the user may not write is
// refused as before. Only where the directory takes no new entry (EACCES, EPERM) is the old file
// written in place, the one way left to replace it, once there is room (see reserveInPlace).
// An existing directory is refused by the open. 0, -1 when the user gave up, or kStartOver.
int TransferEngine::openOutput(const NODE &dst, mode_t mode, const struct stat *pDst, LSOUT &out)
{
    out.bReplace = pDst != nullptr;
    for (;;) {
        int err;
        if (pDst && S_ISDIR(pDst->st_mode)) {
            UniqueFd fd(::openat(dst.dirfd, dst.name.constData(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.isValid())
                return kStartOver;
            err = errno;
        } else {
            UniqueFd old;
            if (pDst && S_ISREG(pDst->st_mode))
                old = UniqueFd(::openat(dst.dirfd, dst.name.constData(),
                                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if ((!pDst || !S_ISREG(pDst->st_mode) || old.isValid()) && openNew(dst, mode, out))
                return 0;
            err = errno;
            if (old.isValid() && (err == EACCES || err == EPERM)) {
                out.fd = std::move(old);
                out.kind = LSOUT::Kind::InPlace;
                return 0;
            }
        }
        if (warn("Unable to open destination file:\n", dst.shown(), err) != kRetry)
            return -1;
    }
}

bool TransferEngine::openNew(const NODE &dst, mode_t mode, LSOUT &out)
{
    const int fd = fsprim::openUnnamed(dst.dirfd, mode & 0777);
    if (fd >= 0) {
        out.fd.reset(fd);
        out.kind = LSOUT::Kind::Unnamed;
        return true;
    }
    if (!fsprim::unnamedRefused(errno))
        return false;
    const auto make = [&dst](const char *name) {
        return ::openat(dst.dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    };
    const int fdNamed = fsprim::makeTempAt(dst.name, out.baTemp, make);
    if (fdNamed < 0)
        return false;
    out.fd.reset(fdNamed);
    out.kind = LSOUT::Kind::Named;
    return true;
}

// Results ignored: the copy works without them, and an owner change the user may not make
// leaves the file to the user. An owner that is already right needs no change. Returns whether
// stNew holds the destination's record.
bool TransferEngine::prepareDestination(int fdIn, const NODE &dst, LSOUT &out,
                                        const struct stat &stSrc, struct stat &stNew, bool bShared)
{
    const int fdOut = out.fd.get();
    const bool bKnown = ::fstat(fdOut, &stNew) == 0;
    // A file of one chunk is read and written in one go: read-ahead advice and preallocation
    // would only cost time. A sparse file would need room for its holes, which its copy keeps.
    // A file written in place has its room already, and so has a copy that shares the source's.
    // In memory there are no extents to keep together: the room set aside there is every page of
    // the copy zeroed once more before the data overwrite it, which costs a move onto a tmpfs a
    // tenth of its time.
    if (stSrc.st_size > kChunk && !bShared) {
        ::posix_fadvise(fdIn, 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(fdOut, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!isSparse(stSrc) && out.kind != LSOUT::Kind::InPlace && !fsprim::isInMemory(fdOut))
            ::posix_fallocate(fdOut, 0, stSrc.st_size);
    }
    if (bKnown && stNew.st_uid == stSrc.st_uid && stNew.st_gid == stSrc.st_gid)
        return bKnown;
    // A file given to another owner may no longer be linked by us (protected hard links): it
    // gets its hidden name now, and its final one by a rename.
    if (out.kind == LSOUT::Kind::Unnamed && (!bKnown || stNew.st_uid != stSrc.st_uid)) {
        const int fd = out.fd.get();
        const auto link = [fd, &dst](const char *temp) {
            return fsprim::linkUnnamed(fd, dst.dirfd, temp);
        };
        if (fsprim::makeTempAt(dst.name, out.baTemp, link) == 0)
            out.kind = LSOUT::Kind::Named;
    }
    ignoreResult(::fchown(fdOut, stSrc.st_uid, stSrc.st_gid));
    return bKnown;
}

// A complete copy gets its mode and then its name; anything less leaves the old destination as
// it was and no new name behind. A file written in place keeps what it got.
TransferEngine::DataEnd TransferEngine::commit(const NODE &dst, LSOUT &out, mode_t mode,
                                               const struct stat *pNew, DataEnd end, int &err)
{
    if (out.kind == LSOUT::Kind::InPlace) {
        finishMode(dst, out.fd.get(), mode, pNew,
                   end == DataEnd::Complete || end == DataEnd::Aborted);
        if (out.fd.reset() != 0 && end == DataEnd::Complete) {
            err = errno;
            end = DataEnd::WriteFailed;
        }
        return end;
    }
    if (end == DataEnd::Complete) {
        finishMode(dst, out.fd.get(), mode, pNew, true);
        if (!place(dst, out, err))
            end = err == EEXIST && !out.bReplace ? DataEnd::Taken : DataEnd::WriteFailed;
    }
    if (out.kind == LSOUT::Kind::Named && end != DataEnd::Complete)
        ::unlinkat(dst.dirfd, out.baTemp.constData(), 0);
    out.fd.reset();
    return end;
}

// The new file takes the destination's name: linked there when nothing stands there (an entry
// that turned up meanwhile makes the copy start over and ask), else renamed over the old one.
bool TransferEngine::place(const NODE &dst, LSOUT &out, int &err)
{
    const char *name = dst.name.constData();
    if (out.kind == LSOUT::Kind::Named) {
        // A late write error (a network file system) shows only at close.
        const int iClosed = out.fd.reset();
        if (iClosed == 0
            && (out.bReplace
                    ? ::renameat(dst.dirfd, out.baTemp.constData(), dst.dirfd, name)
                    : fsprim::renameNoReplaceAt(dst.dirfd, out.baTemp.constData(), dst.dirfd, name))
                   == 0)
            return true;
        err = errno;
        return false;
    }
    const int fd = out.fd.get();
    if (!out.bReplace) {
        if (fsprim::linkUnnamed(fd, dst.dirfd, name) == 0)
            return true;
        err = errno;
        return false;
    }
    const auto link = [fd, &dst](const char *temp) {
        return fsprim::linkUnnamed(fd, dst.dirfd, temp);
    };
    QByteArray temp;
    if (fsprim::makeTempAt(dst.name, temp, link) == 0
        && ::renameat(dst.dirfd, temp.constData(), dst.dirfd, name) == 0)
        return true;
    err = errno;
    if (!temp.isEmpty())
        ::unlinkat(dst.dirfd, temp.constData(), 0);
    return false;
}

// Last of all: writes, truncation and owner changes by an ordinary user clear the set-user-ID
// and set-group-ID bits. A mode already right (pNew) is left alone; a failure is reported only
// when the data went through, since a data failure has its own message.
void TransferEngine::finishMode(const NODE &dst, int fdOut, mode_t mode, const struct stat *pNew,
                                bool bReport)
{
    if (pNew && !(mode & (S_ISUID | S_ISGID)) && (pNew->st_mode & 07777) == mode)
        return;
    const int iStatus = ::fchmod(fdOut, mode);
    const int err = errno;
    // The path is put together for a warning alone.
    if (bReport && iStatus != 0)
        setMode(dst.shown(), fdOut, nullptr, mode, iStatus, err);
}

TransferEngine::DataEnd TransferEngine::pump(int fdIn, int fdOut, const struct stat &stSrc,
                                             bool bDense, qint64 &llWritten, int &err)
{
    if (!bDense && isSparse(stSrc))
        return pumpSparse(fdIn, fdOut, stSrc.st_size, llWritten, err);
    return pumpRange(fdIn, fdOut, std::numeric_limits<qint64>::max(), stSrc.st_size, llWritten,
                     err);
}

// Only the data extents are copied, each to its own offset; the holes are skipped and the
// length set at the end, so the copy keeps the holes and needs no more room than the source.
// The skipped bytes count as done, so the bar still reaches its end. llPos: the length of the
// copy so far.
TransferEngine::DataEnd TransferEngine::pumpSparse(int fdIn, int fdOut, qint64 llSize,
                                                   qint64 &llPos, int &err)
{
    qint64 llSeen = 0;
    while (llSeen < llSize) {
        if (aborted())
            return DataEnd::Aborted;
        off_t llData = ::lseek(fdIn, llSeen, SEEK_DATA);
        // No data from here on: a hole to the end, or a source cut short since it was examined,
        // whose copy must not be made up to the old length with zeros.
        if (llData < 0 && errno == ENXIO) {
            struct stat st;
            if (::fstat(fdIn, &st) == 0 && st.st_size < llSize)
                return DataEnd::Changed;
            break;
        }
        off_t llHole = llData < 0 ? -1 : ::lseek(fdIn, llData, SEEK_HOLE);
        // A file system that cannot tell: the rest is data.
        if (llHole < 0) {
            llData = llSeen;
            llHole = std::numeric_limits<off_t>::max();
        }
        progress.addDone(llData - llSeen);
        if (::lseek(fdIn, llData, SEEK_SET) < 0) {
            err = errno;
            return DataEnd::ReadFailed;
        }
        if (::lseek(fdOut, llData, SEEK_SET) < 0) {
            err = errno;
            return DataEnd::WriteFailed;
        }
        llPos = llData;
        const DataEnd end = pumpRange(fdIn, fdOut, llHole, llHole, llPos, err);
        // A source that ended early (it shrank) ends the copy there.
        if (end != DataEnd::Complete || llPos < llHole)
            return end;
        llSeen = llPos;
    }
    progress.addDone(qMax<qint64>(0, llSize - llSeen));
    const qint64 llLength = qMax(llSize, llPos);
    if (::ftruncate(fdOut, llLength) != 0) {
        err = errno;
        return DataEnd::WriteFailed;
    }
    llPos = llLength;
    return DataEnd::Complete;
}

// Copies from the current offsets until the source offset reaches llLimit or the source ends.
// Chunks move inside the kernel where the file systems allow it. Anything unusual (a failure, a
// file that reads shorter than llExpected, file systems that cannot) goes on with read and
// write, which also tell a failed read from a failed write.
TransferEngine::DataEnd TransferEngine::pumpRange(int fdIn, int fdOut, qint64 llLimit,
                                                  qint64 llExpected, qint64 &llPos, int &err)
{
    bool bInKernel = !bKernelCopyRefused && llExpected > llPos;
    while (!aborted()) {
        const size_t uWant = size_t(qMin<qint64>(kChunk, llLimit - llPos));
        if (uWant == 0)
            return DataEnd::Complete;
        if (bInKernel) {
            const ssize_t n = ::copy_file_range(fdIn, nullptr, fdOut, nullptr, uWant, 0);
            if (n > 0) {
                llPos += n;
                progress.addDone(n);
                continue;
            }
            if (n == 0 && llPos >= llExpected)
                return DataEnd::Complete;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS))
                bKernelCopyRefused = true;
            bInKernel = false;
            continue;
        }
        if (vBuffer.empty())
            vBuffer.resize(kChunk);
        char *buffer = vBuffer.data();
        const ssize_t n = ::read(fdIn, buffer, uWant);
        if (n == 0)
            return DataEnd::Complete;
        if (n < 0) {
            err = errno;
            return DataEnd::ReadFailed;
        }
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(fdOut, buffer + off, size_t(n - off));
            if (w <= 0) {
                err = w < 0 ? errno : EIO;
                return DataEnd::WriteFailed;
            }
            off += w;
            llPos += w;
        }
        progress.addDone(n);
    }
    return DataEnd::Aborted;
}

// An entry whose extended attributes or ACLs the destination refused is counted for the summary.
void TransferEngine::copyAttributes(int fdIn, int fdOut)
{
    if (!fsprim::copyAttributes(fdIn, fdOut))
        ++llAttributesLost;
}

// A failed mode change is reported: the copy would otherwise silently differ from its source.
// Retried through the descriptor (fd) or, for a node that is never opened, by its name in its
// directory without following a link (pNode).
void TransferEngine::setMode(const QString &dst, int fd, const NODE *pNode, mode_t mode,
                             int iStatus, int err)
{
    // The copy is in place already: copying it again would not change its mode.
    const Swapped<PARKSITE *> asked(pSite, nullptr);
    while (iStatus != 0) {
        if (warn("Error setting permissions:\n", dst, err) != kRetry)
            return;
        iStatus = fd >= 0 ? ::fchmod(fd, mode)
                          : ::fchmodat(pNode->dirfd, pNode->name.constData(), mode,
                                       AT_SYMLINK_NOFOLLOW);
        err = errno;
    }
}

int TransferEngine::ask(const QString &text)
{
    // The link a parked file's answer replaces.
    if (pSite && pSite->bAgreed)
        return kYes;
    const int iAnswer = asker.question(text);
    if (iAnswer == kAbort)
        progress.abort();
    return iAnswer;
}

int TransferEngine::warn(const char *prefix, const QString &path, int err)
{
    return warnText(QString::fromUtf8(prefix) + path + QLatin1Char('\n')
                    + QString::fromUtf8(::strerror(err)));
}

// Every failure the user does not retry is one entry given up on.
int TransferEngine::warnText(const QString &text)
{
    // A file that fails is parked, with its first failure; it counts once its answer is in.
    if (pSite && !bIgnoreAll && (pSite->bParked || park(false, text)))
        return kIgnore;
    if (bIgnoreAll) {
        ++llFailed;
        return kIgnore;
    }
    const int iAnswer = asker.warning(text);
    if (iAnswer != kRetry)
        ++llFailed;
    if (iAnswer == kIgnoreAll)
        bIgnoreAll = true;
    else if (iAnswer == kAbort)
        progress.abort();
    return iAnswer;
}
