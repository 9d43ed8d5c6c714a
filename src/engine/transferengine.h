// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRANSFERENGINE_H
#define TRANSFERENGINE_H

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "aglobal.h"
#include "pendingquestion.h"
#include "treecopy.h"
#include "uniquefd.h"

class QuestionPark;
class TransferAsker;
class TransferProgress;
class WalkDir;

// Runs one transfer job (Delete, Copy, Move, CopyFileTo) on the calling thread: counting, then
// the operation, item by item. Below each item every call is relative to an open directory, so
// that nothing outside the job's items and destination is ever touched, whatever another process
// renames or swaps meanwhile; a file reaches its final name only when it is whole.
class TransferEngine
{
public:
    // items: the entries the user chose. destination: the directory they go into (Copy, Move)
    // or the one item's new path (CopyFileTo, MoveTo); unused by a Delete.
    TransferEngine(TransferOp op, const QList<QByteArray> &items, const QByteArray &destination,
                   TransferProgress &progress, TransferAsker &asker);
    // The same for paths the user typed.
    TransferEngine(TransferOp op, const QStringList &items, const QString &destination,
                   TransferProgress &progress, TransferAsker &asker);
    ~TransferEngine();
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

    void run();
    // The user agreed to the whole delete before it started: its files are not asked about one
    // by one, but read-only files, failures and mount points still are.
    void agreeToDelete() { bDeleteAgreed = true; }
    // Ask at the end: a file whose destination exists, or whose copy fails, is parked in park
    // and the job goes on with the others; once they are done, run() waits there for the
    // answers and carries them out, until none is left or the job is aborted.
    void parkQuestionsIn(QuestionPark &park) { pPark = &park; }

    // Single steps on one entry, outside a job's own sequence.
    void countPath(const QString &path);
    void deletePath(const QString &path);
    void deleteOneFile(const QString &path);
    void copyPath(const QString &src, const QString &dst);
    void copyOneFile(const QString &src, const QString &dst);

    qint64 files() const { return llFiles; }
    qint64 dirs() const { return llDirs; }
    bool deleteAll() const { return bDeleteAll; }
    bool ignoreAll() const { return bIgnoreAll; }
    bool replaceAll() const { return bReplaceAll; }
    // Entries finished, passed over at a question, and given up on after a failure; entries
    // whose extended attributes or ACLs the destination refused.
    qint64 doneCount() const { return llDone; }
    qint64 skippedCount() const { return llSkipped; }
    qint64 failedCount() const { return llFailed; }
    qint64 attributesLostCount() const { return llAttributesLost; }
    // Destination files that already held the same bytes, passed over without a question.
    qint64 identicalCount() const { return llIdentical; }

private:
    // A path as shown to the user, and its bytes. Below a job's items the bytes are the
    // directory entries' own, which need not be valid UTF-8 and then have no exact QString.
    struct LSPATH
    {
        QString cs;
        QByteArray ba;
    };
    // An entry: the open directory that holds it and its name there. Its path is put together
    // only where it is shown: the directory above it in the walk (pUp) holds the rest, up to a
    // job's item or destination, which has the path the user gave (top). A walk of any depth so
    // keeps one name per level.
    struct NODE
    {
        int dirfd = -1;
        QByteArray name;
        const NODE *pUp = nullptr;
        LSPATH top;
        // Levels below the item.
        int iDepth = 0;

        QString shown() const;
        QByteArray bytes() const;
        QByteArray namesBelowTop(const NODE *&pTop) const;
        NODE child(int dirfd, const QByteArray &name) const;
    };
    struct COPYLEVEL;
    struct LINKED;
    struct LSOUT;
    // A source entry of a move whose copy is whole, and its record as it was copied.
    struct PENDING
    {
        NODE node;
        struct stat st;
    };
    // Ask at the end: a directory a parked item lies in, held open until its answer is carried
    // out (the items of one directory share it).
    struct PARKDIR
    {
        UniqueFd fd;
        dev_t dev;
        ino_t ino;
    };
    // A parked item: a file of a copy (or of a move across file systems), or a move's item whose
    // rename met an existing target (bMoveItem). Its nodes are known by their whole paths, in
    // the directories held open. lstAbove: in a move, the source directories from the file's own
    // up to the item, which go once they are left empty.
    struct PARKED
    {
        int iId;
        std::shared_ptr<PARKDIR> in;
        std::shared_ptr<PARKDIR> out;
        NODE src;
        NODE dst;
        bool bConflict;
        bool bMoveItem;
        bool bMoving;
        QList<QByteArray> lstAbove;
        // The answer the file was being carried out with when it failed: a retry keeps it.
        std::optional<PendingAnswer> agreed;
    };
    // The entry whose questions park it, while it is worked on. preset: the answer it is
    // carried out with, for its replace question (bPresetUsed once that was asked). bAgreed: that
    // answer replaces what stands there, so the link there goes without a question of its own.
    struct PARKSITE
    {
        const NODE *pSrc;
        const NODE *pDst;
        std::optional<PendingAnswer> preset;
        bool bPresetUsed = false;
        bool bMoveItem = false;
        bool bAgreed = false;
        bool bParked = false;
    };
    enum class Step { Done, Retry };
    enum class Choice { Replace, Skip, Rename };
    enum class DataEnd { Complete, Aborted, ReadFailed, WriteFailed, Changed, Taken };

    struct DELETELEVEL;
    // The first copy of a file with more names than one, open without being readable (O_PATH),
    // and how many of its other names have not come up yet.
    struct LINKED
    {
        UniqueFd fd;
        nlink_t uLeft;
    };

    static LSPATH pathOf(const QByteArray &path);
    static LSPATH pathOf(const QString &path);
    static LSPATH joined(const LSPATH &base, const LSPATH &item);
    bool openTop(const LSPATH &path, UniqueFd &parent, NODE &node, const char *csPrefix);
    bool aborted() const;
    void show(const NODE &node);
    bool reachAbove(WalkDir &dir, const WalkDir &below, const NODE &node);

    void runDelete();
    void runCopy();
    void runMove();
    void runCopyFileTo();
    void runMoveTo();
    int destinationKind(const LSPATH &dest);
    void makeParents(const LSPATH &dest);
    void copyOneFile(const LSPATH &src, const LSPATH &dst);
    void moveOne(const LSPATH &item, const LSPATH &dest);
    void moveNode(const NODE &src, const NODE &dst);
    void moveAcross(const NODE &src, const NODE &dst, bool bAgreed);
    Choice mayReplace(const QString &src, const struct stat &stSrc, const QString &dst,
                      const struct stat &stDst);
    Choice olderChoice(const struct stat &stSrc, const struct stat &stDst);
    bool isIdentical(const NODE &src, const NODE &dst, const struct stat &stSrc,
                     const struct stat &stDst);
    void sameFile(const QString &dst);
    bool freeName(const NODE &dst, const char *csPrefix, NODE &free);
    bool removeSources(int dstFd, const NODE &dst, const QList<PENDING> &pending);
    std::vector<int> removeAll(const QList<PENDING> &pending);
    static int removeCopied(const NODE &src, const struct stat &stCopied);
    bool removeSource(const NODE &src, int iFirst);
    bool removeSourceDir(const NODE &src);
    void showSummary();

    bool park(bool bConflict, const QString &text);
    std::shared_ptr<PARKDIR> parkedDir(int dirfd);
    void settleParked();
    void settle(PARKED &item, PendingAnswer answer);
    void rerunFile(const PARKED &item);
    bool linkParked(const PARKED &item, const struct stat &stSrc, QList<PENDING> &pending);
    void removeEmptiedSources(const PARKED &item);
    Choice presetChoice(PendingAnswer answer, const struct stat &stSrc, const struct stat &stDst);

    void countItem(const LSPATH &path);
    void countEntry(const struct stat &st);
    void countDir(int dirfd, const char *name);
    bool enterCount(std::deque<WalkDir> &stack, int dirfd, const char *name);

    bool isRootDirectory(const LSPATH &path);
    void dropRootDirectory();
    void deleteItem(const LSPATH &path);
    void deleteTree(const NODE &node, const struct stat *pKnown, dev_t devTree);
    void deleteDir(const NODE &node, dev_t devTree);
    bool enterDelete(std::deque<DELETELEVEL> &stack, const NODE &node, dev_t devTree, bool bTop);
    void leaveDelete(std::deque<DELETELEVEL> &stack);
    bool purge(int fd, const NODE &node, dev_t devTree);
    bool listAll(WalkDir &dir, const char *csPrefix, const NODE &node);
    void deleteEntry(std::deque<DELETELEVEL> &stack, const NODE &child, dev_t devTree);
    bool deleteFile(const NODE &node, const struct stat *pKnown = nullptr);
    bool mayDeleteReadOnly(const NODE &node, const struct stat *pKnown);

    void copyItem(const LSPATH &src, const LSPATH &dst);
    bool copyTree(const NODE &src, const NODE &dst, const struct stat *pKnown);
    bool copyDir(const NODE &src, const NODE &dst, const struct stat &st);
    int copyWorkers(const NODE &dst, const struct stat &stSrc);
    bool enterCopy(std::deque<COPYLEVEL> &stack, const NODE &src, const NODE &dst,
                   const struct stat &st, const TreeCopy::LEFT *pLeft);
    void copyParallel(COPYLEVEL &level);
    void copyListed(std::deque<COPYLEVEL> &stack, COPYLEVEL &level);
    bool leaveCopy(std::deque<COPYLEVEL> &stack);
    void finishDir(const NODE &dst, int fdIn, int fdOut, mode_t mode, const struct stat &st);
    bool makeDir(const NODE &dst, mode_t mode, UniqueFd &out, bool &bMade);
    bool copyEntry(const NODE &src, const NODE &dst, const struct stat *pKnown, bool bNewDir,
                   bool bListedRegular, dev_t devDir, ino_t inoListed);
    bool linkToCopy(const NODE &src, const NODE &dst, std::pair<dev_t, ino_t> key);
    void rememberCopy(const NODE &dst, const QByteArray &placed, const struct stat &stCopied);
    bool copyFile(const NODE &src, const NODE &dst, const struct stat *pKnown, bool bNewDir,
                  bool bListedRegular = false, struct stat *pCopied = nullptr,
                  QByteArray *pPlaced = nullptr);
    Step copyLink(const NODE &src, const NODE &dst, const struct stat &stSrc, bool bExists);
    Step copySpecial(const NODE &dst, const struct stat &stSrc, const struct stat *pDst);
    Step copyData(const NODE &src, const NODE &dst, const struct stat *pDst, struct stat &stRead,
                  bool bListedRegular);
    void copyAttributes(int fdIn, int fdOut);
    Step dataOutcome(const NODE &src, const NODE &dst, DataEnd end, int err);
    int openSource(const NODE &src, struct stat &stSrc, bool bListedRegular);
    int openOutput(const NODE &dst, mode_t mode, const struct stat *pDst, LSOUT &out);
    bool openNew(const NODE &dst, mode_t mode, LSOUT &out);
    bool reserveInPlace(const NODE &dst, int fdOut, qint64 llSize);
    bool prepareDestination(int fdIn, const NODE &dst, LSOUT &out, const struct stat &stSrc,
                            struct stat &stNew, bool bShared);
    bool shareData(int fdIn, int fdOut, const struct stat &stSrc);
    DataEnd recheckSource(int fdIn, const struct stat &stSrc, int &err);
    DataEnd commit(const NODE &dst, LSOUT &out, mode_t mode, const struct stat *pNew, DataEnd end,
                   int &err);
    bool place(const NODE &dst, LSOUT &out, int &err);
    void finishMode(const NODE &dst, int fdOut, mode_t mode, const struct stat *pNew, bool bReport);
    DataEnd pump(int fdIn, int fdOut, const struct stat &stSrc, bool bDense, qint64 &llWritten,
                 int &err);
    DataEnd pumpSparse(int fdIn, int fdOut, qint64 llSize, qint64 &llPos, int &err);
    DataEnd pumpRange(int fdIn, int fdOut, qint64 llLimit, qint64 llExpected, qint64 &llPos,
                      int &err);
    void setMode(const QString &dst, int fd, const NODE *pNode, mode_t mode, int iStatus, int err);

    int ask(const QString &text);
    int warn(const char *prefix, const QString &path, int err);
    int warnText(const QString &text);

    TransferOp op;
    QList<LSPATH> lstItems;
    LSPATH lsDestination;
    TransferProgress &progress;
    TransferAsker &asker;
    qint64 llFiles = 0;
    qint64 llDirs = 0;
    bool bDeleteAll = false;
    bool bDeleteAgreed = false;
    bool bReadOnlyAll = false;
    bool bIgnoreAll = false;
    bool bReplaceAll = false;
    bool bNoAll = false;
    bool bOlderAll = false;
    // Overwriting in place where no room can be set aside first was agreed for the whole job.
    bool bInPlaceAll = false;
    // The replace question of a move's item was answered before its rename found another file
    // system; the copy that takes over does not ask it again.
    bool bAgreedOnce = false;
    // A move across file systems: each source entry goes once its copy is whole, with the other
    // entries of its directory (pPending collects them).
    bool bMoving = false;
    QList<PENDING> *pPending = nullptr;
    qint64 llDone = 0;
    qint64 llSkipped = 0;
    qint64 llFailed = 0;
    qint64 llAttributesLost = 0;
    qint64 llIdentical = 0;
    // The directories this job made, by device and inode: a source found among them is the
    // copy itself (a directory copied into itself), which would otherwise grow without end.
    QSet<QPair<dev_t, ino_t>> setMadeDirs;
    // Files with more names than one, by device and inode, whose first copy this job made: their
    // other names become links to it, as long as the budget of descriptors lasts.
    std::map<std::pair<dev_t, ino_t>, LINKED> mapLinked;
    size_t uLinkBudget = 0;
    // Deep below an item, when the shown path was last put together.
    qint64 llShownAtMs = 0;
    // One data buffer for the whole job, made when a file first needs it.
    std::vector<char> vBuffer;
    // The kernel refused to copy between these file systems once; it will not change its mind.
    bool bKernelCopyRefused = false;
    // The file systems of sources whose extents could not be shared with their copies, and
    // whether any copy shares them.
    QSet<dev_t> setShareRefused;
    bool bSharedAny = false;
    // Threads a delete or a copy of the current item may use (see TreePurge, TreeCopy).
    int iWorkers = 1;
    // Ask at the end: the items parked so far, the file being copied (where a question parks
    // its item), and the answer the next such file is copied with.
    QuestionPark *pPark = nullptr;
    // Parked items hold their directories open; beyond this many, questions come at once. The
    // count goes down as the items go, so it is declared (and outlives them) before them.
    size_t uParkBudget = 0;
    size_t uParkedDirs = 0;
    std::vector<PARKED> vParked;
    PARKSITE *pSite = nullptr;
    std::optional<PendingAnswer> nextPreset;
    int iNextParked = 1;
};

#endif
