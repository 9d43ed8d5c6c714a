// SPDX-License-Identifier: GPL-2.0-or-later

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "engineutil.h"
#include "fileutil.h"
#include "jobqueue.h"
#include "jobutil.h"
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

// Exercises JobQueue without any windows. Each test submits jobs together with a TableAsker, which
// gives prepared answers and records the texts it was shown. To act on a job at a known point, a
// hook on the asker calls the queue while a question is open. The queue lives on the test's
// thread, so its changes arrive only while the test runs the event loop, as QTRY_COMPARE and
// waitEnded do.
class TestJobQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startedJobsBothFinish_data();
    void startedJobsBothFinish();
    void queuedJobWaitsForTheOneBefore();
    void pauseHoldsAndResumeFinishes();
    void movedUpJobStartsFirst();
    void abortLeavesNoPartialFile_data();
    void abortLeavesNoPartialFile();
    void identicalFilesAreNotAsked_data();
    void identicalFilesAreNotAsked();

private:
    // Sources a (small, with an older copy at the destination) and big, in that order: the
    // question about a is where a test acts on the running job.
    void makeConflictPair();
    // iId is taken by reference because the hook has to be in place before submit returns the id.
    void actOnQuestion(JobQueue &queue, TableAsker &asker, int &iId, void (JobQueue::*act)(int));

    // Replaced for each test; the unique_ptr removes the earlier directory when it is given a new
    // one, so no cleanup slot is needed.
    std::unique_ptr<QTemporaryDir> tmp;
    QString src;
    QString dst;
};

void TestJobQueue::init()
{
    QVERIFY(jobutil::makeSourceAndDestination(tmp, src, dst));
}

void TestJobQueue::makeConflictPair()
{
    QVERIFY(writeFile(src + "/a", pattern(1000, 1)));
    QVERIFY(writeFile(src + "/big", pattern(8 << 20, 2)));
    // The old copy is 3 bytes against 1000 in the source. It has to differ, because a copy onto an
    // identical file asks nothing and the hook would never run.
    QVERIFY(writeFile(dst + "/a", "old"));
}

// The hook runs on the job's thread while the engine waits for the answer; the act is handed to
// the queue's thread, which owns the job list.
void TestJobQueue::actOnQuestion(JobQueue &queue, TableAsker &asker, int &iId,
                                 void (JobQueue::*act)(int))
{
    // The id is read only when the act runs on the queue's thread. That thread is still inside
    // submit when the question can first come up, and it handles the call only once it is back in
    // the event loop, after the id has been assigned. The blocking connection holds the answer
    // back until the act is done; called from the queue's own thread it would deadlock.
    asker.hook = [&queue, &iId, act](const QString &) {
        QMetaObject::invokeMethod(
            &queue, [&queue, &iId, act] { (queue.*act)(iId); }, Qt::BlockingQueuedConnection);
    };
}

void TestJobQueue::startedJobsBothFinish_data()
{
    QTest::addColumn<bool>("bParallel");
    // The state expected of the second job straight after its submit; how both jobs end is the
    // same in either row.
    QTest::addColumn<JobState>("secondAtStart");
    QTest::newRow("same devices: one at a time") << false << JobState::Queued;
    QTest::newRow("parallel allowed") << true << JobState::Running;
}

void TestJobQueue::startedJobsBothFinish()
{
    QFETCH(bool, bParallel);
    QFETCH(JobState, secondAtStart);
    QVERIFY(QDir().mkpath(src + "/one/deep"));
    QVERIFY(writeFile(src + "/one/deep/f", pattern(300000, 3)));
    QVERIFY(writeFile(src + "/two", pattern(2 << 20, 4)));
    QVERIFY(QDir().mkpath(dst + "/1"));
    QVERIFY(QDir().mkpath(dst + "/2"));
    JobQueue queue;
    queue.setParallel(bParallel);
    // Has no answers to give, as nothing should be asked here. The test checks at the end that no
    // text was shown.
    TableAsker asker1({});
    TableAsker asker2({});
    const int i1 = queue.submit(copyJob({src + "/one"}, dst + "/1"), asker1);
    const int i2 = queue.submit(copyJob({src + "/two"}, dst + "/2"), asker2);
    QCOMPARE(queue.status(i1).state, JobState::Running);
    QCOMPARE(queue.status(i2).state, secondAtStart);
    // Counts waiting jobs as well as running ones, so it is 2 in both rows.
    QCOMPARE(queue.activeCount(), 2);
    QVERIFY(waitEnded(queue, i1));
    QVERIFY(waitEnded(queue, i2));
    QCOMPARE(queue.status(i1).state, JobState::Done);
    QCOMPARE(queue.status(i2).state, JobState::Done);
    QCOMPARE(readFile(dst + "/1/one/deep/f"), pattern(300000, 3));
    QCOMPARE(readFile(dst + "/2/two"), pattern(2 << 20, 4));
    QCOMPARE(asker1.slTexts, QStringList());
    QCOMPARE(asker2.slTexts, QStringList());
    QCOMPARE(queue.activeCount(), 0);
    QCOMPARE(queue.status(i2).llDone, queue.status(i2).llTotal);
}

void TestJobQueue::queuedJobWaitsForTheOneBefore()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(writeFile(src + QString("/f%1").arg(i), pattern(1 << 20, 10 + i)));
    JobQueue queue;
    // Only the queue's order may hold the second job back, not the shared disk.
    queue.setParallel(true);
    QStringList events;
    // A job may report the running state more than once, so only its first start is recorded.
    connect(&queue, &JobQueue::stateChanged, this, [&](int iId) {
        const QString start = QString("start %1").arg(iId);
        if (queue.status(iId).state == JobState::Running && !events.contains(start))
            events << start;
    });
    connect(&queue, &JobQueue::jobFinished, this,
            [&](int iId) { events << QString("end %1").arg(iId); });
    TableAsker a1({});
    TableAsker a2({});
    TableAsker a3({});
    const int i1 = queue.submit(copyJob({src + "/f0"}, dst, true), a1);
    const int i2 = queue.submit(copyJob({src + "/f1"}, dst, true), a2);
    // Submitted without the queued flag, so it starts at once although the second job, ahead of it
    // in the list, is still waiting.
    const int i3 = queue.submit(copyJob({src + "/f2"}, dst), a3);
    QCOMPARE(queue.status(i2).state, JobState::Queued);
    QCOMPARE(queue.status(i3).state, JobState::Running);
    QVERIFY(waitEnded(queue, i2));
    QVERIFY(waitEnded(queue, i3));
    // Only these two positions are compared, because the events of the third job may fall anywhere
    // between them.
    QVERIFY(events.indexOf(QString("start %1").arg(i2))
            > events.indexOf(QString("end %1").arg(i1)));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readFile(dst + QString("/f%1").arg(i)), pattern(1 << 20, 10 + i));
}

void TestJobQueue::pauseHoldsAndResumeFinishes()
{
    makeConflictPair();
    JobQueue queue;
    TableAsker asker({"Yes"});
    int iId = 0;
    // Installed before submit, since the question may come as soon as the job runs. The pause is
    // thus requested while the question about a is open, before big is begun.
    actOnQuestion(queue, asker, iId, &JobQueue::pause);
    iId = queue.submit(copyJob({src + "/a", src + "/big"}, dst), asker);
    QTRY_COMPARE(queue.status(iId).state, JobState::Paused);
    const qint64 llHeldAt = queue.status(iId).llDone;
    // Nothing may happen for a while: there is no signal to wait for.
    QTest::qWait(300);
    QCOMPARE(queue.status(iId).state, JobState::Paused);
    QCOMPARE(queue.status(iId).llDone, llHeldAt);
    // The job has not gone on to its second source, so there is no file under that name yet.
    QVERIFY(!QFile::exists(dst + "/big"));
    queue.resume(iId);
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Done);
    QCOMPARE(readFile(dst + "/a"), pattern(1000, 1));
    QCOMPARE(readFile(dst + "/big"), pattern(8 << 20, 2));
    // The exact listing also shows that no temporary file was left behind.
    QCOMPARE(entriesOf(dst), QStringList({"a", "big"}));
}

void TestJobQueue::movedUpJobStartsFirst()
{
    makeConflictPair();
    QVERIFY(writeFile(src + "/b", pattern(5000, 8)));
    QVERIFY(writeFile(src + "/c", pattern(6000, 9)));
    JobQueue queue;
    QList<int> started;
    // The state is read when the signal is handled: a job that started may be paused already.
    connect(&queue, &JobQueue::stateChanged, this, [&](int iId) {
        if (queue.status(iId).state != JobState::Queued && !started.contains(iId))
            started << iId;
    });
    TableAsker held({"Yes"});
    TableAsker a2({});
    TableAsker a3({});
    int i1 = 0;
    // Keeps the first job unfinished for as long as the test needs it, so that the order of those
    // behind it can be changed.
    actOnQuestion(queue, held, i1, &JobQueue::pause);
    i1 = queue.submit(copyJob({src + "/a"}, dst, true), held);
    const int i2 = queue.submit(copyJob({src + "/b"}, dst, true), a2);
    const int i3 = queue.submit(copyJob({src + "/c"}, dst, true), a3);
    QTRY_COMPARE(queue.status(i1).state, JobState::Paused);
    // Moves the job one place up, past i2 only: i1, i2, i3 becomes i1, i3, i2. It still stands
    // behind the held job and doesn't start.
    queue.moveUp(i3);
    QCOMPARE(queue.jobs(), QList<int>({i1, i3, i2}));
    // Above the held job it is first in the queue, and starts beside it (devices may be shared).
    queue.setParallel(true);
    // The second move takes it past the held job. Both conditions are now met, first in the list
    // and sharing allowed, and it is running as soon as the call returns.
    queue.moveUp(i3);
    QCOMPARE(queue.jobs(), QList<int>({i3, i1, i2}));
    QCOMPARE(queue.status(i3).state, JobState::Running);
    QVERIFY(waitEnded(queue, i3));
    // Still behind the held job.
    QCOMPARE(queue.status(i2).state, JobState::Queued);
    // The last job waits for the held one, so it can run only after this.
    queue.resume(i1);
    QVERIFY(waitEnded(queue, i2));
    QCOMPARE(started, QList<int>({i1, i3, i2}));
    QCOMPARE(readFile(dst + "/b"), pattern(5000, 8));
    QCOMPARE(readFile(dst + "/c"), pattern(6000, 9));
    // Ended jobs stay listed with their figures.
    QCOMPARE(queue.jobs().size(), 3);
    QCOMPARE(queue.status(i1).state, JobState::Done);
    // One item, the file a, which was replaced after the answer Yes.
    QCOMPARE(queue.status(i1).llItemsDone, qint64(1));
}

void TestJobQueue::abortLeavesNoPartialFile_data()
{
    // Where the abort lands: 0 while paused after a question, 1 while the question about a file
    // it would replace is open, 2 before the job started (queued behind a paused one).
    QTest::addColumn<int>("iWhere");
    // The names left in the destination. a was there before the job, and big is listed only where
    // the test puts an old copy there first; huge must not appear in any row.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("while paused after a question") << 0 << QStringList({"a"});
    QTest::newRow("while asked about a file it would replace") << 1 << QStringList({"a", "big"});
    QTest::newRow("before it started") << 2 << QStringList({"a"});
}

void TestJobQueue::abortLeavesNoPartialFile()
{
    QFETCH(int, iWhere);
    QFETCH(QStringList, expected);
    makeConflictPair();
    QVERIFY(writeFile(src + "/huge", pattern(16 << 20, 5)));
    // Gives the job a second question, the one during which the abort is to land.
    if (iWhere == 1)
        QVERIFY(writeFile(dst + "/big", "old big"));
    JobQueue queue;
    // One answer for a and one for big. The abort has to win over the second Yes, which is why the
    // old big is checked at the end.
    TableAsker asker({"Yes", "Yes"});
    TableAsker first({"Yes"});
    int iId = 0;
    int iFirst = 0;
    if (iWhere == 0)
        actOnQuestion(queue, asker, iId, &JobQueue::pause);
    if (iWhere == 1) {
        asker.hook = [&](const QString &text) {
            // The text of the question ends with the path of the file, so the question about a
            // passes and only the one about big aborts the job.
            if (text.endsWith("/big"))
                QMetaObject::invokeMethod(
                    &queue, [&] { queue.abort(iId); }, Qt::BlockingQueuedConnection);
        };
    }
    if (iWhere == 2) {
        actOnQuestion(queue, first, iFirst, &JobQueue::pause);
        // This job stops at its own question about a and so keeps the job under test from
        // starting. It has not replaced a by then, and the last check finds the old contents.
        iFirst = queue.submit(copyJob({src + "/a"}, dst, true), first);
        QTRY_COMPARE(queue.status(iFirst).state, JobState::Paused);
    }
    const QStringList sources{src + "/a", src + "/big", src + "/huge"};
    iId = queue.submit(copyJob(sources, dst, iWhere == 2), asker);
    if (iWhere == 0)
        QTRY_COMPARE(queue.status(iId).state, JobState::Paused);
    // In case 1 the hook has already aborted the job, so there is nothing to do here.
    if (iWhere != 1) {
        QCOMPARE(queue.status(iId).state, iWhere == 2 ? JobState::Queued : JobState::Paused);
        queue.abort(iId);
    }
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Aborted);
    QCOMPARE(entriesOf(dst), expected);
    // Every name holds a whole file: the old one or the whole copy.
    QVERIFY(readFile(dst + "/a") == "old" || readFile(dst + "/a") == pattern(1000, 1));
    if (iWhere == 1)
        QCOMPARE(readFile(dst + "/big"), QByteArray("old big"));
    if (iWhere == 2)
        QCOMPARE(readFile(dst + "/a"), QByteArray("old"));
    // In case 2 the first job is still paused at this point and has to be ended before its asker
    // goes out of scope.
    queue.abortAll();
}

void TestJobQueue::identicalFilesAreNotAsked_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("existing");
    // The texts the job shows, in order; "?" stands for the replace question, answered No.
    QTest::addColumn<QStringList>("texts");
    const QByteArray big = pattern(700000, 7);
    QByteArray lastDiffers = big;
    // Flips the lowest bit of the last byte, so the size and all other bytes stay equal. Only a
    // comparison that reads to the very end can tell the two files apart.
    lastDiffers[lastDiffers.size() - 1] = char(lastDiffers.at(lastDiffers.size() - 1) ^ 1);
    const QString identical = "Done: 0, skipped: 0, failed: 0\nidentical, skipped: 1";
    const QString skipped = "Done: 0, skipped: 1, failed: 0";
    const int copy = int(TransferOp::Copy);
    QTest::newRow("same bytes") << copy << big << big << QStringList{identical};
    QTest::newRow("both empty") << copy << QByteArray() << QByteArray() << QStringList{identical};
    QTest::newRow("same size, last byte differs")
        << copy << big << lastDiffers << QStringList{"?", skipped};
    QTest::newRow("same start, shorter")
        << copy << big << big.left(1000) << QStringList{"?", skipped};
    QTest::newRow("same size, other bytes")
        << copy << QByteArray("abc") << QByteArray("abd") << QStringList{"?", skipped};
    // No text is expected at all here, neither a question nor a summary.
    QTest::newRow("move onto the same bytes")
        << int(TransferOp::Move) << big << big << QStringList();
}

void TestJobQueue::identicalFilesAreNotAsked()
{
    QFETCH(int, op);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, existing);
    QFETCH(QStringList, texts);
    QVERIFY(writeFile(src + "/f", source));
    QVERIFY(writeFile(dst + "/f", existing));
    // The two files get different times, so the time found at the end tells whether the
    // destination was left alone or given that of the source.
    QVERIFY(setModified(src + "/f", 1500000000));
    QVERIFY(setModified(dst + "/f", 1000000000));
    JobQueue queue;
    TableAsker asker({"No"});
    TransferJob job = copyJob({src + "/f"}, dst);
    // copyJob prepares a copy; the operation is replaced here for the row that moves.
    job.op = TransferOp(op);
    const int iId = queue.submit(job, asker);
    QVERIFY(waitEnded(queue, iId));
    // value(0) gives an empty string for an empty list, so the move row counts as not asked.
    const bool bAsked = texts.value(0) == "?";
    // The data rows can't know the scratch directory, so the placeholder is exchanged for the full
    // question here.
    if (bAsked)
        texts[0] = "Replace file:\n" + dst + "/f";
    QCOMPARE(asker.slTexts, texts);
    QCOMPARE(readFile(dst + "/f"), bAsked ? existing : source);
    // Left alone when it differs; otherwise it has the source's times, as a copy would.
    QCOMPARE(modifiedOf(dst + "/f"), bAsked ? time_t(1000000000) : time_t(1500000000));
    // A move removes its source even when the destination already held the same bytes; a copy
    // leaves it.
    QCOMPARE(QFile::exists(src + "/f"), op == int(TransferOp::Copy));
    // The condition becomes 1 or 0: 1 for a copy onto the same bytes, 0 when a question was asked,
    // and 0 for the move.
    QCOMPARE(queue.status(iId).llIdentical, qint64(!bAsked && op == int(TransferOp::Copy)));
}

// No widgets are used, so a core application is enough; it still provides the event loop on which
// the queue's signals and the hooks depend.
QTEST_GUILESS_MAIN(TestJobQueue)
#include "tst_jobqueue.moc"
