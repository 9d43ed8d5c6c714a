// SPDX-License-Identifier: GPL-2.0-or-later
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStorageInfo>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "mdrivebar.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtabbar.h"
#include "mtree.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "testutil.h"
#include "uiglobal.h"

// A panel over a scratch tree shaped like a home directory:
//   home/user/{docs/{a.txt 1024 B, b.txt 2048 B}, sub1/deep1/deeper, sub2/inner}
//   home/user2, home/other
class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots by itself: initTestCase() once at the start, init() and
    // cleanup() around each test function and around each row of its table. A slot ending in _data
    // fills the table for the test of the same name, so the two names must be changed together.
    void initTestCase();
    void init();
    void cleanup();
    void treeShowsRootAndBelowOnly();
    void noDrivesRootsAtSlash();
    void staysInStep_data();
    void staysInStep();
    void pathBarAboveRoot();
    void selectionSummary();
    void folderSummary();
    void sortArrowPerColumn_data();
    void sortArrowPerColumn();
    void sortKeptFromFolderToFolder();
    void dotFilesShownOrHidden();
    void doubleClickRootRebuildsTree_data();
    void doubleClickRootRebuildsTree();
    void doubleClickRow_data();
    void doubleClickRow();
    void lastItemsPerPanel();
    void listColumnWidths();
    void listFontChangeRemeasures();
    void longNameElidedWithTooltip();
    void elisionKeepsExtension_data();
    void elisionKeepsExtension();
    void headerMenuHidesColumns();
    void scrollRangeFollowsHeight();
    void selectionModelsDoNotPileUp();
    void layout();

private:
    // An empty argument gives the scratch directory itself, without a trailing slash. The
    // drive-bar row of staysInStep() relies on this: its "" stands for the whole scratch tree.
    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? tmp->path() : tmp->path() + QLatin1Char('/') + relative;
    }
    // The panel has no parent, so the caller owns it: cleanup() deletes the one init() makes, and
    // tests that need another hold it in a QScopedPointer.
    MPanel *makePanel();
    // QTRY_COMPARE returns from the function it stands in. On a timeout this helper records the
    // failure and returns, but the calling test carries on with its next line. The same holds for
    // waitForTreeRows() and focusList().
    void waitForList(MPanel *panel, const QString &dir);
    void waitForTreeRows(MPanel *panel, const QString &dir, int rows);
    QModelIndex treeIndex(MPanel *panel, const QString &relative) const;
    QStringList fileOrder(MPanel *panel) const;
    void clickHeader(MPanel *panel, int section);
    void doubleClick(QAbstractItemView *view, const QModelIndex &index);
    void focusList(MPanel *panel);
    QStringList visibleTreeRows(MPanel *panel) const;
    QStringList listNames(MPanel *panel) const;
    // Returns an empty string when a directory, a file or a file time could not be made, so
    // callers check the result before they use it.
    QString makeSortFixture();

    // Both are made anew for each test by init() and deleted by cleanup(), the panel first,
    // because its models look at files below the temporary directory.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    // Absolute path of home/user without a trailing slash, set by init() once the temporary
    // directory exists.
    QString user;
};

namespace {

// The buttons' texts carry their own slash, the first being "/" alone, so the joined text ends
// with a slash: a folder /t/home reads "/" + "t/" + "home/". Callers therefore add a slash to the
// path they expect, except for the root, which is just "/".
QString navPath(MPanel *panel)
{
    QString joined;
    // qAsConst keeps the range loop from detaching, and so copying, the shared Qt container.
    for (QPushButton *button : qAsConst(panel->currentView()->navBar()->lButtons))
        joined += button->text();
    return joined;
}

// Compares the whole text including the slash, so "user/" does not match "user2/". The leftmost
// match wins, and a missing button gives nullptr.
QPushButton *navButton(MPanel *panel, const QString &text)
{
    for (QPushButton *button : qAsConst(panel->currentView()->navBar()->lButtons)) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void pressButton(QPushButton *button)
{
    // Press and release are sent apart because the press may already change the directory and
    // replace the path bar's buttons. The QPointer turns null if the button is destroyed on the
    // way, and the release is then left out.
    QPointer<QPushButton> guard(button);
    QTest::mousePress(button, Qt::LeftButton);
    if (guard)
        QTest::mouseRelease(guard, Qt::LeftButton);
}

} // namespace

void TestPanel::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestPanel::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    const QStringList dirs{"home/user/docs", "home/user/sub1/deep1/deeper", "home/user/sub2/inner",
                           "home/user2", "home/other"};
    // mkpath makes the parents too, so home and home/user need no entry of their own.
    for (const QString &dir : dirs)
        QVERIFY(QDir().mkpath(path(dir)));
    // The two sizes add up to 3072 bytes, which selectionSummary() expects to read as 3KB. They
    // also differ, so that sortKeptFromFolderToFolder() can tell the files apart by size.
    QVERIFY(testutil::writeFile(path("home/user/docs/a.txt"), QByteArray(1024, 'a')));
    QVERIFY(testutil::writeFile(path("home/user/docs/b.txt"), QByteArray(2048, 'b')));
    user = path("home/user");
    // Must be filled before makePanel(): a new panel roots at the first entry, and at "/" when
    // there is none, as noDrivesRootsAtSlash() checks. The second entry is the drive-bar button at
    // index 1 that staysInStep() presses.
    gstDrives = {{user, QStringLiteral("Home")}, {tmp->path(), QStringLiteral("Scratch")}};
    panel = makePanel();
    // The global only points at the panel; ownership stays with the test object.
    gwPanel1 = panel;
    // Each test thus starts with home/user loaded, and a later wait for another folder cannot be
    // met by the state left from start-up.
    waitForList(panel, user);
}

void TestPanel::cleanup()
{
    // The panel goes before the directory it shows, and the globals are cleared so that the next
    // init() starts from nothing. Deleting the QTemporaryDir removes the whole scratch tree from
    // disk.
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    // lastItemsPerPanel() points this at a panel that its own scope has deleted by the time
    // cleanup() runs.
    gwPanel2 = nullptr;
    gstDrives.clear();
    delete tmp;
    tmp = nullptr;
}

MPanel *TestPanel::makePanel()
{
    auto *p = new MPanel(nullptr);
    p->resize(900, 600);
    // The panel has to be on screen for the tests to give it focus, to find where rows are drawn
    // and to click on them.
    p->show();
    return p;
}

void TestPanel::waitForList(MPanel *p, const QString &dir)
{
    // The right status text has the form "/t/home/user has 3 dirs, 0 files, 0 Bytes"; the part
    // before " has " is the folder it describes. Only that part is compared, so the wait says
    // nothing about the counts, and a folder whose path contains " has " could not be waited for
    // this way.
    QTRY_COMPARE(p->currentView()->statusRight()->text().section(QStringLiteral(" has "), 0, 0),
                 dir);
}

void TestPanel::waitForTreeRows(MPanel *p, const QString &dir, int rows)
{
    // The model reads directories in the background, so a folder's rows arrive while the event
    // loop runs. QTRY_COMPARE evaluates the whole expression on each try, which looks the index up
    // afresh. The count covers direct children, not rows further down.
    QTRY_COMPARE(p->currentView()->treeModel()->rowCount(p->currentView()->treeModel()->index(dir)),
                 rows);
}

// Gives an invalid index for a path the tree leaves out, which treeShowsRootAndBelowOnly() uses as
// its check. The index belongs to the tree model of the moment; after a step that replaces the
// model it has to be asked for again.
QModelIndex TestPanel::treeIndex(MPanel *p, const QString &relative) const
{
    return p->currentView()->treeModel()->index(path(relative));
}

// Names of the files (not directories) in the order the list shows them.
QStringList TestPanel::fileOrder(MPanel *p) const
{
    QStringList names;
    // The model can hold other directories as well, so the rows are counted below the index the
    // list is rooted at. The ".." row counts as a directory and drops out with the others.
    const QModelIndex root = p->currentView()->list()->rootIndex();
    for (int row = 0; row < p->currentView()->listModel()->rowCount(root); ++row) {
        const QModelIndex index = p->currentView()->listModel()->index(row, 0, root);
        if (!p->currentView()->listModel()->isDir(index))
            names << p->currentView()->listModel()->fileName(index);
    }
    return names;
}

void TestPanel::clickHeader(MPanel *p, int section)
{
    QHeaderView *header = p->currentView()->list()->horizontalHeader();
    // Five pixels in from the section's left edge, since a press right on the border between two
    // sections can start a column resize instead of a sort. The position is relative to the
    // viewport, so the section must be scrolled into view.
    const QPoint pos(header->sectionViewportPosition(section) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

// A real double-click reaches the widget as press, release, double-click, release, and this sends
// the same series. The row must already be laid out, as visualRect() is empty otherwise; callers
// wait for that first. The position is worked out once before any event, because handling the
// events may replace the model that the index belongs to.
void TestPanel::doubleClick(QAbstractItemView *view, const QModelIndex &index)
{
    const QPoint pos = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

void TestPanel::focusList(MPanel *p)
{
    // Keyboard focus takes effect in the active window only, and activation is up to the window
    // system, so both steps are waited for.
    p->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p));
    p->currentView()->list()->setFocus();
    QTRY_VERIFY(p->currentView()->list()->hasFocus());
}

// The rows the tree shows from top to bottom, as the user reads them (expanded rows only).
QStringList TestPanel::visibleTreeRows(MPanel *p) const
{
    // Starts at the first row below the tree's root index and follows indexBelow(), which steps
    // over children of collapsed rows. An invalid index after the last row ends the loop, and an
    // empty tree gives an empty list.
    QStringList rows;
    for (QModelIndex index
         = p->currentView()->treeModel()->index(0, 0, p->currentView()->tree()->rootIndex());
         index.isValid(); index = p->currentView()->tree()->indexBelow(index))
        rows << index.data().toString();
    return rows;
}

// Unlike fileOrder() this takes the displayed text of each row, directories and ".." included, so
// it shows what the user reads.
QStringList TestPanel::listNames(MPanel *p) const
{
    QStringList names;
    const QModelIndex root = p->currentView()->list()->rootIndex();
    for (int row = 0; row < p->currentView()->listModel()->rowCount(root); ++row)
        names << p->currentView()->listModel()->index(row, 0, root).data().toString();
    return names;
}

// Folders beside the root whose names begin as the root's does are no part of the tree, and
// neither are the others: no row without a name.
void TestPanel::treeShowsRootAndBelowOnly()
{
    // One name is a shortened "user", the others go on after it with a character other than a
    // slash. A plain comparison of leading characters would take some of them for part of the
    // root's own path.
    for (const char *sibling : {"home/use", "home/user.old", "home/user x"})
        QVERIFY(QDir().mkpath(path(sibling)));
    panel->currentView()->setTreeRoot(user);
    // Made after setTreeRoot() so that it watches the tree model in use from then on. The signal
    // comes through the event loop, which runs again in the QTRY_VERIFY below, so it is not
    // missed.
    QSignalSpy loaded(panel->currentView()->treeModel(), &myFileSystemModel::directoryLoaded);
    // The checks for absent rows further down mean something only once home has been read; before
    // that the siblings would be missing simply because nothing was loaded.
    QTRY_VERIFY(loaded.contains(QVariantList{path("home")}));
    QCOMPARE(panel->currentView()->rootPath(), user);
    QCOMPARE(panel->currentView()->currentFolder(), user);
    // The view is rooted one level above the root folder, because a view does not draw its own
    // root index. That is how "user" comes to be a visible row, and the model must then hide the
    // other children of home, leaving a row count of 1.
    QCOMPARE(panel->currentView()->tree()->rootIndex(), treeIndex(panel, "home"));
    QTRY_COMPARE(visibleTreeRows(panel), QStringList({"user", "docs", "sub1", "sub2"}));
    QCOMPARE(panel->currentView()->treeModel()->rowCount(treeIndex(panel, "home")), 1);
    QVERIFY(!treeIndex(panel, "home/user2").isValid());
    QVERIFY(!treeIndex(panel, "home/other").isValid());
    QVERIFY(panel->currentView()->tree()->isExpanded(treeIndex(panel, "home/user")));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), user);
    QCOMPARE(panel->currentView()->list()->rootIndex(),
             panel->currentView()->listModel()->index(user));
    QCOMPARE(navPath(panel), user + QLatin1Char('/'));
    QCOMPARE(panel->currentView()->navBar()->lButtons.first()->text(), QStringLiteral("/"));
    // docs, sub1 and sub2 are the 3 dirs. The ".." row is not counted, and neither are the files
    // inside docs.
    QCOMPARE(panel->currentView()->statusRight()->text(),
             user + QStringLiteral(" has 3 dirs, 0 files, 0 Bytes"));
}

void TestPanel::noDrivesRootsAtSlash()
{
    // The list is emptied before a second panel is made; the one from init() has already taken its
    // root and is left alone.
    gstDrives.clear();
    QScopedPointer<MPanel> bare(makePanel());
    QCOMPARE(bare->currentView()->rootPath(), QStringLiteral("/"));
    // "/" has no folder above it to root the view at, so the root index is the invalid one and "/"
    // is the model's single top-level row.
    QVERIFY(!bare->currentView()->tree()->rootIndex().isValid());
    QCOMPARE(bare->currentView()->treeModel()->rowCount(QModelIndex()), 1);
    const QModelIndex slash = bare->currentView()->treeModel()->index(0, 0, QModelIndex());
    QCOMPARE(bare->currentView()->treeModel()->filePath(slash), QStringLiteral("/"));
    QVERIFY(bare->currentView()->tree()->isExpanded(slash));
    QCOMPARE(bare->currentView()->listModel()->rootPath(), QStringLiteral("/"));
    QCOMPARE(navPath(bare.data()), QStringLiteral("/"));
    waitForList(bare.data(), QStringLiteral("/"));
}

// Each way of changing the directory ends with the list, path bar, last path and status line
// showing the same directory.
void TestPanel::staysInStep_data()
{
    // The paths are relative to the scratch directory and go through path(). "treeCurrent" is the
    // row the tree has as current afterwards, "root" the folder the tree is rooted at.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("treeCurrent");
    QTest::addColumn<QString>("root");

    QTest::newRow("setTreePath") << "setTreePath"
                                 << "home/user/sub1"
                                 << "home/user/sub1"
                                 << "home/user";
    QTest::newRow("arrow key in the tree") << "key"
                                           << "home/user/docs"
                                           << "home/user/docs"
                                           << "home/user";
    // The path bar re-roots the list only; the tree's current row stays where it was.
    QTest::newRow("path-bar button") << "navbar"
                                     << "home/user"
                                     << "home/user/sub1/deep1"
                                     << "home/user";
    // The second drive is the scratch directory itself, so target, current row and root are all
    // the empty relative path.
    QTest::newRow("drive-bar button") << "drivebar"
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("tree double-click on a row") << "doubleclick"
                                                << "home/user/sub2"
                                                << "home/user/sub2"
                                                << "home/user";
}

void TestPanel::staysInStep()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(QString, treeCurrent);
    QFETCH(QString, root);
    const QString expected = path(target);
    // docs, sub1 and sub2 must be in the tree before a key or a click can reach them.
    waitForTreeRows(panel, user, 3);
    if (how == QLatin1String("setTreePath")) {
        panel->currentView()->setTreePath(expected);
    } else if (how == QLatin1String("key")) {
        // Down moves from "user" to the row drawn below it, which is docs only once the children
        // are sorted. Without this wait the key could land on whichever folder was read first.
        QTRY_COMPARE(treeIndex(panel, "home/user/docs").row(), 0);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        // Nothing sets the focus here: the tree is expected to have it as soon as the window
        // becomes active.
        QTRY_VERIFY(panel->currentView()->tree()->hasFocus());
        QTest::keyClick(panel->currentView()->tree(), Qt::Key_Down);
    } else if (how == QLatin1String("navbar")) {
        // Starts two levels down, so that pressing "user/" changes the list's folder while the
        // tree's current row can be seen to stay at deep1.
        panel->currentView()->setTreePath(path("home/user/sub1/deep1"));
        QCOMPARE(navPath(panel), path("home/user/sub1/deep1/"));
        pressButton(navButton(panel, QStringLiteral("user/")));
    } else if (how == QLatin1String("drivebar")) {
        pressButton(panel->driveBar()->lButtons.at(1));
        // As with any root folder, the view hangs one level higher, here at the directory that
        // contains the scratch directory.
        QCOMPARE(panel->currentView()->tree()->rootIndex(),
                 panel->currentView()->treeModel()->index(xs_UpOneLevel(expected)));
    } else {
        QTRY_VERIFY(panel->currentView()
                        ->tree()
                        ->visualRect(panel->currentView()->treeModel()->index(expected))
                        .isValid());
        doubleClick(panel->currentView()->tree(),
                    panel->currentView()->treeModel()->index(expected));
    }
    QCOMPARE(panel->currentView()->rootPath(), path(root));
    QCOMPARE(panel->currentView()->currentFolder(), expected);
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        path(treeCurrent));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), expected);
    QCOMPARE(panel->currentView()->list()->rootIndex(),
             panel->currentView()->listModel()->index(expected));
    QCOMPARE(navPath(panel), expected + QLatin1Char('/'));
    // Entering a folder makes the folder itself the last item. The expected text is converted
    // because lastItem() gives the name in the NameBytes form.
    QCOMPARE(panel->currentView()->lastItem(), NameBytes::fromText(expected));
    waitForList(panel, expected);
}

// A button above the tree's root goes there and roots the tree at it, so that every row of the
// list shows its name.
void TestPanel::pathBarAboveRoot()
{
    // The tree is rooted at home/user and the list shows docs, so "home/" lies above the root and
    // cannot be reached without moving the root.
    panel->currentView()->setTreePath(path("home/user/docs"));
    QPointer<QPushButton> old(panel->currentView()->navBar()->lButtons.first());
    pressButton(navButton(panel, QStringLiteral("home/")));
    // The old buttons go once control is back in the event loop, not while they are pressed.
    QVERIFY(old);
    QVERIFY(!old->isVisible());
    QCOMPARE(panel->currentView()->rootPath(), path("home"));
    QCOMPARE(panel->currentView()->currentFolder(), path("home"));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), path("home"));
    QCOMPARE(navPath(panel), path("home/"));
    // The new root is home, so the view is rooted at its parent, which is the scratch directory
    // and has the empty relative path.
    QCOMPARE(panel->currentView()->tree()->rootIndex(), treeIndex(panel, ""));
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        path("home"));
    QCOMPARE(treeIndex(panel, "home/other").data().toString(), QStringLiteral("other"));
    waitForList(panel, path("home"));
    QStringList names;
    const QModelIndex root = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(root); ++row)
        names << panel->currentView()->listModel()->index(row, 0, root).data().toString();
    // "user2" and "other" were kept out of the tree while home/user was its root; they must show
    // here with their names.
    QCOMPARE(names, QStringList({"..", "other", "user", "user2"}));
    QTRY_VERIFY(!old);
}

void TestPanel::selectionSummary()
{
    const QString docs = path("home/user/docs");
    panel->currentView()->setTreePath(docs);
    QCOMPARE(panel->currentView()->lastItem(), NameBytes::fromText(docs));
    waitForList(panel, docs);
    focusList(panel);
    QCOMPARE(panel->currentView()->statusLeft()->text(),
             QStringLiteral("Selected 0 file(s), 0 Bytes"));

    QItemSelectionModel *selection = panel->currentView()->list()->selectionModel();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // b.txt is selected before a.txt, against their order in the list. The checks below show that
    // selection() keeps the order of selecting, and that lastItem() stays at b.txt.
    selection->select(FolderViewDriver(panel).row("b.txt"), rows);
    selection->select(FolderViewDriver(panel).row("a.txt"), rows);
    // 1024 + 2048 = 3072 bytes, which is 3 * 1024 and so reads 3KB.
    QCOMPARE(panel->currentView()->statusLeft()->text(), QStringLiteral("Selected 2 file(s), 3KB"));
    QCOMPARE(panel->currentView()->selection(),
             NameBytes::fromText(QStringList({docs + "/b.txt", docs + "/a.txt"})));
    QCOMPARE(panel->currentView()->lastItem(), NameBytes::fromText(docs + "/b.txt"));

    // The parent entry can be selected like other rows, but it must count as no file and leave
    // selection() empty; otherwise a command could act on the parent folder.
    selection->select(FolderViewDriver(panel).row(".."),
                      QItemSelectionModel::ClearAndSelect | rows);
    QCOMPARE(panel->currentView()->statusLeft()->text(),
             QStringLiteral("Selected 0 file(s), 0 Bytes"));
    QVERIFY(panel->currentView()->selection().isEmpty());

    // With the focus in the tree the left status text changes from the selection to the volume
    // that holds the current folder.
    panel->currentView()->tree()->setFocus();
    QTRY_VERIFY(panel->currentView()->tree()->hasFocus());
    const QStorageInfo storage(docs);
    const qint64 total = storage.bytesTotal();
    // Share of the volume in use in percent: with 200 units in total and 50 free, 150 / 200 * 100
    // = 75. It is based on bytesFree(), which counts blocks reserved for the system as free, not
    // on bytesAvailable().
    const float used = float(total - storage.bytesFree()) / float(total) * 100.0f;
    // Read away from the GUI thread, so it may come a moment after the focus moved.
    QTRY_COMPARE(
        panel->currentView()->statusLeft()->text().section(QLatin1Char(' '), 0, 1),
        QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(storage.device()), FormatBytes(total)));
    QVERIFY2(panel->currentView()->statusLeft()->text().endsWith(QStringLiteral("% used")),
             qPrintable(panel->currentView()->statusLeft()->text()));
    // The text splits at spaces into device with colon, size, share and "used", as in "/dev/x:
    // 200GB 75% used". Field 2 is "75%", and chopping one character leaves the number. A
    // difference below one point is accepted, since the panel may round and other programs can
    // write to the disk between the two readings.
    QVERIFY(qAbs(panel->currentView()
                     ->statusLeft()
                     ->text()
                     .section(QLatin1Char(' '), 2, 2)
                     .chopped(1)
                     .toDouble()
                 - double(used))
            < 1.0);
    // With the focus still in the tree, the selection is the tree's folder and not the rows left
    // selected in the list.
    panel->currentView()->getSelection();
    QCOMPARE(panel->currentView()->selection(), NameBytes::fromText(QStringList{docs}));
}

void TestPanel::folderSummary()
{
    // The folders' own sizes (4096 bytes each on ext4) are not what they hold.
    const QString dir = path("home/user/counted");
    for (const char *sub : {"x", "y", "z"})
        QVERIFY(QDir().mkpath(dir + "/" + sub));
    // This file lies one level down and must not show up in the sum for the folder.
    QVERIFY(testutil::writeFile(dir + "/x/inside", QByteArray(100, 'i')));
    QVERIFY(testutil::writeFile(dir + "/f1", QByteArray(1000, 'x')));
    QVERIFY(testutil::writeFile(dir + "/f2", QByteArray(1000, 'y')));
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    // Two files of 1000 bytes make 2000 / 1024 = 1.953, shown with two decimals as 1.95KB.
    QCOMPARE(panel->currentView()->statusRight()->text(),
             dir + QStringLiteral(" has 3 dirs, 2 files, 1.95KB"));
    // A change on disk keeps to the same rule.
    QVERIFY(QDir().mkpath(dir + "/w"));
    // One file of 1000 bytes remains, less than 1024, so the sum is given in bytes. The new folder
    // w raises the count to 4. The model hears of both changes from the file system some time
    // later, hence the QTRY_COMPARE.
    QVERIFY(QFile::remove(dir + "/f2"));
    QTRY_COMPARE(panel->currentView()->statusRight()->text(),
                 dir + QStringLiteral(" has 4 dirs, 1 files, 1000 Bytes"));
}

// Three files whose orders differ by every column: names a, b, c; sizes 300, 1, 20; suffixes
// zip, txt, mp3; modified 2020, 2022, 2021.
QString TestPanel::makeSortFixture()
{
    const QString dir = path("home/user/sorted");
    if (!QDir().mkpath(dir))
        return QString();
    const struct
    {
        const char *name;
        int size;
        int year;
    } files[] = {{"a.zip", 300, 2020}, {"b.txt", 1, 2022}, {"c.mp3", 20, 2021}};
    for (const auto &f : files) {
        const QString file = dir + "/" + f.name;
        QFile out(file);
        // The file is written and closed first and then opened again just to set its time:
        // setFileTime() needs an open file, and writing afterwards would move the modification
        // time to now.
        if (!testutil::writeFile(file, QByteArray(f.size, 'x')) || !out.open(QIODevice::ReadWrite)
            || !out.setFileTime(QDateTime(QDate(f.year, 6, 1), QTime(12, 0)),
                                QFileDevice::FileModificationTime))
            return QString();
    }
    return dir;
}

namespace {

// Whether the sort arrow the header draws on section points up (1: its wide edge below) or
// down (-1), read from the header's picture: the arrow is the rightmost mark in the section,
// apart from the label by blank columns.
int arrowDirection(QHeaderView *header, int section)
{
    // Grabs just this section, so that x = 0 is its left edge and the neighbours' labels and
    // arrows stay out of the picture.
    const QImage image = header->viewport()
                             ->grab(QRect(header->sectionViewportPosition(section), 0,
                                          header->sectionSize(section), header->height()))
                             .toImage();
    // Column 2 serves as the background sample below, so a narrower section cannot be judged.
    if (image.width() < 4)
        return 0;
    // A pixel is inked when its grey value differs by more than 60 of 255 from the pixel at x = 2
    // in the same row. Comparing within the row allows for a header painted with a vertical
    // gradient, and the threshold leaves out faint smoothing at the edges of glyphs.
    const auto inked = [&image](int x, int y) {
        return qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(2, y))) > 60;
    };
    QVector<bool> column(image.width());
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += inked(x, y) ? 1 : 0;
        // A column inked almost from top to bottom is the section's border.
        column[x] = count > 0 && count < image.height() * 8 / 10;
    }
    // From the right edge, skips blank columns and borders up to the last column of the arrow,
    // then follows the marked columns left to the blank gap before the label. With no mark at all
    // right ends at -1, which gives 0 below.
    int right = image.width() - 1;
    while (right >= 0 && !column[right])
        --right;
    int left = right;
    while (left > 0 && column[left - 1])
        --left;
    // Inked pixels in each row of the arrow from top to bottom, without the empty rows. An arrow
    // pointing up gives growing counts such as 1, 3, 5, 7, one pointing down the reverse.
    QVector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = left; x <= right; ++x)
            count += inked(x, y) ? 1 : 0;
        if (count > 0)
            rows << count;
    }
    // Fewer than two rows, or a first and last row of equal width, is no triangle: 0 means that no
    // direction could be read, and it matches neither value the tests expect.
    if (right < 0 || rows.size() < 2 || rows.first() == rows.last())
        return 0;
    return rows.first() < rows.last() ? 1 : -1;
}

} // namespace

// Qt's convention: another column sorts ascending first, the same one turns round, and the
// arrow points up for ascending, in every column.
void TestPanel::sortArrowPerColumn_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("files");
    const Qt::SortOrder up = Qt::AscendingOrder;
    const Qt::SortOrder down = Qt::DescendingOrder;
    // The list starts out sorted by name, ascending, so a single click on Name already turns it
    // round.
    QTest::newRow("name, already ascending")
        << QList<int>{0} << down << QStringList{"c.mp3", "b.txt", "a.zip"};
    QTest::newRow("name twice") << QList<int>{0, 0} << up << QStringList{"a.zip", "b.txt", "c.mp3"};
    QTest::newRow("size") << QList<int>{1} << up << QStringList{"b.txt", "c.mp3", "a.zip"};
    QTest::newRow("size twice") << QList<int>{1, 1} << down
                                << QStringList{"a.zip", "c.mp3", "b.txt"};
    // The Owner column orders by the file's suffix: mp3, txt, zip give c, b, a.
    QTest::newRow("owner, by type")
        << QList<int>{2} << up << QStringList{"c.mp3", "b.txt", "a.zip"};
    QTest::newRow("owner twice") << QList<int>{2, 2} << down
                                 << QStringList{"a.zip", "b.txt", "c.mp3"};
    QTest::newRow("modified") << QList<int>{3} << up << QStringList{"a.zip", "c.mp3", "b.txt"};
    QTest::newRow("modified twice")
        << QList<int>{3, 3} << down << QStringList{"b.txt", "c.mp3", "a.zip"};
    QTest::newRow("size down, then modified")
        << QList<int>{1, 1, 3} << up << QStringList{"a.zip", "c.mp3", "b.txt"};
    // Size is left descending, yet Name starts ascending: the direction is not carried over from
    // one column to another.
    QTest::newRow("size down, then name")
        << QList<int>{1, 1, 0} << up << QStringList{"a.zip", "b.txt", "c.mp3"};
}

void TestPanel::sortArrowPerColumn()
{
    QFETCH(QList<int>, clicks);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, files);
    const QString dir = makeSortFixture();
    QVERIFY(!dir.isEmpty());
    // Wide enough for every column to show.
    panel->resize(1800, 600);
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    QHeaderView *header = panel->currentView()->list()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QTRY_COMPARE(fileOrder(panel), QStringList({"a.zip", "b.txt", "c.mp3"}));
    // Reading the arrow in the known starting state first shows that arrowDirection() can make it
    // out in the style in use.
    QCOMPARE(arrowDirection(header, 0), 1);
    for (int section : clicks)
        clickHeader(panel, section);
    QCOMPARE(header->sortIndicatorSection(), clicks.last());
    QCOMPARE(header->sortIndicatorOrder(), order);
    QTRY_COMPARE(fileOrder(panel), files);
    // The indicator's order and the drawn arrow are checked apart, since a style may draw the
    // arrow the other way round for the same order.
    QCOMPARE(arrowDirection(header, clicks.last()), order == Qt::AscendingOrder ? 1 : -1);
}

// A new folder comes in the order the header shows.
void TestPanel::sortKeptFromFolderToFolder()
{
    const QString dir = makeSortFixture();
    QVERIFY(!dir.isEmpty());
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    // The first click sorts by size ascending, the second turns it to descending, a state that
    // differs from the start in both column and direction.
    clickHeader(panel, 1);
    clickHeader(panel, 1);
    QTRY_COMPARE(fileOrder(panel), QStringList({"a.zip", "c.mp3", "b.txt"}));
    panel->currentView()->treeRowChanged(path("home/user/docs"));
    waitForList(panel, path("home/user/docs"));
    // b.txt has 2048 bytes and a.txt 1024, so descending size puts b.txt first, where sorting by
    // name would give the reverse.
    QTRY_COMPARE(fileOrder(panel), QStringList({"b.txt", "a.txt"}));
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    QTRY_COMPARE(fileOrder(panel), QStringList({"a.zip", "c.mp3", "b.txt"}));
    QHeaderView *header = panel->currentView()->list()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(arrowDirection(header, 1), -1);
}

// Ctrl+H in either view hides the names with a leading dot from both, and shows them again;
// the row under the cursor and the open folders stay, and later folders follow the choice.
void TestPanel::dotFilesShownOrHidden()
{
    QVERIFY(QDir().mkpath(user + "/.config/app"));
    QVERIFY(testutil::writeFile(user + "/.profile", "x"));
    QVERIFY(testutil::writeFile(user + "/docs/.notes", "x"));
    panel->currentView()->treeRowChanged(user);
    waitForList(panel, user);
    // .config, docs, sub1 and sub2; .profile is a file and does not appear in the tree.
    waitForTreeRows(panel, user, 4);
    panel->currentView()->tree()->expand(treeIndex(panel, "home/user/sub1"));
    const QStringList allTree{"user", ".config", "docs", "sub1", "deep1", "sub2"};
    QTRY_COMPARE(visibleTreeRows(panel), allTree);
    // Folders come before files whatever their names, which puts .profile last although its dot
    // would sort it before docs.
    const QStringList allList{"..", ".config", "docs", "sub1", "sub2", ".profile"};
    QTRY_COMPARE(listNames(panel), allList);
    focusList(panel);
    panel->currentView()->list()->setCurrentIndex(FolderViewDriver(panel).row("sub1"));

    QTest::keyClick(panel->currentView()->list(), Qt::Key_H, Qt::ControlModifier);
    // Compared without waiting: the names must be gone from both views by the time the key press
    // has been handled.
    QCOMPARE(listNames(panel), QStringList({"..", "docs", "sub1", "sub2"}));
    QCOMPARE(visibleTreeRows(panel), QStringList({"user", "docs", "sub1", "deep1", "sub2"}));
    // sub1 moves from row 3 to row 2 when .config goes, so the current row has to be followed by
    // its item and not by its number.
    QCOMPARE(panel->currentView()->list()->currentIndex().data().toString(),
             QStringLiteral("sub1"));
    QVERIFY(panel->currentView()->list()->hasFocus());

    panel->currentView()->treeRowChanged(path("home/user/docs"));
    waitForList(panel, path("home/user/docs"));
    QCOMPARE(listNames(panel), QStringList({"..", "a.txt", "b.txt"}));

    panel->currentView()->tree()->setFocus();
    QTRY_VERIFY(panel->currentView()->tree()->hasFocus());
    // The same key in the other view turns the setting back for both. deep1 is in the expected
    // rows again, which shows that sub1 stayed expanded through both changes.
    QTest::keyClick(panel->currentView()->tree(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(listNames(panel), QStringList({"..", ".notes", "a.txt", "b.txt"}));
    QCOMPARE(visibleTreeRows(panel), allTree);
}

void TestPanel::doubleClickRootRebuildsTree_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::newRow("expanded root stays expanded") << true;
    QTest::newRow("collapsed root stays collapsed") << false;
}

void TestPanel::doubleClickRootRebuildsTree()
{
    QFETCH(bool, expanded);
    // Starts in a folder other than the root, so that the later checks can see the double-click
    // move the list to the root.
    panel->currentView()->setTreePath(path("home/user/docs"));
    const QModelIndex root = treeIndex(panel, "home/user");
    if (!expanded)
        panel->currentView()->tree()->collapse(root);
    // Becomes null when the model is destroyed, which is how the test knows that the tree was
    // rebuilt. The index in root belongs to that old model and is not used after the double-click;
    // the checks ask for a new one.
    QPointer<QAbstractItemModel> old(panel->currentView()->treeModel());
    QTRY_VERIFY(panel->currentView()->tree()->visualRect(root).isValid());
    doubleClick(panel->currentView()->tree(), root);
    QVERIFY(!old);
    QCOMPARE(panel->currentView()->currentFolder(), user);
    QCOMPARE(panel->currentView()->listModel()->rootPath(), user);
    QCOMPARE(panel->currentView()->tree()->isExpanded(treeIndex(panel, "home/user")), expanded);
    QCOMPARE(panel->currentView()->tree()->rootIndex(), treeIndex(panel, "home"));
    waitForList(panel, user);
}

void TestPanel::doubleClickRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("expandedAfter");
    QTest::newRow("expanded row collapses with its subtree") << "home/user/sub1" << false;
    QTest::newRow("collapsed row expands") << "home/user/sub2" << true;
}

void TestPanel::doubleClickRow()
{
    QFETCH(QString, row);
    QFETCH(bool, expandedAfter);
    waitForTreeRows(panel, user, 3);
    const QModelIndex sub1 = treeIndex(panel, "home/user/sub1");
    panel->currentView()->tree()->expand(sub1);
    // Children are loaded in the background, so deep1 has no index to expand until sub1 has been
    // read. The same goes for the level below.
    waitForTreeRows(panel, path("home/user/sub1"), 1);
    const QModelIndex deep1 = treeIndex(panel, "home/user/sub1/deep1");
    panel->currentView()->tree()->expand(deep1);
    waitForTreeRows(panel, path("home/user/sub1/deep1"), 1);
    const QModelIndex index = treeIndex(panel, row);
    QTRY_VERIFY(panel->currentView()->tree()->visualRect(index).isValid());

    doubleClick(panel->currentView()->tree(), index);
    QCOMPARE(panel->currentView()->tree()->isExpanded(index), expandedAfter);
    QCOMPARE(panel->currentView()->currentFolder(), path(row));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), path(row));
    if (row.endsWith(QLatin1String("sub1"))) {
        QVERIFY(!panel->currentView()->tree()->isExpanded(deep1));
        // A plain QTreeView remembers which rows inside a collapsed one were open. Opening sub1
        // again shows that the double-click cleared that memory, too.
        panel->currentView()->tree()->expand(sub1);
        QVERIFY(!panel->currentView()->tree()->isExpanded(deep1));
    }
}

void TestPanel::lastItemsPerPanel()
{
    QScopedPointer<MPanel> second(makePanel());
    gwPanel2 = second.data();
    waitForList(second.data(), user);
    panel->currentView()->setTreePath(path("home/user/docs"));
    QCOMPARE(panel->currentView()->lastItem(), NameBytes::fromText(path("home/user/docs")));
    second->currentView()->setTreePath(path("home/user/sub1"));
    QCOMPARE(second->currentView()->lastItem(), NameBytes::fromText(path("home/user/sub1")));
    // The second panel has moved on to sub1 in between; the first must still have its own last
    // item.
    QCOMPARE(panel->currentView()->lastItem(), NameBytes::fromText(path("home/user/docs")));
}

// Name fills what the other columns leave, before and after the scroll bar appears; those take
// the width of their widest text.
void TestPanel::listColumnWidths()
{
    const QString dir = path("home/user/many");
    QVERIFY(QDir().mkpath(dir));
    // Sixty rows of 18 pixels, the height layout() checks, come to 1080 pixels, more than a panel
    // 600 high can show, so a vertical scroll bar has to appear.
    for (int i = 0; i < 60; ++i)
        QVERIFY(testutil::writeFile(dir + QStringLiteral("/f%1").arg(i), "x"));
    MList *list = panel->currentView()->list();
    panel->resize(2000, 600);
    const auto total = [list] {
        return list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2)
               + list->columnWidth(3);
    };
    // Taken in home/user, where the few rows need no scroll bar; the same sum is checked again
    // once one has narrowed the viewport.
    QCOMPARE(total(), list->viewport()->width());
    const QFontMetrics fm(list->font());
    QVERIFY(list->columnWidth(1) > fm.horizontalAdvance(QStringLiteral("999,999,999,999")));
    QVERIFY(list->columnWidth(3) > fm.horizontalAdvance(QStringLiteral("2026-12-18 18:27")));

    // Fixes the scroll bar's width, which otherwise depends on the style, so that the test can
    // wait until the bar is laid out at 12 pixels before it compares widths.
    list->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 12px; }"));
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE(list->verticalScrollBar()->width(), 12);
    QTRY_COMPARE(total(), list->viewport()->width());
    // The columns must shrink with the viewport. Widths kept from before would be too wide by the
    // vertical bar and bring up a horizontal one.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

// A larger font makes the columns measure their texts again.
void TestPanel::listFontChangeRemeasures()
{
    MList *list = panel->currentView()->list();
    const int before = list->columnWidth(3);
    QFont big = list->font();
    big.setPixelSize(40);
    list->setFont(big);
    // Checked without returning to the event loop, so the widths must be measured again while
    // setFont() runs.
    QVERIFY(list->columnWidth(3) > before);
    QVERIFY(list->columnWidth(3)
            > QFontMetrics(big).horizontalAdvance(QStringLiteral("2026-12-18 18:27")));
}

void TestPanel::elisionKeepsExtension_data()
{
    QTest::addColumn<QString>("name");
    // The width on offer as a share of the name's own width in the list's font, which keeps the
    // rows meaningful whatever font is installed.
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("expected");
    const QString report
        = QStringLiteral("a-very-long-report-about-the-quarterly-figures-final.pdf");
    // "suffix": the result ends with the name's extension, whole; "middle": it is the middle
    // cut of the whole name.
    QTest::newRow("a name that fits is unchanged") << "report.pdf" << 100 << "report.pdf";
    QTest::newRow("a long name keeps both ends and its extension") << report << 60 << "suffix";
    QTest::newRow("narrow, the extension stays whole") << report << 22 << "suffix";
    for (int percent : {40, 50, 60})
        QTest::addRow("%d%%, the dot stays with the extension", percent)
            << "holiday-photos-2026.jpeg" << percent << "suffix";
    // A quarter of 24 characters is room for about six. ".jpeg" takes five of them, which leaves
    // too little for a first letter and the ellipsis.
    QTest::newRow("too narrow for the extension: the middle cut")
        << "holiday-photos-2026.jpeg" << 25 << "middle";
    QTest::newRow("no room for the extension: the middle cut") << "ab.jpeg" << 80 << "middle";
    QTest::newRow("a dot file has no extension")
        << ".bashrc-with-a-long-name-indeed" << 50 << "middle";
    QTest::newRow("ten letters after the dot are no extension")
        << "archive.not-an-extension" << 50 << "middle";
    QTest::newRow("no dot at all") << "a-name-without-any-extension-at-all" << 40 << "middle";
}

// The name column's text as the list paints it, "a-very-long-report…final.pdf", at a share of the
// name's own width.
void TestPanel::elisionKeepsExtension()
{
    QFETCH(QString, name);
    QFETCH(int, percent);
    QFETCH(QString, expected);
    const QFontMetrics fm(panel->currentView()->list()->font());
    // The division rounds down, so at 100 percent the width is exactly the name's own and the name
    // has to come back unchanged.
    const int width = fm.horizontalAdvance(name) * percent / 100;
    const QString shown = myDelegate::elidedName(fm, name, width);
    QVERIFY2(fm.horizontalAdvance(shown) <= width, qPrintable(shown));
    if (expected == QLatin1String("middle")) {
        QCOMPARE(shown, fm.elidedText(name, Qt::ElideMiddle, width));
        return;
    }
    if (expected != QLatin1String("suffix")) {
        QCOMPARE(shown, expected);
        return;
    }
    // Includes the dot, so a result that keeps "pdf" but loses the dot before it fails.
    const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')));
    // 0x2026 is the single ellipsis character, not three dots. Its presence shows that the name
    // was really cut.
    QVERIFY2(shown.endsWith(suffix) && shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.at(0) == name.at(0), qPrintable(shown));
}

// The header's menu hides and shows Size, Modified and Owner; a hidden column stays hidden in
// the next folder, and Name takes its room.
void TestPanel::headerMenuHidesColumns()
{
    MList *list = panel->currentView()->list();
    panel->resize(900, 600);
    QHeaderView *header = list->horizontalHeader();
    // The handler is registered before the event is sent, because the menu opens and is dealt with
    // during sendEvent(). The callers' local variables can therefore be captured by reference and
    // compared on the next line.
    const auto openMenu = [header](const std::function<void(QMenu *)> &f) {
        cmdutil::whenMenu(f);
        const QPoint at(header->sectionViewportPosition(0) + 5, header->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &event);
    };
    // Gives each entry as its text and a sign for its check mark, "Size+" when the column shows
    // and "Size-" when it is hidden.
    const auto entries = [](QMenu *menu) {
        QStringList out;
        for (const QAction *action : menu->actions())
            out << action->text() + (action->isChecked() ? "+" : "-");
        return out;
    };
    const int nameBefore = list->columnWidth(0);
    QStringList shown;
    openMenu([&](QMenu *menu) {
        shown = entries(menu);
        cmdutil::chooseEntry(menu, QStringLiteral("Owner"));
    });
    // The menu lists Modified before Owner, while in the list Owner is column 2 and Modified
    // column 3.
    QCOMPARE(shown, QStringList({"Size+", "Modified+", "Owner+"}));
    QVERIFY(list->isColumnHidden(2));
    QVERIFY(list->columnWidth(0) > nameBefore);
    // Column 2 is left out of the sum: the three columns still shown must fill the viewport, with
    // no gap where Owner was.
    QCOMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(3),
             list->viewport()->width());

    panel->currentView()->treeRowChanged(path("home/user/docs"));
    waitForList(panel, path("home/user/docs"));
    QVERIFY(list->isColumnHidden(2));
    openMenu([&](QMenu *menu) {
        shown = entries(menu);
        cmdutil::chooseEntry(menu, QStringLiteral("Owner"));
    });
    QCOMPARE(shown, QStringList({"Size+", "Modified+", "Owner-"}));
    QVERIFY(!list->isColumnHidden(2));
    QCOMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2)
                 + list->columnWidth(3),
             list->viewport()->width());
}

// A name wider than its column loses its middle, keeps both ends, and shows whole in a tooltip.
void TestPanel::longNameElidedWithTooltip()
{
    // 6 + 200 + 8 = 214 characters, far wider than the column but below the limit of 255 bytes
    // that common file systems set for one name.
    const QString name
        = QStringLiteral("start-") + QString(200, QLatin1Char('x')) + QStringLiteral("-end.txt");
    QVERIFY(testutil::writeFile(path("home/user/docs/") + name, "x"));
    panel->currentView()->treeRowChanged(path("home/user/docs"));
    waitForList(panel, path("home/user/docs"));
    MList *list = panel->currentView()->list();
    QModelIndex row;
    // The assignment is part of the condition, so each try looks the row up again and the index
    // that finally proves valid is kept for the steps below.
    QTRY_VERIFY((row = FolderViewDriver(panel).row(name)).isValid());
    const QString shown = list->shownName(row);
    QVERIFY2(shown.startsWith(QStringLiteral("start-"))
                 && shown.endsWith(QStringLiteral("-end.txt")) && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    const QPoint at = list->visualRect(row).center();
    // Sent by hand, because a real tooltip would need the mouse to rest over the row. The local
    // position selects the row, the global one places the tip.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), name);
    QCOMPARE(list->shownName(FolderViewDriver(panel).row(QStringLiteral("a.txt"))),
             QStringLiteral("a.txt"));
}

// A change of height alone must still update what the views can scroll over.
void TestPanel::scrollRangeFollowsHeight()
{
    const QString dir = path("home/user/many");
    QVERIFY(QDir().mkpath(dir));
    for (int i = 0; i < 60; ++i)
        QVERIFY(testutil::writeFile(dir + QStringLiteral("/f%1").arg(i), "x"));
    panel->currentView()->treeRowChanged(dir);
    waitForList(panel, dir);
    QAbstractItemView *views[] = {panel->currentView()->list(), panel->currentView()->tree()};
    for (QAbstractItemView *view : views) {
        // The width is passed back unchanged, so a view that lays out its columns again only when
        // the width changes would be caught.
        view->resize(view->width(), 60);
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        view->resize(view->width(), 3000);
        // 3000 pixels hold all rows of either view. There is no waiting here: the range must be
        // right as soon as resize() returns.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    }
}

void TestPanel::selectionModelsDoNotPileUp()
{
    // findChildren() searches the whole tree of objects below the panel, so selection models left
    // behind by a view or a model are counted, too.
    auto count = [this] {
        return panel->findChildren<QItemSelectionModel *>().size();
    };
    const int before = count();
    for (int i = 0; i < 5; ++i) {
        panel->currentView()->setTreePath(path("home/user/docs"));
        panel->currentView()->setTreePath(user);
        // A view that is given a new model makes a new selection model and does not delete the old
        // one. Each round changes folder twice and sets the root again, so one leftover per round
        // would raise the count by five.
        panel->currentView()->setTreeRoot(user);
    }
    QCOMPARE(count(), before);
    // The count alone would also hold if a view had kept a selection model of a replaced model, so
    // the ones in use are checked against the current models.
    QCOMPARE(panel->currentView()->list()->selectionModel()->model(),
             panel->currentView()->listModel());
    QCOMPARE(panel->currentView()->tree()->selectionModel()->model(),
             panel->currentView()->treeModel());
}

void TestPanel::layout()
{
    panel->resize(801, 501);
    QCOMPARE(panel->driveBar()->geometry(), QRect(0, -2, 801, 30));
    // Where the user sees them in the panel: one tab shows no tab bar.
    const auto inPanel = [this](const QWidget *part) {
        return QRect(part->mapTo(panel, QPoint(0, 0)), part->size());
    };
    QVERIFY(panel->tabBar()->isHidden());
    QCOMPARE(inPanel(panel->currentView()->navBar()), QRect(0, 30, 801, 24));
    // 54 is the bottom of the path bar, 30 + 24, and the last 24 pixels belong to the status bar,
    // which leaves 501 - 24 - 54 = 423 for the views.
    QCOMPARE(inPanel(panel->currentView()->splitter()), QRect(0, 54, 801, 501 - 24 - 54));
    // Two pixels are left free on either side: 801 - 2 * 2 = 797.
    QCOMPARE(inPanel(panel->currentView()->statusBar()), QRect(2, 501 - 24, 797, 24));
    QCOMPARE(panel->currentView()->statusLeft()->geometry(), QRect(10, 1, 265, 24));
    QCOMPARE(panel->currentView()->statusRight()->geometry(), QRect(265, 1, 531, 24));
    QCOMPARE(panel->currentView()->statusLeft()->objectName(), QStringLiteral("StatusBar"));
    QCOMPARE(panel->currentView()->statusRight()->objectName(), QStringLiteral("StatusBar"));
    // QCOMPARE needs both sides to be of the same type, and widget() returns a QWidget pointer,
    // hence the cast.
    QCOMPARE(panel->currentView()->splitter()->widget(0),
             static_cast<QWidget *>(panel->currentView()->tree()));
    QCOMPARE(panel->currentView()->splitter()->widget(1),
             static_cast<QWidget *>(panel->currentView()->list()));
    QCOMPARE(panel->currentView()->tree()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(panel->currentView()->list()->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(panel->currentView()->tree()->isColumnHidden(1)
            && panel->currentView()->tree()->isColumnHidden(3));
    QCOMPARE(panel->currentView()->list()->verticalHeader()->defaultSectionSize(), 18);
    // The default size is just a setting; this checks the height a real row ends up with.
    // listColumnWidths() depends on rows of about this height to overflow the list.
    QCOMPARE(panel->currentView()->list()->rowHeight(0), 18);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
