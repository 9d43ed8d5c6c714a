// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "faultutil.h"
#include "invariants.h"
#include "namebytes.h"
#include "testutil.h"
#include "transferutil.h"

using faultutil::FAULT;
using faultutil::Injector;

// Many jobs, each with one fault at a random call: copy, move and delete of a generated tree of
// about 2,000 entries, with random answers to every box, each job checked on disk against the
// invariants. QUORVEL_SOAK_SEED and QUORVEL_SOAK_JOBS run it with another seed or longer;
// QUORVEL_SOAK_FIRST starts at a given job, to replay one that failed.

namespace {

// Has to match the name under which the injector counts this call: background() makes it fail, and
// measure() takes it out of the counts by the same key.
const QString kCopyRange = QStringLiteral("posix/io/rw/copy_file_range");

// The errors a real disk gives for each call.
const QMap<QString, QList<int>> &errnosByPoint()
{
    // Keyed by the full point name as the injector reports it. soak() falls back to EIO for a
    // counted point that has no row here.
    static const QMap<QString, QList<int>> table = {
        {"posix/io/oc/open", {ENOSPC, EIO, EACCES, ENAMETOOLONG}},
        {"posix/io/rw/read", {EIO}},
        {"posix/io/rw/write", {ENOSPC, EIO}},
        {"posix/io/rw/copy_file_range", {EXDEV, EIO, ENOSPC, EOPNOTSUPP}},
        {"posix/io/rw/lseek", {EIO}},
        {"posix/io/rw/ftruncate", {EIO}},
        {"posix/io/rw/posix_fallocate", {ENOSPC, EIO}},
        {"posix/io/sync/fsync", {EIO}},
        {"posix/io/dir/mkdir", {ENOSPC, EACCES, ENAMETOOLONG, EIO}},
        {"posix/io/dir/rmdir", {EBUSY, EACCES, EIO}},
        {"posix/io/dir/unlink", {EACCES, EBUSY, EIO}},
        {"posix/io/dir/rename", {EXDEV, EACCES, ENOSPC, EIO}},
        {"posix/io/dir/link", {EXDEV, EIO}},
        {"posix/io/dir/opendir", {EACCES, EIO}},
        {"posix/io/dir/readdir", {EIO}},
        {"posix/io/dir/readlink", {EIO, EACCES}},
        {"posix/io/dir/symlink", {ENOSPC, EACCES, ENAMETOOLONG}},
        {"posix/io/dir/mknod", {ENOSPC, EPERM}},
        {"posix/io/stat/lstat", {EIO, EACCES, ENAMETOOLONG}},
        {"posix/io/perm/chmod", {EIO, EPERM}},
        {"posix/io/perm/chown", {EPERM, EIO}},
    };
    return table;
}

// One kind of job: what it does and where.
struct VARIANT
{
    // Also the key of mBefore and mCounts, so two variants must not share a name.
    const char *name;
    int op;
    bool bOldDestination; // the destination holds older versions of some items
    bool bThroughRead;    // no kernel copy: the data go through read and write
};

// soak() picks by position and JOB keeps a pointer into this list. Adding, removing or reordering
// entries changes which job a given seed and number replay.
const QList<VARIANT> kVariants = {
    {"copy", kCopy, false, false},           {"copy through read", kCopy, false, true},
    {"copy over older", kCopy, true, false}, {"copy over older through read", kCopy, true, true},
    {"move", kMove, false, false},           {"move over older", kMove, true, false},
    {"delete", kDelete, false, false},       {"copy file to", kCopyFileTo, false, false},
};

// A tree generator with its own fixed seed: every run soaks the same tree.
class TreeMaker
{
public:
    // The root directory must exist already. Two makers start with the same random sequence,
    // whatever their roots.
    explicit TreeMaker(const QString &root)
        : csRoot(root)
        , rng(20261218u)
    {
    }

    // Counts what was created below the root, without the root itself. makeTrees() uses it to
    // decide when the tree is large enough.
    int iEntries = 0;

    // Recursive. At depth 0 the range is pick(3, 3), so exactly three subdirectories; depths 1 to
    // 3 get one to three, and depth 4 gets none. One call at depth 0 thus makes at most 1 + 3 + 9
    // + 27 + 81 = 121 directories.
    void dir(const QString &rel, int depth)
    {
        static const uint kDirModes[] = {0755, 0755, 0755, 0700, 0750, 0555};
        QVERIFY(::mkdir(path(rel).constData(), 0755) == 0);
        ++iEntries;
        const int files = pick(3, 9);
        // At least three files, so f0.dat and f1.dat exist in each directory made here. The links
        // below and the older tree rely on that.
        for (int i = 0; i < files; ++i)
            file(rel + QStringLiteral("/f%1.dat").arg(i));
        const int links = pick(0, 2);
        // The targets are relative to the link's own directory. One link in five on average points
        // to a name that does not exist.
        for (int i = 0; i < links; ++i)
            link(rel + QStringLiteral("/ln%1").arg(i),
                 pick(0, 4) == 0 ? QStringLiteral("missing") : QStringLiteral("f0.dat"));
        const int subdirs = depth >= 4 ? 0 : pick(depth == 0 ? 3 : 1, 3);
        for (int i = 0; i < subdirs; ++i)
            dir(rel + QStringLiteral("/sub%1").arg(i), depth + 1);
        // Last, so that a read-only directory still took its entries.
        QVERIFY(::chmod(path(rel).constData(), kDirModes[pick(0, 5)]) == 0);
    }

    // A negative size asks for a random one: a roll of 0 to 79 gives up to 1 KiB, 80 to 97 gives 1
    // to 8 KiB, and 98 or 99 gives 32 to 128 KiB. The roll is drawn even when the size is given.
    void file(const QString &rel, qint64 size = -1)
    {
        static const uint kFileModes[] = {0644, 0644, 0644, 0600, 0444, 0755, 04755};
        const int roll = pick(0, 99);
        if (size < 0)
            size = roll < 80 ? pick(0, 1024) : roll < 98 ? pick(1024, 8192) : pick(32768, 131072);
        // One draw per byte, so changing the size of one file changes everything generated after
        // it.
        QByteArray bytes(int(size), 0);
        for (char &c : bytes)
            c = char(rng());
        QVERIFY(
            testutil::writeFile(QString::fromUtf8(path(rel)), bytes, int(kFileModes[pick(0, 6)])));
        ++iEntries;
    }

    void link(const QString &rel, const QString &target)
    {
        QVERIFY(::symlink(target.toUtf8().constData(), path(rel).constData()) == 0);
        ++iEntries;
    }

    // Data at the start and near the end, a hole between.
    void sparse(const QString &rel)
    {
        // Writes 64 KiB at offset 0 and 64 KiB at 3 MiB. The range from 65536 to 3145728 is
        // skipped by the seek, and the file ends at 3211264 bytes.
        QFile f(QString::fromUtf8(path(rel)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray head(65536, 'h');
        QVERIFY(f.write(head) == head.size());
        QVERIFY(f.seek(3 * 1048576));
        QVERIFY(f.write(head) == head.size());
        f.close();
        ++iEntries;
    }

    // Opening a fifo for reading normally waits for a writer, so a job that took it for a plain
    // file could hang.
    void fifo(const QString &rel)
    {
        QVERIFY(::mkfifo(path(rel).constData(), 0644) == 0);
        ++iEntries;
    }

    // A name whose bytes are not UTF-8.
    void oddName(const QString &relDir)
    {
        // The bytes 0xff and 0xfe cannot occur in UTF-8, so this name cannot be built through
        // path(), which encodes as UTF-8.
        const QByteArray p = path(relDir) + "/odd-\xff\xfe.txt";
        QVERIFY(testutil::writeFile(QFile::decodeName(p), "odd", 0644));
        ++iEntries;
    }

    // Returns a temporary: its constData() is valid only within the calling expression.
    QByteArray path(const QString &rel) const { return (csRoot + '/' + rel).toUtf8(); }

private:
    // Both ends are included, and from must not exceed to. Each call advances the generator, so an
    // added or removed call shifts the rest of the tree.
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }

    QString csRoot;
    std::mt19937 rng;
};

// The random choices for one job, kept together so that describe() can name them when the job
// breaks an invariant. pVariant points into kVariants and is not owned.
struct JOB
{
    int iIndex = 0;
    const VARIANT *pVariant = nullptr;
    QString csPoint;
    int iErrno = 0;
    // Counted from 1, up to the number of calls that measure() saw.
    int iFromCall = 0;
};

// Gives for example "job 17 (move): posix/io/dir/rename fails with EXDEV from its call 3". The job
// number is what QUORVEL_SOAK_FIRST takes for a replay. strerrorname_np is a glibc extension that
// returns the symbolic name.
QString describe(const JOB &job)
{
    return QStringLiteral("job %1 (%2): %3 fails with %4 from its call %5")
        .arg(job.iIndex)
        .arg(QLatin1String(job.pVariant->name), job.csPoint,
             QLatin1String(strerrorname_np(job.iErrno)))
        .arg(job.iFromCall);
}

// Waits for the program to end. No shell is involved, so paths need no quoting; a program that
// cannot start or crashes gives a negative result and counts as failed too.
bool run(const QString &program, const QStringList &args)
{
    return QProcess::execute(program, args) == 0;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

public:
    // The soak is one long test function: give it the time that CTest gives the binary.
    TestSoak() { ::setenv("QTEST_FUNCTION_TIMEOUT", "570000", 0); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void soak();

private:
    // The three trees lie side by side on one file system, which the hard links in restore() need.
    // Faults are limited to paths below work(), so these two stay out of their reach.
    QString pristine() const { return csRoot + "/pristine"; }
    QString older() const { return csRoot + "/older"; }
    QString work() const { return csRoot + "/work"; }
    void makeTrees();
    bool restore(const VARIANT &variant);
    QStringList items(const VARIANT &variant, std::mt19937 &rng) const;
    QString base(const VARIANT &variant) const;
    QList<FAULT> background(const VARIANT &variant) const;
    bool runJob(const VARIANT &variant, const QStringList &jobItems,
                const faultutil::PolicyAsker::POLICY &policy);
    void measure();
    QStringList check(const VARIANT &variant, const QStringList &jobItems,
                      const invariants::TREE &before, bool bComplete) const;
    QStringList checkTexts(const QStringList &warnings) const;

    QTemporaryDir dir;
    QString csRoot;
    // Set only when the mount succeeded; cleanupTestCase() unmounts on this condition.
    bool bMounted = false;
    QWidget *pHost = nullptr;
    // Names relative to the tree's root; items() turns them into paths below work/src.
    QStringList slTopItems;
    // Taken right after restore(). As restore() rebuilds the same tree for a variant, one snapshot
    // serves all its jobs.
    QMap<QString, invariants::TREE> mBefore;   // per variant name
    QMap<QString, QMap<QString, int>> mCounts; // per variant name: calls per point
    int iTreeEntries = 0;
    invariants::TREE pristineTree;
};

// The order matters: the trees must exist before measure() restores from them, and measure() runs
// real jobs, which need pHost.
void TestSoak::initTestCase()
{
    testutil::installQuietHandler();
    const QString reason = faultutil::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    ::umask(022);
    QVERIFY(dir.isValid());
    // Restoring the tree for every job costs far less in memory than on a journalled disk.
    csRoot = dir.path() + "/fs";
    QVERIFY(QDir().mkdir(csRoot));
    // Without root the mount is not tried, and if it fails the plain directory created above is
    // used instead.
    bMounted = ::geteuid() == 0
               && ::mount("tmpfs", csRoot.toUtf8().constData(), "tmpfs", 0, "size=1g") == 0;
    qInfo("soak on %s", bMounted ? "a tmpfs" : "the temporary directory's file system");
    makeTrees();
    pHost = new QWidget;
    measure();
}

void TestSoak::cleanupTestCase()
{
    // soak() may have left early through a failed QVERIFY with faults still armed; they must not
    // hit the cleaning up below.
    Injector::instance().disarm();
    delete pHost;
    pHost = nullptr;
    // Detaching works even if something still has the file system in use.
    if (bMounted)
        ::umount2(csRoot.toUtf8().constData(), MNT_DETACH);
    // The generated trees hold directories of mode 0555, whose entries an ordinary user cannot
    // delete. dir removes itself only later, when it is destroyed.
    ScratchTree::unlock(dir.path());
}

// The source tree: top-level directories and files that are the jobs' items, and entries that
// are never items ("keep-"), which no job may touch. The older destination holds other versions
// of some items, for replace questions and merges.
void TestSoak::makeTrees()
{
    QVERIFY(::mkdir(pristine().toUtf8().constData(), 0755) == 0);
    TreeMaker maker(pristine());
    // A top-level directory has at least 13 directories with 4 entries each, counting itself, so
    // 52 entries; 32 rounds reach 1650. The check against 40 therefore fails only if creation
    // does, and keeps the loop from running on.
    for (int i = 0; maker.iEntries < 1650; ++i) {
        maker.dir(QStringLiteral("t%1").arg(i), 0);
        slTopItems << QStringLiteral("t%1").arg(i);
        QVERIFY(i < 40);
    }
    maker.file("big1.bin", 3 * 1048576 / 2);
    // 2621447 bytes: the odd 7 keeps the size from being a multiple of any block size.
    maker.file("big2.bin", 5 * 1048576 / 2 + 7);
    maker.sparse("sparse.bin");
    maker.fifo("pipe");
    maker.link("top-link", "t0");
    // t1 exists for certain: one round makes at most 121 directories with 12 entries each, 1452 in
    // total, which is below 1650.
    maker.oddName("t1");
    slTopItems << "big1.bin"
               << "big2.bin"
               << "sparse.bin"
               << "pipe"
               << "top-link";
    maker.file("keep-file");
    maker.dir("keep-dir", 3);
    iTreeEntries = maker.iEntries;
    // Taken once the tree is finished; soak() compares it with the tree after the last job.
    pristineTree = invariants::snapshot(pristine());

    QVERIFY(::mkdir(older().toUtf8().constData(), 0755) == 0);
    TreeMaker oldMaker(older());
    oldMaker.file("big1.bin", 1048576 + 3);
    // A plain file where the source has a symbolic link, so the two sides differ in type.
    oldMaker.file("top-link", 10);
    QVERIFY(::mkdir(older().toUtf8() + "/t0", 0755) == 0);
    // Exact copies first, then changes on top: f0.dat stays equal to the source, both f1.dat files
    // differ from it, and extra.dat exists in the destination alone.
    QVERIFY(
        run("cp", {"-a", pristine() + "/t0/f0.dat", pristine() + "/t0/sub0", older() + "/t0/"}));
    oldMaker.file("t0/f1.dat", 20000);
    oldMaker.file("t0/sub0/f1.dat", 3);
    oldMaker.file("t0/extra.dat", 100);
    qInfo("soak tree: %d entries", iTreeEntries);
}

// A fresh work tree for one job: work/src from the pristine tree, work/dst empty or older. The
// sources are hard links to the pristine files (no job writes a source; one that did would show
// in its own check, and in the final look at the pristine tree); the older destination files,
// which jobs replace, are copies.
bool TestSoak::restore(const VARIANT &variant)
{
    // Read-only directories left by the previous job would stop rm for an ordinary user.
    ScratchTree::unlock(work());
    // Stops at the first step that fails. The old work tree must be gone first, because cp puts
    // its source inside a target directory that exists already instead of giving it the new name.
    return run("rm", {"-rf", work()}) && ::mkdir(work().toUtf8().constData(), 0755) == 0
           && run("cp", {"-al", pristine(), work() + "/src"})
           && (variant.bOldDestination
                   ? run("cp", {"-a", older(), work() + "/dst"})
                   : ::mkdir((work() + "/dst").toUtf8().constData(), 0755) == 0);
}

// The order of the items decides which of them the numbered call falls on, so it is drawn from the
// job's own generator and repeats on a replay.
QStringList TestSoak::items(const VARIANT &variant, std::mt19937 &rng) const
{
    if (variant.op == kCopyFileTo)
        return {work() + "/src/big2.bin"};
    QStringList out;
    for (const QString &item : slTopItems)
        out << work() + "/src/" + item;
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

QString TestSoak::base(const VARIANT &variant) const
{
    // Nothing creates dst/new beforehand, so this variant also covers making the missing folder.
    return variant.op == kCopyFileTo ? work() + "/dst/new/copy.bin" : work() + "/dst";
}

QList<FAULT> TestSoak::background(const VARIANT &variant) const
{
    if (!variant.bThroughRead)
        return {};
    // EXDEV from the first kernel copy on makes the data take the read and write path.
    return {FAULT{{kCopyRange}, EXDEV, work() + "/", 1, true}};
}

bool TestSoak::runJob(const VARIANT &variant, const QStringList &jobItems,
                      const faultutil::PolicyAsker::POLICY &policy)
{
    // Kept in a variable so that it answers boxes until the function ends. It is created before
    // the job is submitted, as a box may come at once.
    const auto answerer = faultutil::answerBy(policy);
    JobCenter jobs(pHost);
    const int iId = jobs.submit(centerutil::job(variant.op, jobItems, base(variant)));
    // Turns null when the dialog is deleted, which is how the wait below sees that it has gone.
    QPointer<MProgress> dlg = jobs.progressWindow(iId);
    // A job that does not end is a finding too: it is stopped with its own Abort button.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool bHung = false;
    connect(&watchdog, &QTimer::timeout, [&] {
        bHung = true;
        jobs.showProgress(iId)->findChild<QPushButton *>("pushButton")->click();
    });
    // Fires after 60 s while the wait below allows 120 s, which leaves an aborted job time to end.
    // Such a job still counts as failed through bHung.
    watchdog.start(60000);
    const bool bReleased = centerutil::waitForJob(jobs, iId, 120000)
                           && QTest::qWaitFor([&dlg] { return dlg.isNull(); }, 60000);
    return bReleased && !bHung;
}

// How often a fault-free job of each variant makes each call: the range of the random fault's
// call number.
void TestSoak::measure()
{
    for (const VARIANT &variant : kVariants) {
        QVERIFY(restore(variant));
        mBefore.insert(variant.name, invariants::snapshot(work()));
        // The background fault is active while counting, so the variants that go through read are
        // measured with their read and write calls.
        Injector::instance().count(work() + "/", background(variant));
        std::mt19937 rng(1);
        QVERIFY(runJob(variant, items(variant, rng), [](const QString &, bool bWarning) {
            return bWarning ? QStringLiteral("Ignore") : QStringLiteral("YesAll");
        }));
        QMap<QString, int> counts = Injector::instance().counts();
        Injector::instance().disarm();
        // This call fails from the start in these variants, so it is no candidate for the random
        // fault.
        if (variant.bThroughRead)
            counts.remove(kCopyRange);
        mCounts.insert(variant.name, counts);
        QStringList line;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            line << QStringLiteral("%1 %2").arg(it.key().section('/', -1)).arg(it.value());
        qInfo("%s: %s", variant.name, qPrintable(line.join(", ")));
    }
}

QStringList TestSoak::check(const VARIANT &variant, const QStringList &jobItems,
                            const invariants::TREE &before, bool bComplete) const
{
    const invariants::TREE after = invariants::snapshot(work());
    QStringList rel;
    // Cuts the work path and its slash: "<work>/src/t0" becomes "src/t0", the form relative to the
    // snapshots' root.
    for (const QString &item : jobItems)
        rel << item.mid(work().size() + 1);
    switch (variant.op) {
    case kDelete:
        return invariants::checkDelete(before, after, rel, bComplete);
    case kMove:
        return invariants::checkMove(before, after, rel, "dst", bComplete);
    case kCopyFileTo:
        return invariants::checkCopy(before, after, {{"dst/new/copy.bin", rel.value(0)}}, "dst/new",
                                     bComplete);
    default:
        return invariants::checkCopy(before, after, invariants::copyTargets(rel, "dst"), "dst",
                                     bComplete);
    }
}

// Every warning: a known lead-in line, a path of the job, the system's reason.
QStringList TestSoak::checkTexts(const QStringList &warnings) const
{
    // The last entry must stay last: it is the one warning of two lines, and the loop finds it
    // through prefixes.last().
    static const QStringList prefixes = {
        "Error creating directory:",
        "Error moving:",
        "Error deleting file:",
        "Cannot find source file:",
        "Unable to open source file:",
        "Unable to open destination file:",
        "Unable to create symbolic link:",
        "Error writing file:",
        "Error reading directory:",
        "Error accessing directory:",
        "Error deleting directory:",
        "Error reading file:",
        "Unable to read symbolic link:",
        "Error setting permissions:",
        "Unable to create special file:",
        "Source and destination are the same file:",
    };
    QStringList bad;
    for (const QString &w : warnings) {
        const QStringList lines = w.split('\n');
        const bool bSameFile = lines.value(0) == prefixes.last();
        // The size is tested first, so the indexes after it are in range; lines[2] is read only
        // for three-line warnings.
        if (lines.size() != (bSameFile ? 2 : 3) || !prefixes.contains(lines[0])
            || !lines[1].startsWith(work() + "/") || (!bSameFile && lines[2].isEmpty()))
            bad << QStringLiteral("malformed warning: %1").arg(w);
    }
    return bad;
}

void TestSoak::soak()
{
    const uint uSeed = qEnvironmentVariableIsSet("QUORVEL_SOAK_SEED")
                           ? qEnvironmentVariable("QUORVEL_SOAK_SEED").toUInt()
                           : 4242u;
    const int iJobs = qEnvironmentVariableIsSet("QUORVEL_SOAK_JOBS")
                          ? qEnvironmentVariableIntValue("QUORVEL_SOAK_JOBS")
                          : 200;
    // Unset gives 0. To replay job 137 alone, set this to 137 and QUORVEL_SOAK_JOBS to 1, with the
    // same seed.
    const int iFirst = qEnvironmentVariableIntValue("QUORVEL_SOAK_FIRST");
    // Taken before the first job, as the level to which the threads must return at the end.
    const int iThreads = testutil::threadCount();
    QElapsedTimer clock;
    clock.start();
    QStringList failures;
    QMap<QString, int> fired;
    int iWarnings = 0;
    int iQuestions = 0;
    int iComplete = 0;

    for (int i = iFirst; i < iFirst + iJobs; ++i) {
        // Each job has its own generator, so it does not depend on the jobs before it. With the
        // default seed job 5 starts from 4242 * 1000003 + 5 = 4242012731; larger seeds wrap
        // around, as the arithmetic is unsigned.
        std::mt19937 rng(uSeed * 1000003u + uint(i));
        const auto pick = [&rng](int from, int to) {
            return std::uniform_int_distribution<int>(from, to)(rng);
        };
        JOB job;
        job.iIndex = i;
        job.pVariant = &kVariants[pick(0, kVariants.size() - 1)];
        const QMap<QString, int> counts = mCounts.value(job.pVariant->name);
        const QStringList points = counts.keys();
        // Picks among the calls this variant was seen to make, each with the same chance however
        // often it is made.
        job.csPoint = points[pick(0, points.size() - 1)];
        const QList<int> errnos = errnosByPoint().value(job.csPoint, {EIO});
        job.iErrno = errnos[pick(0, errnos.size() - 1)];
        job.iFromCall = pick(1, counts.value(job.csPoint));

        QVERIFY(restore(*job.pVariant));
        const QStringList jobItems = items(*job.pVariant, rng);
        // The random fault must stay first in the list: disarm(0) and failures(0) below refer to
        // it by position. It is armed only after restore() has rebuilt the tree.
        QList<FAULT> faults{FAULT{{job.csPoint}, job.iErrno, work() + "/", job.iFromCall, false}};
        faults += background(*job.pVariant);
        Injector &injector = Injector::instance();
        injector.arm(faults);

        int iWarning = 0;
        int iQuestion = 0;
        bool bRefused = false;
        QStringList warnings;
        const auto policy = [&](const QString &text, bool bWarning) -> QString {
            if (!bWarning) {
                // From the fourth question on the roll is 0, "YesAll", so that a job cannot go on
                // asking at random. A roll of 70 or more is a refusal, after which the result need
                // not be complete.
                const int roll = iQuestion++ >= 3 ? 0 : pick(0, 99);
                bRefused = bRefused || roll >= 70;
                return roll < 35 ? "YesAll" : roll < 70 ? "Yes" : roll < 90 ? "No" : "Abort";
            }
            warnings << text;
            // From the fifth warning on the roll is 60, which gives "IgnoreAll".
            const int roll = iWarning++ >= 4 ? 60 : pick(0, 99);
            // In 85 of 100 retries the random fault is lifted first, so the retry can succeed;
            // otherwise it stays armed and may strike again. The background fault is left in
            // place.
            if (roll < 35 && pick(0, 99) < 85)
                injector.disarm(0);
            return roll < 35 ? "Retry" : roll < 60 ? "Ignore" : roll < 80 ? "IgnoreAll" : "Abort";
        };
        QStringList violations;
        const bool bEnded = runJob(*job.pVariant, jobItems, policy);
        // Read before disarm(). Counts jobs whose fault was reached, not single failures: other
        // answers or another order of items can keep a job from getting to the chosen call.
        if (injector.failures(0) > 0)
            ++fired[job.csPoint.section('/', -1)];
        injector.disarm();

        if (!bEnded)
            violations << QStringLiteral("the job did not end by itself, or its dialog stayed");
        // A fault that the job got over without a warning still counts as complete, so the full
        // result is then demanded.
        const bool bComplete = warnings.isEmpty() && !bRefused;
        iComplete += bComplete;
        iWarnings += warnings.size();
        iQuestions += iQuestion;
        violations += checkTexts(warnings);
        violations += check(*job.pVariant, jobItems, mBefore.value(job.pVariant->name), bComplete);
        if (!violations.isEmpty())
            failures << describe(job) + QStringLiteral(", warnings: ")
                            + QString::number(warnings.size()) + "\n    "
                            + violations.mid(0, 8).join("\n    ");
    }

    QStringList firedLine;
    for (auto it = fired.constBegin(); it != fired.constEnd(); ++it)
        firedLine << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    qInfo("soak: %d jobs (seed %u) in %.1f s; faults fired: %s; %d warnings, %d questions; "
          "%d jobs ran to a complete result",
          iJobs, uSeed, clock.elapsed() / 1000.0, qPrintable(firedLine.join(", ")), iWarnings,
          iQuestions, iComplete);
    // Worker threads may need a moment to finish after the last job, hence the repeated check.
    QTRY_VERIFY(testutil::threadCount() <= iThreads);
    // The job's sources share their data with the pristine files through hard links, so a write to
    // one shows here.
    QVERIFY2(invariants::snapshot(pristine()) == pristineTree, "a job changed a source file");
    // Printed before the final check, which leaves the function when it fails.
    for (const QString &failure : qAsConst(failures))
        qWarning("%s", qPrintable(failure));
    QVERIFY2(
        failures.isEmpty(),
        qPrintable(
            QStringLiteral("%1 of %2 jobs broke an invariant").arg(failures.size()).arg(iJobs)));
}

QUORVEL_TEST_MAIN_WITH_FAULTS(TestSoak)
#include "tst_soak.moc"
