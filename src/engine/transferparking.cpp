// SPDX-License-Identifier: GPL-2.0-or-later
// Ask at the end. While the job runs, a question about a file (its destination exists, its copy
// failed) parks the file: its directories stay open, its source and destination as they are, and
// the job goes on. Once every item is done, the engine waits for answers and carries each out on
// the directories it kept, with the copy's own steps and guarantees: a file reaches its name only
// whole, a move's source goes only once its copy is flushed, a directory the job made gets its
// mode and times back after the file went in. A new question on the way parks the file again.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fsprimitives.h"
#include "questionpark.h"
#include "transferengine.h"
#include "transferprogress.h"
#include "uniquefd.h"

namespace {

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void ignoreResult(int) {}

} // namespace

// False when the item cannot be parked (no descriptors left for its directories): the question
// is then asked at once.
bool TransferEngine::park(bool bConflict, const QString &text)
{
    PARKSITE &site = *pSite;
    std::shared_ptr<PARKDIR> in = parkedDir(site.pSrc->dirfd);
    std::shared_ptr<PARKDIR> out = in ? parkedDir(site.pDst->dirfd) : nullptr;
    if (!out)
        return false;
    const auto top = [](const NODE &node, int dirfd) {
        return NODE{dirfd, node.name, nullptr, LSPATH{node.shown(), node.bytes()}, 0};
    };
    PARKED item{iNextParked++,
                in,
                out,
                top(*site.pSrc, in->fd.get()),
                top(*site.pDst, out->fd.get()),
                bConflict,
                site.bMoveItem,
                bMoving && !site.bMoveItem,
                {},
                bConflict ? std::nullopt : site.preset};
    if (item.bMoving) {
        for (const NODE *pAt = site.pSrc->pUp; pAt; pAt = pAt->pUp)
            item.lstAbove << pAt->name;
    }
    PendingQuestion question;
    question.iItem = item.iId;
    question.bConflict = bConflict;
    question.csText = text;
    question.csSource = item.src.top.cs;
    question.csDestination = item.dst.top.cs;
    struct stat st;
    if (fsprim::statAt(item.src.dirfd, item.src.name.constData(), st)) {
        question.llSourceSize = st.st_size;
        question.llSourceModified = st.st_mtime;
    }
    if (fsprim::statAt(item.dst.dirfd, item.dst.name.constData(), st)) {
        question.llDestinationSize = st.st_size;
        question.llDestinationModified = st.st_mtime;
    }
    vParked.push_back(std::move(item));
    site.bParked = true;
    pPark->parked(question);
    return true;
}

// The items of one directory come one after another: the last item's directories serve the next.
std::shared_ptr<TransferEngine::PARKDIR> TransferEngine::parkedDir(int dirfd)
{
    struct stat st;
    if (::fstat(dirfd, &st) != 0)
        return nullptr;
    if (!vParked.empty()) {
        for (const std::shared_ptr<PARKDIR> &dir : {vParked.back().in, vParked.back().out}) {
            if (dir->dev == st.st_dev && dir->ino == st.st_ino)
                return dir;
        }
    }
    if (uParkedDirs >= uParkBudget)
        return nullptr;
    UniqueFd fd(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
    if (!fd.isValid())
        return nullptr;
    ++uParkedDirs;
    // Counted while some item still holds it: items settled give their descriptors back.
    return std::shared_ptr<PARKDIR>(new PARKDIR{std::move(fd), st.st_dev, st.st_ino},
                                    [this](PARKDIR *pDir) {
                                        --uParkedDirs;
                                        delete pDir;
                                    });
}

void TransferEngine::settleParked()
{
    while (!vParked.empty() && !aborted()) {
        const QList<std::pair<int, PendingAnswer>> answers = pPark->waitForAnswers();
        for (const std::pair<int, PendingAnswer> &answer : answers) {
            if (aborted())
                return;
            const auto it = std::find_if(vParked.begin(), vParked.end(), [&](const PARKED &item) {
                return item.iId == answer.first;
            });
            if (it == vParked.end())
                continue;
            PARKED item = std::move(*it);
            vParked.erase(it);
            settle(item, answer.second);
        }
    }
}

// A failure takes no answer about replacing: anything but Skip and Abort tries it again.
void TransferEngine::settle(PARKED &item, PendingAnswer answer)
{
    switch (answer) {
    case PendingAnswer::Abort:
        progress.abort();
        return;
    case PendingAnswer::Skip:
        ++(item.bConflict ? llSkipped : llFailed);
        return;
    default:
        break;
    }
    if (!item.bConflict)
        nextPreset = item.agreed;
    else if (answer != PendingAnswer::Retry)
        nextPreset = answer;
    if (item.bMoveItem)
        moveNode(item.src, item.dst);
    else
        rerunFile(item);
    nextPreset.reset();
}

void TransferEngine::rerunFile(const PARKED &item)
{
    const int fdOut = item.out->fd.get();
    struct stat stDir;
    const bool bMade = ::fstat(fdOut, &stDir) == 0
                       && setMadeDirs.contains(qMakePair(stDir.st_dev, stDir.st_ino));
    // Writable for the file's sake, as while its directory was copied.
    if (bMade)
        ignoreResult(::fchmod(fdOut, (stDir.st_mode & 07777) | S_IRWXU));
    QList<PENDING> pending;
    bMoving = item.bMoving;
    pPending = &pending;
    struct stat st;
    const bool bKnown
        = fsprim::statAt(item.src.dirfd, item.src.name.constData(), st) && !S_ISDIR(st.st_mode);
    if (!bKnown || !linkParked(item, st, pending))
        copyEntry(item.src, item.dst, bKnown ? &st : nullptr, false, false, 0, 0);
    pPending = nullptr;
    bMoving = false;
    removeSources(fdOut, item.dst, pending);
    if (bMade) {
        ignoreResult(::fchmod(fdOut, stDir.st_mode & 07777));
        const struct timespec times[2] = {stDir.st_atim, stDir.st_mtim};
        ignoreResult(::futimens(fdOut, times));
    }
    if (item.bMoving)
        removeEmptiedSources(item);
}

// Another name of the file was copied meanwhile: the answer's file becomes a link to that copy,
// as it would have been had it been answered at once. Replace puts the link under a hidden name
// first and renames it over the old file, Keep both links it under the free name. True when the
// answer was carried out (or was to keep the old file); false leaves the file to its copy.
bool TransferEngine::linkParked(const PARKED &item, const struct stat &stSrc,
                                QList<PENDING> &pending)
{
    const auto it = mapLinked.find(std::make_pair(stSrc.st_dev, stSrc.st_ino));
    struct stat stDst;
    if (!nextPreset || !S_ISREG(stSrc.st_mode) || it == mapLinked.end()
        || !fsprim::statAt(item.dst.dirfd, item.dst.name.constData(), stDst)
        || S_ISDIR(stDst.st_mode))
        return false;
    const Choice choice = presetChoice(*nextPreset, stSrc, stDst);
    if (choice == Choice::Skip)
        return true;
    const int fd = it->second.fd.get();
    const int dirfd = item.dst.dirfd;
    NODE target = item.dst;
    if (choice == Choice::Rename) {
        if (!freeName(item.dst, "Unable to open destination file:\n", target))
            return true;
        if (fsprim::linkUnnamed(fd, dirfd, target.name.constData()) != 0)
            return false;
    } else {
        QByteArray temp;
        const auto link = [fd, dirfd](const char *name) {
            return fsprim::linkUnnamed(fd, dirfd, name);
        };
        if (fsprim::makeTempAt(item.dst.name, temp, link) != 0)
            return false;
        if (::renameat(dirfd, temp.constData(), dirfd, item.dst.name.constData()) != 0) {
            ::unlinkat(dirfd, temp.constData(), 0);
            return false;
        }
    }
    progress.addDone(stSrc.st_size + 1);
    if (bMoving)
        pending.append(PENDING{item.src, stSrc});
    else
        ++llDone;
    if (--it->second.uLeft == 0)
        mapLinked.erase(it);
    return true;
}

// A move's source directory that was kept for a parked file goes once it holds nothing more,
// then the one above it, up to the item: each reached by ".." from the one below and taken
// only while its name there still is that directory.
void TransferEngine::removeEmptiedSources(const PARKED &item)
{
    UniqueFd dir(::fcntl(item.in->fd.get(), F_DUPFD_CLOEXEC, 0));
    for (const QByteArray &name : item.lstAbove) {
        UniqueFd up(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat stDir;
        struct stat stNamed;
        if (!dir.isValid() || !up.isValid() || ::fstat(dir.get(), &stDir) != 0
            || !fsprim::statAt(up.get(), name.constData(), stNamed) || !sameInode(stDir, stNamed)
            || ::unlinkat(up.get(), name.constData(), AT_REMOVEDIR) != 0)
            return;
        dir = std::move(up);
    }
}

// The answer as a replace question's, on the files as they are now.
TransferEngine::Choice TransferEngine::presetChoice(PendingAnswer answer, const struct stat &stSrc,
                                                    const struct stat &stDst)
{
    switch (answer) {
    case PendingAnswer::KeepBoth:
        return Choice::Rename;
    case PendingAnswer::ReplaceOlder:
        return olderChoice(stSrc, stDst);
    case PendingAnswer::ReplaceSmaller:
        if (stDst.st_size < stSrc.st_size)
            return Choice::Replace;
        ++llSkipped;
        return Choice::Skip;
    default:
        return Choice::Replace;
    }
}
