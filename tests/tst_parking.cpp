// SPDX-License-Identifier: GPL-2.0-or-later
// Jobs that ask at the end: what needs an answer waits in the job's pending questions while the
// rest is done, and the answers given through the queue are carried out on the disk.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "engineutil.h"
#include "fileutil.h"
#include "jobqueue.h"
#include "jobutil.h"
#include "nsutil.h"
#include "treeutil.h"

using engineutil::TableAsker;
using jobutil::copyJob;
using jobutil::entriesOf;
using jobutil::modifiedOf;
using jobutil::setModified;
using jobutil::waitEnded;
using testutil::readFile;
using testutil::writeFile;
using transferutil::pattern;

namespace {

// The three times are ordered kOlder < kSourceTime < kNewer. A destination stamped kOlder loses to
// the source under ReplaceOlder, and one stamped kNewer stays.
constexpr time_t kSourceTime = 1500000000;
constexpr time_t kOlder = 1000000000;
constexpr time_t kNewer = 2000000000;

// Takes the job by value, so the caller's own job is untouched and the changed copy can go
// straight to submit(), or have its op set first.
TransferJob askingAtEnd(TransferJob job)
{
    job.bAskAtEnd = true;
    return job;
}

// The item parked for dst, or 0.
int itemFor(const QList<PendingQuestion> &questions, const QString &dst)
{
    // Questions are matched by exact destination path, so dst must be spelled as the job builds
    // it: the destination folder, a slash, then the path below it. The first match wins.
    for (const PendingQuestion &question : questions) {
        if (question.csDestination == dst)
            return question.iItem;
    }
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// each data row, so every run starts on fresh folders. Each test builds its own queue and asker.
// The pattern is to submit, wait for JobState::Waiting, answer by item number, wait for the end,
// then compare the disk. The job works while the test goes on, so whatever it changes after an
// answer is polled with QTRY_ macros, and what must hold as soon as a call returns is compared
// directly.
class TestParking : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void conflictsWaitAndTakeTheirAnswers();
    void answerGivenWhileTheJobRuns();
    void failureTakesOnlyItsAnswers();
    void moveKeepsParkedSources_data();
    void moveKeepsParkedSources();
    void moveItemParksItsRename();
    void lateFileLeavesItsFolderAsCopied();
    void hardLinksKept_data();
    void hardLinksKept();
    void abortWhileWaiting_data();
    void abortWhileWaiting();
    void withoutTheOptionTheAskerIsCalledAtOnce();

private:
    // Owns the folder tree of the current test. Resetting it deletes the tree from the disk.
    std::unique_ptr<QTemporaryDir> tmp;
    QString src;
    QString dst;
    // Path of the tmpfs a test has mounted, empty if there is none. It is set right after a
    // successful mount, so that cleanup() knows what to unmount.
    QString mounted;
};

void TestParking::init()
{
    // If this fails, Qt Test does not run the test function, so the tests can rely on src and dst
    // being set.
    QVERIFY(jobutil::makeSourceAndDestination(tmp, src, dst));
}

void TestParking::cleanup()
{
    // Unmounting is done here and not at the end of a test because a failing QVERIFY or QCOMPARE
    // returns from the test at once. It has to come before tmp.reset(), since a folder that is a
    // mount point cannot be removed. MNT_DETACH lets it succeed even while something in the mount
    // is still open.
    if (!mounted.isEmpty())
        ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    mounted.clear();
    tmp.reset();
}

// 1,000 files, every hundredth already at the destination: the 990 others are copied before any
// question, and each pair of conflicts gets one answer, given one by one or for both at once.
void TestParking::conflictsWaitAndTakeTheirAnswers()
{
    QVERIFY(QDir().mkpath(src + "/tree"));
    QVERIFY(QDir().mkpath(dst + "/tree"));
    // Pads the number to four digits: 0 gives f0000.dat and 900 gives f0900.dat.
    const auto name = [](int i) {
        return QString("f%1.dat").arg(i, 4, 10, QLatin1Char('0'));
    };
    // Each file has its own length, 1000 + i bytes, so contents that end up under the wrong name
    // show in the comparisons.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(writeFile(src + "/tree/" + name(i), pattern(1000 + i, i)));
    // Conflict k is file 100 * k; what stands at the destination decides "older" and "smaller".
    const auto conflict = [&](int k) {
        return dst + "/tree/" + name(100 * k);
    };
    for (int k = 0; k < 10; ++k) {
        // Sizes for ReplaceSmaller: conflict 8 has 1 byte against the source's 1800, conflict 9
        // has 5000 against 1900. The others hold the 3 bytes "old".
        const QByteArray old = k == 8 ? QByteArray("x") : k == 9 ? pattern(5000, 99) : "old";
        QVERIFY(writeFile(conflict(k), old));
        QVERIFY(setModified(src + "/tree/" + name(100 * k), kSourceTime));
        // Times for ReplaceOlder: the destination of conflict 7 is newer than its source, and that
        // of the other nine is older. The time is set after the write, which would otherwise
        // replace it with the current time.
        QVERIFY(setModified(conflict(k), k == 7 ? kNewer : kOlder));
    }
    JobQueue queue;
    // The asker gets no prepared answers. Its slTexts list shows below whether the job turned to
    // it.
    TableAsker asker({});
    const int iId = queue.submit(askingAtEnd(copyJob({src + "/tree"}, dst)), asker);
    // Copying 990 files may take longer than the 5 seconds QTRY_COMPARE allows by default, hence
    // 20.
    QTRY_COMPARE_WITH_TIMEOUT(queue.status(iId).state, JobState::Waiting, 20000);
    QCOMPARE(asker.slTexts, QStringList());
    QCOMPARE(queue.status(iId).iPending, 10);
    QCOMPARE(queue.status(iId).waitingText(), QString("waiting for 10 answers"));
    // Compared without retrying: once the job is Waiting, everything that needs no answer must be
    // complete on the disk.
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 != 0)
            QCOMPARE(readFile(dst + "/tree/" + name(i)), pattern(1000 + i, i));
    }
    QCOMPARE(readFile(conflict(0)), QByteArray("old"));
    // The 1000 names and nothing beside them: no second copy of a conflicting file has appeared
    // while its question is open.
    QCOMPARE(entriesOf(dst + "/tree").size(), 1000);

    // This list is a snapshot taken once. Its item numbers are used for all the answers below, so
    // they must stay valid while the job resumes and waits again.
    const QList<PendingQuestion> questions = queue.pendingQuestions(iId);
    QCOMPARE(questions.size(), 10);
    const PendingQuestion first
        = *std::find_if(questions.begin(), questions.end(), [&](const PendingQuestion &question) {
              return question.csDestination == conflict(9);
          });
    QVERIFY(first.bConflict);
    QCOMPARE(first.csSource, src + "/tree/" + name(900));
    QCOMPARE(first.csText, "Replace file:\n" + conflict(9));
    // File 900 is 1000 + 900 = 1900 bytes long. The destination's 5000 bytes are those written for
    // conflict 9.
    QCOMPARE(first.llSourceSize, qint64(1900));
    QCOMPARE(first.llDestinationSize, qint64(5000));
    QCOMPARE(first.llSourceModified, qint64(kSourceTime));
    QCOMPARE(first.llDestinationModified, qint64(kOlder));
    const auto items = [&](int k1, int k2) {
        return QList<int>{itemFor(questions, conflict(k1)), itemFor(questions, conflict(k2))};
    };

    // One answer: the job carries it out, then waits for the rest.
    QCOMPARE(queue.answer(iId, {itemFor(questions, conflict(0))}, PendingAnswer::Replace), 1);
    // The count has to drop by the time answer() returns, before the file itself is replaced, so
    // it is compared without retrying.
    QCOMPARE(queue.status(iId).iPending, 9);
    QTRY_COMPARE(readFile(conflict(0)), pattern(1000, 0));
    // The new contents can be visible a moment before the job is back to Waiting, so the state is
    // polled separately.
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    QCOMPARE(queue.status(iId).waitingText(), QString("waiting for 9 answers"));
    // The next answers are given without waiting in between, so some may arrive while the job is
    // carrying out earlier ones. The value returned is the number of items that took the answer.
    QCOMPARE(queue.answer(iId, {itemFor(questions, conflict(1))}, PendingAnswer::Replace), 1);
    QCOMPARE(queue.answer(iId, items(2, 3), PendingAnswer::Skip), 2);
    QCOMPARE(queue.answer(iId, items(4, 5), PendingAnswer::KeepBoth), 2);
    // One answer for two items is judged item by item: the destination of conflict 6 is older than
    // its source and is replaced, that of 7 is newer and stays.
    QCOMPARE(queue.answer(iId, items(6, 7), PendingAnswer::ReplaceOlder), 2);
    // Conflict 8 is replaced, as 1 byte is less than 1800. Conflict 9 stays, as 5000 is more than
    // 1900. These are the last two open questions, so the job can end after them.
    QCOMPARE(queue.answer(iId, items(8, 9), PendingAnswer::ReplaceSmaller), 2);
    // Answered already: nothing takes it again.
    QCOMPARE(queue.answer(iId, items(8, 9), PendingAnswer::Replace), 0);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);

    const QByteArray kept = "old";
    QCOMPARE(readFile(conflict(1)), pattern(1100, 100));
    QCOMPARE(readFile(conflict(2)), kept);
    QCOMPARE(readFile(conflict(3)), kept);
    QCOMPARE(readFile(conflict(4)), kept);
    // With KeepBoth the file already there keeps its name, and the incoming one gets " (2)" before
    // its extension.
    QCOMPARE(readFile(dst + "/tree/f0400 (2).dat"), pattern(1400, 400));
    QCOMPARE(readFile(conflict(5)), kept);
    QCOMPARE(readFile(dst + "/tree/f0500 (2).dat"), pattern(1500, 500));
    QCOMPARE(readFile(conflict(6)), pattern(1600, 600));
    // A replaced file takes over the source's modification time, not the time of the copy.
    QCOMPARE(modifiedOf(conflict(6)), kSourceTime);
    QCOMPARE(readFile(conflict(7)), kept);
    QCOMPARE(modifiedOf(conflict(7)), kNewer);
    QCOMPARE(readFile(conflict(8)), pattern(1800, 800));
    QCOMPARE(readFile(conflict(9)), pattern(5000, 99));
    // 1000 names plus the two " (2)" files from KeepBoth.
    QCOMPARE(entriesOf(dst + "/tree").size(), 1002);
    // Done is the 990 files without a conflict plus conflicts 0, 1, 4, 5, 6 and 8. Skipped is 2
    // and 3 by answer, and 7 and 9 because the condition did not hold. The summary is the single
    // text the asker receives.
    QCOMPARE(asker.slTexts, QStringList{"Done: 996, skipped: 4, failed: 0"});
    QVERIFY(queue.pendingQuestions(iId).isEmpty());
}

// At any time: an answer given as soon as the item is parked is carried out at the end all the
// same, whether the job had reached it or not.
void TestParking::answerGivenWhileTheJobRuns()
{
    QVERIFY(writeFile(src + "/a", pattern(3000, 1)));
    // 9 MiB, to give the job something to be busy with when the answer about a comes in. The test
    // does not depend on that timing: either order must give the same result.
    QVERIFY(writeFile(src + "/b", pattern(9 << 20, 2)));
    QVERIFY(writeFile(dst + "/a", "old"));
    JobQueue queue;
    TableAsker asker({});
    int iId = 0;
    // With this as context, the lambda runs in the test's thread whichever thread emits the
    // signal. It uses the job number it is handed, because iId is set only once submit() has
    // returned. The check for an empty list covers signals that come when nothing is pending, such
    // as after the answer has been taken.
    connect(&queue, &JobQueue::questionsChanged, this, [&](int iJob) {
        const QList<PendingQuestion> questions = queue.pendingQuestions(iJob);
        if (!questions.isEmpty())
            queue.answer(iJob, {questions.first().iItem}, PendingAnswer::Replace);
    });
    iId = queue.submit(askingAtEnd(copyJob({src + "/a", src + "/b"}, dst)), asker);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);
    QCOMPARE(readFile(dst + "/a"), pattern(3000, 1));
    QCOMPARE(readFile(dst + "/b"), pattern(9 << 20, 2));
    // Nothing was skipped or failed, so there is no closing summary either.
    QCOMPARE(asker.slTexts, QStringList());
}

// A file whose copy fails once its replacement was agreed to (a folder stands at its name) is
// parked again, for Retry, Skip or Abort only.
void TestParking::failureTakesOnlyItsAnswers()
{
    QVERIFY(writeFile(src + "/x", pattern(100, 3)));
    // The folder's name makes this a conflict at first. After Replace, opening it for writing
    // fails with EISDIR.
    QVERIFY(QDir().mkpath(dst + "/x"));
    QVERIFY(writeFile(dst + "/x/inside", "kept"));
    JobQueue queue;
    TableAsker asker({});
    const int iId = queue.submit(askingAtEnd(copyJob({src + "/x"}, dst)), asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    const int iConflict = queue.pendingQuestions(iId).value(0).iItem;
    QCOMPARE(queue.answer(iId, {iConflict}, PendingAnswer::Replace), 1);
    // Polling the count first matters: the answer brought it down to 0, so 1 means that the
    // failure has been parked. The state alone might still be the Waiting from before the answer.
    QTRY_COMPARE(queue.status(iId).iPending, 1);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    const PendingQuestion failure = queue.pendingQuestions(iId).value(0);
    QVERIFY(!failure.bConflict);
    QCOMPARE(failure.csText,
             "Unable to open destination file:\n" + dst + "/x\n" + QString(strerror(EISDIR)));
    // Returning 0 means the answer was refused. The question stays open, as the Retry below is
    // accepted for the same item.
    QCOMPARE(queue.answer(iId, {failure.iItem}, PendingAnswer::Replace), 0);
    QCOMPARE(queue.answer(iId, {failure.iItem}, PendingAnswer::KeepBoth), 0);
    QCOMPARE(queue.answer(iId, {failure.iItem}, PendingAnswer::Retry), 1);
    // Tried again, it fails again: parked once more, as a new item.
    QTRY_COMPARE(queue.status(iId).iPending, 1);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    const PendingQuestion again = queue.pendingQuestions(iId).value(0);
    // A new number for each attempt keeps an answer meant for the earlier failure from being taken
    // for this one.
    QVERIFY(again.iItem != failure.iItem);
    QCOMPARE(again.csText, failure.csText);
    QCOMPARE(queue.answer(iId, {again.iItem}, PendingAnswer::Skip), 1);
    QVERIFY(waitEnded(queue, iId));
    // Skipping a failure is not the same as skipping a conflict: the file counts as failed, not
    // skipped, and the job ends as Failed.
    QCOMPARE(queue.status(iId).state, JobState::Failed);
    QCOMPARE(queue.status(iId).llFailed, qint64(1));
    QCOMPARE(entriesOf(dst + "/x"), QStringList{"inside"});
    QCOMPARE(readFile(src + "/x"), pattern(100, 3));
    QCOMPARE(asker.slTexts, QStringList{"Done: 0, skipped: 0, failed: 1"});
}

void TestParking::moveKeepsParkedSources_data()
{
    // The answer given about b. The one about a is Replace in both rows.
    QTest::addColumn<PendingAnswer>("forB");
    QTest::newRow("both replaced: the source tree goes") << PendingAnswer::Replace;
    QTest::newRow("one skipped: its folders stay") << PendingAnswer::Skip;
}

// A move to another file system copies each file and takes its source once the copy is whole and
// flushed: a parked file keeps its source, and so do the folders above it, until it is settled.
void TestParking::moveKeepsParkedSources()
{
    QFETCH(PendingAnswer, forB);
    // Mounting needs the namespaces that main() tries to enter. Where the system does not allow
    // them, the test is skipped and not failed.
    if (!nsutil::namespaceError().isEmpty())
        QSKIP(qPrintable(nsutil::namespaceError()));
    // A tmpfs on dst puts source and destination on different file systems, where rename() cannot
    // work. It must be mounted before anything is created in dst, or the mount would hide it.
    QVERIFY(::mount("tmpfs", QFile::encodeName(dst).constData(), "tmpfs", 0, "size=16m") == 0);
    mounted = dst;
    QVERIFY(QDir().mkpath(src + "/tree/sub"));
    QVERIFY(QDir().mkpath(dst + "/tree/sub"));
    QVERIFY(writeFile(src + "/tree/sub/a", pattern(2000, 1)));
    QVERIFY(writeFile(src + "/tree/sub/b", pattern(3000, 2)));
    QVERIFY(writeFile(src + "/tree/sub/c", pattern(4000, 3)));
    QVERIFY(writeFile(src + "/tree/d", pattern(5000, 4)));
    QVERIFY(writeFile(dst + "/tree/sub/a", "old a"));
    QVERIFY(writeFile(dst + "/tree/sub/b", "old b"));
    TransferJob job = askingAtEnd(copyJob({src + "/tree"}, dst));
    job.op = TransferOp::Move;
    JobQueue queue;
    TableAsker asker({});
    const int iId = queue.submit(job, asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    QCOMPARE(queue.status(iId).iPending, 2);
    // The file d is already gone from the source, while sub stays because a and b in it are
    // waiting. In sub, c has been moved.
    QCOMPARE(entriesOf(src + "/tree"), QStringList{"sub"});
    QCOMPARE(entriesOf(src + "/tree/sub"), QStringList({"a", "b"}));
    QCOMPARE(readFile(dst + "/tree/sub/c"), pattern(4000, 3));
    QCOMPARE(readFile(dst + "/tree/d"), pattern(5000, 4));
    QCOMPARE(readFile(dst + "/tree/sub/a"), QByteArray("old a"));
    const QList<PendingQuestion> questions = queue.pendingQuestions(iId);
    QCOMPARE(queue.answer(iId, {itemFor(questions, dst + "/tree/sub/a")}, PendingAnswer::Replace),
             1);
    // The source is removed after its copy is finished, so its disappearance is what to wait for
    // before looking at the rest.
    QTRY_VERIFY(!QFile::exists(src + "/tree/sub/a"));
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    // The folders still hold b.
    QCOMPARE(entriesOf(src + "/tree/sub"), QStringList{"b"});
    QCOMPARE(queue.answer(iId, {itemFor(questions, dst + "/tree/sub/b")}, forB), 1);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(readFile(dst + "/tree/sub/a"), pattern(2000, 1));
    // With Replace the last file leaves the source, and sub and tree go with it. With Skip, b
    // stays where it was, with the folders above it, and the destination keeps its old b.
    if (forB == PendingAnswer::Replace) {
        QCOMPARE(queue.status(iId).state, JobState::Done);
        QVERIFY(!QFileInfo::exists(src + "/tree"));
        QCOMPARE(entriesOf(src), QStringList());
        QCOMPARE(readFile(dst + "/tree/sub/b"), pattern(3000, 2));
    } else {
        QCOMPARE(entriesOf(src + "/tree"), QStringList{"sub"});
        QCOMPARE(entriesOf(src + "/tree/sub"), QStringList{"b"});
        QCOMPARE(readFile(src + "/tree/sub/b"), pattern(3000, 2));
        QCOMPARE(readFile(dst + "/tree/sub/b"), QByteArray("old b"));
    }
}

// On one file system a move is a rename: an item whose name is taken waits with its source.
void TestParking::moveItemParksItsRename()
{
    // Nothing is mounted here, unlike in moveKeepsParkedSources(), so both folders stay on the
    // file system of the temporary folder.
    QVERIFY(writeFile(src + "/x", pattern(700, 5)));
    QVERIFY(writeFile(src + "/y", pattern(800, 6)));
    QVERIFY(writeFile(dst + "/x", "old"));
    TransferJob job = askingAtEnd(copyJob({src + "/x", src + "/y"}, dst));
    job.op = TransferOp::Move;
    JobQueue queue;
    TableAsker asker({});
    const int iId = queue.submit(job, asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    // Nothing stood in the way of y, so it has been moved already. x is still in the source until
    // its question is answered.
    QCOMPARE(entriesOf(src), QStringList{"x"});
    QCOMPARE(readFile(dst + "/y"), pattern(800, 6));
    const PendingQuestion question = queue.pendingQuestions(iId).value(0);
    QCOMPARE(question.csSource, src + "/x");
    QCOMPARE(question.csDestination, dst + "/x");
    QCOMPARE(queue.answer(iId, {question.iItem}, PendingAnswer::KeepBoth), 1);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);
    QCOMPARE(entriesOf(src), QStringList());
    // A name without an extension gets " (2)" at its end.
    QCOMPARE(entriesOf(dst), QStringList({"x", "x (2)", "y"}));
    QCOMPARE(readFile(dst + "/x"), QByteArray("old"));
    QCOMPARE(readFile(dst + "/x (2)"), pattern(700, 5));
}

void TestParking::hardLinksKept_data()
{
    QTest::addColumn<PendingAnswer>("answer");
    // The name in the destination under which h1 arrives: its own when it replaces the old file,
    // "h1 (2)" when both are kept.
    QTest::addColumn<QString>("linked");
    QTest::newRow("replaced") << PendingAnswer::Replace << "h1";
    QTest::newRow("kept both") << PendingAnswer::KeepBoth << "h1 (2)";
}

// Two names of one file, one of them waiting: answered, it becomes a link to the other's copy, as
// it would have been had it been answered at once.
void TestParking::hardLinksKept()
{
    QFETCH(PendingAnswer, answer);
    QFETCH(QString, linked);
    QVERIFY(QDir().mkpath(src + "/tree"));
    QVERIFY(QDir().mkpath(dst + "/tree"));
    QVERIFY(writeFile(src + "/tree/h1", pattern(6000, 7)));
    // h1 and h2 become two names of one inode. Just h1 has a counterpart in the destination, so h2
    // is copied while h1 waits.
    QVERIFY(::link(QFile::encodeName(src + "/tree/h1").constData(),
                   QFile::encodeName(src + "/tree/h2").constData())
            == 0);
    QVERIFY(writeFile(dst + "/tree/h1", "old"));
    JobQueue queue;
    TableAsker asker({});
    const int iId = queue.submit(askingAtEnd(copyJob({src + "/tree"}, dst)), asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    QCOMPARE(queue.answer(iId, {queue.pendingQuestions(iId).value(0).iItem}, answer), 1);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);
    struct stat stLinked;
    struct stat stOther;
    QVERIFY(::stat(QFile::encodeName(dst + "/tree/" + linked).constData(), &stLinked) == 0);
    QVERIFY(::stat(QFile::encodeName(dst + "/tree/h2").constData(), &stOther) == 0);
    // Both names are on one file system, so equal inode numbers mean one file. A link count of 2
    // shows that there is no further name for it.
    QCOMPARE(stLinked.st_ino, stOther.st_ino);
    QCOMPARE(stLinked.st_nlink, nlink_t(2));
    QCOMPARE(readFile(dst + "/tree/h2"), pattern(6000, 7));
    QCOMPARE(readFile(dst + "/tree/h1"),
             answer == PendingAnswer::Replace ? pattern(6000, 7) : QByteArray("old"));
    // Replaced, the folder holds h1 and h2. With both kept, it holds h1, "h1 (2)" and h2.
    QCOMPARE(entriesOf(dst + "/tree").size(), answer == PendingAnswer::Replace ? 2 : 3);
}

// A file that failed in a folder the job made (the disk was full) is retried once there is room:
// the folder then has the source's mode and times again, as after its contents went in.
void TestParking::lateFileLeavesItsFolderAsCopied()
{
    if (!nsutil::namespaceError().isEmpty())
        QSKIP(qPrintable(nsutil::namespaceError()));
    const QByteArray disk = QFile::encodeName(dst);
    // 64 KiB has room for the 1000 bytes of a but not for the 256 KiB of b, so b fails with
    // ENOSPC.
    QVERIFY(::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k") == 0);
    mounted = dst;
    QVERIFY(QDir().mkpath(src + "/tree"));
    QVERIFY(writeFile(src + "/tree/a", pattern(1000, 1)));
    QVERIFY(writeFile(src + "/tree/b", pattern(256 << 10, 2)));
    QVERIFY(::chmod(QFile::encodeName(src + "/tree").constData(), 0750) == 0);
    // Set after the files are written, because creating an entry in a folder changes the folder's
    // modification time.
    QVERIFY(setModified(src + "/tree", kOlder));
    JobQueue queue;
    TableAsker asker({});
    const int iId = queue.submit(askingAtEnd(copyJob({src + "/tree"}, dst)), asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    const PendingQuestion failure = queue.pendingQuestions(iId).value(0);
    QCOMPARE(failure.csText,
             "Error writing file:\n" + dst + "/tree/b\n" + QString(strerror(ENOSPC)));
    // What had been written of b before the disk was full is gone again; no partial file stays
    // while the question waits.
    QCOMPARE(entriesOf(dst + "/tree"), QStringList{"a"});
    // The folder already has its final time while b is waiting. Creating b later changes it, so
    // the job has to set it a second time, which the same comparison after the retry checks.
    QCOMPARE(modifiedOf(dst + "/tree"), kOlder);
    // Remounting with a larger size keeps the contents of the tmpfs, so a and the folder are still
    // there when b is retried.
    QVERIFY(::mount(nullptr, disk.constData(), nullptr, MS_REMOUNT, "size=4m") == 0);
    QCOMPARE(queue.answer(iId, {failure.iItem}, PendingAnswer::Retry), 1);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);
    QCOMPARE(readFile(dst + "/tree/b"), pattern(256 << 10, 2));
    QCOMPARE(modifiedOf(dst + "/tree"), kOlder);
    // The mask removes the file type bits and leaves the permission bits with setuid, setgid and
    // sticky.
    QCOMPARE(testutil::modeOf(dst + "/tree") & 07777, mode_t(0750));
}

void TestParking::abortWhileWaiting_data()
{
    // The two ways to end the job, by queue.abort() or by an Abort answer to one question, must
    // leave the same state behind.
    QTest::addColumn<bool>("bByAnswer");
    QTest::newRow("aborted from the Jobs view") << false;
    QTest::newRow("answered Abort") << true;
}

// Answers given but not carried out yet go with the job: nothing more is written.
void TestParking::abortWhileWaiting()
{
    QFETCH(bool, bByAnswer);
    QVERIFY(writeFile(src + "/a", pattern(2 << 20, 1)));
    QVERIFY(writeFile(src + "/b", pattern(3 << 20, 2)));
    QVERIFY(writeFile(src + "/c", pattern(1000, 3)));
    QVERIFY(writeFile(dst + "/a", "old a"));
    QVERIFY(writeFile(dst + "/b", "old b"));
    JobQueue queue;
    TableAsker asker({});
    const int iId
        = queue.submit(askingAtEnd(copyJob({src + "/a", src + "/b", src + "/c"}, dst)), asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    const QList<PendingQuestion> questions = queue.pendingQuestions(iId);
    QCOMPARE(questions.size(), 2);
    // Paused first, so that the answer about a is in but not carried out when the abort comes.
    queue.pause(iId);
    // A paused job still takes answers: the item is accepted and counted, but its file is not
    // touched yet.
    QCOMPARE(queue.answer(iId, {itemFor(questions, dst + "/a")}, PendingAnswer::Replace), 1);
    // Abort is given for b alone but ends the whole job, including the Replace already accepted
    // for a.
    if (bByAnswer)
        QCOMPARE(queue.answer(iId, {itemFor(questions, dst + "/b")}, PendingAnswer::Abort), 1);
    else
        queue.abort(iId);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Aborted);
    // Nothing is left to answer.
    QCOMPARE(queue.status(iId).iPending, 0);
    QVERIFY(queue.pendingQuestions(iId).isEmpty());
    QCOMPARE(entriesOf(dst), QStringList({"a", "b", "c"}));
    // The accepted Replace was dropped with the job, so a still has its old contents.
    QCOMPARE(readFile(dst + "/a"), QByteArray("old a"));
    QCOMPARE(readFile(dst + "/b"), QByteArray("old b"));
    // c had no conflict and was copied before the job began to wait. Aborting does not take it
    // back.
    QCOMPARE(readFile(dst + "/c"), pattern(1000, 3));
}

void TestParking::withoutTheOptionTheAskerIsCalledAtOnce()
{
    QVERIFY(writeFile(src + "/a", pattern(1000, 1)));
    QVERIFY(writeFile(src + "/b", pattern(2000, 2)));
    QVERIFY(writeFile(dst + "/a", "old"));
    JobQueue queue;
    // Counts the questionsChanged signals, to show at the end that nothing was parked.
    QSignalSpy parked(&queue, &JobQueue::questionsChanged);
    TableAsker asker({"No"});
    // The question comes before b is copied.
    bool bBeforeB = false;
    // Looks at the disk at the moment of the question. If b were copied first, as it is for a job
    // that asks at the end, it would exist by then.
    asker.hook = [&](const QString &) {
        bBeforeB = !QFile::exists(dst + "/b");
    };
    const int iId = queue.submit(copyJob({src + "/a", src + "/b"}, dst), asker);
    QVERIFY(waitEnded(queue, iId));
    // "No" counts as a skip, and the summary comes through the same asker after the question.
    QCOMPARE(asker.slTexts,
             QStringList({"Replace file:\n" + dst + "/a", "Done: 1, skipped: 1, failed: 0"}));
    QVERIFY(bBeforeB);
    QCOMPARE(parked.count(), 0);
    // A skipped conflict still ends in Done; compare Failed for a skipped failure in
    // failureTakesOnlyItsAnswers().
    QCOMPARE(queue.status(iId).state, JobState::Done);
    QCOMPARE(readFile(dst + "/a"), QByteArray("old"));
    QCOMPARE(readFile(dst + "/b"), pattern(2000, 2));
}

int main(int argc, char *argv[])
{
    // This comes before QCoreApplication because Linux lets a process enter a new user namespace
    // only while it has a single thread, and Qt may start others. The outcome is not checked here:
    // the tests that mount something ask namespaceError() and skip themselves, and the rest run
    // either way.
    nsutil::enterNamespaces();
    QCoreApplication app(argc, argv);
    TestParking test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_parking.moc"
