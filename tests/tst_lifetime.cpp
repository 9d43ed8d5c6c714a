// SPDX-License-Identifier: GPL-2.0-or-later
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "aquorvel.h"
#include "checksum.h"
#include "dialogfilesize.h"
#include "folderview.h"
#include "invariants.h"
#include "jobcenter.h"
#include "mpanel.h"
#include "mprogress.h"
#include "namebytes.h"
#include "testutil.h"
#include "transferjob.h"
#include "transferutil.h"
#include "uiglobal.h"

// The main window goes away, or Escape is pressed, while a worker thread runs: a copy, a delete,
// a disk usage walk or a checksum, started as the dispatcher starts them, with the panel as
// parent. Closing the window ends every event loop as in the program (the window is then
// destroyed, as main() does); deleting it takes the panels and their dialogs along at once.
// Each case runs many times: nothing may crash, no worker thread may outlive its job, no box may
// stay open, and the disk must be as the invariants allow.

namespace {

bool visibleBox()
{
    return BoxAnswerer::findModal(BoxAnswerer::MessageBoxes) != nullptr;
}

bool run(const QString &program, const QStringList &args)
{
    return QProcess::execute(program, args) == 0;
}

} // namespace

class TestLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void transfer_data();
    void transfer();
    void toolDialog_data();
    void toolDialog();

private:
    QString at(const QString &rel) const { return dir.path() + '/' + rel; }
    QString work() const { return at("work"); }
    QString inWork(const QString &rel) const { return work() + '/' + rel; }
    void makeFixtures();
    bool restore(int op, const QString &moment, bool bSmall);
    void startTransfer(int op, bool bSmall);
    bool reached(const QString &moment) const;
    void leave(const QString &how, QWidget *dialog);
    int runScene(const std::function<void()> &start, const std::function<QWidget *()> &dialog,
                 const std::function<bool()> &ready, const QString &how);
    void checkTransfer(int op, bool bSmall, const invariants::TREE &before, bool bComplete);

    QTemporaryDir dir;
    QPointer<aQuorvel> pWindow;
    QPointer<MProgress> pJob;
    int iBaseline = 0;
    int iRounds = 20;
    // The test has made its move; a question still open is then answered, as a user would.
    bool bActed = false;
};

void TestLifetime::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    ::umask(022);
    // The panels show the scratch directory, where the jobs work, never the real root.
    gstDrives = {{dir.path(), QStringLiteral("Scratch")}};
    giWindowArrange = 0;
    makeFixtures();
    if (qEnvironmentVariableIsSet("QUORVEL_LIFETIME_ROUNDS"))
        iRounds = qEnvironmentVariableIntValue("QUORVEL_LIFETIME_ROUNDS");
    // Threads the toolkit keeps once a window with panels has lived are part of the baseline.
    delete new aQuorvel(nullptr);
    QCoreApplication::processEvents();
    iBaseline = testutil::threadCount();
}

void TestLifetime::cleanupTestCase()
{
    ScratchTree::unlock(dir.path());
}

// In work/, where the jobs act and the checks look: src/big, 32 MiB of data, a copy that runs
// while the test acts; src/tree, a small tree for the copies that must end; del, a tree that
// every delete case gets anew from del-pristine (hard links).
// endless: a walk that cannot end while a test waits (two links to each next level); sparse: a
// file whose checksum takes seconds.
void TestLifetime::makeFixtures()
{
    QVERIFY(ScratchTree::make(
        dir.path(), {"d|work", "d|work/src", "d|work/src/tree", "d|work/dst", "d|del-pristine"}));
    QFile big(inWork("src/big"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'b');
    for (int i = 0; i < 32; ++i)
        QVERIFY(big.write(block) == block.size());
    big.close();
    for (int i = 0; i < 50; ++i)
        QVERIFY(testutil::writeFile(inWork(QStringLiteral("src/tree/f%1").arg(i)),
                                    QByteArray(1000 + i, char('a' + i % 26))));
    for (int d = 0; d < 20; ++d) {
        const QString sub = at(QStringLiteral("del-pristine/d%1").arg(d));
        QVERIFY(QDir().mkpath(sub));
        for (int i = 0; i < 100; ++i)
            QVERIFY(testutil::writeFile(sub + QStringLiteral("/f%1").arg(i), QByteArray(i, 'x')));
    }
    QVERIFY(testutil::writeFile(at("del-pristine/keep"), "keep"));
    for (int i = 0; i < 40; ++i) {
        const QString level = at(QStringLiteral("endless/l%1").arg(i));
        QVERIFY(QDir().mkpath(level));
        QVERIFY(testutil::writeFile(level + "/file", QByteArray(10, 'x')));
        if (i + 1 < 40) {
            const QString next = at(QStringLiteral("endless/l%1").arg(i + 1));
            QVERIFY(QFile::link(next, level + "/x"));
            QVERIFY(QFile::link(next, level + "/y"));
        }
    }
    QFile sparse(at("sparse"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    QVERIFY(sparse.resize(qint64(8) << 30));
}

// The destination emptied (a question case finds an older file there), the delete tree anew.
bool TestLifetime::restore(int op, const QString &moment, bool bSmall)
{
    ScratchTree::unlock(dir.path());
    if (op == kDelete)
        return run("rm", {"-rf", inWork("del")})
               && run("cp", {"-al", at("del-pristine"), inWork("del")});
    if (!run("rm", {"-rf", inWork("dst")}) || !QDir().mkdir(inWork("dst")))
        return false;
    return moment != QLatin1String("question")
           || testutil::writeFile(inWork(bSmall ? "dst/tree" : "dst/big"), "older");
}

// As the dispatcher starts a job: submitted to the main window's jobs, from its event loop.
void TestLifetime::startTransfer(int op, bool bSmall)
{
    QTimer::singleShot(0, pWindow, [this, op, bSmall] {
        TransferJob job;
        job.op = TransferOp(op);
        if (op == kDelete) {
            QStringList items;
            for (int d = 0; d < 20; ++d)
                items << inWork(QStringLiteral("del/d%1").arg(d));
            job.sources = NameBytes::fromText(items);
        } else {
            job.sources = NameBytes::fromText(QStringList{inWork(bSmall ? "src/tree" : "src/big")});
            job.destination = NameBytes::fromText(inWork("dst"));
        }
        pJob = pWindow->jobs()->progressWindow(pWindow->jobs()->submit(job));
    });
}

// How the test leaves: "close" the main window (which ends every event loop; a question whether
// to abort running jobs is answered "Abort and quit"), "delete" it, or press Escape in the
// dialog (a progress window closes, its job goes on).
void TestLifetime::leave(const QString &how, QWidget *dialog)
{
    if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    if (how == QLatin1String("close")) {
        // Runs inside the question's own loop, when there is one.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible()
                    && BoxAnswerer::buttonByText(w, QStringLiteral("Abort and quit")))
                    BoxAnswerer::press(w, QStringLiteral("Abort and quit"));
            }
        });
        pWindow->close();
        return;
    }
    delete pWindow.data();
    qApp->quit();
}

// One round: a fresh main window, the work started from its event loop, the test's move once
// ready() holds. Returns the loop's exit code: 0 unless the safety exit fired.
int TestLifetime::runScene(const std::function<void()> &start,
                           const std::function<QWidget *()> &dialog,
                           const std::function<bool()> &ready, const QString &how)
{
    pWindow = new aQuorvel(nullptr);
    pWindow->show();
    start();
    bool bDone = false;
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = dialog();
        if (bDone || !w || !ready())
            return;
        bDone = true;
        bActed = true;
        leave(how, w);
    });
    poll.start();
    // Then, as a user would: after Escape the window is closed once the jobs are over; a dialog
    // that is a window of its own (disk usage) outlives the main window and is closed too.
    QTimer after;
    after.setInterval(5);
    connect(&after, &QTimer::timeout, [&] {
        QWidget *w = dialog();
        if (bDone && how == QLatin1String("escape") && !w && pWindow
            && pWindow->jobs()->queue().activeCount() == 0)
            pWindow->close();
        else if (bDone && how == QLatin1String("close") && w && !w->parentWidget()
                 && w->isVisible())
            w->close();
    });
    after.start();
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [] { qApp->exit(1); });
    safety.start(60000);
    const int iExit = qApp->exec();
    poll.stop();
    after.stop();
    safety.stop();
    // As main() does when the loop has ended.
    delete pWindow.data();
    return iExit;
}

void TestLifetime::checkTransfer(int op, bool bSmall, const invariants::TREE &before,
                                 bool bComplete)
{
    const invariants::TREE after = invariants::snapshot(work());
    QStringList violations;
    if (op == kDelete) {
        QStringList items;
        for (int d = 0; d < 20; ++d)
            items << QStringLiteral("del/d%1").arg(d);
        violations = invariants::checkDelete(before, after, items, bComplete);
    } else {
        const QString item = bSmall ? QStringLiteral("src/tree") : QStringLiteral("src/big");
        violations = invariants::checkCopy(before, after, invariants::copyTargets({item}, "dst"),
                                           "dst", bComplete);
    }
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join('\n')));
}

// ---------------------------------------------------------------------------------------------

void TestLifetime::transfer_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("how");

    for (const int op : {kCopy, kDelete}) {
        const QString name = op == kCopy ? QStringLiteral("copy") : QStringLiteral("delete");
        for (const QString how : {"close", "delete"}) {
            for (const QString moment : {"running", "question"})
                QTest::newRow(qPrintable(name + '/' + moment + '/' + how)) << op << moment << how;
        }
        // A question box is application modal: Escape reaches the box, which ignores it.
        QTest::newRow(qPrintable(name + "/running/escape")) << op << "running"
                                                            << "escape";
    }
}

void TestLifetime::transfer()
{
    QFETCH(int, op);
    QFETCH(QString, moment);
    QFETCH(QString, how);

    // Escape leaves the job running to its end: it gets work that ends soon.
    const bool bSmall = how == QLatin1String("escape");
    const bool bQuestion = moment == QLatin1String("question");
    int iMidway = 0;
    invariants::TREE before;
    for (int round = 0; round < iRounds; ++round) {
        QVERIFY(restore(op, moment, bSmall));
        // Every round starts from the same tree.
        if (round == 0)
            before = invariants::snapshot(work());
        // Questions are answered, except the one the test acts on; after Escape the job's boxes
        // still come and are answered too.
        BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [](QMessageBox *box) {
            BoxAnswerer::press(box, BoxAnswerer::buttonByText(box, "YesAll") ? "YesAll" : "Ignore");
        });
        answerer.setPassOver(
            [&](QWidget *w) { return w->inherits("MProgress") || (bQuestion && !bActed); });
        answerer.setInterval(1);
        pJob = nullptr;
        bActed = false;
        bool bWasMidway = false;
        const int iExit = runScene([&] { startTransfer(op, bSmall); }, [&] { return pJob.data(); },
                                   [&] {
                                       if (bQuestion)
                                           return visibleBox();
                                       const JobStatus status = pJob->status();
                                       bWasMidway
                                           = status.llDone > 0 && status.llDone < status.llTotal;
                                       // The small tree's folder may be copied at once by
                                       // several threads, its progress arriving whole at the
                                       // end: Escape goes to the running job at once.
                                       return status.llDone > 0 || bSmall;
                                   },
                                   how);
        answerer.stop();
        iMidway += bWasMidway;
        QCOMPARE(iExit, 0);
        QVERIFY(QTest::qWaitFor([this] { return pJob.isNull(); }, 10000));
        QVERIFY(!visibleBox());
        QVERIFY(QTest::qWaitFor([this] { return testutil::threadCount() <= iBaseline; }, 10000));
        checkTransfer(op, bSmall, before, how == QLatin1String("escape"));
        if (QTest::currentTestFailed()) {
            qWarning("round %d", round);
            return;
        }
    }
    if (!bQuestion)
        qInfo("%d of %d rounds acted while the job was midway", iMidway, iRounds);
}

// ---------------------------------------------------------------------------------------------
// The tool dialogs as the dispatcher runs them: on the heap with the panel as parent, exec(),
// then deleted by the caller.

void TestLifetime::toolDialog_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("how");

    for (const QString tool : {"disk usage", "checksum"}) {
        for (const QString how : {"close", "escape"})
            QTest::newRow(qPrintable(tool + '/' + how)) << tool << how;
    }
}

void TestLifetime::toolDialog()
{
    QFETCH(QString, tool);
    QFETCH(QString, how);

    const bool bUsage = tool == QLatin1String("disk usage");
    for (int round = 0; round < iRounds; ++round) {
        QPointer<QDialog> dialog;
        bool bDeleted = false;
        const auto start = [&] {
            QTimer::singleShot(0, gwPanel1, [&] {
                std::unique_ptr<QDialog> owner;
                if (bUsage)
                    owner.reset(new DialogFileSize(gwPanel1, QFile::encodeName(at("endless"))));
                else
                    owner.reset(new Checksum(gwPanel1, at("sparse")));
                dialog = owner.get();
                owner->exec();
                owner.reset();
                bDeleted = true;
            });
        };
        const auto ready = [&] {
            if (bUsage)
                return static_cast<DialogFileSize *>(dialog.data())->llFolders > 0;
            return static_cast<Checksum *>(dialog.data())->llDone > 0;
        };
        const int iExit = runScene(
            start, [&] { return dialog.data(); }, ready, how);
        QCOMPARE(iExit, 0);
        QVERIFY(bDeleted);
        QVERIFY(QTest::qWaitFor([this] { return testutil::threadCount() <= iBaseline; }, 10000));
        if (QTest::currentTestFailed()) {
            qWarning("round %d", round);
            return;
        }
    }
}

QTEST_MAIN(TestLifetime)
#include "tst_lifetime.moc"
