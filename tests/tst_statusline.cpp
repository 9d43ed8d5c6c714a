// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/mount.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "mpanel.h"
#include "nsutil.h"
#include "testutil.h"
#include "uiglobal.h"

// The fill level in the left status field, on a 1 MiB tmpfs of the test's own, so that each
// figure is known exactly: it is read again after a job, at each change of folder and every
// few seconds.
class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void fillLevelAfterJob();
    void fillLevelFollowsFolder();
    void fillLevelEveryFewSeconds();

private:
    // The mount point lies inside scratch, but scratch itself is on another file system. The tests
    // use that to keep a source file off the small disk and to show a different figure.
    QString disk() const { return scratch.filePath(QStringLiteral("disk")); }

    QTemporaryDir scratch;
    // Empty means that the disk is mounted. Otherwise init() skips each test with this reason, and
    // nothing is unmounted at the end.
    QString csMountError;
    MPanel *panel = nullptr;
};

namespace {

// The name in front is the source name given to mount().
const QString full = QStringLiteral("quorvel-test: 1MB 0.00% used");
// 512 KiB of the 1 MiB disk, the size of the file that the tests put there.
const QString half = QStringLiteral("quorvel-test: 1MB 50.00% used");

} // namespace

// A failure is stored instead of reported here, so that the tests are skipped and not failed where
// mounting is not allowed.
void TestStatusLine::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(disk()));
    if (!nsutil::namespaceError().isEmpty())
        csMountError = nsutil::namespaceError();
    else if (::mount("quorvel-test", QFile::encodeName(disk()).constData(), "tmpfs", 0,
                     "size=1m,nr_inodes=64")
             != 0)
        csMountError = QStringLiteral("cannot mount a tmpfs: ")
                       + QString::fromLocal8Bit(std::strerror(errno));
}

void TestStatusLine::init()
{
    if (!csMountError.isEmpty())
        QSKIP(qPrintable(csMountError));
    // The disk outlives the single test, so files from the one before must go for the figure to
    // start at 0.00%. QFile::remove takes no directories: tests may leave only files here.
    const QStringList left = QDir(disk()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &name : left)
        QVERIFY(QFile::remove(disk() + QLatin1Char('/') + name));
    // Set before the panel is made, which is then expected to open on this folder.
    gstDrives = {{disk(), QStringLiteral("Disk")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(disk()));
    QVERIFY(!panel->currentView()->list()->hasFocus());
}

void TestStatusLine::cleanup()
{
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
}

void TestStatusLine::cleanupTestCase()
{
    if (csMountError.isEmpty())
        ::umount2(QFile::encodeName(disk()).constData(), MNT_DETACH);
}

// The copy's job ends by itself; the figure then changes at once, not at the next periodic read
// (stopped here).
void TestStatusLine::fillLevelAfterJob()
{
    // Waits for the starting figure first; without it the later comparison would not show a
    // change.
    QTRY_COMPARE(panel->currentView()->statusLeft()->text(), full);
    panel->probeTimer()->stop();
    const QString source = scratch.filePath(QStringLiteral("half.bin"));
    QVERIFY(testutil::writeFile(source, QByteArray(512 * 1024, 'h')));
    bool asked = false;
    // Prepared before the drop, because the question comes up while gotDrop() is still running.
    BoxAnswerer::whenModal([&asked](QWidget *box) { asked = BoxAnswerer::press(box, "Yes"); });
    panel->gotDrop(Qt::CopyAction, QFile::encodeName(disk()), {QFile::encodeName(source)});
    QVERIFY(asked);
    QVERIFY(cmdutil::waitForJobs(panel));
    QCOMPARE(QFileInfo(disk() + QStringLiteral("/half.bin")).size(), qint64(512 * 1024));
    QTRY_COMPARE_WITH_TIMEOUT(panel->currentView()->statusLeft()->text(), half, 2000);
}

// With the periodic read stopped, a new figure can only come from the change of folder. The file
// is written while the panel is elsewhere, so a remembered 0.00% would fail the last comparison.
void TestStatusLine::fillLevelFollowsFolder()
{
    QTRY_COMPARE(panel->currentView()->statusLeft()->text(), full);
    panel->probeTimer()->stop();
    const QString elsewhere = scratch.path();
    panel->currentView()->setCurrentFolder(elsewhere);
    panel->currentView()->treeRowChanged(elsewhere);
    QTRY_VERIFY(
        !panel->currentView()->statusLeft()->text().startsWith(QStringLiteral("quorvel-test:")));
    QVERIFY(panel->currentView()->statusLeft()->text().endsWith(QStringLiteral("% used")));
    QVERIFY(testutil::writeFile(disk() + QStringLiteral("/half.bin"), QByteArray(512 * 1024, 'h')));
    panel->currentView()->setCurrentFolder(disk());
    panel->currentView()->treeRowChanged(disk());
    QTRY_COMPARE(panel->currentView()->statusLeft()->text(), half);
}

// Another program fills the disk: the figure follows without any action in the panel.
void TestStatusLine::fillLevelEveryFewSeconds()
{
    QTRY_COMPARE(panel->currentView()->statusLeft()->text(), full);
    QVERIFY(panel->probeTimer()->isActive());
    // The normal interval is checked before it is shortened to 100 ms, which just spares the test
    // the wait.
    QVERIFY(panel->probeTimer()->interval() >= 1000 && panel->probeTimer()->interval() <= 10000);
    panel->probeTimer()->setInterval(100);
    // Written directly, without a job or a change of folder, so the timer has to bring the new
    // figure.
    QVERIFY(testutil::writeFile(disk() + QStringLiteral("/half.bin"), QByteArray(512 * 1024, 'h')));
    QTRY_COMPARE(panel->currentView()->statusLeft()->text(), half);
}

int main(int argc, char *argv[])
{
    // Comes before QApplication, which may start threads: Linux lets a process enter a new user
    // namespace only while it has a single thread.
    nsutil::enterNamespaces();
    QApplication app(argc, argv);
    TestStatusLine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusline.moc"
