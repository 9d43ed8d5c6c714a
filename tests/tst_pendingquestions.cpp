// SPDX-License-Identifier: GPL-2.0-or-later
// The window of a job's pending questions: its rows follow the job, and its buttons answer the
// rows chosen, which the job then carries out on the disk.
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "commandutil.h"
#include "engineutil.h"
#include "fileutil.h"
#include "jobcenter.h"
#include "jobqueue.h"
#include "jobsview.h"
#include "jobutil.h"
#include "pendingquestions.h"
#include "treeutil.h"

using engineutil::TableAsker;
using jobutil::copyJob;
using jobutil::setModified;
using jobutil::waitEnded;
using testutil::readFile;
using testutil::writeFile;
using transferutil::pattern;

namespace {

// Finds a button by its label without the & that marks its shortcut key. text() returns a copy, so
// the button keeps its own. The first match wins, and nullptr means there is none.
QPushButton *button(QWidget &window, const QString &text)
{
    for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
        if (candidate->text().remove(QLatin1Char('&')) == text)
            return candidate;
    }
    return nullptr;
}

// The result follows the order of the list in this function, not that of the window, so expected
// lists have to be written in the same order. All seven buttons must exist, as each is
// dereferenced.
QStringList enabledAnswers(QWidget &window)
{
    QStringList enabled;
    for (const char *text :
         {"Replace", "Skip", "Keep both", "Replace older", "Replace smaller", "Retry", "Abort"}) {
        if (button(window, text)->isEnabled())
            enabled << text;
    }
    return enabled;
}

// The rows whose destination ends in one of names become the selection.
void choose(QTreeWidget *tree, const QStringList &names)
{
    tree->clearSelection();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        // The part after the last slash: /t/dst/a gives a. Without a slash lastIndexOf() gives -1,
        // and the whole text is taken.
        const QString name = row->text(1).mid(row->text(1).lastIndexOf('/') + 1);
        row->setSelected(names.contains(name));
    }
}

// One "name: reason" text for each row, from the destination in column 1 and the reason in column
// 6. They are sorted, so a row that left and came back at another place compares equal.
QStringList reasons(QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(1).section('/', -1) + ": "
                     + tree->topLevelItem(i)->text(6);
    texts.sort();
    return texts;
}

} // namespace

class TestPendingQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void rowsFollowTheJobAndButtonsAnswerThem();
    void abortEndsTheJob();
    void openedFromTheJobsView();

private:
    int startJob(JobQueue &queue, TableAsker &asker, const QStringList &names);

    // Set up again with src and dst before each test function, so that no test meets the files of
    // another.
    std::unique_ptr<QTemporaryDir> tmp;
    QString src;
    QString dst;
};

void TestPendingQuestions::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestPendingQuestions::init()
{
    QVERIFY(jobutil::makeSourceAndDestination(tmp, src, dst));
}

// Submits one copy of the named files from src to dst and returns the number by which the queue
// and the window know the job. With bAskAtEnd set, conflicts are gathered as pending questions;
// the tests pass an asker with an empty table.
int TestPendingQuestions::startJob(JobQueue &queue, TableAsker &asker, const QStringList &names)
{
    QStringList sources;
    for (const QString &name : names)
        sources << src + "/" + name;
    TransferJob job = copyJob(sources, dst);
    job.bAskAtEnd = true;
    return queue.submit(job, asker);
}

void TestPendingQuestions::rowsFollowTheJobAndButtonsAnswerThem()
{
    // The lengths and patterns differ from file to file and from "old", so each later read tells
    // whose content arrived.
    QVERIFY(writeFile(src + "/a", pattern(1000, 1)));
    QVERIFY(writeFile(src + "/b", pattern(2000, 2)));
    QVERIFY(writeFile(src + "/x", pattern(3000, 3)));
    QVERIFY(writeFile(dst + "/a", "old"));
    QVERIFY(writeFile(dst + "/b", "old"));
    // A folder where x would go: replacing it fails.
    QVERIFY(QDir().mkpath(dst + "/x"));
    // Fixed times for a alone, because its row is the one compared column by column.
    QVERIFY(setModified(src + "/a", 1500000000));
    QVERIFY(setModified(dst + "/a", 1000000000));
    JobQueue queue;
    TableAsker asker({});
    const int iId = startJob(queue, asker, {"a", "b", "x"});
    // The state is reached once the files that could not be copied are waiting for an answer; here
    // that is all three.
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);

    PendingQuestions window(queue, iId);
    window.show();
    auto *tree = window.findChild<QTreeWidget *>();
    auto *state = window.findChild<QLabel *>(QStringLiteral("labelState"));
    QCOMPARE(state->text(), QString("waiting for 3 answers"));
    QCOMPARE(tree->topLevelItemCount(), 3);
    choose(tree, {"a"});
    const QTreeWidgetItem *row = tree->selectedItems().value(0);
    QVERIFY(row);
    // Formats in local time, so the expected text is built in the time zone the test runs in.
    const auto stamp = [](qint64 llSecs) {
        return QDateTime::fromSecsSinceEpoch(llSecs).toString("yyyy-MM-dd hh:mm:ss");
    };
    // All seven columns in one comparison: source, destination, size and time of the source, size
    // and time of the destination, reason.
    QCOMPARE(QStringList({row->text(0), row->text(1), row->text(2), row->text(3), row->text(4),
                          row->text(5), row->text(6)}),
             QStringList({src + "/a", dst + "/a", "1,000 bytes", stamp(1500000000), "3 bytes",
                          stamp(1000000000), "Destination exists"}));
    QCOMPARE(enabledAnswers(window), QStringList({"Replace", "Skip", "Keep both", "Replace older",
                                                  "Replace smaller", "Retry", "Abort"}));
    // Abort concerns the whole job, so it needs no chosen row; the other answers do.
    tree->clearSelection();
    QCOMPARE(enabledAnswers(window), QStringList{"Abort"});

    // Replaced, x fails: it comes back as a failure, which takes no Replace.
    choose(tree, {"x"});
    button(window, "Replace")->click();
    // The job works on the disk while the window waits, so the rows are polled. strerror()
    // supplies the system's own wording for EISDIR.
    QTRY_COMPARE(reasons(tree),
                 QStringList({"a: Destination exists", "b: Destination exists",
                              "x: Unable to open destination file: " + QString(strerror(EISDIR))}));
    // The count is back at three, because x was answered and then returned as a new question.
    QTRY_COMPARE(state->text(), QString("waiting for 3 answers"));
    choose(tree, {"x"});
    QCOMPARE(enabledAnswers(window), QStringList({"Skip", "Retry", "Abort"}));
    // Chosen with a conflict, it leaves the conflict's answers offered, for the conflict alone.
    choose(tree, {"a", "b", "x"});
    // One click for three rows: a and b get a second copy under a new name, while x, which cannot
    // take this answer, keeps its question.
    button(window, "Keep both")->click();
    QTRY_COMPARE(readFile(dst + "/b (2)"), pattern(2000, 2));
    QTRY_COMPARE(reasons(tree),
                 QStringList({"x: Unable to open destination file: " + QString(strerror(EISDIR))}));
    QCOMPARE(readFile(dst + "/a (2)"), pattern(1000, 1));
    // Keep both leaves the file that was there untouched.
    QCOMPARE(readFile(dst + "/a"), QByteArray("old"));
    // x is still selected after the rows of a and b have gone, so Skip below applies to it without
    // choosing again.
    QCOMPARE(tree->selectedItems().size(), 1);
    button(window, "Skip")->click();
    QVERIFY(waitEnded(queue, iId));
    // A file skipped after a failure leaves the job Failed, even though the other two were copied.
    QCOMPARE(queue.status(iId).state, JobState::Failed);
    QTRY_COMPARE(state->text(), QString("The job has ended."));
    QCOMPARE(tree->topLevelItemCount(), 0);
    // Once the job has ended there is nothing left to answer, and Abort is disabled too.
    QCOMPARE(enabledAnswers(window), QStringList());
    QVERIFY(QFileInfo(dst + "/x").isDir());
}

void TestPendingQuestions::abortEndsTheJob()
{
    QVERIFY(writeFile(src + "/a", pattern(1000, 1)));
    QVERIFY(writeFile(dst + "/a", "old"));
    JobQueue queue;
    TableAsker asker({});
    const int iId = startJob(queue, asker, {"a"});
    QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
    PendingQuestions window(queue, iId);
    window.show();
    // Pressed with no row chosen: it ends the whole job, and the file at the destination keeps its
    // old content.
    button(window, "Abort")->click();
    QVERIFY(waitEnded(queue, iId));
    QCOMPARE(queue.status(iId).state, JobState::Aborted);
    QCOMPARE(readFile(dst + "/a"), QByteArray("old"));
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("labelState"))->text(),
                 QString("The job has ended."));
    QTRY_COMPARE(window.findChild<QTreeWidget *>()->topLevelItemCount(), 0);
    QCOMPARE(enabledAnswers(window), QStringList());
}

// The Jobs view offers the window while the chosen job has files waiting, and opens it once.
void TestPendingQuestions::openedFromTheJobsView()
{
    QVERIFY(writeFile(src + "/a", pattern(1000, 1)));
    QVERIFY(writeFile(dst + "/a", "old"));
    // The windows are looked up among this widget's children. Declared before center, it also
    // outlives it.
    QWidget main;
    JobCenter center(&main);
    TransferJob job = copyJob({src + "/a"}, dst);
    job.bAskAtEnd = true;
    const int iId = center.submit(job);
    QTRY_COMPARE(center.queue().status(iId).state, JobState::Waiting);
    JobsView *view = center.showJobs();
    view->setCurrentJob(iId);
    QPushButton *answer = button(*view, "Answer questions…");
    QVERIFY(answer);
    QTRY_VERIFY(answer->isVisible());
    answer->click();
    // Gathered afresh at each call, so QTRY_COMPARE sees windows that open later. Hidden ones are
    // left out, so a closed window that still exists would not be counted.
    const auto shown = [&main] {
        QList<PendingQuestions *> windows;
        for (PendingQuestions *window : main.findChildren<PendingQuestions *>()) {
            if (window->isVisible())
                windows << window;
        }
        return windows;
    };
    QTRY_COMPARE(shown().size(), 1);
    QCOMPARE(shown().first()->job(), iId);
    // The second click has to find the open window again and not add another.
    answer->click();
    QCOMPARE(shown().size(), 1);
    choose(shown().first()->findChild<QTreeWidget *>(), {"a"});
    button(*shown().first(), "Replace")->click();
    QTRY_COMPARE(readFile(dst + "/a"), pattern(1000, 1));
    QTRY_VERIFY(center.queue().status(iId).hasEnded());
    // With the job ended there is nothing to answer, so the button has to go.
    QTRY_VERIFY(!answer->isVisible());
}

QTEST_MAIN(TestPendingQuestions)
#include "tst_pendingquestions.moc"
