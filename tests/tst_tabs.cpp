// SPDX-License-Identifier: GPL-2.0-or-later
// The tabs of a panel, driven with the keys and the mouse: each tab keeps its own folder, sort,
// marks, cursor and history; closed tabs come back as they were; a locked tab opens the folders
// entered in it in new tabs; drops on the tab bar open folders or fill a tab's folder; and the
// commands act in the current tab only.

#include <memory>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "aquorvel.h"
#include "boxanswerer.h"
#include "commandutil.h"
#include "folderview.h"
#include "folderviewdriver.h"
#include "location.h"
#include "mdrivebar.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtabbar.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"

class TestTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysOpenSwitchAndClose();
    void tabBarShowsFolderNames();
    void reopenRestoresFolderSortAndRow_data();
    void reopenRestoresFolderSortAndRow();
    void eachTabKeepsItsOwnState();
    void historyMenuAndRows();
    void lockedTabOpensFoldersElsewhere_data();
    void lockedTabOpensFoldersElsewhere();
    void lockedTabFollowsAFolderGone();
    void mouseOnTabBar();
    void folderRowsOpenInTabs();
    void folderDraggedOntoTabBar();
    void filesDroppedOnTab();
    void commandActsInCurrentTabOnly();
    void copyDefaultsToOtherPanelsCurrentTab();
    void folderMenu();
    void startTabs();

private:
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    FolderView *view() const { return panel->currentView(); }
    bool shows(FolderView *folderView, const QString &dir) const;
    bool moveCursorTo(const QString &name);
    void key(int iKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The drag of the named row of the current tab's list: what a drop then carries.
    void startDrag(const QString &name);
    void dropOnTabBar(const QPoint &pos);

    // The sources of the last drag startDrag began.
    QList<QByteArray> dragged;
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    MPanel *other = nullptr;
    QString home;
};

namespace {

QModelIndex rowOf(FolderView *view, const QString &name)
{
    return FolderViewDriver(view).row(name);
}

QStringList markedNames(FolderView *view)
{
    return FolderViewDriver(view).markedNames();
}

// See tst_dnd: offscreen, the toolkit hands no drag events to a widget, so they go to the
// widget's own handler.
struct TabBarAccess : MTabBar
{
    using MTabBar::event;
};

bool deliver(QTabBar *bar, QEvent *event)
{
    return (static_cast<MTabBar *>(bar)->*(&TabBarAccess::event))(event);
}

} // namespace

void TestTabs::initTestCase()
{
    cmdutil::installQuietHandlers();
}

//   H/{a.txt, b.txt, c.txt, same.txt, docs/{d1.txt, same.txt, deep/}, apps/{w.txt}}
void TestTabs::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    home = QFileInfo(tmp->path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(h("docs/deep")));
    QVERIFY(QDir().mkpath(h("apps")));
    QVERIFY(testutil::writeFile(h("a.txt"), "a"));
    QVERIFY(testutil::writeFile(h("b.txt"), "bb"));
    QVERIFY(testutil::writeFile(h("c.txt"), "ccc"));
    QVERIFY(testutil::writeFile(h("same.txt"), "home's"));
    QVERIFY(testutil::writeFile(h("docs/d1.txt"), "d"));
    QVERIFY(testutil::writeFile(h("docs/same.txt"), "docs'"));
    QVERIFY(testutil::writeFile(h("apps/w.txt"), "w"));
    gstDrives = {{home, QStringLiteral("Home")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    panel->activate();
    QVERIFY(shows(view(), home));
    QVERIFY(FolderViewDriver(panel).focus(view()->list()));
}

void TestTabs::cleanup()
{
    delete other;
    other = nullptr;
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gwPanel2 = nullptr;
    gstDrives.clear();
    gstBookmarks.clear();
    gslStartTabs1.clear();
    gslStartTabs2.clear();
    delete tmp;
    tmp = nullptr;
}

// Loaded and sorted, with ".." on top.
bool TestTabs::shows(FolderView *folderView, const QString &dir) const
{
    return QTest::qWaitFor([=] {
        return folderView->listModel()->rootPath() == dir
               && folderView->statusRight()->text().section(QStringLiteral(" has "), 0, 0) == dir
               && rowOf(folderView, QStringLiteral("..")).row() == 0;
    });
}

bool TestTabs::moveCursorTo(const QString &name)
{
    const QModelIndex index = rowOf(view(), name);
    if (!index.isValid())
        return false;
    view()->list()->moveCursorTo(index.row(), false, false);
    return view()->currentName() == name;
}

// As the user types it: into whatever has the keyboard.
void TestTabs::key(int iKey, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : view()->list(), Qt::Key(iKey), modifiers);
}

void TestTabs::startDrag(const QString &name)
{
    QWidget *vp = view()->list()->viewport();
    const QPoint start = view()->list()->visualRect(rowOf(view(), name)).center();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent press(QEvent::MouseButtonPress, start, vp->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    const QPoint moved = start + QPoint(20, 0);
    QMouseEvent move(QEvent::MouseMove, moved, vp->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    dragged = {QByteArray("none")};
    const QMetaObject::Connection started
        = connect(view()->list(), &MList::dragStarted,
                  [this](const QList<QByteArray> &sources) { dragged = sources; });
    QApplication::sendEvent(vp, &move);
    disconnect(started);
}

void TestTabs::dropOnTabBar(const QPoint &pos)
{
    const std::unique_ptr<QMimeData> mime(xs_dragMimeData(dragged));
    QDragMoveEvent hover(pos, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    deliver(panel->tabBar(), &hover);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    deliver(panel->tabBar(), &drop);
    QVERIFY(drop.isAccepted());
}

void TestTabs::keysOpenSwitchAndClose()
{
    QVERIFY(panel->tabBar()->isHidden());
    FolderView *first = view();
    // The last tab stays.
    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(panel->tabCount(), 1);
    QCOMPARE(view(), first);

    key(Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(panel->tabCount(), 2);
    QVERIFY(panel->tabBar()->isVisible());
    FolderView *second = view();
    QVERIFY(second != first);
    QCOMPARE(panel->tabBar()->currentIndex(), 1);
    QVERIFY(shows(second, home));
    QVERIFY(second->list()->hasFocus());
    key(Qt::Key_T, Qt::ControlModifier);
    FolderView *third = view();
    QCOMPARE(panel->tabCount(), 3);

    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(view(), first);
    QVERIFY(first->list()->hasFocus());
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view(), third);
    key(Qt::Key_2, Qt::AltModifier);
    QCOMPARE(view(), second);
    QVERIFY(second->list()->hasFocus());
    // Past the last tab Alt+digit changes nothing and starts no quick search.
    key(Qt::Key_9, Qt::AltModifier);
    QCOMPARE(view(), second);
    QVERIFY(second->list()->hasFocus());
    // Tab still goes to the tree here, with one panel shown.
    key(Qt::Key_Tab);
    QVERIFY(second->tree()->hasFocus());
    key(Qt::Key_Tab);
    QVERIFY(second->list()->hasFocus());

    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(panel->tabCount(), 2);
    QCOMPARE(view(), third);
    QVERIFY(third->list()->hasFocus());
    QCOMPARE(gwActivePanel, panel);
    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(panel->tabCount(), 1);
    QCOMPARE(view(), first);
    QVERIFY(first->list()->hasFocus());
    QVERIFY(panel->tabBar()->isHidden());
}

// The name of the folder, elided in the middle when long; its path in the tooltip.
void TestTabs::tabBarShowsFolderNames()
{
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    QCOMPARE(panel->tabBar()->tabText(0), QFileInfo(home).fileName());
    QCOMPARE(panel->tabBar()->tabText(1), QStringLiteral("docs"));
    QCOMPARE(panel->tabBar()->tabToolTip(1), h("docs"));
    QCOMPARE(panel->tabBar()->elideMode(), Qt::ElideMiddle);
    // Below the drive bar, with the folder view below it.
    QCOMPARE(panel->tabBar()->geometry().top(), giDriveBarHeight);
    QCOMPARE(view()->navBar()->mapTo(panel, QPoint(0, 0)).y(),
             panel->tabBar()->geometry().bottom() + 1);
}

void TestTabs::reopenRestoresFolderSortAndRow_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Ctrl+Shift+T") << false;
    QTest::newRow("the tab bar's menu") << true;
}

void TestTabs::reopenRestoresFolderSortAndRow()
{
    QFETCH(bool, byMenu);
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    // Size, descending: same.txt (5 bytes) above d1.txt.
    view()->headerClicked(1);
    view()->headerClicked(1);
    QVERIFY(moveCursorTo(QStringLiteral("d1.txt")));
    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(panel->tabCount(), 1);
    QCOMPARE(panel->closedTabCount(), 1);
    QCOMPARE(view()->sortColumn(), 0);

    if (byMenu) {
        bool bChosen = false;
        cmdutil::whenMenu([&](QMenu *menu) {
            bChosen = cmdutil::chooseEntry(menu, QStringLiteral("Reopen closed tab"));
        });
        // With one tab the bar is hidden; its menu is what a right click on it brings.
        key(Qt::Key_T, Qt::ControlModifier);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2));
        QApplication::sendEvent(panel->tabBar(), &event);
        QVERIFY(bChosen);
        QCOMPARE(panel->tabCount(), 3);
        // Offscreen no window manager makes the window active again once the menu is gone.
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
    } else {
        key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(panel->tabCount(), 2);
    }
    FolderView *back = view();
    QCOMPARE(panel->indexOf(back), panel->tabCount() - 1);
    QVERIFY(shows(back, h("docs")));
    QCOMPARE(back->sortColumn(), 1);
    QCOMPARE(back->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(back->list()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QTRY_COMPARE(back->currentName(), QStringLiteral("d1.txt"));
    // Folders first in every order, then the files by size.
    QCOMPARE(back->listModel()->fileName(back->listModel()->index(2, 0, back->list()->rootIndex())),
             QStringLiteral("same.txt"));
    QTRY_VERIFY(back->list()->hasFocus());
    QCOMPARE(panel->closedTabCount(), 0);
    // Nothing left to reopen: nothing happens.
    const int tabs = panel->tabCount();
    key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(panel->tabCount(), tabs);
}

// Folder, marks, cursor and history are the tab's; switching back finds them as they were.
void TestTabs::eachTabKeepsItsOwnState()
{
    FolderView *first = view();
    QVERIFY(FolderViewDriver(panel).selectRows({"a.txt", "b.txt"}));
    key(Qt::Key_T, Qt::ControlModifier);
    FolderView *second = view();
    QVERIFY(shows(second, home));
    // A copy starts without the marks.
    QCOMPARE(markedNames(second), QStringList());
    QVERIFY(moveCursorTo(QStringLiteral("docs")));
    key(Qt::Key_Return);
    QVERIFY(shows(second, h("docs")));
    QTRY_VERIFY(FolderViewDriver(panel).selectRows({"d1.txt"}));
    key(Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!second->showsDotFiles());

    key(Qt::Key_1, Qt::AltModifier);
    QCOMPARE(view(), first);
    QCOMPARE(first->listModel()->rootPath(), home);
    QCOMPARE(markedNames(first), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(first->currentName(), QStringLiteral("b.txt"));
    QVERIFY(first->showsDotFiles());
    QCOMPARE(first->history().history().size(), 1);
    QCOMPARE(second->history().history().size(), 2);
    QCOMPARE(markedNames(second), QStringList{"d1.txt"});
    // Alt+Left steps through this tab's history only: it has none behind.
    key(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(first->listModel()->rootPath(), home);
    QCOMPARE(second->listModel()->rootPath(), h("docs"));
    key(Qt::Key_2, Qt::AltModifier);
    key(Qt::Key_Left, Qt::AltModifier);
    QVERIFY(shows(second, home));
    QTRY_COMPARE(second->currentName(), QStringLiteral("docs"));
    QCOMPARE(markedNames(first), (QStringList{"a.txt", "b.txt"}));
}

// Alt+Down lists the tab's folders; a choice goes there with the cursor on the row it had.
void TestTabs::historyMenuAndRows()
{
    QVERIFY(moveCursorTo(QStringLiteral("docs")));
    key(Qt::Key_Return);
    QVERIFY(shows(view(), h("docs")));
    QVERIFY(moveCursorTo(QStringLiteral("deep")));
    key(Qt::Key_Return);
    QVERIFY(shows(view(), h("docs/deep")));
    QStringList labels;
    QString checked;
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        for (const QAction *action : menu->actions()) {
            if (action->isChecked())
                checked = action->text();
        }
        cmdutil::chooseEntry(menu, h("docs"));
    });
    key(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(labels, (QStringList{home, h("docs"), h("docs/deep")}));
    QCOMPARE(checked, h("docs/deep"));
    QVERIFY(shows(view(), h("docs")));
    QTRY_COMPARE(view()->currentName(), QStringLiteral("deep"));
    key(Qt::Key_Left, Qt::AltModifier);
    QVERIFY(shows(view(), home));
    QTRY_COMPARE(view()->currentName(), QStringLiteral("docs"));
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_Right, Qt::AltModifier);
    QVERIFY(shows(view(), h("docs/deep")));
}

void TestTabs::lockedTabOpensFoldersElsewhere_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Return on a folder row") << "return"
                                            << "docs";
    QTest::newRow("Backspace") << "up" << QString();
    QTest::newRow("a path bar button") << "navbar" << QString();
    QTest::newRow("a typed path") << "typed"
                                  << "apps";
    QTest::newRow("a click in the tree") << "tree"
                                         << "apps";
    QTest::newRow("a drive button") << "drive" << QString();
}

// The locked tab stays on its folder, with its tree's row; the folder opens in a new tab, which
// is not locked.
void TestTabs::lockedTabOpensFoldersElsewhere()
{
    QFETCH(QString, how);
    QFETCH(QString, opened);
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    if (how == QLatin1String("return") || how == QLatin1String("tree")
        || how == QLatin1String("typed")) {
        view()->setTreeRoot(home);
        QVERIFY(shows(view(), home));
    }
    FolderView *locked = view();
    const QString folder = locked->listModel()->rootPath();
    const int visits = locked->history().history().size();
    bool bChosen = false;
    cmdutil::whenMenu([&](QMenu *menu) { bChosen = cmdutil::chooseEntry(menu, "Lock"); });
    const QRect tab = panel->tabBar()->tabRect(1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, tab.center());
    QApplication::sendEvent(panel->tabBar(), &event);
    QVERIFY(bChosen);
    QVERIFY(locked->isLocked());
    QVERIFY(!panel->tabBar()->tabIcon(1).isNull());
    QVERIFY(panel->tabBar()->tabIcon(0).isNull());
    QVERIFY(FolderViewDriver(panel).focus(locked->list()));

    const QString target = opened.isEmpty() ? home : h(opened);
    if (how == QLatin1String("return")) {
        QVERIFY(moveCursorTo(opened));
        key(Qt::Key_Return);
    } else if (how == QLatin1String("up")) {
        key(Qt::Key_Backspace);
    } else if (how == QLatin1String("navbar")) {
        QPushButton *button = locked->navBar()->lButtons.at(locked->navBar()->lButtons.size() - 2);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == QLatin1String("typed")) {
        locked->showTypedFolder(target);
    } else if (how == QLatin1String("tree")) {
        const QModelIndex row = locked->treeModel()->index(target);
        QVERIFY(row.isValid());
        QTest::mouseClick(locked->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          locked->tree()->visualRect(row).center());
    } else {
        QTest::mouseClick(panel->driveBar()->lButtons.first(), Qt::LeftButton);
    }
    QTRY_COMPARE(panel->tabCount(), 3);
    FolderView *fresh = panel->viewAt(2);
    QCOMPARE(view(), fresh);
    QVERIFY(shows(fresh, target));
    QVERIFY(!fresh->isLocked());
    QVERIFY(panel->tabBar()->tabIcon(2).isNull());
    QCOMPARE(locked->listModel()->rootPath(), folder);
    QCOMPARE(locked->history().history().size(), visits);
    QTRY_COMPARE(locked->treeModel()->filePath(locked->tree()->currentIndex()), folder);
    QCOMPARE(locked->listModel()->rootPath(), folder);

    // Unlocked again, it goes where it is told.
    panel->setCurrentTab(1);
    panel->setTabLocked(1, false);
    QVERIFY(panel->tabBar()->tabIcon(1).isNull());
    locked->showTypedFolder(h("apps"));
    QVERIFY(shows(locked, h("apps")));
    QCOMPARE(panel->tabCount(), 3);
}

// A middle click closes a tab, a double click beside the tabs opens one.
// A locked tab whose folder goes is taken to the parent, as any tab, and stays locked, its lock
// still shown.
void TestTabs::lockedTabFollowsAFolderGone()
{
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs/deep"));
    QVERIFY(shows(view(), h("docs/deep")));
    FolderView *locked = view();
    panel->setTabLocked(1, true);
    QVERIFY(!panel->tabBar()->tabIcon(1).isNull());
    QVERIFY(QDir(h("docs/deep")).removeRecursively());
    QVERIFY(shows(locked, h("docs")));
    QCOMPARE(panel->tabCount(), 2);
    QVERIFY(locked->isLocked());
    QCOMPARE(panel->tabBar()->tabText(1), QStringLiteral("docs"));
    QVERIFY(!panel->tabBar()->tabIcon(1).isNull());
    QVERIFY(panel->tabBar()->tabIcon(0).isNull());
}

void TestTabs::mouseOnTabBar()
{
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    QTabBar *bar = panel->tabBar();
    const QPoint beside(bar->tabRect(1).right() + 40, bar->tabRect(1).center().y());
    QVERIFY(bar->tabAt(beside) < 0);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, beside);
    QCOMPARE(panel->tabCount(), 3);
    QVERIFY(shows(view(), h("docs")));
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(panel->tabCount(), 2);
    QCOMPARE(panel->viewAt(0)->listModel()->rootPath(), h("docs"));
    QCOMPARE(panel->closedTabCount(), 1);
    // A double click on a tab opens nothing.
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(panel->tabCount(), 2);
}

// A middle click on a folder row opens a background tab; "Open in new tab", after the
// configured entries, opens one in front; files and ".." open none.
void TestTabs::folderRowsOpenInTabs()
{
    FolderView *first = view();
    MList *list = first->list();
    QVERIFY(moveCursorTo(QStringLiteral("c.txt")));
    QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier,
                      list->visualRect(rowOf(first, "docs")).center());
    QCOMPARE(panel->tabCount(), 2);
    QCOMPARE(view(), first);
    QCOMPARE(first->currentName(), QStringLiteral("c.txt"));
    QVERIFY(list->hasFocus());
    QVERIFY(shows(panel->viewAt(1), h("docs")));
    QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier,
                      list->visualRect(rowOf(first, "a.txt")).center());
    QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier,
                      list->visualRect(rowOf(first, "..")).center());
    QCOMPARE(panel->tabCount(), 2);

    gstMenu = {{ActionProperties, QStringLiteral("|.|"), QStringLiteral("Properties"), {}}};
    QStringList labels;
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        cmdutil::chooseEntry(menu, QStringLiteral("Open in new tab"));
    });
    first->ShowContextMenuList(list->visualRect(rowOf(first, "apps")).center());
    gstMenu.clear();
    QCOMPARE(labels, (QStringList{"Properties", "-", "Pack...", "Open in new tab"}));
    QCOMPARE(panel->tabCount(), 3);
    QCOMPARE(view(), panel->viewAt(2));
    QVERIFY(shows(view(), h("apps")));
    // Its tree has the same root as the tab it came from.
    QCOMPARE(view()->rootPath(), home);
}

// A folder dragged from a list onto the tab bar beside the tabs opens in a new tab; a file
// opens none.
void TestTabs::folderDraggedOntoTabBar()
{
    key(Qt::Key_T, Qt::ControlModifier);
    key(Qt::Key_1, Qt::AltModifier);
    startDrag(QStringLiteral("docs"));
    QCOMPARE(dragged, QList<QByteArray>{h("docs").toUtf8()});
    QTabBar *bar = panel->tabBar();
    const QPoint beside(bar->tabRect(1).right() + 40, bar->tabRect(1).center().y());
    dropOnTabBar(beside);
    QCOMPARE(panel->tabCount(), 3);
    QVERIFY(shows(view(), h("docs")));
    QCOMPARE(testutil::readFile(h("docs/d1.txt")), QByteArray("d"));

    key(Qt::Key_1, Qt::AltModifier);
    startDrag(QStringLiteral("a.txt"));
    dropOnTabBar(QPoint(bar->tabRect(2).right() + 40, beside.y()));
    QCOMPARE(panel->tabCount(), 3);
}

// Dropped on a tab, the items go into that tab's folder after the usual question; the tab's
// own list shows them.
void TestTabs::filesDroppedOnTab()
{
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs/deep"));
    QVERIFY(shows(view(), h("docs/deep")));
    FolderView *target = view();
    key(Qt::Key_1, Qt::AltModifier);
    startDrag(QStringLiteral("b.txt"));
    QString text;
    BoxAnswerer answerer([&](QWidget *w) {
        text = BoxAnswerer::messageText(w);
        BoxAnswerer::press(w, QStringLiteral("Yes"));
    });
    dropOnTabBar(panel->tabBar()->tabRect(1).center());
    QCOMPARE(text, QStringLiteral("Copy selected files to folder: \n\n") + h("docs/deep"));
    QTRY_COMPARE(testutil::readFile(h("docs/deep/b.txt")), QByteArray("bb"));
    QCOMPARE(testutil::readFile(h("b.txt")), QByteArray("bb"));
    QTRY_VERIFY(rowOf(target, QStringLiteral("b.txt")).isValid());
    QCOMPARE(panel->tabCount(), 2);
}

// Delete with Shift in the second tab takes its same.txt, never the first tab's.
void TestTabs::commandActsInCurrentTabOnly()
{
    QVERIFY(moveCursorTo(QStringLiteral("same.txt")));
    key(Qt::Key_T, Qt::ControlModifier);
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    QVERIFY(moveCursorTo(QStringLiteral("same.txt")));
    BoxAnswerer answerer({QStringLiteral("Yes")});
    // As the key bar's dispatcher sends it, to the active panel.
    QVERIFY(gwActivePanel->runKey(Qt::Key_Delete, Qt::ShiftModifier));
    QTRY_VERIFY(!QFile::exists(h("docs/same.txt")));
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen.first().text.contains(QStringLiteral("same.txt")));
    QCOMPARE(testutil::readFile(h("same.txt")), QByteArray("home's"));
    QCOMPARE(panel->viewAt(0)->currentName(), QStringLiteral("same.txt"));
}

// F5 fills in the folder of the other panel's current tab.
void TestTabs::copyDefaultsToOtherPanelsCurrentTab()
{
    other = cmdutil::makePanel();
    other->move(920, 0);
    gwPanel2 = other;
    QVERIFY(shows(other->currentView(), home));
    other->currentView()->setTreePath(h("apps"));
    QVERIFY(shows(other->currentView(), h("apps")));
    other->openTab(other->currentView()->locationAt(h("docs")), false);
    QVERIFY(shows(other->currentView(), h("docs")));
    QVERIFY(FolderViewDriver(panel).focus(view()->list()));
    QVERIFY(moveCursorTo(QStringLiteral("a.txt")));
    QString texts;
    BoxAnswerer answerer([&](QWidget *w) { texts = cmdutil::widgetTexts(w); });
    key(Qt::Key_F5);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, QStringLiteral("MCopy"));
    QVERIFY2(texts.split('\n').contains(h("docs")), qPrintable(texts));
}

// Ctrl+D: the drives, the bookmarks, then the folders shown in this run.
void TestTabs::folderMenu()
{
    gstBookmarks = {{h("apps"), QStringLiteral("My apps")}};
    view()->setTreePath(h("docs"));
    QVERIFY(shows(view(), h("docs")));
    QStringList labels;
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        cmdutil::chooseEntry(menu, QStringLiteral("My apps"));
    });
    key(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(labels.mid(0, 4), (QStringList{"Home", "-", "My apps", "-"}));
    // Newest first.
    QCOMPARE(labels.value(4), h("docs"));
    QVERIFY(labels.indexOf(home) > 4);
    QVERIFY(shows(view(), h("apps")));
    QTRY_VERIFY(view()->list()->hasFocus());
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        cmdutil::chooseEntry(menu, h("docs"));
    });
    key(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(labels.value(4), h("apps"));
    QVERIFY(shows(view(), h("docs")));
}

// tab1 lines open tabs behind the drive's folder, which stays current; a folder that is not
// there opens none.
void TestTabs::startTabs()
{
    gslStartTabs1 = QStringList{h("docs"), h("missing"), h("apps")};
    gslStartTabs2 = QStringList{h("apps")};
    delete panel;
    panel = nullptr;
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(
            QStringLiteral("Quorvel: no tab for %1: No such file or directory").arg(h("missing"))));
    aQuorvel window(nullptr);
    QCOMPARE(gwPanel1->tabCount(), 3);
    QCOMPARE(gwPanel1->tabBar()->currentIndex(), 0);
    QVERIFY(shows(gwPanel1->viewAt(0), home));
    QVERIFY(shows(gwPanel1->viewAt(1), h("docs")));
    QVERIFY(shows(gwPanel1->viewAt(2), h("apps")));
    QCOMPARE(gwPanel1->viewAt(1)->rootPath(), h("docs"));
    QCOMPARE(gwPanel2->tabCount(), 2);
    QVERIFY(shows(gwPanel2->viewAt(1), h("apps")));
}

QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
