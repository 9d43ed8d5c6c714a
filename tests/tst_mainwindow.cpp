// SPDX-License-Identifier: GPL-2.0-or-later
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "aquorvel.h"
#include "folderview.h"
#include "mkeybar.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"

// The main window: menus, the three panel arrangements, the About box and Exit.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensMaximisedWithTitle();
    void menus();
    void arrangements_data();
    void arrangements();
    void singlePanelAndBack();
    void unknownArrangementKeepsPanels();
    void keyBar();
    void titleFollowsActivePanel();
    void columnWidths_data();
    void columnWidths();
    void aboutBox();
    void exitEndsEventLoop();

private:
    QAction *action(const QString &name) const;
    int keyBarHeight() const;
    QModelIndex listRowNamed(MPanel *panel, const QString &name) const;
    void resizeTo(int w, int h);

    // One directory serves the whole run and is removed with the test object. What a test creates
    // in it, such as the folder "other", is still there for the tests after it.
    QTemporaryDir dir;
    // Each test creates its own window and cleanup() deletes it. The helpers action(),
    // keyBarHeight() and resizeTo() use this pointer unchecked, so a test has to build the window
    // before calling them.
    aQuorvel *window = nullptr;
};

void TestMainWindow::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    // Keep the panels away from the real file system root.
    gstDrives = {{dir.path(), QStringLiteral("Scratch")}};
}

// The arrangement is a global that outlives the window, so it is put back to 0 before each test. A
// test that wants another starting value sets it before building the window.
void TestMainWindow::init()
{
    giWindowArrange = 0;
}

// Qt Test calls this after every test function and every data row, even when a check failed and
// returned early, so no window is carried over. Resetting the pointer keeps a later call from
// deleting the same window twice.
void TestMainWindow::cleanup()
{
    delete window;
    window = nullptr;
    giWindowArrange = 0;
}

// The search goes by object name, not by the label the user sees, and covers all descendants of
// the window. An unknown name gives null.
QAction *TestMainWindow::action(const QString &name) const
{
    return window->findChild<QAction *>(name);
}

// The name's row in the panel's list.
QModelIndex TestMainWindow::listRowNamed(MPanel *panel, const QString &name) const
{
    // Rows are counted under the list's root index, the folder being shown; an invalid parent
    // would give the top level of the model instead.
    const QModelIndex root = panel->currentView()->list()->rootIndex();
    QAbstractItemModel *model = panel->currentView()->list()->model();
    for (int row = 0; row < model->rowCount(root); ++row) {
        if (model->index(row, 0, root).data().toString() == name)
            return model->index(row, 0, root);
    }
    // The invalid index means "not there yet" to columnWidths(), which keeps asking until the row
    // turns up.
    return QModelIndex();
}

// A missing or hidden bar counts as 0, so the expected panel heights can subtract this value
// whether the bar is shown or not.
int TestMainWindow::keyBarHeight() const
{
    const MKeyBar *bar = window->findChild<MKeyBar *>();
    return bar && !bar->isHidden() ? bar->height() : 0;
}

void TestMainWindow::resizeTo(int w, int h)
{
    // The window opens maximised, and it has to leave that state before a size of its own can
    // hold.
    window->showNormal();
    window->resize(w, h);
    // The window system may apply the new size later, so this waits; geometry checked earlier
    // could still belong to the old size.
    QTRY_COMPARE(window->size(), QSize(w, h));
}

void TestMainWindow::opensMaximisedWithTitle()
{
    window = new aQuorvel(nullptr);
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(window->windowTitle(), dir.path() + QStringLiteral(" - Quorvel"));
    QVERIFY(gwPanel1 && gwPanel2 && gwPanel1 != gwPanel2);
    QCOMPARE(gwPanel1->parentWidget(), static_cast<QWidget *>(window));
    QCOMPARE(gwPanel2->parentWidget(), static_cast<QWidget *>(window));
    QCOMPARE(gwPanel1->frameShape(), QFrame::Panel);
    QCOMPARE(gwPanel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(gwPanel2->frameShape(), QFrame::Panel);
    QVERIFY(gwPanel1->isVisible() && gwPanel2->isVisible());
    const int m = window->menuBar()->height();
    // Panel 1 starts below the menu bar, takes half the width and leaves room for the key bar.
    // Maximising may still be settling, so the comparison is retried with the window's current
    // size.
    QTRY_COMPARE(gwPanel1->geometry(),
                 QRect(0, m, window->width() / 2, window->height() - m - keyBarHeight()));
}

void TestMainWindow::menus()
{
    window = new aQuorvel(nullptr);
    QStringList titles;
    for (QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"File", "Commands", "Window", "Help"}));
    const QMenu *commands = window->findChild<QMenu *>(QStringLiteral("menuCommands"));
    QVERIFY(commands);
    QCOMPARE(commands->actions().size(), 1);
    QCOMPARE(commands->actions().first(), action("actionFind_Files"));
    QCOMPARE(action("actionFind_Files")->text(), QStringLiteral("Find Files..."));
    QCOMPARE(action("actionFind_Files")->shortcut(), QKeySequence(QStringLiteral("Alt+F7")));
    const QMenu *windowMenu = window->findChild<QMenu *>(QStringLiteral("menuWindow"));
    QVERIFY(windowMenu);
    QStringList entries;
    // Pairing name and label checks both, and their order, in one comparison. The separator has
    // neither and appears as a lone "=".
    for (QAction *entry : windowMenu->actions())
        entries << entry->objectName() + "=" + entry->text();
    QCOMPARE(entries, QStringList({"actionTile_Vertically=Tile Vertically",
                                   "actionSingle_Panel=Single Panel",
                                   "actionTile_Horizontally=Tile Horizontally", "=",
                                   "actionKey_Bar=Key Bar", "actionJobs=Jobs"}));
    // The bar starts out ticked, so the first trigger of this action, as in keyBar(), hides it.
    QVERIFY(action("actionKey_Bar")->isCheckable() && action("actionKey_Bar")->isChecked());
    QCOMPARE(action("actionExit")->text(), QStringLiteral("Exit"));
    QCOMPARE(action("actionAbout")->text(), QStringLiteral("About"));
    for (const char *name : {"actionExit", "actionTile_Vertically", "actionSingle_Panel",
                             "actionTile_Horizontally", "actionAbout"}) {
        QVERIFY(action(name)->shortcut().isEmpty());
        QVERIFY(action(name)->icon().isNull());
        QVERIFY(!action(name)->isCheckable());
    }
}

// Odd sizes: the remainder of each division stays uncovered.
void TestMainWindow::arrangements_data()
{
    QTest::addColumn<QString>("action");
    // The number is the value expected in giWindowArrange, and it also indexes the arrays of
    // expected rectangles in arrangements(). A new row needs an entry in each of them.
    QTest::addColumn<int>("arrangement");
    QTest::newRow("tile vertically") << "actionTile_Vertically" << 0;
    QTest::newRow("single panel") << "actionSingle_Panel" << 1;
    QTest::newRow("tile horizontally") << "actionTile_Horizontally" << 2;
}

void TestMainWindow::arrangements()
{
    QFETCH(QString, action);
    QFETCH(int, arrangement);
    // Starting from 5, which no row expects, proves that the action sets the value. From 0, the
    // "tile vertically" row would pass even if the action did nothing.
    giWindowArrange = 5;
    window = new aQuorvel(nullptr);
    resizeTo(1001, 701);
    // The local string fetched above hides the member function of the same name, hence the
    // explicit this.
    this->action(action)->trigger();
    QCOMPARE(giWindowArrange, arrangement);
    const int m = window->menuBar()->height();
    const int h = 701 - m - keyBarHeight();
    // A width of 1001 gives 1001 / 2 = 500 for each tiled panel, so the last pixel column belongs
    // to neither. Stacked panels lose a pixel row in the same way when h is odd.
    const QRect first[] = {{0, m, 500, h}, {0, m, 1001, h}, {0, m, 1001, h / 2}};
    const QRect second[] = {{500, m, 500, h}, {0, 0, 0, 0}, {0, m + h / 2, 1001, h / 2}};
    QCOMPARE(gwPanel1->geometry(), first[arrangement]);
    QCOMPARE(gwPanel2->geometry(), second[arrangement]);
    // In the single arrangement the second panel has an empty rectangle but is not hidden, so this
    // holds for all three rows.
    QVERIFY(gwPanel2->isVisible());

    // The arrangement holds when the window is resized.
    resizeTo(801, 601);
    // The menu bar is measured again because its height may change with the window's width.
    const int m2 = window->menuBar()->height();
    const int h2 = 601 - m2 - keyBarHeight();
    const QRect again[] = {{0, m2, 400, h2}, {0, m2, 801, h2}, {0, m2, 801, h2 / 2}};
    QCOMPARE(gwPanel1->geometry(), again[arrangement]);
}

void TestMainWindow::singlePanelAndBack()
{
    window = new aQuorvel(nullptr);
    resizeTo(1000, 700);
    const int m = window->menuBar()->height();
    action("actionSingle_Panel")->trigger();
    const int h = 700 - m - keyBarHeight();
    QCOMPARE(gwPanel1->geometry(), QRect(0, m, 1000, h));
    QVERIFY(gwPanel2->geometry().isEmpty());
    // Tiling again has to bring panel 2 back from its empty rectangle to a full half, 1000 / 2 =
    // 500 pixels wide.
    action("actionTile_Vertically")->trigger();
    QCOMPARE(gwPanel2->geometry(), QRect(500, m, 500, h));
}

void TestMainWindow::unknownArrangementKeepsPanels()
{
    giWindowArrange = 5;
    window = new aQuorvel(nullptr);
    resizeTo(1100, 800);
    QCOMPARE(gwPanel1->geometry(), QRect(100, 100, 500, 500));
    // This panel reaches to x = 1200, past the window's width of 1100: with an unknown arrangement
    // the panels are not fitted to the window.
    QCOMPARE(gwPanel2->geometry(), QRect(700, 100, 500, 500));
    resizeTo(900, 650);
    QCOMPARE(gwPanel1->geometry(), QRect(100, 100, 500, 500));
    QCOMPARE(gwPanel2->geometry(), QRect(700, 100, 500, 500));
    // Picking a known arrangement ends that state at once, without a further resize: 900 / 2 gives
    // two panels of 450.
    action("actionTile_Vertically")->trigger();
    const int m = window->menuBar()->height();
    const int h = 650 - m - keyBarHeight();
    QCOMPARE(gwPanel1->geometry(), QRect(0, m, 450, h));
    QCOMPARE(gwPanel2->geometry(), QRect(450, m, 450, h));
}

// The bar names F3 to F8, runs them in the active panel on a click, and the Window menu hides it.
void TestMainWindow::keyBar()
{
    window = new aQuorvel(nullptr);
    resizeTo(1000, 700);
    // Keyboard focus is only given inside an active window, and the focus checks below depend on
    // it.
    QVERIFY(QTest::qWaitForWindowActive(window));
    const MKeyBar *bar = window->findChild<MKeyBar *>();
    QStringList labels;
    for (const QPushButton *button : bar->findChildren<QPushButton *>()) {
        labels << button->text();
        // A button that took the focus on a click would draw it away from the list, and the list's
        // focus is what marks the active panel.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(labels, QStringList({"F3 View", "F4 Edit", "F5 Copy", "F6 Move", "F7 New folder",
                                  "F8 Trash"}));
    // QRect::bottom() is top + height - 1, so the lowest pixel row of the window is height() - 1.
    QCOMPARE(bar->geometry().bottom(), window->height() - 1);
    QVERIFY(bar->geometry().top() > gwPanel1->geometry().bottom());

    gwPanel2->currentView()->list()->setFocus();
    // The active panel follows the focus, so the click has to wait until panel 2 has become the
    // active one.
    QTRY_COMPARE(gwActivePanel, gwPanel2);
    QString shown;
    // This is set up before the click because a modal dialog would hold click() until something
    // closes it. The handler notes the dialog's class and closes it, so the test can go on.
    BoxAnswerer::whenModal([&](QWidget *dialog) {
        shown = QString::fromLatin1(dialog->metaObject()->className());
        dialog->close();
    });
    BoxAnswerer::buttonByText(const_cast<MKeyBar *>(bar), QStringLiteral("F7 New folder"))->click();
    QCOMPARE(shown, QStringLiteral("DialogNewDir"));

    // Both heights are read before the bar is hidden; the panel has to gain exactly the bar's
    // height.
    const int before = gwPanel1->height();
    const int barHeight = bar->height();
    QVERIFY(barHeight > 0);
    action("actionKey_Bar")->trigger();
    QVERIFY(bar->isHidden());
    QCOMPARE(gwPanel1->height(), before + barHeight);
}

// The title names the directory of the panel that last had the focus; the other panel changing
// its folder neither takes the focus nor the title.
void TestMainWindow::titleFollowsActivePanel()
{
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
    window = new aQuorvel(nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->windowTitle(), dir.path() + QStringLiteral(" - Quorvel"));
    QTRY_VERIFY(gwPanel1->currentView()->list()->hasFocus());
    gwPanel2->currentView()->setTreePath(dir.filePath(QStringLiteral("other")));
    // The folder changes with a delay. Without this wait, the checks that title and focus stayed
    // put could pass before anything had happened.
    QTRY_COMPARE(gwPanel2->currentView()->listModel()->rootPath(),
                 dir.filePath(QStringLiteral("other")));
    QCOMPARE(window->windowTitle(), dir.path() + QStringLiteral(" - Quorvel"));
    QVERIFY(gwPanel1->currentView()->list()->hasFocus());
    QCOMPARE(gwActivePanel, gwPanel1);
    gwPanel2->currentView()->list()->setFocus();
    QTRY_COMPARE(window->windowTitle(), dir.filePath(QStringLiteral("other")) + " - Quorvel");
    // Going back to panel 1 and then to panel 2 again shows that the title follows every change of
    // focus, not only the first.
    gwPanel1->currentView()->list()->setFocus();
    QTRY_COMPARE(window->windowTitle(), dir.path() + QStringLiteral(" - Quorvel"));
    gwPanel2->currentView()->list()->setFocus();
    QTRY_COMPARE(window->windowTitle(), dir.filePath(QStringLiteral("other")) + " - Quorvel");
}

void TestMainWindow::columnWidths_data()
{
    QTest::addColumn<QSize>("screen");
    // True means that all four columns fit without scrolling and the long name is shown whole;
    // false means that neither is the case.
    QTest::addColumn<bool>("allColumnsShown");
    QTest::addColumn<QString>("styleSheet");
    const QString selection = QStringLiteral(
        "QTreeView, QTableView { selection-background-color: #4a6fa5; selection-color: #fff; }");
    // Side by side, each panel gets half the window: 640 pixels here, 960 in the rows for 1920.
    QTest::newRow("1280x800: Name, Size and Modified in view") << QSize(1280, 800) << false << "";
    QTest::newRow("1920x1080: every column in view, the name in full")
        << QSize(1920, 1080) << true << "";
    // The sheet sets only selection colours, so the expectations are the same as in the row above.
    QTest::newRow("1920x1080 under a style sheet") << QSize(1920, 1080) << true << selection;
}

// Two panels side by side in a desktop's usual 9-point font: Name, Size and Modified are in view
// in each list without scrolling, Name keeps at least twenty letters and a long name keeps its
// extension; at 1920 pixels nothing is scrolled away and a 40-character name reads in full.
void TestMainWindow::columnWidths()
{
    QFETCH(QSize, screen);
    QFETCH(bool, allColumnsShown);
    QFETCH(QString, styleSheet);
    // The style sheet and the font below apply to the whole application, so they are set before
    // the window is built and undone at the end of the test.
    qApp->setStyleSheet(styleSheet);
    const QString name = QStringLiteral("Holiday photos, summer 2026 - beach.jpeg");
    // Guards the sample itself: the checks on what fits are meant for a name of 40 characters, and
    // an edit could change its length unnoticed.
    QCOMPARE(name.size(), 40);
    QVERIFY(testutil::writeFile(dir.filePath(name), "x"));
    const QFont before = QApplication::font();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    window = new aQuorvel(nullptr);
    resizeTo(screen.width(), screen.height());
    for (MPanel *panel : {gwPanel1, gwPanel2}) {
        MList *list = panel->currentView()->list();
        QModelIndex row;
        // The list may fill only after the window is up, so the search is repeated; the assignment
        // inside the condition keeps the index that was found.
        QTRY_VERIFY((row = listRowNamed(panel, name)).isValid());
        QCOMPARE(list->horizontalScrollBar()->value(), 0);
        // Column 2 is left out because it may lie outside the view at the smaller size; the sum of
        // widths below covers it where all columns have to fit.
        for (int column : {0, 1, 3}) {
            // The position is relative to the viewport's left edge, so a negative value means that
            // the column starts off to the left.
            const int left = list->columnViewportPosition(column);
            QVERIFY2(left >= 0 && left + list->columnWidth(column) <= list->viewport()->width(),
                     qPrintable(QStringLiteral("column %1 at %2 + %3 of %4")
                                    .arg(column)
                                    .arg(left)
                                    .arg(list->columnWidth(column))
                                    .arg(list->viewport()->width())));
        }
        for (int column : {1, 2, 3}) {
            const QModelIndex cell = row.sibling(row.row(), column);
            // These cells have to read in full at both sizes; only the name may be shortened.
            QCOMPARE(list->shownName(cell), cell.data().toString());
        }
        const QString shown = list->shownName(row);
        QVERIFY2(shown.endsWith(QLatin1String(".jpeg")), qPrintable(shown));
        // The comparison works both ways: at 1920 the name has to be whole, and at 1280 it has to
        // be shortened.
        QCOMPARE(shown == name, allColumnsShown);
        const QFontMetrics fm(list->font());
        QVERIFY(list->columnWidth(0)
                >= fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrst")));
        // A maximum of 0 means there is nothing to scroll. At 1280 some scrolling has to remain.
        QCOMPARE(list->horizontalScrollBar()->maximum() == 0, allColumnsShown);
        // When all columns fit, they also have to fill the viewport exactly, with no gap to the
        // right of the last one.
        if (allColumnsShown)
            QCOMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2)
                         + list->columnWidth(3),
                     list->viewport()->width());
    }
    QApplication::setFont(before);
    qApp->setStyleSheet(QString());
}

void TestMainWindow::aboutBox()
{
    window = new aQuorvel(nullptr);
    QString title;
    QString text;
    QWidget *parent = nullptr;
    // The box is answered while trigger() is still running, so its details are copied into locals
    // and compared afterwards. A failed QVERIFY in the lambda leaves only the lambda, not the
    // test.
    BoxAnswerer::whenModal([&](QWidget *box) {
        title = box->windowTitle();
        text = BoxAnswerer::messageText(box);
        parent = box->parentWidget();
        QVERIFY(BoxAnswerer::press(box, QStringLiteral("OK")));
    });
    action("actionAbout")->trigger();
    QCOMPARE(title, QStringLiteral("About Quorvel"));
    QCOMPARE(text,
             QStringLiteral("\nQuorvel Version 0.30\n\nCopyright (C) 2026 The Quorvel developers"));
    QCOMPARE(parent, static_cast<QWidget *>(window));
}

void TestMainWindow::exitEndsEventLoop()
{
    window = new aQuorvel(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A quit requested before exec() has started would have no effect, so the action is queued to
    // run from inside the loop.
    QTimer::singleShot(0, window, [this] { action("actionExit")->trigger(); });
    // Should Exit not end the loop, this ends it with a status the test rejects.
    QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });
    // An ordinary quit returns 0, while the fallback timer returns 1, so the status tells which of
    // the two ended the loop.
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!window->isVisible());
}

// Widgets need a QApplication, which this macro creates before the tests run; qApp refers to it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
