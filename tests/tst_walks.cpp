// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include "aglobal.h"
#include "engineutil.h"
#include "faultinject.h"
#include "fileutil.h"
#include "jobtable.h"
#include "treeutil.h"

// The engine's walks: trees of any depth copied, moved to another file system, deleted and
// counted on a small stack, with memory that grows with the depth alone; hard links kept by a copy
// and by a move to another file system; a count that finds an entry gone.

using engineutil::Progress;
using engineutil::TableAsker;
using faultutil::FAULT;
using faultutil::Injector;
using transferutil::chainDepth;
using transferutil::makeChain;
using transferutil::pattern;

namespace {

constexpr int kDeep = 100000;
// A walk that took stack per level would run out of this long before the bottom.
constexpr uint kStackBytes = 512 * 1024;
// Memory linear in the depth: a few hundred bytes a level. Whole paths per level would take
// gigabytes at the depth tested.
constexpr qint64 kBytesPerLevel = 2048;

const QString kRename = QStringLiteral("posix/io/dir/rename");

// What a job left behind besides the disk.
struct JOB
{
    QStringList slTexts;
    qint64 llFiles = 0;
    qint64 llDirs = 0;
    qint64 llTotal = 0;
    qint64 llDone = 0;
};

// One job on a thread with a small stack; bCountOnly: just the count of the first item.
JOB runOnSmallStack(int op, const QStringList &items, const QString &destination,
                    const QStringList &answers, bool bCountOnly = false,
                    Progress *pProgress = nullptr)
{
    Progress local;
    Progress &progress = pProgress ? *pProgress : local;
    TableAsker asker(answers);
    JOB job;
    QThread *thread = QThread::create([&] {
        TransferEngine engine(TransferOp(op), items, destination, progress, asker);
        if (bCountOnly)
            engine.countPath(items.first());
        else
            engine.run();
        job.llFiles = engine.files();
        job.llDirs = engine.dirs();
    });
    thread->setStackSize(kStackBytes);
    thread->start();
    thread->wait();
    delete thread;
    job.slTexts = asker.slTexts;
    job.llTotal = progress.llTotal;
    job.llDone = progress.llDone;
    return job;
}

qint64 statusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak resident size starts again from the present one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QString strerr(int err)
{
    return QString::fromUtf8(std::strerror(err));
}

} // namespace

class TestWalks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deepTree_data();
    void deepTree();
    void hardLinksKept_data();
    void hardLinksKept();
    void countFindsEntryGone();
    void folderMovedAway_data();
    void folderMovedAway();
    void deleteAsksInOrder_data();
    void deleteAsksInOrder();
    void deleteAbortsAtOnce();
    void copyAbortsAtOnce_data();
    void copyAbortsAtOnce();

private:
    QString root() const { return pTree->root(); }
    QString at(const QString &text) const { return pTree->at(text); }
    bool mountTmpfs(const QString &dir);
    // Another file system for a move: a tmpfs as root, else renames that report one.
    bool otherFileSystem(const QString &dst, QString &reason);

    ScratchTree *pTree = nullptr;
    QStringList slMounts;
};

// In memory where the machine has a tmpfs for everyone: a hundred thousand directories made and
// removed on a disk take tens of seconds of its journal.
void TestWalks::init()
{
    ::umask(022);
    struct statfs fs;
    const bool bShm = ::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC
                      && ::access("/dev/shm", W_OK) == 0;
    pTree = bShm ? new ScratchTree(QStringLiteral("/dev/shm/tst_walks-XXXXXX")) : new ScratchTree;
    QVERIFY(pTree->isValid());
}

// Trees deeper than any path are taken away by rm, which walks them as deep as they go.
void TestWalks::cleanup()
{
    Injector::instance().disarm();
    for (const QString &mount : qAsConst(slMounts))
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    slMounts.clear();
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root()});
    delete pTree;
    pTree = nullptr;
}

bool TestWalks::mountTmpfs(const QString &dir)
{
    if (!QDir().mkpath(dir)
        || ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=256m") != 0)
        return false;
    slMounts << dir;
    return true;
}

bool TestWalks::otherFileSystem(const QString &dst, QString &reason)
{
    if (::geteuid() == 0)
        return mountTmpfs(dst);
    reason = faultutil::unavailableReason();
    if (!reason.isEmpty() || !QDir().mkpath(dst))
        return false;
    Injector::instance().arm({FAULT{{kRename}, EXDEV, at("@/src/"), 1, true}});
    return true;
}

// ---------------------------------------------------------------------------------------------
// A chain of directories far deeper than any path, with a file at the bottom: what each job
// leaves on disk, within a stack of half a megabyte and memory linear in the depth.

void TestWalks::deepTree_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("bCountOnly");
    QTest::addColumn<int>("iLevels");
    // Just past the levels that keep their descriptors, and far beyond.
    for (int iLevels : {40, kDeep}) {
        const QByteArray depth = QByteArray::number(iLevels);
        QTest::newRow("copy/" + depth) << kCopy << false << iLevels;
        QTest::newRow("move across file systems/" + depth) << kMove << false << iLevels;
        QTest::newRow("delete/" + depth) << kDelete << false << iLevels;
        QTest::newRow("count/" + depth) << kCopy << true << iLevels;
    }
}

void TestWalks::deepTree()
{
    QFETCH(int, op);
    QFETCH(bool, bCountOnly);
    QFETCH(int, iLevels);
    QVERIFY(QDir().mkpath(at("@/src/s")));
    QVERIFY(makeChain(at("@/src/s"), iLevels));
    QString reason;
    if (op == kMove && !otherFileSystem(at("@/dst"), reason))
        QSKIP(qPrintable("no other file system: " + reason));
    QVERIFY(QDir().mkpath(at("@/dst")));
    const qint64 llBefore = statusKib("VmRSS");
    const bool bPeak = resetPeak();

    const QStringList answers = op == kDelete ? QStringList{"YesAll"} : QStringList();
    const JOB job = runOnSmallStack(op, {at("@/src/s")}, op == kDelete ? QString() : at("@/dst"),
                                    answers, bCountOnly);

    const qint64 llGrowthKib = statusKib("VmHWM") - llBefore;
    Injector::instance().disarm();
    QByteArray bottom;
    if (op == kDelete) {
        QCOMPARE(job.slTexts.size(), 1);
        QVERIFY(job.slTexts.first().startsWith(at("Delete file:\n@/src/s/d/d/d/")));
        QVERIFY(!QFileInfo::exists(at("@/src/s")));
    } else {
        QCOMPARE(job.slTexts, QStringList());
    }
    if (op == kCopy && !bCountOnly) {
        QCOMPARE(chainDepth(at("@/dst/s"), bottom), iLevels);
        QCOMPARE(bottom, QByteArray("bottom"));
    }
    if (op == kMove) {
        QCOMPARE(chainDepth(at("@/dst/s"), bottom), iLevels);
        QCOMPARE(bottom, QByteArray("bottom"));
        QVERIFY(!QFileInfo::exists(at("@/src/s")));
    }
    if (op != kDelete) {
        const QString left = op == kMove ? at("@/dst/s") : at("@/src/s");
        QCOMPARE(chainDepth(left, bottom), iLevels);
    }
    QCOMPARE(job.llDirs, qint64(iLevels + 1));
    QCOMPARE(job.llFiles, qint64(1));
    // The file's bytes and one, and a move's one for its item: counted once and done once.
    QCOMPARE(job.llTotal, qint64(op == kMove ? 8 : 7));
    if (!bCountOnly)
        QCOMPARE(job.llDone, job.llTotal);
#if !defined(__SANITIZE_ADDRESS__)
    if (bPeak && iLevels == kDeep)
        QVERIFY2(llGrowthKib * 1024 < kBytesPerLevel * iLevels,
                 qPrintable(QStringLiteral("%1 KiB for %2 levels").arg(llGrowthKib).arg(iLevels)));
#else
    Q_UNUSED(llGrowthKib);
    Q_UNUSED(bPeak);
#endif
}

// ---------------------------------------------------------------------------------------------
// Three names of one 1 MiB file, in different directories of the item: the copy has them as one
// file with three names, as cp -a and mv keep them; a move to another file system takes the
// source names away.

void TestWalks::hardLinksKept_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("move across file systems") << kMove;
}

void TestWalks::hardLinksKept()
{
    QFETCH(int, op);
    const QByteArray bytes = pattern(1 << 20, 5);
    const bool bTmpfs = ::geteuid() == 0;
    if (bTmpfs)
        QVERIFY(mountTmpfs(at("@/src")));
    QVERIFY(QDir().mkpath(at("@/src/t/sub/deeper")));
    QVERIFY(testutil::writeFile(at("@/src/t/a"), bytes, 0644));
    QVERIFY(::link(QFile::encodeName(at("@/src/t/a")).constData(),
                   QFile::encodeName(at("@/src/t/sub/b")).constData())
            == 0);
    QVERIFY(::link(QFile::encodeName(at("@/src/t/a")).constData(),
                   QFile::encodeName(at("@/src/t/sub/deeper/c")).constData())
            == 0);
    QString reason;
    if (op == kMove && !otherFileSystem(at("@/dst"), reason))
        QSKIP(qPrintable("no other file system: " + reason));
    if (op == kCopy && bTmpfs)
        QVERIFY(mountTmpfs(at("@/dst")));
    QVERIFY(QDir().mkpath(at("@/dst")));

    const JOB job = runOnSmallStack(op, {at("@/src/t")}, at("@/dst"), {});

    Injector::instance().disarm();
    QCOMPARE(job.slTexts, QStringList());
    struct stat stA;
    struct stat stB;
    struct stat stC;
    QCOMPARE(::lstat(QFile::encodeName(at("@/dst/t/a")).constData(), &stA), 0);
    QCOMPARE(::lstat(QFile::encodeName(at("@/dst/t/sub/b")).constData(), &stB), 0);
    QCOMPARE(::lstat(QFile::encodeName(at("@/dst/t/sub/deeper/c")).constData(), &stC), 0);
    QCOMPARE(qint64(stA.st_nlink), qint64(3));
    QVERIFY(stA.st_ino == stB.st_ino && stA.st_ino == stC.st_ino);
    QCOMPARE(testutil::readFile(at("@/dst/t/sub/deeper/c")), bytes);
    QCOMPARE(job.llDone, job.llTotal);
    if (op == kMove)
        QVERIFY(!QFileInfo::exists(at("@/src/t")));
    else
        QCOMPARE(testutil::readFile(at("@/src/t/sub/b")), bytes);
}

// ---------------------------------------------------------------------------------------------
// An entry of the folder to delete vanishes while the folder is counted: the folder still holds
// more than one entry, so its files are asked about, one by one.

void TestWalks::countFindsEntryGone()
{
    QVERIFY(QDir().mkpath(at("@/s")));
    QVERIFY(testutil::writeFile(at("@/s/x"), "1", 0644));
    QVERIFY(testutil::writeFile(at("@/s/yy"), "22", 0644));
    Progress progress;
    QString kept;
    // The first file counted tells by its size which one it was; the other goes away.
    progress.onTotal = [&](Progress &p) {
        if (!kept.isEmpty())
            return;
        kept = p.llTotal == 2 ? "x" : "yy";
        QVERIFY(QFile::rename(at("@/s/") + (kept == "x" ? "yy" : "x"), at("@/away")));
    };

    const JOB job
        = runOnSmallStack(kDelete, {at("@/s")}, QString(), {"No", "Ignore"}, false, &progress);

    QCOMPARE(job.slTexts, (QStringList{at("Delete file:\n@/s/") + kept,
                                       at("Error deleting directory:\n@/s\n") + strerr(ENOTEMPTY),
                                       jobtable::summary(0, 1, 1)}));
    QVERIFY(QFileInfo::exists(at("@/s/") + kept));
    QVERIFY(QFileInfo::exists(at("@/away")));
}

// ---------------------------------------------------------------------------------------------
// Another program moves a folder of the item elsewhere while the walk is far below it: on the way
// back up, the folder above the moved one cannot be reached through it any more, and the job
// says so and leaves that folder alone, instead of working on whatever ".." is by then.

void TestWalks::folderMovedAway_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("delete") << kDelete;
}

void TestWalks::folderMovedAway()
{
    QFETCH(int, op);
    // Only the walk gives descriptors up and climbs back through "..": threads that copy several
    // folders at once hold every folder they work on open, and copy a moved one whole from where
    // it is.
    std::unique_ptr<engineutil::Workers> upOne;
    if (op == kCopy)
        upOne = std::make_unique<engineutil::Workers>("1");
    constexpr int kLevels = 60;
    QVERIFY(QDir().mkpath(at("@/src/s")));
    QVERIFY(makeChain(at("@/src/s"), kLevels));
    QVERIFY(QDir().mkpath(at("@/dst")));
    Progress progress;
    bool bMoved = false;
    const QString deep = at("@/src/s") + QString("/d").repeated(50);
    progress.onPath = [&](const QString &path) {
        if (!bMoved && path == deep)
            bMoved = QDir().rename(at("@/src/s/d/d"), at("@/src/moved"));
    };

    const JOB job = runOnSmallStack(op, {at("@/src/s")}, op == kCopy ? at("@/dst") : QString(),
                                    {"YesAll", "Ignore"}, false, &progress);

    QVERIFY(bMoved);
    const QString moved = at("Directory moved during the job:\n@/src/s/d");
    QByteArray bottom;
    if (op == kCopy) {
        QCOMPARE(job.slTexts, (QStringList{moved, jobtable::summary(1, 0, 1)}));
        QCOMPARE(chainDepth(at("@/dst/s"), bottom), kLevels);
        QCOMPARE(chainDepth(at("@/src/moved"), bottom), kLevels - 2);
    } else {
        QCOMPARE(job.slTexts.size(), 3);
        QCOMPARE(job.slTexts.at(1), moved);
        // Below the moved folder everything went; the folder itself and those above it stay.
        QCOMPARE(chainDepth(at("@/src/moved"), bottom), 0);
        QCOMPARE(bottom, QByteArray());
        QCOMPARE(chainDepth(at("@/src/s"), bottom), 1);
    }
}

namespace {

// Twelve folders of three subfolders, twenty files of 1 to 20 bytes in each of them; the file's
// size tells its index.
bool makeWideTree(const QString &top)
{
    for (int d = 0; d < 12; ++d) {
        for (int s = 0; s < 3; ++s) {
            const QString dir
                = top + QStringLiteral("/d%1/s%2").arg(d, 2, 10, QLatin1Char('0')).arg(s);
            if (!QDir().mkpath(dir))
                return false;
            for (int f = 0; f < 20; ++f) {
                if (!testutil::writeFile(
                        dir + QStringLiteral("/f%1").arg(f, 2, 10, QLatin1Char('0')),
                        QByteArray(f + 1, 'x')))
                    return false;
            }
        }
    }
    return true;
}

// The units a delete counts for the files below dir: their bytes and one each.
qint64 fileUnits(const QString &dir)
{
    qint64 llUnits = 0;
    const TreeSnapshot tree(dir, TreeSnapshot::StatOnly);
    for (const TreeSnapshot::Entry &e : tree.entries()) {
        if (e.isFile())
            llUnits += e.st.st_size + 1;
    }
    return llUnits;
}

// Aborts the job at its first file done, and starts clock there.
void abortAtFirstDone(Progress &progress, QElapsedTimer &clock)
{
    progress.onDone = [&clock](Progress &p) {
        if (!p.bAborted) {
            p.bAborted = true;
            clock.start();
        }
    };
}

// What one agreed delete of top asked and warned, in order, and what it left, with top's path
// shown as "@".
struct ASKED
{
    QStringList slBoxes;
    QStringList slLeft;
    qint64 llDone = 0;
    qint64 llTotal = 0;
};

ASKED deleteAgreed(const QString &top)
{
    faultutil::PolicyAsker asker([](const QString &text, bool bWarning) {
        if (bWarning)
            return QStringLiteral("Ignore");
        // Every other read-only file is kept, by its place in the tree.
        return text.endsWith(QLatin1String("3")) ? QStringLiteral("No") : QStringLiteral("Yes");
    });
    Progress progress;
    {
        TransferEngine engine(TransferOp::Delete, QStringList{top}, QString(), progress, asker);
        engine.agreeToDelete();
        engine.run();
    }
    ASKED asked;
    for (const QString &box : asker.slQuestions + QStringList{"--"} + asker.slWarnings)
        asked.slBoxes << QString(box).replace(top, QLatin1String("@"));
    const TreeSnapshot left(top, TreeSnapshot::StatOnly);
    for (const TreeSnapshot::Entry &e : left.entries())
        asked.slLeft << QLatin1Char('/') + e.name();
    asked.slLeft.sort();
    asked.llDone = progress.llDone;
    asked.llTotal = progress.llTotal;
    return asked;
}

} // namespace

// However the workers of a delete share the folders, what needs a word is asked about in one
// order, that of the names, and the same entries stay as with one worker: read-only files the
// user is asked about, folders whose files cannot be removed (an ordinary user's), mount points
// (root's).
void TestWalks::deleteAsksInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only files") << "read-only";
    QTest::newRow("folders whose entries cannot go") << "locked";
    QTest::newRow("mount points") << "mount";
}

void TestWalks::deleteAsksInOrder()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("locked") && ::geteuid() == 0)
        QSKIP("root removes entries of any folder");
    if (kind == QLatin1String("mount") && ::geteuid() != 0)
        QSKIP("mounting needs root");
    const QStringList specials{"d01/s0/f03", "d04/s2/f13", "d04/s2/f00",
                               "d07/s1/f19", "d11/s0/f07", "d11/s2/f03"};
    const auto build = [&](const QString &top) {
        if (!makeWideTree(top))
            return false;
        for (const QString &special : specials) {
            const QString path = top + '/' + special;
            if (kind == QLatin1String("read-only") && ::chmod(QFile::encodeName(path), 0444) != 0)
                return false;
            if (kind == QLatin1String("locked")
                && ::chmod(QFile::encodeName(path.section('/', 0, -2)), 0555) != 0)
                return false;
            if (kind == QLatin1String("mount")) {
                if (!QDir().mkpath(path + ".m") || !mountTmpfs(path + ".m")
                    || !testutil::writeFile(path + ".m/inside", "i"))
                    return false;
            }
        }
        return true;
    };
    const engineutil::Workers oneWorker("1");
    QVERIFY(build(at("@/one")));
    const ASKED one = deleteAgreed(at("@/one"));
    QVERIFY2(one.slBoxes.size() > 2, qPrintable(one.slBoxes.join(" | ")));
    QStringList sorted = one.slBoxes;
    sorted.sort();
    QStringList first;
    int iRound = 0;
    for (const char *workers : {"2", "4", "8", "8"}) {
        const engineutil::Workers severalWorkers(workers);
        const QString top = at("@/many") + QString::number(++iRound);
        QVERIFY(build(top));
        const ASKED many = deleteAgreed(top);
        QStringList manySorted = many.slBoxes;
        manySorted.sort();
        QCOMPARE(manySorted, sorted);
        if (first.isEmpty())
            first = many.slBoxes;
        QCOMPARE(many.slBoxes, first);
        QCOMPARE(many.slLeft, one.slLeft);
        QCOMPARE(many.llDone, one.llDone);
        for (const QString &locked : specials)
            ::chmod(QFile::encodeName(top + '/' + locked.section('/', 0, -2)), 0755);
    }
    if (kind == QLatin1String("read-only")) {
        QStringList asked;
        for (const QString &special : specials)
            asked << "Delete read-only file:\n@/" + special;
        asked.sort();
        QCOMPARE(first.mid(0, first.indexOf("--")), asked);
    }
    for (const QString &locked : specials)
        ::chmod(QFile::encodeName(at("@/one/") + locked.section('/', 0, -2)), 0755);
}

// An abort reaches every worker at once: the job ends within 100 ms of it, nothing goes after it,
// and the bar counts exactly the files gone.
void TestWalks::deleteAbortsAtOnce()
{
    const engineutil::Workers four("4");
    const QString top = at("@/t");
    for (int i = 0; i < 4; ++i)
        QVERIFY(makeWideTree(top + QString::number(i)));
    const qint64 llAllUnits = fileUnits(root());
    QElapsedTimer clock;
    Progress progress;
    abortAtFirstDone(progress, clock);
    TableAsker asker({});
    TransferEngine engine(TransferOp::Delete,
                          QStringList{top + "0", top + "1", top + "2", top + "3"}, QString(),
                          progress, asker);
    engine.agreeToDelete();
    engine.run();
    const qint64 llMs = clock.elapsed();

    QVERIFY(clock.isValid());
    QVERIFY2(llMs <= 100, qPrintable(QString::number(llMs)));
    QCOMPARE(asker.slTexts, QStringList());
    const qint64 llLeftUnits = fileUnits(root());
    QVERIFY2(llLeftUnits > 0, "the abort came too late to leave anything");
    QCOMPARE(progress.llDone, llAllUnits - llLeftUnits);
    QCOMPARE(engine.doneCount() > 0, true);
}

// An abort reaches every thread of a copy, or of a move to another file system, at once: the job
// ends within 100 ms of it, every file at the destination is whole, and the bar counts exactly
// the files copied (in a move, the sources gone, each of them whole at the destination).
void TestWalks::copyAbortsAtOnce_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("move to another file system") << kMove;
}

void TestWalks::copyAbortsAtOnce()
{
    QFETCH(int, op);
    const engineutil::Workers four("4");
    // One item, so that nothing but the threads' own stop leaves anything behind.
    for (int i = 0; i < 4; ++i)
        QVERIFY(makeWideTree(at("@/src/t/") + QString::number(i)));
    const QStringList items{at("@/src/t")};
    QString reason;
    if (op == kCopy)
        QVERIFY(QDir().mkpath(at("@/dst")));
    else if (::geteuid() != 0)
        // Without a second file system the move is one disk's, and the flush that comes before
        // a folder's sources go waits for all that disk's writes: the first file is counted only
        // once the other threads have copied the rest, and the abort has nothing left to stop.
        QSKIP("needs a tmpfs of its own to move to, which only root can mount");
    else if (!otherFileSystem(at("@/dst"), reason))
        QSKIP(qPrintable(reason));
    const qint64 llAllUnits = fileUnits(at("@/src"));
    QElapsedTimer clock;
    Progress progress;
    abortAtFirstDone(progress, clock);
    TableAsker asker({});
    TransferEngine engine(TransferOp(op), items, at("@/dst"), progress, asker);
    engine.run();
    const qint64 llMs = clock.elapsed();
    Injector::instance().disarm();

    QVERIFY(clock.isValid());
    QVERIFY2(llMs <= 100, qPrintable(QString::number(llMs)));
    QCOMPARE(asker.slTexts, QStringList());
    const TreeSnapshot copy(at("@/dst"), TreeSnapshot::StatOnly);
    for (const TreeSnapshot::Entry &e : copy.entries()) {
        // f00 holds one byte, f19 twenty.
        const QString name = e.name().section('/', -1);
        QVERIFY2(!e.isFile()
                     || (name.startsWith('f')
                         && testutil::readFile(at("@/dst/") + e.name())
                                == QByteArray(name.mid(1).toInt() + 1, 'x')),
                 e.path.constData());
    }
    // What a copy copied, what a move took away; a move counts one more for its item.
    const qint64 llGone
        = op == kCopy ? fileUnits(at("@/dst")) : llAllUnits - fileUnits(at("@/src"));
    QVERIFY2(llGone < llAllUnits, "the abort came too late to leave anything");
    QCOMPARE(progress.llDone, op == kCopy ? llGone : llGone + 1);
}

QUORVEL_CORE_TEST_MAIN_WITH_FAULTS(TestWalks)

#include "tst_walks.moc"
