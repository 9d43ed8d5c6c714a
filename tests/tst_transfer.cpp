// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "aglobal.h"
#include "centerutil.h"
#include "jobcenter.h"
#include "jobtable.h"
#include "mprogress.h"
#include "namebytes.h"
#include "testutil.h"
#include "transferutil.h"

using namespace transferutil;

namespace {

// True while a modal message box is open. parentDestroyed asks this after the main window is gone,
// to see that no question outlived it.
bool visibleBox()
{
    return BoxAnswerer::findModal(BoxAnswerer::MessageBoxes) != nullptr;
}

} // namespace

// Qt Test runs each slot once per row of its _data partner, with init before and cleanup after
// every run, so no row sees the files of another. The tables write '@' for the scratch root, which
// at() fills in, and describe an entry as kind, path, content or link target, and mode, split by
// '|': "f|a|x|0644" is a file a holding x. Most tests run a job with scripted answers, then
// compare the box texts and the tree that is left.
class TestTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deleteJob_data();
    void deleteJob();
    void job_data();
    void job();
    void counters_data();
    void counters();
    void replaceQuestionText_data();
    void replaceQuestionText();
    void copyIntoRoot();
    void abortBeforeCounting_data();
    void abortBeforeCounting();
    void abortDuringLargeFile();
    void diskFull_data();
    void diskFull();
    void crossDeviceMove();
    void crossDeviceMoveFull_data();
    void crossDeviceMoveFull();
    void failedReplace_data();
    void failedReplace();
    void abortDuringReplace();
    void sparseCopy_data();
    void sparseCopy();
    void sourceBecomesPipe();
    void undecodableNames_data();
    void undecodableNames();
    void undecodableItem();

    void dialogLines_data();
    void dialogLines();
    void boxButtons_data();
    void boxButtons();
    void percentAndSpeed_data();
    void percentAndSpeed();
    void returnPressesAbort();
    void escapeHidesJobGoesOn();
    void parentDestroyed_data();
    void parentDestroyed();

    void referenceTree();

private:
    QString root() const { return pTree->root(); }
    QString at(const QString &text) const;
    QStringList at(const QStringList &texts) const;
    QStringList items(const QStringList &names) const;
    bool mountTmpfs(const QString &rel, const char *options);
    void makeLarge(const QString &path, qint64 size, const QByteArray &head);

    // Made in init and deleted in cleanup, so it is valid only while a test runs; root() and both
    // at() functions go through it without a check.
    ScratchTree *pTree = nullptr;
    QWidget *pHost = nullptr;
    // Mounted directories, newest first. cleanup walks the list from the front, so a later mount
    // is detached before an earlier one.
    QStringList slMounts;
    // Path of the one file a test puts outside the scratch tree, or empty when there is none.
    // cleanup unlinks whatever it names, so it must never name a file the test did not make.
    QString csRootProbe;
};

// The umask is fixed for the whole process because several tests compare exact modes. The 0644
// that sparseCopy passes to open() stays 0644 under 022, while a user's own 077 would turn it into
// 0600 and fail the check at its end.
void TestTransfer::initTestCase()
{
    testutil::installQuietHandler();
    ::umask(022);
}

void TestTransfer::init()
{
    pTree = new ScratchTree;
    QVERIFY(pTree->isValid());
    pHost = new QWidget;
}

// Qt Test calls this after a failed or skipped test too, so it does the tidying that an early
// return from QVERIFY or QSKIP leaves out. The mounts go before the tree because a directory that
// is still a mount point cannot be removed, and MNT_DETACH takes a mount away even when something
// in it is still in use.
void TestTransfer::cleanup()
{
    delete pHost;
    pHost = nullptr;
    for (const QString &m : qAsConst(slMounts))
        ::umount2(enc(m).constData(), MNT_DETACH);
    slMounts.clear();
    // Empty unless copyIntoRoot really wrote its probe; the path is cleared afterwards so that the
    // next cleanup does not unlink it again.
    if (!csRootProbe.isEmpty())
        ::unlink(enc(csRootProbe).constData());
    csRootProbe.clear();
    delete pTree;
    pTree = nullptr;
}

QString TestTransfer::at(const QString &text) const
{
    return pTree->at(text);
}

QStringList TestTransfer::at(const QStringList &texts) const
{
    return pTree->at(texts);
}

QStringList TestTransfer::items(const QStringList &names) const
{
    return itemsUnder(root(), names);
}

// Expected texts may hold '*' for a name that depends on the order of directory entries.
bool TestTransfer::mountTmpfs(const QString &rel, const char *options)
{
    // The directory is made first when it does not exist yet. Whatever it held would be hidden by
    // the mount, so callers fill it only after this returns true.
    const QString dir = root() + QLatin1Char('/') + rel;
    if (!QDir().mkpath(dir))
        return false;
    if (::mount("tmpfs", enc(dir).constData(), "tmpfs", 0, options) != 0)
        return false;
    // Recorded only once the mount has succeeded: cleanup unmounts every entry, and a directory
    // that was never mounted must not be among them.
    slMounts.prepend(dir);
    return true;
}

// Allocated, not sparse: a sparse file's holes are skipped, so its copy would end at once. The
// allocated rest reads as zeros and takes no time to make.
void TestTransfer::makeLarge(const QString &path, qint64 size, const QByteArray &head)
{
    // QVERIFY and QCOMPARE return from this helper alone. After a failure here the test is already
    // marked as failed, but its caller carries on with whatever file there is.
    QVERIFY(testutil::writeFile(path, head));
    const int fd = ::open(enc(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // The range starts at 0 but bytes already written are kept, so the file begins with head and
    // grows to size. The function returns its error number instead of setting errno, which is why
    // the result itself is compared with 0, and only after the descriptor is closed, since a
    // failed comparison leaves at once.
    const int iResult = ::posix_fallocate(fd, 0, size);
    ::close(fd);
    QCOMPARE(iResult, 0);
}

// ---------------------------------------------------------------------------------------------
// Delete: the question rules and the failures that need no permission tricks.

void TestTransfer::deleteJob_data()
{
    jobtable::addDeleteRows();
}

void TestTransfer::deleteJob()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    // Emptying a read-only directory takes root's permission bypass, for rm -rf as for us.
    if (::geteuid() != 0 && QByteArray(QTest::currentDataTag()).contains("read-only"))
        QSKIP("deleting inside a read-only directory needs root");
    QVERIFY(ScratchTree::make(root(), tree));

    const JOBRUN run = runJob(pHost, kDelete, items(names), QString(), answers);

    compareTexts(run.slTexts, at(texts));
    // An answer left over means that an expected question never came. Together with the texts this
    // pins both the questions and their number.
    QCOMPARE(run.slUnused, QStringList());
    // Compared in the order the row gives, without the sort that job() does, so the rows for
    // delete must list what remains in the order describe() uses.
    QCOMPARE(TreeSnapshot(root()).describe(), after);
    QVERIFY(run.bReleased);
}

// ---------------------------------------------------------------------------------------------
// Copy, CopyFileTo and Move: one table, the whole scratch tree compared afterwards.

void TestTransfer::job_data()
{
    jobtable::addJobRows();
}

void TestTransfer::job()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QString, base);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), tree));

    const JOBRUN run = runJob(pHost, op, items(names), at(base), answers);

    compareTexts(run.slTexts, at(texts));
    QCOMPARE(run.slUnused, QStringList());
    // describe() gives sorted lines, so the expected ones are sorted to match and a row may list
    // them in whatever order reads best. QFETCH made a local copy; the row itself stays as it was.
    after.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), after);
    QVERIFY(run.bReleased);
}

// ---------------------------------------------------------------------------------------------

void TestTransfer::counters_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("dirs");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("done");

    // A 10-byte file and a link to a 3-byte target: 1 + 11 + 4 units, 15 with the directory
    // d/e; the job's total starts at nothing.
    const QStringList t{"d|d|0755", "f|d/f|0123456789|0644", "l|d/l|abc", "d|d/e|0755",
                        "d|dst|0755"};
    // The directories are d itself and d/e, and the link counts as a file beside d/f, which gives
    // 2 and 2. The file brings 10 + 1 units and the link 3 + 1, together 15, so the directories
    // add nothing to the total.
    QTest::newRow("copy counts files, links and directories")
        << kCopy << t << QStringList{"d"} << QStringList{} << qint64(2) << qint64(2) << qint64(15)
        << qint64(15);
    QTest::newRow("delete adds size + 1 for every entry")
        << kDelete << t << QStringList{"d"} << QStringList{"YesAll"} << qint64(2) << qint64(2)
        << qint64(15) << qint64(15);
    // One plain file is deleted without a question, hence the empty answers. Its 5 bytes and the
    // extra unit make 6.
    QTest::newRow("delete of one file")
        << kDelete << QStringList{"f|a|12345|0644"} << QStringList{"a"} << QStringList{}
        << qint64(1) << qint64(0) << qint64(6) << qint64(6);
    // Within one file system an item is renamed as a whole, so nothing below d is counted: one
    // directory, one unit, whatever the tree holds. crossDeviceMove shows the other case, where
    // the bytes are counted as well.
    QTest::newRow("move counts the items alone")
        << kMove << t << QStringList{"d"} << QStringList{} << qint64(0) << qint64(1) << qint64(1)
        << qint64(1);
    QTest::newRow("an empty list counts nothing")
        << kCopy << t << QStringList{} << QStringList{} << qint64(0) << qint64(0) << qint64(0)
        << qint64(0);
    // The extra unit per file lets even an empty one move the bar: 0 + 1 = 1, and the total does
    // not stay at zero.
    QTest::newRow("an empty file adds 1")
        << kCopyFileTo << QStringList{"f|e||0644"} << QStringList{"e"} << QStringList{} << qint64(1)
        << qint64(0) << qint64(1) << qint64(1);
    // The count does not depend on the code, so files, directories and total equal those of the
    // copy row, but no unit is ever done. counters() also compares the tree for this row.
    QTest::newRow("an unknown code counts and touches nothing")
        << 9 << t << QStringList{"d"} << QStringList{} << qint64(2) << qint64(2) << qint64(15)
        << qint64(0);
}

void TestTransfer::counters()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(qint64, files);
    QFETCH(qint64, dirs);
    QFETCH(qint64, total);
    QFETCH(qint64, done);
    QVERIFY(ScratchTree::make(root(), tree));
    const QStringList before = TreeSnapshot(root()).describe();

    // kCopyFileTo takes the full name of the new file as its base, while the other codes take a
    // directory to put the items in.
    const JOBRUN run
        = runJob(pHost, op, items(names), at(op == kCopyFileTo ? "@/copy" : "@/dst"), answers);

    QCOMPARE(run.llFiles, files);
    QCOMPARE(run.llDirs, dirs);
    QCOMPARE(run.llTotal, total);
    QCOMPARE(run.llDone, done);
    if (op == 9)
        QCOMPARE(TreeSnapshot(root()).describe(), before);
}

// ---------------------------------------------------------------------------------------------

void TestTransfer::replaceQuestionText_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("move") << kMove;
}

void TestTransfer::replaceQuestionText()
{
    QFETCH(int, op);
    QVERIFY(ScratchTree::make(root(), {"d|dst|0755"}));
    QVERIFY(testutil::writeFile(at("@/a"), QByteArray(2048, 'n')));
    QVERIFY(testutil::writeFile(at("@/dst/a"), QByteArray(1234, 'o')));
    // Both times are built as local time, and the expected text spells the same clock readings.
    // utimes wants seconds since the epoch, so the conversion through toSecsSinceEpoch keeps the
    // test from depending on the zone of the machine.
    const QDateTime tSrc(QDate(2020, 1, 2), QTime(3, 4, 5));
    const QDateTime tDst(QDate(2021, 3, 4), QTime(5, 6, 7));
    // utimes takes the access time first and the modification time second; both are set alike.
    const struct timeval vSrc[2]
        = {{time_t(tSrc.toSecsSinceEpoch()), 0}, {time_t(tSrc.toSecsSinceEpoch()), 0}};
    const struct timeval vDst[2]
        = {{time_t(tDst.toSecsSinceEpoch()), 0}, {time_t(tDst.toSecsSinceEpoch()), 0}};
    QVERIFY(::utimes(enc(at("@/a")).constData(), vSrc) == 0);
    QVERIFY(::utimes(enc(at("@/dst/a")).constData(), vDst) == 0);

    QStringList details;
    QStringList buttons;
    const JOBRUN run
        = runJob(pHost, op, items({"a"}), at("@/dst"), {"No"}, [&](QMessageBox *box, MProgress *) {
              details << box->informativeText();
              // The hook may be called for more than one box, and only the first, the question,
              // should fill the list. Sorting makes the comparison independent of the button
              // order, which differs between platforms.
              if (buttons.isEmpty()) {
                  for (QAbstractButton *b : box->buttons())
                      buttons << b->text();
                  buttons.sort();
              }
          });

    // The three numbers of the summary are done, skipped and failed, so a file kept by No counts
    // as skipped and not as failed.
    QCOMPARE(run.slTexts, at(QStringList{"Replace file:\n@/dst/a", jobtable::summary(0, 1, 0)}));
    // The existing file comes first and the new one after "With file:". Sizes carry thousands
    // separators: the 2048 bytes written above are shown as 2,048.
    QCOMPARE(details.first(), at("2021-03-04 05:06:07 1,234 bytes\n\nWith file:\n@/a\n"
                                 "2020-01-02 03:04:05 2,048 bytes"));
    QCOMPARE(buttons,
             QStringList({"Abort", "No", "No to All", "Older", "Rename", "Yes", "YesAll"}));
    // The two files differ in both fill byte and length, so a replace, a truncation or a removed
    // source would each show up here, for the move as well as for the copy.
    QCOMPARE(testutil::readFile(at("@/dst/a")), QByteArray(1234, 'o'));
    QCOMPARE(testutil::readFile(at("@/a")), QByteArray(2048, 'n'));
}

// The destination "/" must give "/name", not "//name": seen in the replace question for a probe
// file of our own in "/", answered No so that nothing is written there.
void TestTransfer::copyIntoRoot()
{
    // The process id keeps two runs on one machine from using the same name in the shared root
    // directory.
    const QString name = QStringLiteral("quorvel-probe-%1").arg(::getpid());
    // Set before the file is written, so cleanup removes the probe even if a later check fails.
    // When the write fails the member is emptied again, because then there is nothing of ours to
    // unlink.
    csRootProbe = QStringLiteral("/") + name;
    if (!testutil::writeFile(csRootProbe, "probe")) {
        csRootProbe.clear();
        QSKIP("needs a writable / for the probe file");
    }
    QVERIFY(testutil::writeFile(at("@/") + name, "mine"));

    const JOBRUN run = runJob(pHost, kCopy, items({name}), QStringLiteral("/"), {"No"});

    QCOMPARE(shortTexts(run.slTexts),
             QStringList({"Replace file:\n/" + name, jobtable::summary(0, 1, 0)}));
    QCOMPARE(testutil::readFile(csRootProbe), QByteArray("probe"));
}

// ---------------------------------------------------------------------------------------------
// Abort. Holding gmutexLock stops the worker at its first path line, before it counts.

// Cancel pressed before the worker starts: the job ends without counting or touching anything.
// (The engine's test stops a count halfway.)
void TestTransfer::abortBeforeCounting_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("delete") << kDelete;
    QTest::newRow("copy") << kCopy;
    QTest::newRow("move") << kMove;
}

void TestTransfer::abortBeforeCounting()
{
    QFETCH(int, op);
    QStringList t{"d|s|0755", "d|dst|0755"};
    for (int i = 0; i < 50; ++i)
        t << QStringLiteral("f|s/f%1|x|0644").arg(i);
    QVERIFY(ScratchTree::make(root(), t));
    const QStringList before = TreeSnapshot(root()).describe();
    JobCenter jobs(pHost);
    JOBRUN run;
    {
        // Aborted while it waits for its turn: the engine never counts.
        const centerutil::DiskHolder holder(jobs, root());
        // Checked before the submit: only while the disk is held does the new job have to wait,
        // and without that the click below could come after the deletion or copy had begun.
        QVERIFY(holder.held());
        const int iId = jobs.submit(centerutil::job(op, items({"s"}), at("@/dst")));
        // The window is deleted by its own side once the job ends, so the test keeps a QPointer,
        // which turns null by itself, and not a plain pointer that would dangle.
        QPointer<MProgress> dlg = jobs.progressWindow(iId);
        QCOMPARE(dlg->status().state, JobState::Queued);
        dlg->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        QVERIFY(centerutil::waitForJob(jobs, iId));
        // The job can be over before its window is gone, as the window goes away through the event
        // loop. QTRY_VERIFY keeps handling events until that has happened.
        QTRY_VERIFY(dlg.isNull());
        // Read while the center still exists, and kept in run so that the checks can follow after
        // the disk has been let go.
        snapshot(run, jobs.queue().status(iId));
    }

    QCOMPARE(run.iAbort, 1);
    QCOMPARE(run.llFiles, qint64(0));
    QCOMPARE(TreeSnapshot(root()).describe(), before);
}

// The copy is stopped from its own progress, as soon as the first chunk is counted.
void TestTransfer::abortDuringLargeFile()
{
    // 512 MiB, so that the copy is still going when the click arrives; the check on llDone further
    // down tells when a machine was too quick for that.
    const qint64 llSize = qint64(512) << 20;
    const QByteArray head = pattern(3 << 20, 7);
    makeLarge(at("@/big"), llSize, head);
    QVERIFY(QDir().mkdir(at("@/dst")));
    JobCenter jobs(pHost);
    const int iId = jobs.submit(centerutil::job(kCopy, items({"big"}), at("@/dst")));
    QPointer<MProgress> dlg = jobs.progressWindow(iId);
    JOBRUN run;
    QTimer poll;
    // With an interval of 0 the timer fires on each turn of the event loop that waitForJob runs.
    // The window may vanish between two turns, so dlg is tested each time before it is used.
    connect(&poll, &QTimer::timeout, [&dlg] {
        if (dlg && dlg->status().llDone > 0)
            dlg->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    poll.start(0);
    QVERIFY(centerutil::waitForJob(jobs, iId));
    snapshot(run, jobs.queue().status(iId));
    QTRY_VERIFY(dlg.isNull());

    QCOMPARE(run.iAbort, 1);
    // Both bounds matter: above zero shows that copying had begun, and below the size shows that
    // it had not finished. Either one alone would let the test pass without a copy cut off midway.
    QVERIFY2(run.llDone > 0 && run.llDone < llSize, "the copy ended before the abort");
    // The partial copy never had a name: the destination holds nothing, not even a temporary.
    QCOMPARE(QDir(at("@/dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// ---------------------------------------------------------------------------------------------
// A full disk: a 1 MiB tmpfs.

void TestTransfer::diskFull_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("present");

    // %1 takes the item's name in the rows below, and '@' stays until diskFull() passes the texts
    // through at().
    const QString full = QStringLiteral("Error writing file:\n@/full/%1\nNo space left on device");
    using jobtable::summary;
    // A failed copy frees its room at once: the next item that fits goes through.
    QTest::newRow("Ignore goes on with the next item")
        << QStringList{"big", "small"} << QStringList{"Ignore"}
        << QStringList{full.arg("big"), summary(1, 0, 1)} << QStringList{"small"};
    // The disk is as small as before, so the second try fails with the same text. The summary
    // counts items and not attempts: two failures of big give one failed.
    QTest::newRow("Retry starts over")
        << QStringList{"big"} << QStringList{"Retry", "Ignore"}
        << QStringList{full.arg("big"), full.arg("big"), summary(0, 0, 1)} << QStringList{};
    // big and big2 both exceed the disk, but only the first opens a box. The second still counts,
    // so the summary says two failed and one done.
    QTest::newRow("IgnoreAll silences the later failures")
        << QStringList{"big", "big2", "small"} << QStringList{"IgnoreAll"}
        << QStringList{full.arg("big"), summary(1, 0, 2)} << QStringList{"small"};
    // The item that failed is counted and big2, which was never tried, appears in no number of the
    // summary.
    QTest::newRow("Abort stops the job")
        << QStringList{"big", "big2"} << QStringList{"Abort"}
        << QStringList{full.arg("big"), summary(0, 0, 1)} << QStringList{};
}

void TestTransfer::diskFull()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, present);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QVERIFY(mountTmpfs(QStringLiteral("full"), "size=1m"));
    // 3 MiB and 2 MiB against a disk of 1 MiB: neither can ever fit, whatever the file system
    // keeps for itself, while one byte always does.
    QVERIFY(testutil::writeFile(at("@/big"), pattern(3 << 20, 1)));
    QVERIFY(testutil::writeFile(at("@/big2"), pattern(2 << 20, 2)));
    QVERIFY(testutil::writeFile(at("@/small"), "s"));

    const JOBRUN run = runJob(pHost, kCopy, items(names), at("@/full"), answers);

    compareTexts(run.slTexts, at(texts));
    // Nothing partial is left at any name, nor any temporary: what is there is whole.
    QCOMPARE(QDir(at("@/full"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             present);
    for (const QString &name : present)
        QCOMPARE(testutil::readFile(at("@/full/") + name), testutil::readFile(at("@/") + name));
}

// ---------------------------------------------------------------------------------------------
// Moves between two tmpfs mounts: the rename reports another file system, and the item is copied
// and its sources removed, each once its copy is whole.

// The same tree moved by the dialog and by mv, each to a file system of its own making: what
// arrives is the same, to the times and attributes, and nothing is left behind.
void TestTransfer::crossDeviceMove()
{
    if (::geteuid() != 0)
        QSKIP("mounting two tmpfs file systems needs root");
    QVERIFY(mountTmpfs(QStringLiteral("A"), "size=64m"));
    QVERIFY(mountTmpfs(QStringLiteral("B"), "size=64m"));
    // The directories are made after both mounts, as they have to lie inside the new file systems.
    // Three equal sources are needed: one for the job, one for mv and one to compare with.
    QVERIFY(ScratchTree::make(root(), {"d|A/ours|0755", "d|A/theirs|0755", "d|A/ref|0755",
                                       "d|B/ours|0755", "d|B/theirs|0755"}));
    // A third tree, never moved, stands for what the others held: reading a link changes its
    // access time, so the moved ones are not looked at before.
    for (const char *side : {"@/A/ours", "@/A/theirs", "@/A/ref"})
        QVERIFY(makeRichTree(enc(at(QLatin1String(side))), "s"));
    const QByteArrayList before = TreeSnapshot(at("@/A/ref"), TreeSnapshot::WithXattrs).metadata();
    // Name, mode, owner, then a size for all but directories (no name here has a blank).
    qint64 llUnits = 1;
    // Works out the expected total from the listing, starting at 1 for the item. In octal the mode
    // of a directory starts with 40, as in 40755, and adds nothing; a file with mode 100644 and
    // size 10 adds 10 + 1 = 11.
    for (const QByteArray &line : before) {
        const QByteArrayList fields = line.split(' ');
        llUnits += fields[1].startsWith("40") ? 0 : fields[3].toLongLong() + 1;
    }

    const JOBRUN run = runJob(pHost, kMove, items({"A/ours/s"}), at("@/B/ours"), {});
    // The trailing slash makes mv put s inside theirs. execute() gives a negative value when the
    // program cannot be started, so a system without mv fails here and not in the comparison
    // below.
    QCOMPARE(QProcess::execute(QStringLiteral("mv"), {at("@/A/theirs/s"), at("@/B/theirs/")}), 0);

    QCOMPARE(run.slTexts, QStringList());
    // Each looked at once: reading a link changes its access time.
    const QByteArrayList ours = TreeSnapshot(at("@/B/ours"), TreeSnapshot::WithXattrs).metadata();
    QCOMPARE(ours, TreeSnapshot(at("@/B/theirs"), TreeSnapshot::WithXattrs).metadata());
    QCOMPARE(ours, before);
    // The listing leaves out the directory it starts from, so an empty one means that the whole
    // item is gone from the source side.
    QCOMPARE(TreeSnapshot(at("@/A/ours"), TreeSnapshot::WithXattrs).metadata(), QByteArrayList());
    QCOMPARE(TreeSnapshot(at("@/A/theirs"), TreeSnapshot::WithXattrs).metadata(), QByteArrayList());
    // The bar counts the bytes: once the item, then every entry and its bytes.
    QCOMPARE(run.llTotal, llUnits);
    QCOMPARE(run.llDone, llUnits);
}

// The destination fills up midway: what did not fit keeps its source, whole, and leaves no copy
// at any name; what was moved is whole at the destination and gone from the source.
void TestTransfer::crossDeviceMoveFull_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("summary");

    // Four of the five files hold 100,000 bytes each, 400,000 in all, and fit into the 1 MiB; only
    // s/big does not. The numbers count files here, as the two directories are not in them.
    QTest::newRow("Ignore goes on") << QStringList{"Ignore"} << jobtable::summary(4, 0, 1);
    // How many small files come before s/big depends on the order in which the directory is read,
    // so anything from 0 to 4 may be done. The '*' leaves that number open.
    QTest::newRow("Abort stops") << QStringList{"Abort"} << "Done: *, skipped: 0, failed: 1";
}

void TestTransfer::crossDeviceMoveFull()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, summary);
    if (::geteuid() != 0)
        QSKIP("mounting two tmpfs file systems needs root");
    QVERIFY(mountTmpfs(QStringLiteral("A"), "size=64m"));
    QVERIFY(mountTmpfs(QStringLiteral("B"), "size=1m"));
    QVERIFY(ScratchTree::make(root(), {"d|A/s|0755", "d|A/s/sub|0755", "d|B/dst|0755"}));
    const QStringList files{"s/a", "s/big", "s/c", "s/sub/d", "s/sub/e"};
    QMap<QString, QByteArray> data;
    for (int i = 0; i < files.size(); ++i) {
        // The contents are kept in memory because a moved file has no source left to compare with.
        data[files[i]] = pattern(files[i] == QLatin1String("s/big") ? 3 << 20 : 100000, i);
        QVERIFY(testutil::writeFile(at("@/A/") + files[i], data[files[i]]));
    }

    const JOBRUN run = runJob(pHost, kMove, items({"A/s"}), at("@/B/dst"), answers);

    compareTexts(
        run.slTexts,
        at(QStringList{"Error writing file:\n@/B/dst/s/big\nNo space left on device", summary}));
    QVERIFY(QFileInfo::exists(at("@/A/s/big")));
    int iMoved = 0;
    for (const QString &f : files) {
        const bool bLeft = QFileInfo::exists(at("@/A/") + f);
        const bool bThere = QFileInfo::exists(at("@/B/dst/") + f);
        // Exactly one of the two must hold for every file. Present in both would mean a source not
        // removed after its copy, and in neither a source removed without one.
        QVERIFY2(bLeft != bThere, qPrintable(f + " is in both places or in neither"));
        QCOMPARE(testutil::readFile(at(bLeft ? "@/A/" : "@/B/dst/") + f), data[f]);
        iMoved += bThere ? 1 : 0;
    }
    // With Ignore all but s/big must have arrived. With Abort the number depends on the reading
    // order, so the loop above has to do.
    if (answers.first() == QLatin1String("Ignore"))
        QCOMPARE(iMoved, files.size() - 1);
    // No temporary, no partial copy under any name.
    const QStringList hidden
        = QDir(at("@/B/dst/s"))
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(!hidden.contains(QStringLiteral("big")), qPrintable(hidden.join(' ')));
    for (const QString &name : hidden)
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

// ---------------------------------------------------------------------------------------------
// A replace that fails or is aborted leaves the old destination whole, and nothing beside it.

void TestTransfer::failedReplace_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts");

    const QString replace = QStringLiteral("Replace file:\n@/full/big");
    const QString full = QStringLiteral("Error writing file:\n@/full/big\nNo space left on device");
    const QString failed = jobtable::summary(0, 0, 1);
    QTest::newRow("Ignore") << QStringList{"Yes", "Ignore"} << QStringList{replace, full, failed};
    // Retry begins the item anew, with the question whether to replace. The No that follows makes
    // it skipped, and the earlier failure no longer shows in the summary.
    QTest::newRow("Retry asks again, No keeps the old file")
        << QStringList{"Yes", "Retry", "No"}
        << QStringList{replace, full, replace, jobtable::summary(0, 1, 0)};
    QTest::newRow("Retry, Yes fails again") << QStringList{"Yes", "Retry", "Yes", "Ignore"}
                                            << QStringList{replace, full, replace, full, failed};
    // The item at hand when Abort is pressed still counts as failed, so the texts are the same as
    // for Ignore.
    QTest::newRow("Abort") << QStringList{"Yes", "Abort"} << QStringList{replace, full, failed};
}

void TestTransfer::failedReplace()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QVERIFY(mountTmpfs(QStringLiteral("full"), "size=1m"));
    // The old file takes 100,000 bytes of the 1 MiB. The new 3 MiB would not fit even if the old
    // one were removed first, so every Yes has to end in the error.
    const QByteArray old = pattern(100000, 4);
    QVERIFY(testutil::writeFile(at("@/full/big"), old, 0640));
    QVERIFY(testutil::writeFile(at("@/big"), pattern(3 << 20, 5), 0644));

    const JOBRUN run = runJob(pHost, kCopy, items({"big"}), at("@/full"), answers);

    compareTexts(run.slTexts, at(texts));
    // The source has mode 0644 and the old file 0640, so this line shows that neither content nor
    // mode was taken over. As the only entry, it also rules out a temporary beside it.
    QCOMPARE(TreeSnapshot(at("@/full")).describe(),
             QStringList{"f|big|" + TreeSnapshot::shownContent(old) + "|0640"});
}

void TestTransfer::abortDuringReplace()
{
    const QByteArray head = pattern(3 << 20, 8);
    makeLarge(at("@/big"), qint64(512) << 20, head);
    QVERIFY(ScratchTree::make(root(), {"d|dst|0755", "f|dst/big|old|0600"}));
    // Set up before the submit, so that it is there when the question opens. It holds only the
    // Yes; the abort comes from the button of the progress window.
    const auto answerer = BoxAnswerer::inOrder({"Yes"});
    JobCenter jobs(pHost);
    const int iId = jobs.submit(centerutil::job(kCopy, items({"big"}), at("@/dst")));
    QPointer<MProgress> dlg = jobs.progressWindow(iId);
    JOBRUN run;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&dlg] {
        // Waits for progress before it presses, so the abort falls into the copying and not into
        // the replace question, where the old file could not yet be in danger.
        if (dlg && dlg->status().llDone > 0)
            dlg->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    poll.start(0);
    QVERIFY(centerutil::waitForJob(jobs, iId));
    snapshot(run, jobs.queue().status(iId));
    QTRY_VERIFY(dlg.isNull());

    QCOMPARE(shortTexts(answerer->texts()), at(QStringList{"Replace file:\n@/dst/big"}));
    QCOMPARE(run.iAbort, 1);
    QVERIFY2(run.llDone < (qint64(512) << 20), "the copy ended before the abort");
    QCOMPARE(TreeSnapshot(at("@/dst")).describe(), QStringList{"f|big|old|0600"});
}

// ---------------------------------------------------------------------------------------------
// Sparse sources: only their data are copied, so a copy needs no more room than its source.

void TestTransfer::sparseCopy_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("offsets");

    const qint64 mib = 1 << 20;
    QTest::newRow("4 KiB in the middle of 100 MiB") << 100 * mib << QList<qint64>{50 * mib};
    QTest::newRow("data at both ends") << 100 * mib << QList<qint64>{0, 100 * mib - 4096};
    QTest::newRow("nothing but a hole") << 100 * mib << QList<qint64>{};
    QList<qint64> many;
    // One piece every 2 MiB, shifted by 0, 4096 or 8192 bytes in turn: 0, then 2 MiB + 4096, then
    // 4 MiB + 8192. The last lies at 78 MiB, inside the file of 80 MiB, and all forty hold 160
    // KiB, well below the room on the target.
    for (int i = 0; i < 40; ++i)
        many << i * 2 * mib + 4096 * (i % 3);
    QTest::newRow("forty pieces, some across chunk borders") << 80 * mib << many;
}

// The target has room for 1 MiB and the files are 80 or 100 MiB long, so a copy that wrote the
// holes out as zeros would run into a full disk and open a warning.
void TestTransfer::sparseCopy()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, offsets);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QVERIFY(mountTmpfs(QStringLiteral("small"), "size=1m"));
    const QByteArray src = enc(at("@/sparse"));
    const int fd = ::open(src.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // Writing beyond the end leaves a hole before each piece, on file systems that have them.
    for (int i = 0; i < offsets.size(); ++i) {
        const QByteArray piece = pattern(4096, 10 + i);
        QCOMPARE(::pwrite(fd, piece.constData(), size_t(piece.size()), off_t(offsets[i])),
                 ssize_t(piece.size()));
    }
    // Adds the hole after the last piece. In the row without offsets it makes the whole file, as
    // nothing was written before.
    QCOMPARE(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);

    const JOBRUN run = runJob(pHost, kCopy, items({"sparse"}), at("@/small"), {});

    QCOMPARE(run.slTexts, QStringList());
    // Holes count as done although nothing is written for them; otherwise the bar would stop far
    // short of the end in the row with 4 KiB of data.
    QCOMPARE(run.llDone, size + 1);
    struct stat st;
    QVERIFY(::stat(enc(at("@/small/sparse")).constData(), &st) == 0);
    QCOMPARE(qint64(st.st_size), size);
    // st_blocks counts units of 512 bytes. Each piece may take 4096 bytes, and 65536 more are
    // allowed on top: one piece gives 69,632 bytes or 136 blocks, forty give 229,376 or 448.
    QVERIFY2(qint64(st.st_blocks) * 512 <= 4096 * qint64(offsets.size()) + 65536,
             qPrintable(QString::number(qint64(st.st_blocks))));
    QCOMPARE(int(st.st_mode & 07777), 0644);
    QFile a(at("@/sparse"));
    QFile b(at("@/small/sparse"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Both files are read in step, so a copy that is too short differs in some read. One that is
    // too long would pass the loop, which is what the check after it is for.
    while (!a.atEnd())
        QVERIFY(a.read(1 << 20) == b.read(1 << 20));
    QVERIFY(b.atEnd());
}

// What was examined as a file has become a pipe by the time it is opened (it was swapped while
// the replace question was open): it is refused at once, never read, and the old copy stays.
void TestTransfer::sourceBecomesPipe()
{
    QVERIFY(ScratchTree::make(root(), {"f|a|new|0644", "d|dst|0755", "f|dst/a|old|0600"}));
    const QByteArray src = enc(at("@/a"));

    const JOBRUN run = runJob(pHost, kCopy, items({"a"}), at("@/dst"), {"Yes", "Ignore"},
                              [&src](QMessageBox *box, MProgress *) {
                                  // The swap belongs to the first box alone; the later warning and
                                  // summary must leave the pipe as it is. An ordinary open of a
                                  // pipe for reading waits for a writer, and none ever comes here,
                                  // so a job that did so would hang instead of giving the expected
                                  // error.
                                  if (box->text().startsWith(QLatin1String("Replace file:\n"))) {
                                      ::unlink(src.constData());
                                      ::mkfifo(src.constData(), 0644);
                                  }
                              });

    compareTexts(run.slTexts, at(QStringList{"Replace file:\n@/dst/a",
                                             "Unable to open source file:\n@/a\nNot a regular file",
                                             jobtable::summary(0, 0, 1)}));
    QVERIFY(run.bReleased);
    QCOMPARE(TreeSnapshot(root()).describe(),
             (QStringList{"d|dst|0755", "f|dst/a|old|0600", "p|a|0644"}));
}

// ---------------------------------------------------------------------------------------------
// Names that are not valid UTF-8 below an item: every byte of them is kept.

namespace {

// Every entry below dir as "type name-bytes content-or-target", by the bytes readdir gives.
QByteArrayList rawTree(const QByteArray &dir)
{
    // Works on bytes throughout, as a detour through QString would lose just what the tests want
    // to see. Paths are relative to dir, so two trees at different places can be compared
    // directly.
    QByteArrayList out;
    const TreeSnapshot tree(dir);
    for (const TreeSnapshot::Entry &e : tree.entries()) {
        if (e.isDir())
            out << "d " + e.path;
        else if (e.isLink())
            out << "l " + e.path + ' ' + e.target;
        else
            out << "f " + e.path + ' ' + e.head.left(256);
    }
    // Directory order differs between file systems, and between a source and its copy.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void TestTransfer::undecodableNames_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("move") << kMove;
    QTest::newRow("delete") << kDelete;
}

void TestTransfer::undecodableNames()
{
    QFETCH(int, op);
    // Each name breaks UTF-8 in its own way: bytes that never occur in it (ff, fe, f8), a lead
    // byte without its follower (c3 before a bracket), followers without a lead (80 81) and an
    // encoded surrogate (ed a0 80). The two names starting with "bad" would become the same text
    // once decoded, so a job that went through text would mix them up.
    const QByteArrayList tree{"d|s",
                              "f|s/bad\xff.txt|one",
                              "f|s/bad\xfe.txt|two",
                              "d|s/dir\xc3(",
                              "f|s/dir\xc3(/\x80\x81|three",
                              "d|s/dir\xc3(/deep\xed\xa0\x80",
                              "f|s/dir\xc3(/deep\xed\xa0\x80/x\xf8y|four",
                              "l|s/link\xff|bad\xff.txt"};
    const QByteArray base = enc(root());
    QVERIFY(ScratchTree::make(base, tree));
    QVERIFY(QDir().mkdir(at("@/dst")));
    const QByteArrayList before = rawTree(base + "/s");
    // Eight lines were made, and s itself is not part of its own listing. This shows that the file
    // system took every name as given before the job is judged.
    QCOMPARE(before.size(), 7);

    const JOBRUN run = runJob(pHost, op, items({"s"}), at("@/dst"), {"YesAll"});

    // The same answer is offered to all three codes, but only the delete asks. For copy and move
    // it has to be left over.
    QCOMPARE(run.slUnused, op == kDelete ? QStringList() : QStringList{"YesAll"});
    if (op == kDelete) {
        QCOMPARE(run.slTexts.size(), 1);
        QVERIFY(run.slTexts.first().startsWith(QLatin1String("Delete file:\n") + root()));
        QCOMPARE(rawTree(base), QByteArrayList{"d dst"});
        return;
    }
    QCOMPARE(run.slTexts, QStringList());
    QCOMPARE(rawTree(base + "/dst/s"), before);
    QCOMPARE(rawTree(base + "/s"), op == kCopy ? before : QByteArrayList());
}

// An item itself arrives as text: a name without an exact text cannot be found, and says so.
void TestTransfer::undecodableItem()
{
    const QByteArray path = enc(root()) + "/bad\xff.txt";
    QVERIFY(ScratchTree::make(enc(root()), QByteArrayList{"f|bad\xff.txt|data"}));
    QVERIFY(QDir().mkdir(at("@/dst")));
    // Decoding cannot keep the byte ff, so encoding the text again gives another path. The file on
    // disk is therefore never found under this item.
    const QString item = QFile::decodeName(path);

    const JOBRUN run = runJob(pHost, kCopy, {item}, at("@/dst"), {"Ignore"});

    QCOMPARE(run.slTexts,
             QStringList({"Error reading directory:\n" + item + "\nNo such file or directory",
                          jobtable::summary(0, 0, 1)}));
    QCOMPARE(rawTree(enc(root())), (QByteArrayList{"d dst", "f bad\xff.txt data"}));
}

// ---------------------------------------------------------------------------------------------
// The dialog, looked at while its job waits for an answer.

void TestTransfer::dialogLines_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("pathLine");
    QTest::addColumn<QString>("defaultButton");

    // A delete cannot be undone: its question does not default to Yes.
    const QStringList existing{"f|a|x|0644", "f|b|y|0644", "d|dst|0755", "f|dst/a|z|0644"};
    // The path line names a, the item the question is about, although b is to be deleted as well.
    QTest::newRow("delete") << kDelete << existing << ""
                            << "Deleting:"
                            << "@/a"
                            << "No";
    QTest::newRow("copy") << kCopy << existing << "@/dst"
                          << "Copying:"
                          << "@/a"
                          << "Yes";
    QTest::newRow("move") << kMove << existing << "@/dst"
                          << "Moving:"
                          << "Counting..."
                          << "Yes";
    QTest::newRow("copy to") << kCopyFileTo << QStringList{"f|a|x|0644", "f|c|y|0644"} << "@/c"
                             << ""
                             << "@/a"
                             << "Yes";
}

void TestTransfer::dialogLines()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QString, base);
    QFETCH(QString, operation);
    QFETCH(QString, pathLine);
    QFETCH(QString, defaultButton);
    QVERIFY(ScratchTree::make(root(), tree));
    const QStringList before = TreeSnapshot(root()).describe();
    // A single plain file would be deleted without a question, and the hook would never run, so
    // the delete gets two items.
    const QStringList names = op == kDelete ? QStringList{"a", "b"} : QStringList{"a"};
    bool bLooked = false;

    // The hook runs while the box is open and the job waits, so the window can be read at rest.
    // Abort then ends the job, which leaves the tree as it was.
    runJob(pHost, op, items(names), at(base), {"Abort"}, [&](QMessageBox *box, MProgress *dlg) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Quorvel"));
        QCOMPARE(box->defaultButton()->text(), defaultButton);
        QTRY_COMPARE(labelText(dlg, "label_Operation"), operation);
        QCOMPARE(labelText(dlg, "label_Path"), at(pathLine));
        // The bar and the speed are the job's, as the queue reports them.
        auto *bar = dlg->findChild<QProgressBar *>(QStringLiteral("progressBar"));
        const JobStatus status = dlg->status();
        QTRY_COMPARE(bar->value(), MProgress::percentDone(status.llDone, status.llTotal));
        QVERIFY(labelText(dlg, "label_Speed").startsWith(QStringLiteral("Speed: ")));
        // Reached only if every check above held, since a failed QCOMPARE returns from the lambda
        // and not from the test. It also catches the case in which no box was shown at all.
        bLooked = true;
    });

    QVERIFY(bLooked);
    QCOMPARE(TreeSnapshot(root()).describe(), before);
}

// Each button of a question or warning is the standard button of what it does (its role and
// icon come with it), labelled with the job's own word; IgnoreAll, which has no standard button,
// accepts like Ignore. Escape and closing the box answer nothing.
void TestTransfer::boxButtons_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("buttons");

    QTest::newRow("question") << kDelete << QStringList{"f|a|x|0644", "f|b|y|0644"}
                              << QStringList{"a", "b"} << int(QMessageBox::Question)
                              << QStringList{"Yes", "YesAll", "No", "Abort"}
                              << QList<int>{QMessageBox::Yes, QMessageBox::YesToAll,
                                            QMessageBox::No, QMessageBox::Abort};
    // Copying the directory s to where a file s already stands gives a warning without any need
    // for a full disk or special rights.
    QTest::newRow("warning") << kCopy << QStringList{"d|s|0755", "d|dst|0755", "f|dst/s|x|0644"}
                             << QStringList{"s"} << int(QMessageBox::Warning)
                             << QStringList{"Retry", "Ignore", "IgnoreAll", "Abort"}
                             << QList<int>{QMessageBox::Retry, QMessageBox::Ignore,
                                           QMessageBox::NoButton, QMessageBox::Abort};
}

void TestTransfer::boxButtons()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(int, icon);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, buttons);
    QVERIFY(ScratchTree::make(root(), tree));
    QStringList seen;
    QList<int> standard;
    int iIcon = -1;
    bool bStayed = false;

    runJob(pHost, op, items(names), at("@/dst"), {"Abort"}, [&](QMessageBox *box, MProgress *) {
        // Neither Escape nor the title-bar close button answers: a button must be pressed.
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        // Taken before the answer is given: the box must still be visible and no button may count
        // as clicked.
        bStayed = box->isVisible() && !box->clickedButton();
        iIcon = int(box->icon());
        const QList<QAbstractButton *> list = box->buttons();
        for (QAbstractButton *b : list) {
            seen << b->text();
            standard << int(box->standardButton(b));
            if (box->standardButton(b) == QMessageBox::NoButton)
                QCOMPARE(box->buttonRole(b), QMessageBox::AcceptRole);
        }
    });

    QVERIFY(bStayed);
    QCOMPARE(iIcon, icon);
    // Buttons are looked up by label because their order depends on the platform. The comparison
    // of sizes after the loop rules out a button that the row does not list.
    for (int i = 0; i < labels.size(); ++i) {
        const int at = seen.indexOf(labels[i]);
        QVERIFY2(at >= 0, qPrintable(labels[i]));
        QCOMPARE(standard[at], buttons[i]);
    }
    QCOMPARE(seen.size(), labels.size());
}

void TestTransfer::percentAndSpeed_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("speed");

    QTest::newRow("nothing done") << qint64(0) << qint64(1) << qint64(1) << 0
                                  << "Speed: 0.00 MBytes/sec";
    // 199 of 200 is 99.5 percent and shows as 99, so 100 appears only when everything is done.
    QTest::newRow("199 of 200 is truncated")
        << qint64(199) << qint64(200) << qint64(1000) << 99 << "Speed: 0.00 MBytes/sec";
    QTest::newRow("all done") << qint64(200) << qint64(200) << qint64(1000) << 100
                              << "Speed: 0.00 MBytes/sec";
    // 12,345,678 of 20,000,000 is 61.7 percent, cut to 61, while the speed is rounded: 12.345678
    // becomes 12.35. A megabyte is 1,000,000 bytes here.
    QTest::newRow("12,345,678 units in one second")
        << qint64(12345678) << qint64(20000000) << qint64(1000) << 61 << "Speed: 12.35 MBytes/sec";
    // 10,000,001 units in two seconds are 5,000,000.5 per second, shown as 5.00.
    QTest::newRow("10,000,000 bytes in two seconds")
        << qint64(10000001) << qint64(10000002) << qint64(2000) << 99 << "Speed: 5.00 MBytes/sec";
    // The true value would be 500,000,000,000 percent, far beyond an int; the result is held at
    // 101. The speed has no such limit.
    QTest::newRow("more done than counted is above 100")
        << qint64(5000000000) << qint64(1) << qint64(1000) << 101 << "Speed: 5000.00 MBytes/sec";
}

void TestTransfer::percentAndSpeed()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, msecs);
    QFETCH(int, percent);
    QFETCH(QString, speed);
    QCOMPARE(MProgress::percentDone(done, total), percent);
    QCOMPARE(MProgress::speedText(done, msecs), speed);
}

void TestTransfer::returnPressesAbort()
{
    QVERIFY(ScratchTree::make(root(), {"f|a|x|0644"}));
    JobCenter jobs(pHost);
    // Set inside the block, where the center can be asked about the job, and compared once the
    // holder has let the disk go.
    int iAbort = 0;
    {
        const centerutil::DiskHolder holder(jobs, root());
        QVERIFY(holder.held());
        const int iId = jobs.submit(centerutil::job(kDelete, items({"a"}), QString()));
        QPointer<MProgress> dlg = jobs.progressWindow(iId);
        // The window is a view of the job: the main window stays free.
        QVERIFY(!dlg->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // No button is given the focus by the test: Return on the window itself must reach the one
        // that aborts.
        QTest::keyClick(dlg.data(), Qt::Key_Return);
        QVERIFY(centerutil::waitForJob(jobs, iId));
        QTRY_VERIFY(dlg.isNull());
        iAbort = jobs.queue().status(iId).state == JobState::Aborted ? 1 : 0;
    }

    QCOMPARE(iAbort, 1);
    QCOMPARE(TreeSnapshot(root()).describe(), QStringList{"f|a|x|0644"});
}

// Escape closes the progress window, but the job goes on, and each question opens the window
// again with the box over it.
void TestTransfer::escapeHidesJobGoesOn()
{
    QVERIFY(ScratchTree::make(
        root(), {"f|a|A|0644", "f|b|B|0644", "d|dst|0755", "f|dst/a|x|0644", "f|dst/b|y|0644"}));
    QList<bool> visible;
    JobCenter jobs(pHost);
    const auto answerer = BoxAnswerer::inOrder({"Yes", "Yes"});
    // Declared before the hook, which captures it by reference and so sees the number that
    // submit() returns later.
    int iId = 0;
    answerer->setHook([&](QWidget *box) {
        // Asked for at each question and not taken from first, because Escape may have deleted
        // that window and another may stand in its place.
        MProgress *dlg = jobs.progressWindow(iId);
        visible << (dlg && dlg->isVisible() && box->parentWidget() == dlg);
    });
    iId = jobs.submit(centerutil::job(kCopy, items({"a", "b"}), at("@/dst")));
    QPointer<MProgress> first = jobs.progressWindow(iId);
    QTest::keyClick(first.data(), Qt::Key_Escape);
    // Either way of closing counts, hidden or deleted. Both this and the next value are taken
    // before waitForJob lets the job run to its end.
    const bool bClosed = first.isNull() || !first->isVisible();
    const bool bRunning = !jobs.queue().status(iId).hasEnded();
    QVERIFY(centerutil::waitForJob(jobs, iId));
    QTRY_VERIFY(first.isNull());

    QVERIFY(bClosed);
    QVERIFY(bRunning);
    QCOMPARE(shortTexts(answerer->texts()),
             at(QStringList{"Replace file:\n@/dst/a", "Replace file:\n@/dst/b"}));
    // One entry for each question, so the window was up again under both boxes and not just under
    // the first.
    QCOMPARE(visible, (QList<bool>{true, true}));
    QCOMPARE(testutil::readFile(at("@/dst/a")), QByteArray("A"));
    QCOMPARE(testutil::readFile(at("@/dst/b")), QByteArray("B"));
}

// ---------------------------------------------------------------------------------------------
// The panel (here a plain widget) is destroyed with the main window while a job runs.

void TestTransfer::parentDestroyed_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("question open") << "open";
    QTest::newRow("question pending") << "pending";
    QTest::newRow("copy running") << "copying";
}

void TestTransfer::parentDestroyed()
{
    QFETCH(QString, moment);
    QVERIFY(ScratchTree::make(root(), {"f|a|x|0644", "f|b|y|0644", "d|dst|0755"}));
    const qint64 llSize = qint64(512) << 20;
    const QByteArray head = pattern(1 << 20, 3);
    if (moment == QLatin1String("copying"))
        makeLarge(at("@/big"), llSize, head);
    // Counted before the center exists, so that its worker shows up as one more and must be gone
    // again at the end.
    const int iThreads = threadCount();
    // A host of its own, because this test deletes it halfway; pHost belongs to cleanup.
    QPointer<QWidget> host = new QWidget;
    // The center is a child of the host and is deleted with it, so jobs must not be used once host
    // is null.
    auto *jobs = new JobCenter(host);
    // No answers at all: an open question stays open until the hook takes the main window away.
    const auto answerer = BoxAnswerer::inOrder({});
    const int iId = jobs->submit(centerutil::job(
        moment == QLatin1String("copying") ? kCopy : kDelete,
        items(moment == QLatin1String("copying") ? QStringList{"big"} : QStringList{"a", "b"}),
        at("@/dst")));
    QPointer<MProgress> dlg = jobs->progressWindow(iId);

    if (moment == QLatin1String("open")) {
        // Deletes the host from inside the box's own event handling, when calls of the box and the
        // center may still be on the stack. That is the hard case for their destructors.
        answerer->setHook([&host](QWidget *) { delete host; });
        QTRY_VERIFY(host.isNull());
    } else {
        // No events are handled meanwhile, so the question (if any) cannot be shown yet.
        QElapsedTimer clock;
        clock.start();
        const QString wanted = at("@/a");
        // Asks the queue directly every 100 microseconds, until the worker has reached a (pending)
        // or has copied something (copying). After 5 seconds it goes on regardless, and the checks
        // below decide.
        for (;;) {
            const JobStatus status = jobs->queue().status(iId);
            const bool bThere
                = moment == QLatin1String("pending") ? status.csPath == wanted : status.llDone > 0;
            if (bThere || clock.elapsed() > 5000)
                break;
            QThread::usleep(100);
        }
        delete host;
    }

    QVERIFY(host.isNull());
    QVERIFY(dlg.isNull());
    // Delivers what the worker may have posted before it ended, so a late question would have its
    // chance to appear before the check for boxes.
    QCoreApplication::processEvents();
    QVERIFY(!visibleBox());
    // At most as many as before, and not exactly as many, since other threads of the process may
    // have ended in the meantime.
    QTRY_VERIFY(threadCount() <= iThreads);
    if (moment == QLatin1String("copying")) {
        // Stopped halfway: the partial copy never had a name.
        QCOMPARE(
            QDir(at("@/dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    } else {
        // The open question was seen once but never answered; the pending one was never shown. In
        // both cases nothing may be deleted.
        QCOMPARE(answerer->texts().size(), moment == QLatin1String("open") ? 1 : 0);
        QCOMPARE(TreeSnapshot(root()).describe(),
                 (QStringList{"d|dst|0755", "f|a|x|0644", "f|b|y|0644"}));
    }
}

// ---------------------------------------------------------------------------------------------
// Outside reference: a Copy job must give what cp -rP --preserve=mode,ownership gives.

void TestTransfer::referenceTree()
{
    if (QStandardPaths::findExecutable(QStringLiteral("cp")).isEmpty())
        QSKIP("cp is needed as the reference");
    QStringList t{"d|ref|0755",
                  "f|ref/.hidden|h|0600",
                  "d|ref/.hdir|0700",
                  "f|ref/.hdir/.x|x|0644",
                  "d|ref/empty|0755",
                  "d|ref/e|0711",
                  "d|ref/e/empty2|0700",
                  "l|ref/dangling|nowhere/at/all",
                  "l|ref/todir|many/d00",
                  "l|ref/abs|/",
                  "l|ref/tolink|todir",
                  "f|ref/with space|s|0644",
                  "f|ref/ümlaut€|u|0644",
                  "f|ref/new\nline|n|0644",
                  "f|ref/-dash|d|0644",
                  "f|ref/--rf|r|0644",
                  "f|ref/ro|r|0444",
                  "f|ref/suid|s|4755",
                  "f|ref/empty-file||0640",
                  "d|ref/rodir|0755",
                  "f|ref/rodir/in|i|0644",
                  "d|ref/many|0755"};
    // 100 directories with 100 files each. The content is a running number, so no two files are
    // alike: f042 in d07 holds 742.
    for (int d = 0; d < 100; ++d) {
        t << QStringLiteral("d|ref/many/d%1|0755").arg(d, 2, 10, QLatin1Char('0'));
        for (int f = 0; f < 100; ++f)
            t << QStringLiteral("f|ref/many/d%1/f%2|%3|0644")
                     .arg(d, 2, 10, QLatin1Char('0'))
                     .arg(f, 3, 10, QLatin1Char('0'))
                     .arg(d * 100 + f);
    }
    QString deep = QStringLiteral("ref/deep");
    t << QStringLiteral("d|") + deep + QStringLiteral("|0755");
    // Together with ref/deep itself this makes 100 directories inside one another, with a file at
    // the bottom.
    for (int i = 0; i < 99; ++i) {
        deep += QStringLiteral("/d");
        t << QStringLiteral("d|") + deep + QStringLiteral("|0755");
    }
    t << QStringLiteral("f|") + deep + QStringLiteral("/bottom|b|0644");
    QVERIFY(ScratchTree::make(root(), t));
    // Taken away only now, because an ordinary user could not have made the file inside a
    // directory without write permission.
    QVERIFY(::chmod(enc(at("@/ref/rodir")).constData(), 0555) == 0);
    // Five bytes more than 3 MiB, so the last chunk is a short one, with an execute bit in the
    // mode to be carried over.
    QVERIFY(testutil::writeFile(at("@/ref/chunks"), pattern((3 << 20) + 5, 9), 0750));
    QVERIFY(QDir().mkdir(at("@/ours")));
    QVERIFY(QDir().mkdir(at("@/theirs")));

    const JOBRUN run = runJob(pHost, kCopy, items({"ref"}), at("@/ours"), {});
    QCOMPARE(run.slTexts, QStringList());
    // -P copies links as links, which the dangling one and the one to "/" need: followed, the
    // first would fail and the second would pull in the whole system.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                               {QStringLiteral("-rP"), QStringLiteral("--preserve=mode,ownership"),
                                at("@/ref"), at("@/theirs/")}),
             0);

    const QStringList ours = TreeSnapshot(at("@/ours")).describe(true);
    // The directories and files under many alone make 10,100 entries, so this keeps two empty or
    // cut-off listings from passing as equal.
    QVERIFY(ours.size() > 10100);
    QCOMPARE(ours, TreeSnapshot(at("@/theirs")).describe(true));

    // An ordinary user cannot empty a read-only directory (nor can rm -rf).
    if (::geteuid() != 0)
        QVERIFY(::chmod(enc(at("@/ours/ref/rodir")).constData(), 0755) == 0);
    // One YesAll covers the whole tree, so exactly one box is expected. The same tree of odd
    // names, deep nesting and special modes now tests the delete.
    const JOBRUN gone = runJob(pHost, kDelete, items({"ours/ref"}), QString(), {"YesAll"});
    QCOMPARE(gone.slTexts.size(), 1);
    QCOMPARE(TreeSnapshot(at("@/ours")).describe(), QStringList());
}

// Gives the program a main() with a QApplication, which the widgets need. The moc output is
// included after it because the class with Q_OBJECT stands in this source file and not in a
// header.
QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
