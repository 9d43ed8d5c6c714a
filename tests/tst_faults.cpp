// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cstring>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include <QtTest>

#include "aglobal.h"
#include "faultinject.h"
#include "fileutil.h"
#include "invariants.h"
#include "jobtable.h"
#include "treeutil.h"

namespace {

// Tells whether the path lies on tmpfs or ramfs. When statfs fails the answer is false, so a test
// runs as if on a disk instead of being skipped.
bool inMemory(const QString &path)
{
    struct statfs sfs;
    return ::statfs(QFile::encodeName(path).constData(), &sfs) == 0
           && (sfs.f_type == TMPFS_MAGIC || sfs.f_type == RAMFS_MAGIC);
}

} // namespace

using faultutil::FAULT;
using faultutil::Injector;

// Every system call of a transfer job that can fail, failed on purpose with the error a real disk
// gives: the warning names the step, the path and the system's reason; Retry succeeds once the
// fault is gone; Ignore and Abort leave exactly what they should, and nothing is ever lost.

using transferutil::pattern;

namespace {

// Names of the fault points, one for each system call the tests make fail. A FAULT takes a list of
// them, so a single fault can cover several calls.
const QString kOpen = QStringLiteral("posix/io/oc/open");
const QString kRead = QStringLiteral("posix/io/rw/read");
const QString kWrite = QStringLiteral("posix/io/rw/write");
const QString kCopyRange = QStringLiteral("posix/io/rw/copy_file_range");
const QString kTruncate = QStringLiteral("posix/io/rw/ftruncate");
const QString kAllocate = QStringLiteral("posix/io/rw/posix_fallocate");
const QString kSeek = QStringLiteral("posix/io/rw/lseek");
const QString kMkdir = QStringLiteral("posix/io/dir/mkdir");
const QString kRmdir = QStringLiteral("posix/io/dir/rmdir");
const QString kUnlink = QStringLiteral("posix/io/dir/unlink");
const QString kRename = QStringLiteral("posix/io/dir/rename");
// The rename with flags has a point of its own, so noReplaceRefused can refuse it while the plain
// rename goes on working.
const QString kRenameFlags = QStringLiteral("posix/io/dir/renameat2");
const QString kLink = QStringLiteral("posix/io/dir/link");
const QString kListXattr = QStringLiteral("posix/io/xattr/listxattr");
const QString kGetXattr = QStringLiteral("posix/io/xattr/getxattr");
const QString kOpendir = QStringLiteral("posix/io/dir/opendir");
const QString kReaddir = QStringLiteral("posix/io/dir/readdir");
const QString kReadlink = QStringLiteral("posix/io/dir/readlink");
const QString kSymlink = QStringLiteral("posix/io/dir/symlink");
const QString kStat = QStringLiteral("posix/io/stat/lstat");
const QString kChmod = QStringLiteral("posix/io/perm/chmod");
const QString kChown = QStringLiteral("posix/io/perm/chown");

// The scratch tree of every case; a 3 MiB file goes through three chunks.
const QStringList kTree = {
    "d|src|0755", "f|src/a|alpha|0644", "d|src/d|0755",      "f|src/d/x|x-ray|0644",
    "l|src/l|a",  "f|src/m|mode|0666",  "f|src/z|zulu|0644", "f|src/keep|keep|0644",
    "d|dst|0755",
};
// 3145733 bytes. The five bytes past the last full MiB mean that a copy cut down to whole MiB
// would show a wrong length.
const int kBigSize = 3 * 1048576 + 5;

// A fault on one path (root written as "@").
FAULT fault(const QStringList &points, int err, const QString &path, int fromCall = 1)
{
    // The last member stays false here. The blanket refusals further down, which need it true,
    // build their FAULT directly.
    return FAULT{points, err, path, fromCall, false};
}

// Shorthand for the common case of a single fault point.
FAULT fault(const QString &point, int err, const QString &path, int fromCall = 1)
{
    return fault(QStringList{point}, err, path, fromCall);
}

} // namespace

// QtTest keeps column values in QVariant, which needs these declarations before addColumn and
// QFETCH can use the types. They have to stand at global scope, which is why the unnamed namespace
// is closed above and opened again below.
Q_DECLARE_METATYPE(faultutil::FAULT)
Q_DECLARE_METATYPE(QList<faultutil::FAULT>)

namespace {

// Three rows for one failing call: answered Retry (the fault then gone), Ignore and Abort.
// Lists are names separated by spaces.
void addSite(const char *name, int op, const char *items, const char *base, const FAULT &fault,
             bool bThroughRead, const char *text, const char *ignored, const char *aborted,
             const char *partial = "")
{
    // Empty parts are skipped so that "" gives an empty list and not a list with one empty name;
    // "d d/x l z" gives four names.
    const auto list = [](const char *names) {
        return QString::fromLatin1(names).split(' ', Qt::SkipEmptyParts);
    };
    for (const char *answer : {"Retry", "Ignore", "Abort"}) {
        const QString csAnswer = QLatin1String(answer);
        // "*" is a placeholder: for Retry, site() does not read this column but compares with the
        // full result it worked out before the job.
        const QStringList expected = csAnswer == "Retry"    ? QStringList{"*"}
                                     : csAnswer == "Ignore" ? list(ignored)
                                                            : list(aborted);
        // The row is named after the site and the answer, as in "copy/write/EIO/Retry". The values
        // must come in the order and with the types of the columns in site_data().
        QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(name), csAnswer)))
            << op << list(items) << QString::fromLatin1(base) << fault << bThroughRead
            << QString::fromLatin1(text) << csAnswer << expected << list(partial);
    }
}

} // namespace

// QtTest calls init() and cleanup() around each data row, so each row gets a scratch tree of its
// own. A test arms its faults, runs one engine job with an asker that answers by rule, disarms,
// and compares snapshots of the tree. Anything that must be undone after a failed check belongs in
// cleanup(), since a failing QVERIFY leaves the test function at once.
class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void site_data();
    void site();
    void quietFailure_data();
    void quietFailure();
    void kernelCopyRefusedOnce();
    void replacedSurvives_data();
    void replacedSurvives();
    void moveAcross_data();
    void moveAcross();
    void moveAcrossAsksOnce();
    void renameProbeFails_data();
    void renameProbeFails();
    void attributeUnreadable_data();
    void attributeUnreadable();
    void noReplaceRefused_data();
    void noReplaceRefused();
    void inPlaceReservation_data();
    void inPlaceReservation();
    void roomSetAside_data();
    void roomSetAside();
    void largeSourcesGo_data();
    void largeSourcesGo();

private:
    // Valid between init() and cleanup(); the _data functions run while there is no tree, so they
    // must not call it.
    QString root() const { return pTree->root(); }
    // Takes its text by value because replace() changes the string in place. With the root /tmp/t,
    // "@/dst/a" becomes "/tmp/t/dst/a".
    QString at(QString text) const { return text.replace(QLatin1Char('@'), root()); }
    FAULT rooted(FAULT f) const;
    QList<FAULT> faultsFor(const FAULT &main, bool bThroughRead) const;
    QStringList itemPaths(const QStringList &names) const;
    QStringList sidePaths(const invariants::TREE &tree, const QString &side,
                          const QStringList &partial) const;
    QStringList completeSide(int op, const QStringList &items, const QString &base) const;
    void checkInvariants(int op, const QStringList &items, const QString &base,
                         const invariants::TREE &before, bool bComplete);

    // Owned by this class: made in init(), deleted and set back to null in cleanup().
    ScratchTree *pTree = nullptr;
    // File systems mounted by a test, noted here so that cleanup() can unmount them even when the
    // test stopped early.
    QStringList slMounts;
};

// A skip at this point skips all the tests of the class. The fixed umask makes file modes the same
// for whoever runs them: a file created with 0666 comes out as 0644, so a copy of src/m needs a
// chmod to get its mode back, which the chmod row relies on.
void TestFaults::initTestCase()
{
    const QString reason = faultutil::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    ::umask(022);
}

void TestFaults::init()
{
    pTree = new ScratchTree;
    QVERIFY(pTree->isValid());
    // Entries are written as fields split by "|": "d" with path and mode, "f" with path, contents
    // and mode, "l" with path and link target.
    QVERIFY(ScratchTree::make(root(), kTree));
    // Later checks build the same bytes again with pattern(kBigSize, 7), so size and seed must
    // stay the same there and here.
    QVERIFY(testutil::writeFile(root() + "/src/big", pattern(kBigSize, 7), 0644));
}

void TestFaults::cleanup()
{
    // Comes first: a test that failed halfway leaves its faults armed, and they could hit the
    // calls that clean up the tree.
    Injector::instance().disarm();
    // Mounts go before the tree, since a directory that is a mount point cannot be removed.
    // MNT_DETACH takes the mount out of the tree even when something still uses it.
    for (const QString &mount : qAsConst(slMounts))
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    slMounts.clear();
    // Not even root can remove entries from an immutable folder, so the flag has to be cleared
    // before the tree is deleted.
    if (QFileInfo(at("@/ro")).isDir() && ::geteuid() == 0)
        testutil::setImmutable(at("@/ro"), false);
    delete pTree;
    pTree = nullptr;
}

// Turns a fault from a data row into one for the current tree. Rows write "@" because the scratch
// root does not exist yet when the _data functions run. The fault is a copy, so the fetched row
// value keeps its "@".
FAULT TestFaults::rooted(FAULT f) const
{
    f.csPath = at(f.csPath);
    return f;
}

// bThroughRead: the kernel's copy is refused as by a file system without it, so the data goes
// through read and write.
QList<FAULT> TestFaults::faultsFor(const FAULT &main, bool bThroughRead) const
{
    // The fault under test goes first: the tests ask for failures(0) and call disarm(0) by that
    // position, so anything else must be added behind it.
    QList<FAULT> faults{rooted(main)};
    if (bThroughRead)
        faults << FAULT{{kCopyRange}, EXDEV, root() + "/", 1, true};
    return faults;
}

// Full source paths in the order given. The order matters to the Abort rows, which expect the
// items before the failing one done and the later ones untouched.
QStringList TestFaults::itemPaths(const QStringList &names) const
{
    QStringList paths;
    for (const QString &name : names)
        paths << root() + "/src/" + name;
    return paths;
}

// The entries below side, relative to it, leaving out the partial ones and what lies below them.
QStringList TestFaults::sidePaths(const invariants::TREE &tree, const QString &side,
                                  const QStringList &partial) const
{
    QStringList out;
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        // The slash keeps out the side's own entry and any sibling whose name merely begins the
        // same way.
        if (!it.key().startsWith(side + "/"))
            continue;
        // For the side "src" the key "src/d/x" loses four characters and becomes "d/x".
        const QString rel = it.key().mid(side.size() + 1);
        bool bPartial = false;
        for (const QString &p : partial)
            bPartial = bPartial || invariants::isAtOrBelow(rel, p);
        if (!bPartial)
            out << rel;
    }
    // Sorted so that the lists can be compared entry by entry; callers sort the lists they expect
    // as well.
    out.sort();
    return out;
}

// What the side holds once the job went through without a fault.
QStringList TestFaults::completeSide(int op, const QStringList &items, const QString &base) const
{
    // Reads the tree as it stands now, so this must be called before the job runs and while no
    // fault is armed.
    const invariants::TREE pristine = invariants::snapshot(root());
    QStringList out;
    for (auto it = pristine.constBegin(); it != pristine.constEnd(); ++it) {
        if (!it.key().startsWith("src/"))
            continue;
        const QString rel = it.key().mid(4);
        // The first part of the path is the item it belongs to: "d/x" belongs to "d", so choosing
        // a folder takes its contents along.
        const QString item = rel.section('/', 0, 0);
        // For a delete the side is the source folder, and what counts is what remains: with "a d l
        // z" deleted, that is big, keep and m.
        if (op == kDelete) {
            if (!items.contains(item))
                out << rel;
        } else if (items.contains(item)) {
            // A copy to a given name swaps the item's name for the last part of base: with
            // "dst/copy", "a" becomes "copy", and below a folder "d/x" would become "copy/x".
            // Other jobs keep the names.
            out << (op == kCopyFileTo ? base.section('/', -1) + rel.mid(item.size()) : rel);
        }
    }
    out.sort();
    return out;
}

// Compares the tree now with the snapshot taken before the job, by the rules for the kind of job.
// bComplete says that the job must have gone through in full; callers pass false where a failure
// may have left work undone. A failed check returns from this helper alone, so the calling test
// runs on, though it is marked as failed.
void TestFaults::checkInvariants(int op, const QStringList &items, const QString &base,
                                 const invariants::TREE &before, bool bComplete)
{
    const invariants::TREE after = invariants::snapshot(root());
    // Snapshot keys are relative to the root, so items are named "src/a" here and not by their
    // full paths.
    QStringList rel;
    for (const QString &item : items)
        rel << "src/" + item;
    QStringList violations;
    if (op == kDelete) {
        violations = invariants::checkDelete(before, after, rel, bComplete);
    } else if (op == kMove) {
        violations = invariants::checkMove(before, after, rel, base, bComplete);
    } else if (op == kCopyFileTo) {
        // Here base is the new file itself, so the folder to look at is its parent: "dst/copy"
        // gives "dst".
        const QString parent = base.section('/', 0, -2);
        violations
            = invariants::checkCopy(before, after, {{base, rel.value(0)}}, parent, bComplete);
    } else {
        violations = invariants::checkCopy(before, after, invariants::copyTargets(rel, base), base,
                                           bComplete);
    }
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join('\n')));
}

// ---------------------------------------------------------------------------------------------
// One row per failing call and errno, each answered with Retry (the fault then gone), Ignore
// and Abort. "ignored" and "aborted" list what the side (the destination, or for a delete the
// source folder) holds afterwards; "partial" entries may be left partly written or be missing.

void TestFaults::site_data()
{
    // The order and types of these columns are what addSite() streams into each row; change both
    // together.
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("base");
    QTest::addColumn<FAULT>("fault");
    QTest::addColumn<bool>("throughRead");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("partial");

    // name, op, items, base, fault, through read, text, after Ignore, after Abort, partial
    addSite("copy/open source/EACCES", kCopy, "a z", "dst", fault(kOpen, EACCES, "@/src/a"), false,
            "Unable to open source file:\n@/src/a", "z", "");
    addSite("copy/open source/EIO", kCopy, "a z", "dst", fault(kOpen, EIO, "@/src/a"), false,
            "Unable to open source file:\n@/src/a", "z", "");
    // The fault lies on the folder, while the warning must name @/dst/a: the file opened first
    // need not have the final name yet. Ignore expects z to arrive, so the fault must not hit z as
    // well.
    addSite("copy/open destination/ENOSPC", kCopy, "a z", "dst", fault(kOpen, ENOSPC, "@/dst/"),
            false, "Unable to open destination file:\n@/dst/a", "z", "");
    addSite("copy/open destination/ENAMETOOLONG", kCopy, "a z", "dst",
            fault(kOpen, ENAMETOOLONG, "@/dst/"), false,
            "Unable to open destination file:\n@/dst/a", "z", "");
    // A destination that cannot be examined is not taken for a free name.
    addSite("copy/lstat of the destination/EACCES", kCopy, "a z", "dst",
            fault(kStat, EACCES, "@/dst/a"), false, "Unable to open destination file:\n@/dst/a",
            "z", "");
    // The fault starts with the second write, when the first piece of big is already out. That is
    // why big is listed as partial: it may be there in part or not at all.
    addSite("copy/write/ENOSPC", kCopy, "big z", "dst", fault(kWrite, ENOSPC, "@/dst/", 2), true,
            "Error writing file:\n@/dst/big", "z", "", "big");
    addSite("copy/write/EIO", kCopy, "big z", "dst", fault(kWrite, EIO, "@/dst/", 2), true,
            "Error writing file:\n@/dst/big", "z", "", "big");
    addSite("copy/read/EIO", kCopy, "big z", "dst", fault(kRead, EIO, "@/src/big", 2), true,
            "Error reading file:\n@/src/big", "z", "", "big");
    // Without its directory nothing of d can be copied, so Ignore gives "a z". Abort leaves "a",
    // which was finished before d came up.
    addSite("copy/mkdir/ENOSPC", kCopy, "a d z", "dst", fault(kMkdir, ENOSPC, "@/dst/d"), false,
            "Error creating directory:\n@/dst/d", "a z", "a");
    addSite("copy/mkdir/EACCES", kCopy, "a d z", "dst", fault(kMkdir, EACCES, "@/dst/d"), false,
            "Error creating directory:\n@/dst/d", "a z", "a");
    // The directory that fails is a parent of the destination, yet the warning names the target of
    // the first item. With no folder to copy into, nothing arrives after either answer.
    addSite("copy/mkdir of the destination/ENOSPC", kCopy, "a z", "dst/new/sub",
            fault(kMkdir, ENOSPC, "@/dst/new"), false, "Error creating directory:\n@/dst/new/sub/a",
            "", "");
    // The destination folder is made before the source folder is read, so an empty d stays behind
    // after Ignore and after Abort.
    addSite("copy/opendir/EIO", kCopy, "a d z", "dst", fault(kOpendir, EIO, "@/src/d"), false,
            "Error reading directory:\n@/src/d", "a d z", "a d");
    addSite("copy/opendir/EACCES", kCopy, "a d z", "dst", fault(kOpendir, EACCES, "@/src/d"), false,
            "Error reading directory:\n@/src/d", "a d z", "a d");
    addSite("copy/readdir/EIO", kCopy, "a d z", "dst", fault(kReaddir, EIO, "@/src/d"), false,
            "Error reading directory:\n@/src/d", "a d z", "a d");
    // A listed file is opened at once; when that fails, it is examined as any entry is.
    addSite("copy/lstat of an entry/EIO", kCopy, "a d z", "dst",
            fault({kOpen, kStat}, EIO, "@/src/d/x"), false, "Cannot find source file:\n@/src/d/x",
            "a d z", "a d");
    addSite("copy/readlink/EIO", kCopy, "a l z", "dst", fault(kReadlink, EIO, "@/src/l"), false,
            "Unable to read symbolic link:\n@/src/l", "a z", "a");
    addSite("copy/symlink/ENOSPC", kCopy, "a l z", "dst", fault(kSymlink, ENOSPC, "@/dst/"), false,
            "Unable to create symbolic link:\n@/dst/l", "a z", "a");
    // The last step of a copy: the finished file gets its name.
    addSite("copy/naming the finished file/EIO", kCopy, "a z", "dst", fault(kLink, EIO, "@/dst/"),
            false, "Error writing file:\n@/dst/a", "z", "");
    // The contents are already written when chmod fails, so m counts as partial: it may be present
    // without its proper mode, or be gone.
    addSite("copy/chmod/EIO", kCopy, "m z", "dst", fault(kChmod, EIO, "@/dst/"), false,
            "Error setting permissions:\n@/dst/m", "z", "", "m");
    addSite("copy file to/open destination/ENOSPC", kCopyFileTo, "a", "dst/copy",
            fault(kOpen, ENOSPC, "@/dst/"), false, "Unable to open destination file:\n@/dst/copy",
            "", "");
    // EACCES is a real refusal, unlike the EXDEV in moveAcross(), so no copy takes over and d
    // stays where it was.
    addSite("move/rename/EACCES", kMove, "a d z", "dst", fault(kRename, EACCES, "@/src/d"), false,
            "Error moving:\n@/src/d", "a z", "a");
    // The destination folder itself cannot be examined, which stops the move as a whole: even
    // after Ignore neither item arrives.
    addSite("move/lstat of the destination/EIO", kMove, "a z", "dst", fault(kStat, EIO, "@/dst"),
            false, "Error moving:\n@/dst", "", "");
    // The lists for a delete name what is left of the chosen items; site() adds the entries that
    // were not chosen.
    addSite("delete/remove file/EACCES", kDelete, "a d l z", "", fault(kUnlink, EACCES, "@/src/a"),
            false, "Error deleting file:\n@/src/a", "a", "a d d/x l z");
    // A file that stays also keeps the folder around it, hence "d d/x". After Ignore the later
    // items l and z still go; after Abort they stay too.
    addSite("delete/remove file/EIO", kDelete, "a d l z", "", fault(kUnlink, EIO, "@/src/d/x"),
            false, "Error deleting file:\n@/src/d/x", "d d/x", "d d/x l z");
    // The file inside went before the folder was tried, so d remains without d/x.
    addSite("delete/rmdir/EBUSY", kDelete, "a d l z", "", fault(kRmdir, EBUSY, "@/src/d"), false,
            "Error deleting directory:\n@/src/d", "d", "d l z");
    addSite("delete/opendir/EACCES", kDelete, "a d l z", "", fault(kOpendir, EACCES, "@/src/d"),
            false, "Error accessing directory:\n@/src/d", "d d/x", "d d/x l z");
    addSite("delete/lstat of an entry/EIO", kDelete, "a d l z", "", fault(kStat, EIO, "@/src/d/x"),
            false, "Error deleting directory:\n@/src/d/x", "d d/x", "d d/x l z");
    addSite("delete/readdir/EIO", kDelete, "a d l z", "", fault(kReaddir, EIO, "@/src/d"), false,
            "Error accessing directory:\n@/src/d", "d d/x", "d d/x l z");
}

void TestFaults::site()
{
    QFETCH(int, op);
    QFETCH(QStringList, items);
    QFETCH(QString, base);
    QFETCH(FAULT, fault);
    QFETCH(bool, throughRead);
    QFETCH(QString, text);
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, partial);

    // Both lists and the snapshot are taken before any fault is armed, as they describe the
    // untouched tree and use system calls that a fault could hit.
    const QStringList deleteKept = completeSide(kDelete, items, base);
    const QStringList complete = completeSide(op, items, base);
    const invariants::TREE before = invariants::snapshot(root());
    Injector &injector = Injector::instance();
    injector.arm(faultsFor(fault, throughRead));
    bool bRetried = false;
    // Plays the user. Questions are agreed to, with "YesAll" for a delete so that one answer
    // covers all items; warnings get the answer of the row.
    faultutil::PolicyAsker answerer([&](const QString &box, bool bWarning) {
        if (!bWarning)
            return box.startsWith("Delete file:\n") ? QStringLiteral("YesAll")
                                                    : QStringLiteral("Yes");
        // Retry once with the fault gone; a failure that outlives its fault is given up.
        if (answer != QLatin1String("Retry"))
            return answer;
        // A warning before the fault has struck, or a second one after the retry, is answered with
        // Ignore. That keeps a lasting failure from being retried without end, and the checks
        // below then report it.
        if (injector.failures(0) == 0 || bRetried)
            return QStringLiteral("Ignore");
        bRetried = true;
        // Just the tested fault is lifted. A refusal of the kernel copy stays armed, so the retry
        // takes the same read and write path.
        injector.disarm(0);
        return answer;
    });
    faultutil::runEngineJob(op, itemPaths(items), at("@/" + base), answerer);
    // The count is read first, then all faults go, so that the snapshots and checks below work
    // with real system calls.
    const int iFailed = injector.failures(0);
    injector.disarm();

    // A row whose fault is never hit would prove nothing, so it has to fail here.
    QVERIFY2(iFailed > 0, "the fault was never reached");
    QVERIFY2(!answerer.slWarnings.isEmpty(), "a failure was passed over without a warning");
    // The last line of the warning must be the system's text for the errno that was injected, not
    // one left over from a later call.
    const QString wanted = at(text) + '\n' + QString::fromUtf8(std::strerror(fault.iErrno));
    QCOMPARE(answerer.slWarnings.first(), wanted);
    // Retry and Abort must end with the one warning. After Ignore the job goes on and may have
    // more to report.
    if (answer != QLatin1String("Ignore"))
        QCOMPARE(answerer.slWarnings.size(), 1);

    checkInvariants(op, items, base, before, false);
    // For a copy to a given name the side is the folder that holds it, so "dst/copy" is looked up
    // in "dst".
    const QString side = op == kDelete       ? QStringLiteral("src")
                         : op == kCopyFileTo ? base.section('/', 0, -2)
                                             : base;
    const invariants::TREE after = invariants::snapshot(root());
    if (answer == QLatin1String("Retry")) {
        // After a retry nothing counts as partial: the side must look exactly as if no fault had
        // occurred, and the second check asks for a complete job.
        QCOMPARE(sidePaths(after, side, {}), op == kDelete ? deleteKept : complete);
        checkInvariants(op, items, base, before, true);
        return;
    }
    // Example: with "a d l z" to delete, a stuck and Ignore, the row says "a"; big, keep and m are
    // added, and the list is sorted to match sidePaths().
    if (op == kDelete)
        expected += deleteKept;
    expected.sort();
    QCOMPARE(sidePaths(after, side, partial), expected);
}

// ---------------------------------------------------------------------------------------------
// Calls whose failure the copy may survive without a word, as long as it then is complete; or
// it says so, and then nothing left behind looks complete when it is not.

void TestFaults::quietFailure_data()
{
    QTest::addColumn<FAULT>("fault");
    QTest::addColumn<bool>("throughRead");
    QTest::addColumn<bool>("replacing");

    // Faults in steps that a copy may be able to do another way or do without. Each row gives the
    // fault, whether the data must go through read and write, and whether an older big stands at
    // the destination.
    QTest::newRow("kernel copy refused/EXDEV")
        << fault({kCopyRange}, EXDEV, "@/dst/", 1) << false << false;
    QTest::newRow("kernel copy fails mid-file/EIO")
        << fault({kCopyRange}, EIO, "@/dst/", 2) << false << false;
    QTest::newRow("kernel copy unsupported/EOPNOTSUPP")
        << fault({kCopyRange}, EOPNOTSUPP, "@/dst/", 1) << false << false;
    QTest::newRow("preallocation/ENOSPC")
        << fault({kAllocate}, ENOSPC, "@/dst/", 1) << false << false;
    QTest::newRow("preallocation of a replacement/ENOSPC")
        << fault({kAllocate}, ENOSPC, "@/dst/", 1) << false << true;
    QTest::newRow("owner change/EPERM") << fault({kChown}, EPERM, "@/dst/", 1) << false << false;
    QTest::newRow("length of a sparse copy/EIO")
        << fault({kTruncate}, EIO, "@/dst/", 1) << false << false;
    QTest::newRow("hole search/EIO") << fault({kSeek}, EIO, "@/src/sp", 1) << false << false;
    QTest::newRow("hole search, through read/EIO")
        << fault({kSeek}, EIO, "@/src/sp", 1) << true << false;
}

void TestFaults::quietFailure()
{
    QFETCH(FAULT, fault);
    QFETCH(bool, throughRead);
    QFETCH(bool, replacing);
    // A normal user's files all belong to that user, so the copy would have no owner to change and
    // the fault would never be reached.
    if (::geteuid() != 0 && QByteArray(QTest::currentDataTag()).startsWith("owner change"))
        QSKIP("a file of another owner, whose copy changes owner, needs root to make");
    if (fault.slPoints == QStringList{kAllocate} && inMemory(root()))
        QSKIP("the scratch folder is in memory, where no room is set aside");

    // A file of another owner (where we may give it away), a sparse file with a hole at its
    // end, older destinations.
    QVERIFY(ScratchTree::make(root(), {"f|src/o|owned|0644"}));
    if (::geteuid() == 0)
        QVERIFY(ScratchTree::make(root(), {"o|src/o|4321:4321"}));
    QFile sparse(root() + "/src/sp");
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    QVERIFY(sparse.write(pattern(65536, 5)) == 65536);
    // 65536 bytes of data followed by a hole up to 3 MiB. A copy that wrote just the data would
    // end at 65536, so its length has to be set on its own, which the ftruncate row aims at.
    QVERIFY(sparse.resize(3 * 1048576));
    // Closed before the snapshot, so that no bytes wait in QFile's buffer.
    sparse.close();
    // Shorter than the new big and made from another seed, so bytes left over from the old file
    // would be noticed.
    if (replacing)
        QVERIFY(testutil::writeFile(root() + "/dst/big", pattern(2 * 1048576, 9), 0644));
    const QStringList items = {"a", "big", "d", "l", "o", "sp", "z"};
    const invariants::TREE before = invariants::snapshot(root());
    Injector &injector = Injector::instance();
    injector.arm(faultsFor(fault, throughRead));
    faultutil::PolicyAsker answerer([](const QString &, bool bWarning) {
        return bWarning ? QStringLiteral("Ignore") : QStringLiteral("Yes");
    });
    faultutil::runEngineJob(kCopy, itemPaths(items), at("@/dst"), answerer);
    const int iFailed = injector.failures(0);
    injector.disarm();

    QVERIFY2(iFailed > 0, "the fault was never reached");
    // No warning amounts to saying that all went well, and then the copy must be complete. With a
    // warning it may have gaps, but the other rules still hold.
    checkInvariants(kCopy, items, "dst", before, answerer.slWarnings.isEmpty());
}

// File systems that refuse the kernel's copy between them (EXDEV) are asked once per job: the
// other files go straight through read and write, complete and without a word.
void TestFaults::kernelCopyRefusedOnce()
{
    // These make four regular files, as d brings d/x along. If each of them tried the kernel copy,
    // the count below would be more than 1.
    const QStringList items = {"a", "d", "m", "z"};
    const invariants::TREE before = invariants::snapshot(root());
    Injector &injector = Injector::instance();
    injector.arm({FAULT{{kCopyRange}, EXDEV, root() + "/dst/", 1, true}});
    // Nothing should be asked here. Abort makes any unexpected question or warning stop the job,
    // so it cannot pass unnoticed.
    faultutil::PolicyAsker answerer([](const QString &, bool) { return QStringLiteral("Abort"); });
    faultutil::runEngineJob(kCopy, itemPaths(items), at("@/dst"), answerer);
    const int iFailed = injector.failures(0);
    injector.disarm();

    QCOMPARE(iFailed, 1);
    QCOMPARE(answerer.slWarnings, QStringList());
    checkInvariants(kCopy, items, "dst", before, true);
}

// ---------------------------------------------------------------------------------------------
// Replacing an existing file: when the copy fails or is stopped halfway, the file that stood
// there is still there, as it was.

void TestFaults::replacedSurvives_data()
{
    QTest::addColumn<FAULT>("fault");
    QTest::addColumn<bool>("throughRead");
    QTest::addColumn<QString>("answer");

    // Each failure is answered both ways, since stopping the job must spare the old file just as
    // going on does.
    for (const char *answer : {"Ignore", "Abort"}) {
        QTest::newRow(qPrintable(QStringLiteral("write/ENOSPC/%1").arg(answer)))
            << fault({kWrite}, ENOSPC, "@/dst/", 2) << true << answer;
        QTest::newRow(qPrintable(QStringLiteral("read/EIO/%1").arg(answer)))
            << fault({kRead}, EIO, "@/src/big", 2) << true << answer;
        // A single fault with two points covers both ways in which data can reach the destination,
        // so falling back from one to the other does not help the copy.
        QTest::newRow(
            qPrintable(QStringLiteral("kernel copy/EIO, then write/ENOSPC/%1").arg(answer)))
            << fault({kWrite, kCopyRange}, ENOSPC, "@/dst/", 2) << false << answer;
    }
}

void TestFaults::replacedSurvives()
{
    QFETCH(FAULT, fault);
    QFETCH(bool, throughRead);
    QFETCH(QString, answer);

    // The old file differs from the new one in size, bytes and mode (0600 against 0644), so a
    // mixture of the two cannot pass for the original.
    const QByteArray old = pattern(2 * 1048576, 11);
    QVERIFY(testutil::writeFile(root() + "/dst/big", old, 0600));
    const invariants::TREE before = invariants::snapshot(root());
    Injector &injector = Injector::instance();
    injector.arm(faultsFor(fault, throughRead));
    faultutil::PolicyAsker answerer([&answer](const QString &, bool bWarning) {
        return bWarning ? answer : QStringLiteral("Yes");
    });
    faultutil::runEngineJob(kCopy, itemPaths({"big"}), at("@/dst"), answerer);
    injector.disarm();

    QCOMPARE(answerer.slWarnings.size(), 1);
    // The second line of a warning is the path. fault still has its "@" path, because rooted()
    // worked on a copy: a fault below @/dst/ must be reported for @/dst/big, a read fault for the
    // source.
    QCOMPARE(answerer.slWarnings.first().section('\n', 1, 1),
             at(fault.csPath == "@/dst/" ? "@/dst/big" : "@/src/big"));
    checkInvariants(kCopy, {"big"}, "dst", before, false);
    QVERIFY(testutil::readFile(root() + "/dst/big") == old);
    QCOMPARE(testutil::modeOf(root() + "/dst/big"), mode_t(0600));
}

QUORVEL_CORE_TEST_MAIN_WITH_FAULTS(TestFaults)
// Every rename reports another file system, as between two disks: the move goes by copy, and a
// failure keeps the source of the entry it hit, and every directory above it; nothing is in
// neither place. Runs without mounts, so for any user.
void TestFaults::moveAcross_data()
{
    QTest::addColumn<QList<FAULT>>("faults");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("src");
    QTest::addColumn<QStringList>("dst");

    // kept holds the source entries that are not among the moved items and so must stay in each
    // row; all is what a full move brings to the destination.
    const QStringList kept{"keep", "l", "m"};
    const QStringList all{"a", "big", "d", "d/x", "z"};
    const QString full = QStringLiteral("Error writing file:\n@/dst/big\nNo space left on device");
    // The kernel copy is refused too, so that the data really goes through write and the fault
    // there is reached.
    const QList<FAULT> write{fault(kWrite, ENOSPC, "@/dst/", 2),
                             FAULT{{kCopyRange}, EXDEV, "@/", 1, true}};
    QTest::newRow("nothing else fails")
        << QList<FAULT>{} << "" << QStringList{} << QString() << kept << all;
    // Four items are moved and big fails, hence 3 and 1 in the summary. Its source stays, and the
    // destination holds no half-written big.
    QTest::newRow("a write fails, Ignore keeps that source")
        << write << "Ignore" << QStringList{full} << jobtable::summary(3, 0, 1)
        << kept + QStringList{"big"} << QStringList{"a", "d", "d/x", "z"};
    // The job stops at big: a is through, while d and z were not reached, stay at the source and
    // do not show in the summary.
    QTest::newRow("a write fails, Abort keeps the rest")
        << write << "Abort" << QStringList{full} << jobtable::summary(1, 0, 1)
        << kept + QStringList{"big", "d", "d/x", "z"} << QStringList{"a"};
    // The copy of d is whole, but d/x cannot be removed afterwards. It is then in both places,
    // which is allowed; being in neither is not.
    QTest::newRow("a source that cannot go stays, with its directory")
        << QList<FAULT>{fault(kUnlink, EACCES, "@/src/d/x")} << "Ignore"
        << QStringList{"Error deleting file:\n@/src/d/x\nPermission denied"}
        << jobtable::summary(3, 0, 1) << kept + QStringList{"d", "d/x"} << all;
    // Sources may go once their copies are written out to the disk. When fsync fails for the
    // folder, d and d/x are kept although the copies look complete.
    QTest::newRow("a destination that cannot be written out keeps the sources")
        << QList<FAULT>{fault(QStringLiteral("posix/io/sync/fsync"), EIO, "@/dst/d")} << "Ignore"
        << QStringList{"Error writing file:\n@/dst/d\nInput/output error"}
        << jobtable::summary(3, 0, 1) << kept + QStringList{"d", "d/x"} << all;
    // The expected summary has 4 and 1 here, against 3 and 1 above: the contents of d did move,
    // and just the empty folder remains.
    QTest::newRow("a directory that cannot go stays, empty")
        << QList<FAULT>{fault(kRmdir, EBUSY, "@/src/d")} << "Ignore"
        << QStringList{"Error deleting directory:\n@/src/d\nDevice or resource busy"}
        << jobtable::summary(4, 0, 1) << kept + QStringList{"d"} << all;
}

void TestFaults::moveAcross()
{
    QFETCH(QList<FAULT>, faults);
    QFETCH(QString, answer);
    QFETCH(QStringList, warnings);
    QFETCH(QString, summary);
    QFETCH(QStringList, src);
    QFETCH(QStringList, dst);

    // The refused rename sits at position 0, which the count below relies on; the faults of the
    // row follow from position 1.
    QList<FAULT> armed{FAULT{{kRename}, EXDEV, root() + "/", 1, true}};
    for (const FAULT &f : qAsConst(faults))
        armed << rooted(f);
    Injector &injector = Injector::instance();
    injector.arm(armed);
    faultutil::PolicyAsker answerer([&](const QString &, bool) { return answer; });
    faultutil::runEngineJob(kMove, itemPaths({"a", "big", "d", "z"}), at("@/dst"), answerer);
    const int iRenamesRefused = injector.failures(0);
    injector.disarm();

    // Had a rename gone through, the files would have moved without any copy and the row would
    // test the wrong path.
    QVERIFY2(iRenamesRefused > 0, "no rename was refused");
    QCOMPARE(answerer.slWarnings, warnings.replaceInStrings("@", root()));
    // A move without trouble closes without a note, which the row writes as an empty summary.
    QCOMPARE(answerer.slNotes, summary.isEmpty() ? QStringList() : QStringList{summary});
    const invariants::TREE after = invariants::snapshot(root());
    // The rows put these lists together from pieces, such as keep, l, m and then big, so they need
    // sorting before the comparison.
    src.sort();
    dst.sort();
    QCOMPARE(sidePaths(after, "src", {}), src);
    QCOMPARE(sidePaths(after, "dst", {}), dst);
    // Whatever is at the destination is whole: the sources' bytes.
    const invariants::TREE pristine = [] {
        ScratchTree fresh;
        fresh.make(kTree);
        testutil::writeFile(fresh.path("src/big"), pattern(kBigSize, 7), 0644);
        return invariants::snapshot(fresh.root());
    }();
    for (const QString &rel : dst)
        QCOMPARE(after.value("dst/" + rel), pristine.value("src/" + rel));
}

// A target on the same device, which the rename then refuses all the same (a bind mount): the
// copy that takes over does not ask again what the user already answered.
void TestFaults::moveAcrossAsksOnce()
{
    // The older file at the target gives the job a reason to ask, once, before the rename is
    // refused.
    QVERIFY(testutil::writeFile(at("@/dst/a"), "old"));
    Injector &injector = Injector::instance();
    // The sources' renames alone: the copy's own, in the destination, must work.
    injector.arm({FAULT{{kRename}, EXDEV, root() + "/src/", 1, true}});
    faultutil::PolicyAsker answerer([](const QString &, bool bWarning) {
        return bWarning ? QStringLiteral("Abort") : QStringLiteral("Yes");
    });
    faultutil::runEngineJob(kMove, itemPaths({"a"}), at("@/dst"), answerer);
    injector.disarm();

    // The exact list shows that the question came up a single time, although the entry was handled
    // first by the rename and then by the copy.
    QCOMPARE(answerer.slQuestions, QStringList{at("Replace file:\n@/dst/a")});
    QCOMPARE(answerer.slWarnings, QStringList());
    QCOMPARE(testutil::readFile(at("@/dst/a")), QByteArray("alpha"));
    QVERIFY(!QFileInfo::exists(at("@/src/a")));
}

// ---------------------------------------------------------------------------------------------
// Keep both (Rename) beside a name whose look fails for another reason than its absence: that
// name is not taken as free, since a file could stand there; the user is told, and Retry looks
// again.

void TestFaults::renameProbeFails_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("dst");
    QTest::addColumn<QStringList>("notes");

    // "a (2)" is the name tried for keeping both files. Copy and move report the failed look in
    // their own words, but both name that path and not the source.
    const QString copy = "Unable to open destination file:\n@/dst/a (2)\nInput/output error";
    const QString move = "Error moving:\n@/dst/a (2)\nInput/output error";
    const QStringList failed{jobtable::summary(0, 0, 1)};
    QTest::newRow("copy/Retry") << kCopy << "Retry" << copy << QStringList{"a", "a (2)"}
                                << QStringList{};
    QTest::newRow("copy/Ignore") << kCopy << "Ignore" << copy << QStringList{"a"} << failed;
    QTest::newRow("move/Retry") << kMove << "Retry" << move << QStringList{"a", "a (2)"}
                                << QStringList{};
    QTest::newRow("move/Ignore") << kMove << "Ignore" << move << QStringList{"a"} << failed;
}

void TestFaults::renameProbeFails()
{
    QFETCH(int, op);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    QFETCH(QStringList, dst);
    QFETCH(QStringList, notes);

    QVERIFY(testutil::writeFile(at("@/dst/a"), "old"));
    Injector &injector = Injector::instance();
    // Hits the look at "a (2)" alone, so the look at the existing a works and leads to the usual
    // question.
    injector.arm({rooted(fault(kStat, EIO, "@/dst/a (2)"))});
    faultutil::PolicyAsker answerer([&](const QString &, bool bWarning) {
        if (!bWarning)
            return QStringLiteral("Rename");
        // Lifting the fault before answering lets the second look succeed and find the name free.
        if (answer == QLatin1String("Retry"))
            injector.disarm(0);
        return answer;
    });
    faultutil::runEngineJob(op, itemPaths({"a"}), at("@/dst"), answerer);
    injector.disarm();

    // One question in each row: trying again after the warning must not ask about the replacement
    // a second time.
    QCOMPARE(answerer.slQuestions, QStringList{at("Replace file:\n@/dst/a")});
    QCOMPARE(answerer.slWarnings, QStringList{at(warning)});
    QCOMPARE(answerer.slNotes, notes);
    QCOMPARE(sidePaths(invariants::snapshot(root()), "dst", {}), dst);
    QCOMPARE(testutil::readFile(at("@/dst/a")), QByteArray("old"));
    const bool bKept = dst.contains("a (2)");
    if (bKept)
        QCOMPARE(testutil::readFile(at("@/dst/a (2)")), QByteArray("alpha"));
    // A copy leaves its source in place. A move takes it away when "a (2)" was made, so after
    // move/Ignore the file must still be at src/a.
    QCOMPARE(QFileInfo::exists(at("@/src/a")), op == kCopy || !bKept);
}

// ---------------------------------------------------------------------------------------------
// An extended attribute of the source that cannot be read is one the copy does not keep: the
// job's closing note counts it.

void TestFaults::attributeUnreadable_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("item");
    // Rows for the value of an attribute on a file and on a directory, and for the list of names,
    // which fails before any value is read.
    QTest::newRow("a file's value") << kGetXattr << "a";
    QTest::newRow("a directory's value") << kGetXattr << "d";
    QTest::newRow("a file's list of names") << kListXattr << "a";
}

void TestFaults::attributeUnreadable()
{
    QFETCH(QString, point);
    QFETCH(QString, item);
    // Gives the source an attribute to lose. The "user." names are open to the owner of a file
    // without special rights, but some file systems take none at all, hence the skip.
    if (::setxattr(QFile::encodeName(at("@/src/") + item).constData(), "user.note", "kept", 4, 0)
        != 0)
        QSKIP("the scratch file system takes no extended attributes");
    Injector &injector = Injector::instance();
    injector.arm({rooted(fault(point, EIO, "@/src/" + item))});
    faultutil::PolicyAsker answerer([](const QString &, bool) { return QStringLiteral("Abort"); });
    faultutil::runEngineJob(kCopy, itemPaths({item}), at("@/dst"), answerer);
    const int iFailed = injector.failures(0);
    injector.disarm();

    QVERIFY2(iFailed > 0, "the fault was never reached");
    // Losing an attribute is no reason to stop the job: there is no warning, and the item counts
    // as done, with the loss named in the closing note.
    QCOMPARE(answerer.slWarnings, QStringList());
    QCOMPARE(answerer.slNotes,
             QStringList{jobtable::summary(1, 0, 0) + "\nExtended attributes or ACLs not kept: 1"});
    // The data arrives all the same, and for the directory so does the file inside it.
    QCOMPARE(sidePaths(invariants::snapshot(root()), "dst", {}),
             item == "d" ? QStringList({"d", "d/x"}) : QStringList{item});
}

// ---------------------------------------------------------------------------------------------
// A file system that refuses the kernel's no-replace rename: an entry that turned up at the name
// is still never replaced unasked. A copy into a folder it made (where no look precedes the
// write) meets a file another program put there meanwhile; a move meets one its look missed.

void TestFaults::noReplaceRefused_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<FAULT>>("faults");
    QTest::addColumn<QString>("intruder");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QStringList>("gone");

    // EINVAL is what renameat2 gives for a flag the file system does not support. This fault comes
    // first in each row, so that failures(0) counts these refusals.
    const FAULT refused{{kRenameFlags}, EINVAL, "@/", 1, true};
    // Files without a name refused too, so that the copy names its file by a rename.
    const FAULT unnamed = fault(kOpen, EOPNOTSUPP, "@/dst/d/");
    // The intruder appears while the folder is being copied, so the job has to ask; the answer No
    // leaves the other program's file as it is.
    QTest::newRow("copy into a folder it made")
        << kCopy << "d" << QList<FAULT>{refused, unnamed} << "dst/d/x"
        << "@/src/d/x" << QStringList{"Replace file:\n@/dst/d/x"} << QStringList{}
        << QStringList{"dst/d/x|intruder"} << QStringList{};
    // The look at @/dst/a is made to say that nothing is there, although the file is in place from
    // the start. The move must then find out by itself and stop with "File exists", leaving both
    // files whole.
    QTest::newRow("move onto a name its look missed")
        << kMove << "a" << QList<FAULT>{refused, fault(kStat, ENOENT, "@/dst/a")} << "dst/a"
        << "" << QStringList{} << QStringList{"Error moving:\n@/src/a\nFile exists"}
        << QStringList{"dst/a|intruder", "src/a|alpha"} << QStringList{};
    // With nothing in the way, this row and the next show that moves still work on a file system
    // without the flag, for a file and for a folder.
    QTest::newRow("move of a file") << kMove << "a" << QList<FAULT>{refused} << ""
                                    << "" << QStringList{} << QStringList{}
                                    << QStringList{"dst/a|alpha"} << QStringList{"src/a"};
    QTest::newRow("move of a directory") << kMove << "d" << QList<FAULT>{refused} << ""
                                         << "" << QStringList{} << QStringList{}
                                         << QStringList{"dst/d/x|x-ray"} << QStringList{"src/d"};
}

void TestFaults::noReplaceRefused()
{
    QFETCH(int, op);
    QFETCH(QString, item);
    QFETCH(QList<FAULT>, faults);
    QFETCH(QString, intruder);
    QFETCH(QString, when);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, contents);
    QFETCH(QStringList, gone);

    // The other program's file: in place before the job, or renamed there (a call the faults
    // leave alone) when the job reaches the path "when", or a folder above it once its copy is
    // there: the threads that copy several folders at once show a folder before its files.
    if (!intruder.isEmpty())
        QVERIFY(
            testutil::writeFile(at(when.isEmpty() ? "@/" + intruder : "@/intruder"), "intruder"));
    engineutil::Progress progress;
    // True from the start when nothing has to be placed during the job, so the check after the job
    // holds for those rows as well.
    bool bPlaced = when.isEmpty();
    progress.onPath = [&](const QString &path) {
        // For "@/src/d/x" the folder "@/src/d" matches too. If the rename fails because dst/d is
        // not there yet, bPlaced stays false and the next matching path tries again.
        if (!bPlaced && (path == at(when) || at(when).startsWith(path + '/')))
            bPlaced = ::rename(QFile::encodeName(at("@/intruder")).constData(),
                               QFile::encodeName(at("@/" + intruder)).constData())
                      == 0;
    };
    QList<FAULT> armed;
    for (const FAULT &f : qAsConst(faults))
        armed << rooted(f);
    Injector &injector = Injector::instance();
    injector.arm(armed);
    faultutil::PolicyAsker answerer([](const QString &, bool bWarning) {
        return bWarning ? QStringLiteral("Ignore") : QStringLiteral("No");
    });
    faultutil::runEngineJob(op, itemPaths({item}), at("@/dst"), answerer, &progress);
    const int iRefused = injector.failures(0);
    injector.disarm();

    // If the intruder never got to its place, the job met no conflict and the rest would prove
    // nothing.
    QVERIFY(bPlaced);
    QVERIFY2(iRefused > 0, "no rename with the flag was refused");
    QCOMPARE(answerer.slQuestions, questions.replaceInStrings("@", root()));
    QCOMPARE(answerer.slWarnings, warnings.replaceInStrings("@", root()));
    // Each entry is a path and the expected contents split by "|", as in "dst/a|alpha".
    for (const QString &c : qAsConst(contents))
        QCOMPARE(testutil::readFile(at("@/" + c.section('|', 0, 0))), c.section('|', 1).toUtf8());
    for (const QString &g : qAsConst(gone))
        QVERIFY2(!QFileInfo::exists(at("@/" + g)), qPrintable(g));
    // Names with ".quorvel-" in them are treated as working files of the job; none may be left
    // anywhere in the tree.
    QStringList debris;
    for (const QString &path : invariants::snapshot(root()).keys()) {
        if (path.contains(".quorvel-"))
            debris << path;
    }
    QCOMPARE(debris, QStringList());
}

// ---------------------------------------------------------------------------------------------
// A folder that takes no new entries: the old file is overwritten in place, but only once the
// room for the new data is set aside; where the file system cannot set room aside, the user is
// asked first.

void TestFaults::inPlaceReservation_data()
{
    QTest::addColumn<QList<FAULT>>("faults");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("after");

    const QString asked = "Overwrite the old file in place? A full disk would leave it "
                          "damaged:\n@/ro/a";
    // EOPNOTSUPP stands for a file system that cannot set room aside at all, as opposed to ENOSPC
    // in the last row, where it can but the disk is full.
    const FAULT cannot = fault(kAllocate, EOPNOTSUPP, "@/ro/a");
    QTest::newRow("room set aside") << QList<FAULT>{} << "" << QStringList{} << QByteArray("alpha");
    QTest::newRow("cannot set room aside, Yes")
        << QList<FAULT>{cannot} << "Yes" << QStringList{asked} << QByteArray("alpha");
    // Answering No leaves the old file alone and shows up in the second number of the summary, not
    // as a failure.
    QTest::newRow("cannot set room aside, No")
        << QList<FAULT>{cannot} << "No" << QStringList{asked, jobtable::summary(0, 1, 0)}
        << QByteArray("the old contents, longer");
    // With no room there is nothing to decide: the job warns without asking first, and the old
    // contents must not have been touched.
    QTest::newRow("no room") << QList<FAULT>{fault(kAllocate, ENOSPC, "@/ro/a")} << "Ignore"
                             << QStringList{"Error writing file:\n@/ro/a\nNo space left on device",
                                            jobtable::summary(0, 0, 1)}
                             << QByteArray("the old contents, longer");
}

void TestFaults::inPlaceReservation()
{
    QFETCH(QList<FAULT>, faults);
    QFETCH(QString, answer);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, after);

    QVERIFY(QDir().mkdir(at("@/ro")));
    // The file has to be written before the folder is closed to new entries. It is longer than
    // "alpha", so an overwrite that did not cut the file would leave "alphald contents, longer".
    QVERIFY(testutil::writeFile(at("@/ro/a"), "the old contents, longer"));
    if (!testutil::closeDirectory(at("@/ro")))
        QSKIP("the scratch file system has no directory that takes no new entries");
    QList<FAULT> armed;
    for (const FAULT &f : qAsConst(faults))
        armed << rooted(f);
    Injector &injector = Injector::instance();
    injector.arm(armed);
    // The first question, whether to replace, gets Yes so that the job reaches the overwrite; what
    // comes after it gets the answer of the row.
    faultutil::PolicyAsker answerer([&](const QString &text, bool) {
        return text.startsWith("Replace file:\n") ? QStringLiteral("Yes") : answer;
    });
    faultutil::runEngineJob(kCopy, itemPaths({"a"}), at("@/ro"), answerer);
    // The row without faults has nothing to count, so 1 stands in to let the check below pass.
    const int iFailed = armed.isEmpty() ? 1 : injector.failures(0);
    injector.disarm();

    QVERIFY2(iFailed > 0, "the fault was never reached");
    // Joined in the order questions, warnings, notes, which is how the rows list their texts. The
    // replace question is left out here and checked on its own.
    QStringList shown = answerer.slQuestions.mid(1) + answerer.slWarnings + answerer.slNotes;
    QCOMPARE(answerer.slQuestions.value(0), at("Replace file:\n@/ro/a"));
    QCOMPARE(shown, texts.replaceInStrings("@", root()));
    QCOMPARE(testutil::readFile(at("@/ro/a")), after);
    // The folder must hold the one file as before, without a working file beside it.
    QCOMPARE(sidePaths(invariants::snapshot(root()), "ro", {}), QStringList{"a"});
}

// ---------------------------------------------------------------------------------------------
// A large copy has its room set aside on a disk, before its data; in memory (a tmpfs) it has
// not, where that would zero every page once more before the data overwrite it. Either way the
// copy is whole.

void TestFaults::roomSetAside_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("memory");
    QTest::newRow("copy onto the scratch disk") << kCopy << false;
    QTest::newRow("copy onto a tmpfs") << kCopy << true;
    QTest::newRow("move onto a tmpfs") << kMove << true;
}

void TestFaults::roomSetAside()
{
    QFETCH(int, op);
    QFETCH(bool, memory);
    const QString target = at(memory ? "@/mem" : "@/dst");
    if (memory) {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        QVERIFY(QDir().mkdir(target));
        // 16 MiB is room enough for the copy of big, which takes a little over 3 MiB.
        QVERIFY(::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", 0, "size=16m")
                == 0);
        // Noted right after the mount succeeded, so that cleanup() takes it away whichever check
        // fails later.
        slMounts << target;
    } else if (inMemory(target)) {
        QSKIP("the scratch folder is in memory");
    }
    Injector &injector = Injector::instance();
    // The fault serves as a counter: it shows whether the job tried to set room aside under the
    // target. The job must also get over the refusal without a warning and still copy all the
    // data.
    injector.arm({FAULT{{kAllocate}, ENOSPC, target + "/", 1, false}});
    faultutil::PolicyAsker answerer([](const QString &, bool) { return QStringLiteral("Abort"); });
    faultutil::runEngineJob(op, itemPaths({"big"}), target, answerer);
    const int iAllocations = injector.failures(0);
    injector.disarm();

    // At least one attempt is expected on a disk and none in memory.
    QCOMPARE(iAllocations > 0, !memory);
    QCOMPARE(answerer.slWarnings, QStringList());
    QCOMPARE(testutil::readFile(target + "/big"), pattern(kBigSize, 7));
    QCOMPARE(QFileInfo::exists(at("@/src/big")), op == kCopy);
}

// ---------------------------------------------------------------------------------------------
// The large files of a folder moved to another file system (each too large for the threads of a
// tree copy) go together once their copies are written out: one that cannot go is asked about
// on its own, Retry tries it again, and a folder whose copies cannot be written out keeps every
// source.

void TestFaults::largeSourcesGo_data()
{
    QTest::addColumn<QList<FAULT>>("faults");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("kept");

    const QString denied = QStringLiteral("Error deleting file:\n@/src/L/f2\nPermission denied");
    const FAULT cannotGo = fault(kUnlink, EACCES, "@/src/L/f2");
    // The last column lists what stays of L at the source. A file that stays keeps its folder, so
    // Ignore gives L and L/f2, while the other three files go.
    QTest::newRow("all go") << QList<FAULT>{} << "" << QStringList{} << QStringList{};
    QTest::newRow("one stays, Ignore")
        << QList<FAULT>{cannotGo} << "Ignore" << QStringList{denied} << QStringList{"L", "L/f2"};
    QTest::newRow("one stays, Retry")
        << QList<FAULT>{cannotGo} << "Retry" << QStringList{denied} << QStringList{};
    // fsync fails for the folder that holds the copies, so none of the four sources may be
    // deleted, even though each copy is whole.
    QTest::newRow("copies not written out")
        << QList<FAULT>{fault(QStringLiteral("posix/io/sync/fsync"), EIO, "@/dst/L")} << "Ignore"
        << QStringList{"Error writing file:\n@/dst/L\nInput/output error"}
        << QStringList{"L", "L/f0", "L/f1", "L/f2", "L/f3"};
}

void TestFaults::largeSourcesGo()
{
    QFETCH(QList<FAULT>, faults);
    QFETCH(QString, answer);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, kept);

    constexpr int kLarge = 4 * 1048576 + 1;
    QVERIFY(QDir().mkdir(at("@/src/L")));
    // Each file has its own length and seed: f2 is 4194307 bytes, one more than f1. A copy that
    // ended up under the wrong name would not match.
    for (int i = 0; i < 4; ++i)
        QVERIFY(testutil::writeFile(at("@/src/L/f%1").arg(i), pattern(kLarge + i, i), 0644));
    const QStringList before = sidePaths(invariants::snapshot(root()), "src", {});
    // The refused rename takes position 0 again and forces the copy, so the fault of the row is at
    // position 1.
    QList<FAULT> armed{FAULT{{kRename}, EXDEV, root() + "/", 1, true}};
    for (const FAULT &f : qAsConst(faults))
        armed << rooted(f);
    Injector &injector = Injector::instance();
    injector.arm(armed);
    faultutil::PolicyAsker answerer([&](const QString &, bool) {
        // Lifts the fault of the row, not the refused rename, so that the second try can delete
        // the file.
        if (answer == QLatin1String("Retry"))
            injector.disarm(1);
        return answer;
    });
    faultutil::runEngineJob(kMove, itemPaths({"L"}), at("@/dst"), answerer);
    injector.disarm();

    QCOMPARE(answerer.slWarnings, warnings.replaceInStrings("@", root()));
    // What must be left at the source: all entries outside L, plus those of L that the row keeps.
    // The test is case sensitive, so the link "l" counts as outside.
    QStringList src;
    for (const QString &rel : before) {
        if (!rel.startsWith(QLatin1String("L")) || kept.contains(rel))
            src << rel;
    }
    QCOMPARE(sidePaths(invariants::snapshot(root()), "src", {}), src);
    // The copies must be whole in each row, also where the sources could not go.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(testutil::readFile(at("@/dst/L/f%1").arg(i)), pattern(kLarge + i, i));
}

#include "tst_faults.moc"
