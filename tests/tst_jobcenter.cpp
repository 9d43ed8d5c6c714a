// SPDX-License-Identifier: GPL-2.0-or-later
// Jobs in the background as the user meets them: two at once, one queued behind another, a pause
// that holds, the Jobs view and its buttons, the question when the window closes with jobs still
// running, and the panels browsing while a copy runs.

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "aquorvel.h"
#include "boxanswerer.h"
#include "centerutil.h"
#include "fileutil.h"
#include "folderview.h"
#include "folderviewdriver.h"
#include "jobcenter.h"
#include "jobsview.h"
#include "mpanel.h"
#include "scratchtree.h"
#include "testutil.h"
#include "treeutil.h"
#include "uiglobal.h"

namespace {

// A file of n MiB whose bytes tell where they are.
bool makeBig(const QString &path, int iMiB, int iSeed)
{
    // Each MiB block gets its own seed, iSeed plus the block number, so a block written at the
    // wrong offset shows up in a comparison. With 8 blocks, seed 1 uses 1 to 8 and seed 50 uses 50
    // to 57, so the two big files of twoJobsAtOnce share no seed. A failed open or a short write
    // gives false, which callers wrap in QVERIFY.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < iMiB; ++i) {
        const QByteArray block = transferutil::pattern(1 << 20, iSeed + i);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// A missing list or a row out of range gives the text "<no row>" instead of a null dereference, so
// a failed QCOMPARE prints what was wrong and the run goes on.
QString rowText(JobsView *view, int iRow, int iColumn)
{
    auto *list = view->findChild<QTreeWidget *>();
    QTreeWidgetItem *item = list ? list->topLevelItem(iRow) : nullptr;
    return item ? item->text(iColumn) : QStringLiteral("<no row>");
}

// Finds the button by object name, at any depth below w. findChild gives null for an unknown name
// and the callers use the result at once, so the names here must match those set in the windows.
QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Drives real copies through a JobCenter, either one made on a bare host widget or the one inside
// a whole main window. Each test works in its own scratch directory, which init makes and cleanup
// removes. Jobs that must be caught unfinished are paused right after they are submitted, since
// the length of a copy can't be relied on. State that changes from the event loop is awaited with
// QTRY macros or the centerutil waits, and files are compared only after the job has ended.
class TestJobCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoJobsAtOnce_data();
    void twoJobsAtOnce();
    void queuedRunsAfterTheOneBefore();
    void pauseHoldsResumeFinishes();
    void jobsViewStatesAndButtons();
    void statusButtonWhileJobsExist();
    void closingAsks_data();
    void closingAsks();
    void browsingWhileACopyRuns();

private:
    // Makes an absolute path inside the scratch directory. It dereferences pDir, so it may be
    // called only between init and cleanup.
    QString at(const QString &rel) const { return pDir->path() + QLatin1Char('/') + rel; }

    // Owned by the fixture; deleting it removes the scratch directory from disk, so jobs must have
    // ended by then.
    QTemporaryDir *pDir = nullptr;
    // The widget handed to each JobCenter that a test creates on its own stack. Those centers are
    // destroyed when the test returns, before cleanup deletes this host.
    QWidget *pHost = nullptr;
};

void TestJobCenter::initTestCase()
{
    testutil::installQuietHandler();
}

void TestJobCenter::init()
{
    pDir = new QTemporaryDir;
    // A failure here returns before pHost is assigned. It is still null then, so the delete in
    // cleanup does nothing.
    QVERIFY(pDir->isValid());
    pHost = new QWidget;
}

void TestJobCenter::cleanup()
{
    delete pHost;
    // The pointers are reset because init can stop before it assigns pHost. Without this, the next
    // cleanup would delete the widget of the previous test a second time.
    pHost = nullptr;
    delete pDir;
    pDir = nullptr;
}

void TestJobCenter::twoJobsAtOnce_data()
{
    // Both rows expect the same outcome: the setting may change when the second job starts, but
    // not what either of them writes.
    QTest::addColumn<bool>("parallel");
    QTest::newRow("one disk, one at a time") << false;
    QTest::newRow("in parallel") << true;
}

// Both started, neither queued: both end with every byte where it belongs.
void TestJobCenter::twoJobsAtOnce()
{
    QFETCH(bool, parallel);
    QVERIFY(QDir().mkpath(at("a/src")) && QDir().mkpath(at("b/src")));
    QVERIFY(QDir().mkpath(at("a/dst")) && QDir().mkpath(at("b/dst")));
    // The first job copies one large file, the second a large file and 200 tiny ones. Each tiny
    // file holds its own number, f17 holding "17", so contents swapped between files are noticed.
    QVERIFY(makeBig(at("a/src/one"), 8, 1));
    QVERIFY(makeBig(at("b/src/two"), 8, 50));
    for (int i = 0; i < 200; ++i)
        QVERIFY(testutil::writeFile(at("b/src/f%1").arg(i), QByteArray::number(i)));
    JobCenter jobs(pHost);
    jobs.queue().setParallel(parallel);
    const int iFirst = jobs.submit(
        centerutil::job(int(TransferOp::Copy), QStringList{at("a/src")}, at("a/dst")));
    const int iSecond = jobs.submit(
        centerutil::job(int(TransferOp::Copy), QStringList{at("b/src")}, at("b/dst")));
    QVERIFY(centerutil::waitForJobs(jobs));

    QCOMPARE(jobs.queue().status(iFirst).state, JobState::Done);
    QCOMPARE(jobs.queue().status(iSecond).state, JobState::Done);
    // The source folder itself is copied into the destination, which is why its name "src" appears
    // below dst.
    QCOMPARE(testutil::readFile(at("a/dst/src/one")), testutil::readFile(at("a/src/one")));
    QCOMPARE(testutil::readFile(at("b/dst/src/two")), testutil::readFile(at("b/src/two")));
    for (int i = 0; i < 200; ++i)
        QCOMPARE(testutil::readFile(at("b/dst/src/f%1").arg(i)), QByteArray::number(i));
}

// Queued jobs keep their order even where nothing else would stop them (parallel allowed):
// the second starts only once the first has ended.
void TestJobCenter::queuedRunsAfterTheOneBefore()
{
    QVERIFY(QDir().mkpath(at("dst1")) && QDir().mkpath(at("dst2")));
    QVERIFY(makeBig(at("big"), 16, 3));
    QVERIFY(testutil::writeFile(at("small"), "small"));
    JobCenter jobs(pHost);
    jobs.queue().setParallel(true);
    QStringList events;
    // The signal carries only the id, so the state is looked up when it is handled. It may be
    // signalled more than once while the job runs, and each time adds the same "start" line again.
    connect(&jobs.queue(), &JobQueue::stateChanged, this, [&](int iId) {
        if (jobs.queue().status(iId).state == JobState::Running)
            events << QStringLiteral("start %1").arg(iId);
    });
    connect(&jobs.queue(), &JobQueue::jobFinished, this,
            [&](int iId) { events << QStringLiteral("end %1").arg(iId); });
    TransferJob first = centerutil::job(int(TransferOp::Copy), QStringList{at("big")}, at("dst1"));
    // Marks the job as one that waits its turn. Parallel running is allowed above, so this mark is
    // what has to hold the second job back.
    first.bQueued = true;
    TransferJob second
        = centerutil::job(int(TransferOp::Copy), QStringList{at("small")}, at("dst2"));
    second.bQueued = true;
    const int iFirst = jobs.submit(first);
    const int iSecond = jobs.submit(second);
    // Read before the event loop runs again, while the first job can't yet have been reported as
    // ended.
    QCOMPARE(jobs.queue().status(iSecond).state, JobState::Queued);
    QVERIFY(centerutil::waitForJobs(jobs));

    // Keeps the first of each repeated line, so the order of first appearance remains. With ids 1
    // and 2 the list must then read start 1, end 1, start 2, end 2.
    events.removeDuplicates();
    QCOMPARE(events, (QStringList{QStringLiteral("start %1").arg(iFirst),
                                  QStringLiteral("end %1").arg(iFirst),
                                  QStringLiteral("start %1").arg(iSecond),
                                  QStringLiteral("end %1").arg(iSecond)}));
    QCOMPARE(testutil::readFile(at("dst2/small")), QByteArray("small"));
    QCOMPARE(testutil::readFile(at("dst1/big")), testutil::readFile(at("big")));
}

// Paused from its progress window: nothing is written while it stands, however long; Resume
// finishes the copy whole.
void TestJobCenter::pauseHoldsResumeFinishes()
{
    QVERIFY(QDir().mkpath(at("dst")));
    QVERIFY(makeBig(at("big"), 256, 7));
    JobCenter jobs(pHost);
    const int iId
        = jobs.submit(centerutil::job(int(TransferOp::Copy), QStringList{at("big")}, at("dst")));
    MProgress *window = jobs.progressWindow(iId);
    QVERIFY(window);
    // At once: a copy of many threads may otherwise be through before a pause arrives.
    button(window, "pushButton_Pause")->click();
    // The click only asks for the pause; the job reaches the paused state later, so the state and
    // the button's new label are both polled.
    QTRY_COMPARE(jobs.queue().status(iId).state, JobState::Paused);
    QTRY_COMPARE(button(window, "pushButton_Pause")->text(), QStringLiteral("&Resume"));
    const qint64 llDone = jobs.queue().status(iId).llDone;
    // Progress is measured in two ways: by the figure the queue reports and by the bytes on disk.
    // Hidden files are included so that data under a dot name counts as well.
    const QStringList written = QDir(at("dst")).entryList(QDir::Files | QDir::Hidden);
    qint64 llBytes = 0;
    for (const QString &name : written)
        llBytes += QFileInfo(at("dst/") + name).size();
    // Standing still is what is tested: there is no signal for nothing happening.
    QTest::qWait(500);
    qint64 llBytesLater = 0;
    for (const QString &name : written)
        llBytesLater += QFileInfo(at("dst/") + name).size();
    QCOMPARE(jobs.queue().status(iId).llDone, llDone);
    QCOMPARE(llBytesLater, llBytes);
    // The second sum goes over the names listed before the wait, so a file created in the meantime
    // would be missed there. Comparing the listings catches it.
    QCOMPARE(QDir(at("dst")).entryList(QDir::Files | QDir::Hidden), written);
    // Shows that the pause came in the middle of the copy: 256 MiB is 268435456 bytes, and a
    // finished copy would stand still as well.
    QVERIFY(llDone < (qint64(256) << 20));

    // The same button now reads Resume, so a second click continues the job.
    button(window, "pushButton_Pause")->click();
    QVERIFY(centerutil::waitForJob(jobs, iId, 60000));
    QCOMPARE(jobs.queue().status(iId).state, JobState::Done);
    QCOMPARE(testutil::readFile(at("dst/big")), testutil::readFile(at("big")));
}

// Every job of the run, one row each: its state as it changes, and the buttons acting on the
// selected one.
void TestJobCenter::jobsViewStatesAndButtons()
{
    QVERIFY(QDir().mkpath(at("dst")) && QDir().mkpath(at("dst2")));
    QVERIFY(makeBig(at("big"), 64, 9));
    QVERIFY(testutil::writeFile(at("small"), "small"));
    JobCenter jobs(pHost);
    const int iRunning
        = jobs.submit(centerutil::job(int(TransferOp::Copy), QStringList{at("big")}, at("dst")));
    // Paused through the queue rather than a window, so that the first job stays unfinished while
    // the view is examined.
    jobs.queue().pause(iRunning);
    QTRY_COMPARE(jobs.queue().status(iRunning).state, JobState::Paused);
    // Same disks, parallel off: it waits.
    const int iWaiting
        = jobs.submit(centerutil::job(int(TransferOp::Copy), QStringList{at("small")}, at("dst2")));
    JobsView *view = jobs.showJobs();
    QVERIFY(view->isVisible());
    // Rows follow the queue's order: row 0 is the paused job and row 1 the waiting one, until the
    // Down button swaps them.
    QCOMPARE(rowText(view, 0, JobsView::State), QStringLiteral("paused"));
    QCOMPARE(rowText(view, 0, JobsView::Operation), QStringLiteral("Copy"));
    QCOMPARE(rowText(view, 0, JobsView::Source), at("big"));
    QCOMPARE(rowText(view, 0, JobsView::Destination), at("dst"));
    QCOMPARE(rowText(view, 1, JobsView::State), QStringLiteral("queued"));
    // isHidden looks at the button's own state, so it would not be true merely because a parent is
    // invisible.
    QVERIFY(button(view, "pushButton_Answer")->isHidden());

    // Down, then up again: the queue's order follows.
    view->setCurrentJob(iRunning);
    button(view, "pushButton_Down")->click();
    QCOMPARE(jobs.queue().jobs(), (QList<int>{iWaiting, iRunning}));
    QCOMPARE(rowText(view, 1, JobsView::State), QStringLiteral("paused"));
    // The selection follows the job and not the row. The job has moved from row 0 to row 1 and is
    // still current, so the Up click below acts on it again.
    QCOMPARE(view->currentJob(), iRunning);
    button(view, "pushButton_Up")->click();
    QCOMPARE(jobs.queue().jobs(), (QList<int>{iRunning, iWaiting}));

    // Abort on the waiting job: it ends without having run.
    view->setCurrentJob(iWaiting);
    button(view, "pushButton_Abort")->click();
    QTRY_COMPARE(rowText(view, 1, JobsView::State), QStringLiteral("aborted"));
    // The job never started, so not even a hidden file may be in its destination.
    QCOMPARE(QDir(at("dst2")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!button(view, "pushButton_Pause")->isEnabled());
    QVERIFY(!button(view, "pushButton_Abort")->isEnabled());

    // The paused job's progress window, then Resume: it runs to its end and keeps its summary.
    view->setCurrentJob(iRunning);
    // With the window gone, the Progress button has to provide one again. Deleting it must leave
    // the job alone: the copy is still paused below and later ends as done.
    delete jobs.progressWindow(iRunning);
    button(view, "pushButton_Progress")->click();
    QVERIFY(jobs.progressWindow(iRunning) && jobs.progressWindow(iRunning)->isVisible());
    QCOMPARE(button(view, "pushButton_Pause")->text(), QStringLiteral("&Resume"));
    button(view, "pushButton_Pause")->click();
    // The small copy was aborted above, so the resumed copy is the only one left to wait for.
    QVERIFY(centerutil::waitForJobs(jobs));
    QCOMPARE(rowText(view, 0, JobsView::State), QStringLiteral("done"));
    QCOMPARE(rowText(view, 0, JobsView::Done), QStringLiteral("Done: 1, skipped: 0, failed: 0"));
    QCOMPARE(testutil::readFile(at("dst/big")), testutil::readFile(at("big")));

    auto *parallel = view->findChild<QCheckBox *>(QStringLiteral("checkBox_Parallel"));
    QCOMPARE(parallel->text(), QStringLiteral("Run jobs in &parallel"));
    QVERIFY(!jobs.queue().parallel());
    // Switched on only at the end: earlier it would have let the small copy start beside the
    // paused one, and the view would have had no queued row to show.
    parallel->click();
    QVERIFY(jobs.queue().parallel());
}

// The button shows the jobs not ended and their share done, and goes with the last of them.
void TestJobCenter::statusButtonWhileJobsExist()
{
    // A global list, filled before the window is created and cleared after the window is deleted,
    // so that no later test sees a path to a removed directory.
    gstDrives = {{pDir->path(), QStringLiteral("Scratch")}};
    QVERIFY(QDir().mkpath(at("dst")) && QDir().mkpath(at("dst2")));
    QVERIFY(makeBig(at("big"), 64, 11));
    QVERIFY(testutil::writeFile(at("small"), "small"));
    auto *window = new aQuorvel(nullptr);
    JobCenter *jobs = window->jobs();
    auto *jobsButton = window->findChild<QPushButton *>(QStringLiteral("pushButton_Jobs"));
    QVERIFY(jobsButton);
    QVERIFY(window->statusBar()->isHidden());
    const int iId
        = jobs->submit(centerutil::job(int(TransferOp::Copy), QStringList{at("big")}, at("dst")));
    jobs->queue().pause(iId);
    const int iSecond = jobs->submit(
        centerutil::job(int(TransferOp::Copy), QStringList{at("small")}, at("dst2")));
    QTRY_COMPARE(jobs->queue().status(iId).state, JobState::Paused);
    // A child counts as visible only if its window is shown too, so this also proves that the
    // window is on screen.
    QVERIFY(window->statusBar()->isVisible());
    const JobStatus paused = jobs->queue().status(iId);
    const qint64 llTotal = paused.llTotal + jobs->queue().status(iSecond).llTotal;
    // Only the paused job's figure counts as done, because the second job hasn't started. The
    // product is taken first and the division drops the fraction: 8 MiB done of 64 MiB plus 5
    // bytes gives 12, hence "2 jobs, 12%". A total of zero gives 0 instead of a division by zero.
    const qint64 llPercent = llTotal > 0 ? paused.llDone * 100 / llTotal : 0;
    QTRY_COMPARE(jobsButton->text(), QStringLiteral("2 jobs, %1%").arg(llPercent));
    QTRY_VERIFY(jobsButton->text().endsWith(QLatin1Char('%')));
    jobsButton->click();
    QVERIFY(window->findChild<JobsView *>() && window->findChild<JobsView *>()->isVisible());
    // Ending the paused job lets the small one run, and the status bar must stay until that one
    // has ended too.
    jobs->queue().abort(iId);
    QVERIFY(centerutil::waitForJobs(*jobs));
    QTRY_VERIFY(window->statusBar()->isHidden());
    QCOMPARE(jobsButton->text(), QString());
    delete window;
    gstDrives.clear();
}

void TestJobCenter::closingAsks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::newRow("one job, Cancel") << 1 << "Cancel"
                                     << "1 job is still running. Abort it and quit?";
    QTest::newRow("one job, Abort and quit") << 1 << "Abort and quit"
                                             << "1 job is still running. Abort it and quit?";
    QTest::newRow("two jobs, Abort and quit") << 2 << "Abort and quit"
                                              << "2 jobs are still running. Abort them and quit?";
}

// Cancel keeps the window and the jobs; Abort and quit ends the jobs (leaving no partial file)
// and closes the window.
void TestJobCenter::closingAsks()
{
    QFETCH(int, count);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    gstDrives = {{pDir->path(), QStringLiteral("Scratch")}};
    QVERIFY(makeBig(at("big"), 64, 13));
    auto *window = new aQuorvel(nullptr);
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        // Each job gets its own destination, so that leftovers can be checked for each job at the
        // end.
        QVERIFY(QDir().mkpath(at("dst%1").arg(i)));
        ids << window->jobs()->submit(
            centerutil::job(int(TransferOp::Copy), QStringList{at("big")}, at("dst%1").arg(i)));
        // Paused at once, so that the jobs are still unfinished when the window is closed.
        window->jobs()->queue().pause(ids.last());
    }
    QString asked;
    // Set up before close() is called, because close() returns only after the question has been
    // answered. The texts are compared later, outside the callback.
    BoxAnswerer::whenModal([&](QWidget *box) {
        asked = BoxAnswerer::messageText(box);
        BoxAnswerer::press(box, answer);
    });
    const bool bClosed = window->close();
    QCOMPARE(asked, question);
    if (answer == QLatin1String("Cancel")) {
        QVERIFY(!bClosed);
        QVERIFY(window->isVisible());
        // Jobs that are paused or waiting count as active, so the number must equal the number
        // submitted.
        QCOMPARE(window->jobs()->queue().activeCount(), count);
        for (int iId : qAsConst(ids))
            window->jobs()->queue().abort(iId);
        // After Cancel the test ends the jobs itself, so that the check for empty destinations
        // below holds for both answers.
        QVERIFY(centerutil::waitForJobs(*window->jobs()));
    } else {
        QVERIFY(bClosed);
        // The window is closed but not yet deleted, so its queue can still be asked. The states
        // are polled because an abort may take effect only after close() has returned.
        for (int iId : qAsConst(ids))
            QTRY_COMPARE(window->jobs()->queue().status(iId).state, JobState::Aborted);
    }
    delete window;
    for (int i = 0; i < count; ++i)
        QCOMPARE(QDir(at("dst%1").arg(i)).entryList(QDir::Files | QDir::Hidden), QStringList());
    gstDrives.clear();
}

// The panels go on answering while a copy of many files runs: changing folders loads each one.
void TestJobCenter::browsingWhileACopyRuns()
{
    QStringList tree{"d|src|0755", "d|dst|0755",     "d|one|0755",
                     "d|two|0755", "f|one/a|a|0644", "f|two/b|b|0644"};
    // Both placeholders take the same number: 7 gives "f|src/f7|7|0644", a file f7 that contains
    // "7". The many small files keep the copy busy while folders are changed.
    for (int i = 0; i < 5000; ++i)
        tree << QStringLiteral("f|src/f%1|%1|0644").arg(i);
    QVERIFY(ScratchTree::make(pDir->path(), tree));
    gstDrives = {{pDir->path(), QStringLiteral("Scratch")}};
    auto *window = new aQuorvel(nullptr);
    MPanel *panel = gwPanel1;
    const int iId = window->jobs()->submit(
        centerutil::job(int(TransferOp::Copy), QStringList{at("src")}, at("dst")));
    FolderViewDriver driver(panel);
    int iLoaded = 0;
    for (int round = 0; round < 4; ++round) {
        // Even rounds show "one" and odd rounds "two", so each round really changes the folder.
        const QString folder = at(round % 2 ? "two" : "one");
        panel->currentView()->showFolder(folder, false);
        QVERIFY(driver.waitForFolder(folder));
        // Adds 1 for a folder that finished loading while the copy had not ended. At least one
        // such round is needed, otherwise the test would say nothing about browsing during a copy.
        iLoaded += !window->jobs()->queue().status(iId).hasEnded();
    }
    QVERIFY2(iLoaded > 0, "the copy ended before any folder was shown");
    QVERIFY(centerutil::waitForJob(*window->jobs(), iId, 60000));
    QCOMPARE(window->jobs()->queue().status(iId).state, JobState::Done);
    QCOMPARE(testutil::readFile(at("dst/src/f4999")), QByteArray("4999"));
    delete window;
    gstDrives.clear();
}

// The tests create widgets, so they need the main function that sets up a full QApplication.
QTEST_MAIN(TestJobCenter)
#include "tst_jobcenter.moc"
