// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "aquorvel.h"
#include "commandutil.h"
#include "folderview.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "nsutil.h"
#include "testutil.h"
#include "uiglobal.h"

namespace {

using nsutil::enterNamespaces;
using nsutil::namespaceError;
using nsutil::writeProc;

// In the binary's own namespaces a normal user may also set the limit of inotify watches, for
// this process alone.
const char *const watchLimit = "/proc/sys/user/max_inotify_watches";

QString title(const QString &path)
{
    return path + QStringLiteral(" - Quorvel");
}

} // namespace

// Folders that change under the panels of the real window: removed, unmounted, made again at
// once, or impossible to watch. The panel follows to what exists, shows all of it, and leaves
// the focus and the active panel alone.
class TestWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void inactivePanelsFolderRemoved();
    void driveRootUnmounted_data();
    void driveRootUnmounted();
    void madeAgainAtOnce();
    void unwatchedFolderIsPolled();

private:
    // Joins without cleaning the result, so pass a relative name without a leading or closing
    // slash: "drive/top" gives root + "/drive/top".
    QString path(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    void openWindow();
    void showIn(MPanel *panel, const QString &dir);
    void focusList(MPanel *panel);
    void checkShowsFully(MPanel *panel, const QString &dir);
    QStringList rows(MPanel *panel) const;

    // Owned here: made in init() and deleted in cleanup(), and the deletion removes the folder
    // from disk.
    QTemporaryDir *tmp = nullptr;
    QString root;
    aQuorvel *window = nullptr;
    // The mount point cleanup() still has to detach, or empty when there is none. A test sets it
    // as soon as its mount succeeds and clears it once it has unmounted by itself.
    QString mounted;
    // The limit of watches as it was read before a test lowered it. Empty means there is nothing
    // to put back.
    QByteArray limitBefore;
};

void TestWatch::initTestCase()
{
    testutil::installQuietHandler();
}

void TestWatch::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The tests compare paths as plain strings. If the temporary folder were reached through a
    // symbolic link, a resolved path would differ from the one built here though both name the
    // same folder.
    root = QFileInfo(tmp->path()).canonicalFilePath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    giWindowArrange = 0;
}

void TestWatch::cleanup()
{
    // The window goes first, while its folders still exist. The unmount has to come before tmp is
    // deleted, because a directory that is still a mount point cannot be removed.
    delete window;
    window = nullptr;
    if (!limitBefore.isEmpty())
        QVERIFY(writeProc(watchLimit, limitBefore));
    limitBefore.clear();
    if (!mounted.isEmpty())
        ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    mounted.clear();
    gstDrives.clear();
    qunsetenv("XDG_DATA_HOME");
    delete tmp;
    tmp = nullptr;
}

void TestWatch::openWindow()
{
    // Fill gstDrives before calling this: first() needs at least one entry. Both panels are
    // expected to start at the root of the first drive, even when a second one is listed.
    window = new aQuorvel(nullptr);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(FolderViewDriver(gwPanel1).waitForFolder(gstDrives.first().csRoot));
    QVERIFY(FolderViewDriver(gwPanel2).waitForFolder(gstDrives.first().csRoot));
}

void TestWatch::showIn(MPanel *panel, const QString &dir)
{
    // Waiting for the folder here lets the callers read the rows or the status line straight after
    // the call.
    panel->currentView()->setTreePath(dir);
    QVERIFY(FolderViewDriver(panel).waitForFolder(dir));
}

void TestWatch::focusList(MPanel *panel)
{
    panel->currentView()->list()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(panel->currentView()->list()->hasFocus());
    // Checked without waiting: by the time the list has the focus, its panel must already be the
    // active one.
    QCOMPARE(gwActivePanel, panel);
}

// The texts of the Name column, top to bottom, as painted.
QStringList TestWatch::rows(MPanel *panel) const
{
    // Takes the rows as they are at this moment, ".." included, and does not wait for loading.
    // Where the list may still change, call it inside a QTRY_ macro, which calls it again until
    // the rows match.
    QStringList texts;
    const QModelIndex top = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(top); ++row)
        texts << panel->currentView()->listModel()->index(row, 0, top).data().toString();
    return texts;
}

// Every part of the panel names dir, and the list shows each entry of dir with its text.
void TestWatch::checkShowsFully(MPanel *panel, const QString &dir)
{
    QVERIFY(FolderViewDriver(panel).waitForFolder(dir));
    QCOMPARE(panel->currentView()->currentFolder(), dir);
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        dir);
    // The texts of the buttons joined together must spell the path with a closing slash: "/a/b" is
    // expected as "/a/b/". The root is already a slash and gets no second one.
    QString bar;
    for (const QPushButton *button : qAsConst(panel->currentView()->navBar()->lButtons))
        bar += button->text();
    QCOMPARE(bar, dir == QLatin1String("/") ? dir : dir + QLatin1Char('/'));
    // NoDot drops "." but keeps "..", which the list shows as a row of its own. Hidden and System
    // bring in dot files and special files, so an entry the panel leaves out fails the comparison.
    // The order counts too: folders first, then by name.
    QStringList expected = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDot, QDir::DirsFirst | QDir::Name);
    if (dir == QLatin1String("/"))
        expected.removeAll(QStringLiteral(".."));
    QTRY_COMPARE(rows(panel), expected);
}

// The other panel follows its folder to the parent while the user works in this one: Delete
// still acts on the row chosen here.
void TestWatch::inactivePanelsFolderRemoved()
{
    QVERIFY(QDir().mkpath(path("work")));
    QVERIFY(QDir().mkpath(path("elsewhere/gone")));
    QVERIFY(testutil::writeFile(path("work/chosen.txt"), "c"));
    QVERIFY(testutil::writeFile(path("work/kept.txt"), "k"));
    QVERIFY(testutil::writeFile(path("elsewhere/gone/inside.txt"), "i"));
    QVERIFY(testutil::writeFile(path("elsewhere/beside.txt"), "b"));
    gstDrives = {{root, QStringLiteral("Scratch")}};
    openWindow();
    showIn(gwPanel2, path("elsewhere/gone"));
    showIn(gwPanel1, path("work"));
    focusList(gwPanel1);
    QTRY_VERIFY(FolderViewDriver(gwPanel1).selectRows({QStringLiteral("chosen.txt")}));
    QCOMPARE(window->windowTitle(), title(path("work")));

    QVERIFY(QDir(path("elsewhere/gone")).removeRecursively());
    checkShowsFully(gwPanel2, path("elsewhere"));
    QCOMPARE(gwActivePanel, gwPanel1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gwPanel1->currentView()->list()));
    QCOMPARE(window->windowTitle(), title(path("work")));

    BoxAnswerer answerer({QStringLiteral("Yes")});
    // The key goes to whatever widget has the focus, not to the list by name. Had the other panel
    // taken the focus while it moved to the parent, the key would land there and chosen.txt would
    // stay.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTRY_VERIFY(!QFileInfo::exists(path("work/chosen.txt")));
    QVERIFY(QFileInfo::exists(path("work/kept.txt")));
    QVERIFY(QFileInfo::exists(path("elsewhere/beside.txt")));
    QVERIFY(!answerer.seen.isEmpty());
    QVERIFY(answerer.seen.first().text.contains(QStringLiteral("chosen.txt"))
            || answerer.seen.first().text.contains(path("work")));
}

void TestWatch::driveRootUnmounted_data()
{
    // "shown" is relative to media, "landing" to the scratch root. In the last row the panel shows
    // media/stick/photos, both that folder and media/stick go, and the nearest folder left is
    // media.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("removeMountPoint");
    QTest::addColumn<QString>("landing");
    QTest::newRow("the root unmounted: its empty mount point") << "stick" << false << "media/stick";
    QTest::newRow("a folder on it: the empty mount point")
        << "stick/photos" << false << "media/stick";
    QTest::newRow("the mount point removed too: its parent") << "stick" << true << "media";
    QTest::newRow("a folder on it, the mount point removed: above the root")
        << "stick/photos" << true << "media";
}

// The drive is the mounted stick; the other panel and the focus stay in the second drive.
void TestWatch::driveRootUnmounted()
{
    QFETCH(QString, shown);
    QFETCH(bool, removeMountPoint);
    QFETCH(QString, landing);
    if (!namespaceError().isEmpty())
        QSKIP(qPrintable(namespaceError()));
    const QString stick = path("media/stick");
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(QDir().mkpath(path("media/other")));
    QVERIFY(QDir().mkpath(path("desk")));
    QVERIFY(testutil::writeFile(path("media/note.txt"), "n"));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(stick).constData(), "tmpfs", 0, "size=1m") == 0,
             std::strerror(errno));
    mounted = stick;
    // These entries live on the tmpfs and vanish with it, so the bare mount point is empty
    // afterwards.
    QVERIFY(QDir().mkpath(stick + "/photos/2026"));
    QVERIFY(testutil::writeFile(stick + "/photos/a.jpg", "a"));
    QVERIFY(testutil::writeFile(stick + "/b.txt", "b"));
    gstDrives = {{stick, QStringLiteral("Stick")}, {path("desk"), QStringLiteral("Desk")}};
    openWindow();
    MPanel *panel = gwPanel1;
    showIn(panel, path("media/" + shown));
    focusList(panel);
    QCOMPARE(window->windowTitle(), title(path("media/" + shown)));

    // Without MNT_DETACH the unmount fails with EBUSY while a file or directory on the stick is
    // held open, so this also checks that the window showing it holds none.
    QVERIFY2(::umount2(QFile::encodeName(stick).constData(), 0) == 0, std::strerror(errno));
    mounted.clear();
    if (removeMountPoint)
        QVERIFY(QDir().rmdir(stick));
    checkShowsFully(panel, path(landing));
    QCOMPARE(window->windowTitle(), title(path(landing)));
    QVERIFY(panel->currentView()->statusRight()->text().startsWith(path(landing)
                                                                   + QStringLiteral(" has ")));
    // The root of the drive stays at the stick while its mount point exists, and moves up to media
    // when that is gone. The tree labels it with the folder's name, "stick" or "media", not with
    // the drive's name "Stick".
    const QString drive = removeMountPoint ? path(landing) : stick;
    QCOMPARE(panel->currentView()->rootPath(), drive);
    QCOMPARE(panel->currentView()->treeModel()->index(drive).data().toString(),
             QFileInfo(drive).fileName());
    QCOMPARE(gwActivePanel, gwPanel1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
}

// A folder of the tree's top level removed and made again with the same names, at once: the
// list shows the new folder's entries well within a second, every time.
void TestWatch::madeAgainAtOnce()
{
    const QString top = path("drive/top");
    QVERIFY(QDir().mkpath(top));
    QVERIFY(QDir().mkpath(path("drive/next")));
    QVERIFY(testutil::writeFile(top + "/a.txt", "a"));
    gstDrives = {{path("drive"), QStringLiteral("Drive")}};
    openWindow();
    MPanel *panel = gwPanel1;
    showIn(panel, top);
    for (int round = 0; round < 5; ++round) {
        // A new name each round tells the new folder from the one before: a.txt is in both, but a
        // list still showing round 0 has new0.txt where round 1 expects new1.txt.
        const QString name = QStringLiteral("new%1.txt").arg(round);
        // No events are processed in this thread between the removal and the last file written, so
        // the window gets to react only when the folder is already back under the same path.
        QVERIFY(QDir(top).removeRecursively());
        QVERIFY(QDir().mkdir(top));
        QVERIFY(testutil::writeFile(top + "/a.txt", "a"));
        QVERIFY(testutil::writeFile(top + QLatin1Char('/') + name, "n"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(panel), QStringList({"..", "a.txt", name}), 1000);
        QCOMPARE(panel->currentView()->listModel()->rootPath(), top);
        QCOMPARE(panel->currentView()->treeModel()->filePath(
                     panel->currentView()->tree()->currentIndex()),
                 top);
        QCOMPARE(panel->currentView()->navBar()->lButtons.last()->text(), QStringLiteral("top/"));
    }
}

// With no watch left, the shown folder is looked at every two seconds, and the status line
// says so with the reason; once a watch can be had again, the note goes.
void TestWatch::unwatchedFolderIsPolled()
{
    if (!namespaceError().isEmpty())
        QSKIP(qPrintable(namespaceError()));
    QVERIFY(QDir().mkpath(path("drive/quiet")));
    QVERIFY(testutil::writeFile(path("drive/quiet/old.txt"), "o"));
    gstDrives = {{path("drive"), QStringLiteral("Drive")}};
    openWindow();
    MPanel *panel = gwPanel1;
    QFile limit(QString::fromLatin1(watchLimit));
    QVERIFY(limit.open(QIODevice::ReadOnly));
    limitBefore = limit.readAll().trimmed();
    // A limit of zero refuses new watches but leaves those already held. The window is therefore
    // opened before this, and the quiet folder is shown for the first time after it.
    QVERIFY(writeProc(watchLimit, "0"));

    showIn(panel, path("drive/quiet"));
    const QString note = QStringLiteral(
        " (not watched: the limit of inotify watches is reached, fs.inotify.max_user_watches)");
    QVERIFY2(panel->currentView()->statusRight()->text().endsWith(note),
             qPrintable(panel->currentView()->statusRight()->text()));
    QCOMPARE(rows(panel), QStringList({"..", "old.txt"}));
    QVERIFY(testutil::writeFile(path("drive/quiet/new.txt"), "n"));
    QVERIFY(QFile::remove(path("drive/quiet/old.txt")));
    // Five seconds leave room for two looks at the folder. One file added and one removed show
    // that a look picks up both kinds of change.
    QTRY_COMPARE_WITH_TIMEOUT(rows(panel), QStringList({"..", "new.txt"}), 5000);
    QVERIFY(panel->currentView()->statusRight()->text().endsWith(note));

    QVERIFY(writeProc(watchLimit, limitBefore));
    QTRY_VERIFY_WITH_TIMEOUT(
        !panel->currentView()->statusRight()->text().contains(QStringLiteral("not watched")), 5000);
    // The one file is new.txt with its single byte; the ".." row is not counted as a folder.
    QCOMPARE(panel->currentView()->statusRight()->text(),
             path("drive/quiet") + QStringLiteral(" has 0 dirs, 1 files, 1 Bytes"));
    QVERIFY(testutil::writeFile(path("drive/quiet/watched.txt"), "w"));
    // One second is shorter than the time between two looks, so this expects the news to come from
    // the watch.
    QTRY_COMPARE_WITH_TIMEOUT(rows(panel), QStringList({"..", "new.txt", "watched.txt"}), 1000);
}

int main(int argc, char *argv[])
{
    // Has to come before QApplication: the kernel refuses a new user namespace to a process with
    // several threads, and QApplication may start some. Tests that need the namespaces ask
    // namespaceError() and skip themselves when it has a reason.
    enterNamespaces();
    QApplication app(argc, argv);
    TestWatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watch.moc"
