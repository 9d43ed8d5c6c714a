// SPDX-License-Identifier: GPL-2.0-or-later
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "aquorvel.h"
#include "commandutil.h"
#include "folderview.h"
#include "mdrivebar.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mquicksearch.h"
#include "mtree.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "scratchtree.h"
#include "testutil.h"
#include "uiglobal.h"

// The cursor, the marks and the focus in the real window, driven by keys sent where the
// keyboard focus is and by clicks. Both panels start at H:
//   H/{adir/{inner/, x1.txt, x2.txt}, bdir/, f1.txt, f2.txt, f3.txt, f4.txt, g.txt}
// which the lists show as .., adir, bdir, f1.txt, f2.txt, f3.txt, f4.txt, g.txt.
class TestCursor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once and init and cleanup around each test, for a data-driven test
    // around each data row. A slot named X_data fills the table for X, and X reads its columns by
    // name with QFETCH, so a column renamed in one has to be renamed in the other.
    void initTestCase();
    void init();
    void cleanup();
    void startsInTheLeftList();
    void enteringKeepsTheKeysInTheList_data();
    void enteringKeepsTheKeysInTheList();
    void buttonsGiveTheListTheFocus_data();
    void buttonsGiveTheListTheFocus();
    void marksByKeys_data();
    void marksByKeys();
    void marksByClicks_data();
    void marksByClicks();
    void commandsTakeMarksOrCursor_data();
    void commandsTakeMarksOrCursor();
    void contextMenuTakesMarksOrRow_data();
    void contextMenuTakesMarksOrRow();
    void cursorAfter_data();
    void cursorAfter();
    void refreshKeepsMarks();
    void trashThreeTimes();
    void cursorAndMarksDrawnApart();
    void filterKeepsMarks();
    void quickSearch_data();
    void quickSearch();
    void quickSearchReturnOpens();
    void linesGiveTheKeyboardBack_data();
    void linesGiveTheKeyboardBack();

private:
    // Absolute path of an item under H. It joins with a slash of its own, so name has no leading
    // one, as in h("adir"), and home must already be set by init.
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    void press(const QString &keys);
    // True once an item of this name lies in the trash under data; the tests use it to see the
    // effect on disk apart from what the list shows.
    bool trashed(const QString &name) const;

    // Owned here: made in init, deleted in cleanup. It holds both home and data, so it has to
    // outlive the window that shows them.
    ScratchTree *tmp = nullptr;
    // Has no parent, so cleanup has to delete it.
    aQuorvel *window = nullptr;
    QString home;
    // The folder XDG_DATA_HOME points to during a test, where the trash is looked for.
    QString data;
};

void TestCursor::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestCursor::init()
{
    tmp = new ScratchTree;
    QVERIFY(tmp->isValid());
    home = tmp->path(QStringLiteral("home"));
    data = tmp->path(QStringLiteral("data"));
    // Set before the window exists and before anything is trashed, so that the trash is made
    // inside the scratch tree and not in the data folder of the user who runs the tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QVERIFY(tmp->make({"d|home", "d|home/adir", "d|home/adir/inner", "d|home/bdir",
                       "f|home/adir/x1.txt|adir/x1.txt", "f|home/adir/x2.txt|adir/x2.txt",
                       "f|home/f1.txt|f1.txt", "f|home/f2.txt|f2.txt", "f|home/f3.txt|f3.txt",
                       "f|home/f4.txt|f4.txt", "f|home/g.txt|g.txt"}));
    // The one drive leads to H. The drive button test clicks the first button of the bar and
    // expects to land there.
    gstDrives = {{home, QStringLiteral("Home")}};
    giWindowArrange = 0;
    window = new aQuorvel(nullptr);
    // QApplication::focusWidget() is null while no window of the application is active, so no
    // check of the focus would mean anything before this.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Two waits for each panel: first for the folder, then for a row of it, because the rows can
    // arrive later than the folder's name. With g.txt there, a test can place the cursor by name
    // at once.
    for (MPanel *panel : {gwPanel1, gwPanel2}) {
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QTRY_VERIFY(FolderViewDriver(panel).row("g.txt").isValid());
    }
}

void TestCursor::cleanup()
{
    // The window goes before the scratch tree, so that no panel is left showing a folder that is
    // being removed under it.
    delete window;
    window = nullptr;
    // These are globals that outlive the window; emptied here, they don't carry one test's drives
    // or menu into the next.
    gstDrives.clear();
    gstMenu.clear();
    qunsetenv("XDG_DATA_HOME");
    delete tmp;
    tmp = nullptr;
}

// Keys go where the keyboard is, in whichever panel.
void TestCursor::press(const QString &keys)
{
    // The panel named here doesn't choose the receiver. A QVERIFY that fails returns from this
    // helper alone: the test is marked as failed, but the caller goes on with its next line.
    QVERIFY(FolderViewDriver(gwPanel1).press(keys));
}

bool TestCursor::trashed(const QString &name) const
{
    // In the XDG trash layout the items themselves lie in Trash/files. The lookup is by the plain
    // name, which works as long as a test doesn't trash two items of the same name.
    return QFileInfo::exists(data + QStringLiteral("/Trash/files/") + name);
}

// The keyboard starts in the left list, on its first row; the other list has a current row too.
void TestCursor::startsInTheLeftList()
{
    // QCOMPARE wants both sides to be of the same type, hence the cast of the list to QWidget *
    // here and in the other focus checks.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gwPanel1->currentView()->list()));
    QCOMPARE(gwActivePanel, gwPanel1);
    // Row 0 is the .. row. A valid current row matters as much as the focus: the arrow keys need a
    // row to start from.
    QCOMPARE(gwPanel1->currentView()->list()->currentIndex().row(), 0);
    QCOMPARE(gwPanel2->currentView()->list()->currentIndex().row(), 0);
    // Moves from .. to adir, which shows that a key really arrives in the left list.
    press(QStringLiteral("Down"));
    QCOMPARE(FolderViewDriver(gwPanel1).currentName(), QStringLiteral("adir"));
}

void TestCursor::enteringKeepsTheKeysInTheList_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("double-click") << true;
    QTest::newRow("Return") << false;
}

// Into a folder, then Ctrl+A and F8: the folder's items go to the trash, never the folder.
void TestCursor::enteringKeepsTheKeysInTheList()
{
    QFETCH(bool, doubleClick);
    MPanel *panel = gwPanel1;
    if (doubleClick) {
        // The two ways in must end alike: the mouse leaves the focus where it clicked, Return is
        // sent to the list, and after both the keys below have to reach the list of the new
        // folder.
        FolderViewDriver(panel).doubleClickRow("adir");
    } else {
        FolderViewDriver(panel).setCursor("adir");
        press(QStringLiteral("Return"));
    }
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("adir")));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
    // The rows must be there before Ctrl+A, which could otherwise mark fewer than the three items.
    // x2.txt is the last of them in the list.
    QTRY_VERIFY(FolderViewDriver(panel).row("x2.txt").isValid());
    press(QStringLiteral("Ctrl+A"));
    // The .. row is in this list too and must not be among the marks.
    QCOMPARE(FolderViewDriver(panel).markedNames(), QStringList({"inner", "x1.txt", "x2.txt"}));
    // 19 is the length of the expected text up to and including the comma; what follows it is not
    // compared. The folder inner counts as one of the 3.
    QCOMPARE(panel->currentView()->statusLeft()->text().left(19),
             QStringLiteral("Selected 3 file(s),"));
    // Has to exist before F8 is pressed, so that the question is answered while it is open. It
    // also records the boxes it has seen, which the end of the test looks at.
    BoxAnswerer answerer({QStringLiteral("Yes")});
    press(QStringLiteral("F8"));
    // The wait is for the last of the marked names. The other two are then checked without
    // waiting, so the test counts on them reaching the trash no later than x2.txt.
    QTRY_VERIFY(trashed("x2.txt"));
    QVERIFY(trashed("x1.txt") && trashed("inner"));
    QVERIFY(!trashed("adir"));
    QVERIFY(QFileInfo(h("adir")).isDir());
    QCOMPARE(QDir(h("adir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // One question for all three items. Its text must not contain adir at all, so neither the
    // folder nor a path leading through it may be named there.
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY2(!answerer.seen.first().text.contains(QLatin1String("adir")),
             qPrintable(answerer.seen.first().text));
}

void TestCursor::buttonsGiveTheListTheFocus_data()
{
    QTest::addColumn<bool>("fromTree");
    QTest::addColumn<QString>("button");
    QTest::newRow("drive button, the other panel's list focused") << false << "drive";
    QTest::newRow("drive button, own tree focused") << true << "drive";
    QTest::newRow("path button, the other panel's list focused") << false << "path";
    QTest::newRow("path button, own tree focused") << true << "path";
}

// A click on a drive or path button of the right panel hands the keyboard to that panel's list.
void TestCursor::buttonsGiveTheListTheFocus()
{
    QFETCH(bool, fromTree);
    QFETCH(QString, button);
    MPanel *panel = gwPanel2;
    // The panel has to be away from H first, or the click would change nothing and the wait for
    // home below would pass without it.
    panel->currentView()->setTreePath(h("adir"));
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("adir")));
    // The tree and the list are of different pointer types; casting one branch to QWidget * gives
    // the conditional a common type. With the left list as the start, the click has to change the
    // active panel as well as the focus.
    QWidget *start = fromTree ? static_cast<QWidget *>(panel->currentView()->tree())
                              : gwPanel1->currentView()->list();
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // In H/adir the last path button stands for adir and the one before it for H, hence size() -
    // 2. Both kinds of button therefore lead to H, and the checks below serve for either.
    QPushButton *target = button == QLatin1String("drive")
                              ? panel->driveBar()->lButtons.first()
                              : panel->currentView()->navBar()->lButtons.at(
                                  panel->currentView()->navBar()->lButtons.size() - 2);
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
    QCOMPARE(gwActivePanel, panel);
    // A list with the focus but without a current row would leave the arrow keys nothing to move
    // from.
    QTRY_VERIFY(panel->currentView()->list()->currentIndex().isValid());
}

void TestCursor::marksByKeys_data()
{
    // Columns: the row the cursor is put on, the keys sent, the names then marked in the order of
    // the list, and the row the cursor ends on.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("current");
    const QStringList none;
    QTest::newRow("Down moves and marks nothing") << "f1.txt"
                                                  << "Down" << none << "f2.txt";
    QTest::newRow("Up moves and marks nothing") << "f1.txt"
                                                << "Up" << none << "bdir";
    QTest::newRow("End and Home go to the last and first row") << "f1.txt"
                                                               << "End" << none << "g.txt";
    QTest::newRow("Home") << "f1.txt"
                          << "Home" << none << "..";
    // All eight rows fit into the view, so one page reaches the end of the list.
    QTest::newRow("PgDn in a short list: the last row") << ".."
                                                        << "PgDown" << none << "g.txt";
    QTest::newRow("PgUp in a short list: the first row") << "g.txt"
                                                         << "PgUp" << none << "..";
    QTest::newRow("Insert marks and moves down") << "f1.txt"
                                                 << "Ins" << QStringList{"f1.txt"} << "f2.txt";
    // Traced: Ins marks f1.txt and goes to f2.txt, Up returns to f1.txt, and the second Ins takes
    // the mark off and moves on to f2.txt again.
    QTest::newRow("Insert again unmarks") << "f1.txt"
                                          << "Ins, Up, Ins" << none << "f2.txt";
    QTest::newRow("Space as Insert")
        << "f1.txt"
        << "Space, Space" << QStringList{"f1.txt", "f2.txt"} << "f3.txt";
    // The cursor still moves on to adir, although the .. row takes no mark.
    QTest::newRow("Insert on .. marks nothing") << ".."
                                                << "Ins" << none << "adir";
    QTest::newRow("Insert on the last row stays there") << "g.txt"
                                                        << "Ins" << QStringList{"g.txt"} << "g.txt";
    QTest::newRow("arrows keep the marks")
        << "f1.txt"
        << "Ins, Down, Down, Up" << QStringList{"f1.txt"} << "f3.txt";
    // The row left is marked and not the one reached: from f1.txt two presses mark f1.txt and
    // f2.txt, while f3.txt has the cursor and no mark.
    QTest::newRow("Shift+Down marks the rows it leaves")
        << "f1.txt"
        << "Shift+Down, Shift+Down" << QStringList{"f1.txt", "f2.txt"} << "f3.txt";
    QTest::newRow("Shift+Up") << "f3.txt"
                              << "Shift+Up" << QStringList{"f3.txt"} << "f2.txt";
    // There is no row to go to, yet the row is marked; without this case the last row could not be
    // marked by holding Shift+Down.
    QTest::newRow("Shift+Down on the last row marks it")
        << "g.txt"
        << "Shift+Down" << QStringList{"g.txt"} << "g.txt";
    // Unlike Shift+Down, the jump to the end marks the row it lands on as well, here g.txt.
    QTest::newRow("Shift+End marks to the last row")
        << "f3.txt"
        << "Shift+End" << QStringList{"f3.txt", "f4.txt", "g.txt"} << "g.txt";
    QTest::newRow("Shift+Home marks up to .., not it")
        << "f1.txt"
        << "Shift+Home" << QStringList{"adir", "bdir", "f1.txt"} << "..";
    QTest::newRow("Ctrl+A marks all but ..")
        << "f2.txt"
        << "Ctrl+A" << QStringList{"adir", "bdir", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "g.txt"}
        << "f2.txt";
    // Insert toggles: on the marked f2.txt it takes the mark off, leaving six of the seven, and
    // moves on to f3.txt.
    QTest::newRow("Ctrl+A, then Insert unmarks one")
        << "f2.txt"
        << "Ctrl+A, Ins" << QStringList{"adir", "bdir", "f1.txt", "f3.txt", "f4.txt", "g.txt"}
        << "f3.txt";
}

// The marks and the cursor after the keys, and the status line counting the marks.
void TestCursor::marksByKeys()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, marked);
    QFETCH(QString, current);
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor(start);
    press(keys);
    QCOMPARE(FolderViewDriver(panel).markedNames(), marked);
    QCOMPARE(FolderViewDriver(panel).currentName(), current);
    // The count is checked for no marks too, where the line has to begin with "Selected 0 file(s),
    // ".
    QVERIFY2(panel->currentView()->statusLeft()->text().startsWith(
                 QStringLiteral("Selected %1 file(s), ").arg(marked.size())),
             qPrintable(panel->currentView()->statusLeft()->text()));
}

void TestCursor::marksByClicks_data()
{
    // A click is written as an optional modifier, a space and the name of the row, as in "Ctrl
    // f1.txt". The name is what follows the last space, so a name with a space in it can't be used
    // here.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("current");
    const QStringList none;
    QTest::newRow("a click makes the row current, unmarked")
        << QStringList{"f2.txt"} << none << "f2.txt";
    QTest::newRow("Ctrl+click marks one row at a time")
        << QStringList{"Ctrl f1.txt", "Ctrl f3.txt"} << QStringList{"f1.txt", "f3.txt"} << "f3.txt";
    // The third click takes the mark off f1.txt but still makes it the current row, so the cursor
    // ends on a row that isn't marked.
    QTest::newRow("Ctrl+click again unmarks")
        << QStringList{"Ctrl f1.txt", "Ctrl f3.txt", "Ctrl f1.txt"} << QStringList{"f3.txt"}
        << "f1.txt";
    QTest::newRow("a click clears the marks")
        << QStringList{"Ctrl f1.txt", "Ctrl f2.txt", "g.txt"} << none << "g.txt";
    QTest::newRow("a click on a marked row clears them too")
        << QStringList{"Ctrl f1.txt", "Ctrl f2.txt", "f1.txt"} << none << "f1.txt";
    // The plain click marks nothing but sets where the range begins. The Shift+click then marks
    // both ends and f2.txt between them.
    QTest::newRow("Shift+click marks from the current row")
        << QStringList{"f1.txt", "Shift f3.txt"} << QStringList{"f1.txt", "f2.txt", "f3.txt"}
        << "f3.txt";
    // The range from bdir up includes the .. row, which becomes current but stays out of the
    // marks.
    QTest::newRow("Shift+click upwards stops at ..")
        << QStringList{"bdir", "Shift .."} << QStringList{"adir", "bdir"} << "..";
    QTest::newRow("Ctrl+click on .. marks nothing") << QStringList{"Ctrl .."} << none << "..";
}

void TestCursor::marksByClicks()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, marked);
    QFETCH(QString, current);
    MPanel *panel = gwPanel1;
    for (const QString &click : qAsConst(clicks)) {
        // "Shift f3.txt" splits into "Shift" and "f3.txt". An entry without a space has no
        // modifier part and is clicked with NoModifier.
        const QString mod = click.section(QLatin1Char(' '), 0, -2);
        const Qt::KeyboardModifiers mods = mod == QLatin1String("Ctrl")    ? Qt::ControlModifier
                                           : mod == QLatin1String("Shift") ? Qt::ShiftModifier
                                                                           : Qt::NoModifier;
        FolderViewDriver(panel).clickRow(click.section(QLatin1Char(' '), -1), mods);
    }
    QCOMPARE(FolderViewDriver(panel).markedNames(), marked);
    QCOMPARE(FolderViewDriver(panel).currentName(), current);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
}

void TestCursor::commandsTakeMarksOrCursor_data()
{
    // Columns: the view that has the focus for Ctrl+C, the keys sent before it, the row the cursor
    // starts on, and the names whose paths are expected. An empty name stands for H itself.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("clipboard");
    QTest::newRow("nothing marked: the current row") << "list"
                                                     << ""
                                                     << "f2.txt" << QStringList{"f2.txt"};
    // From f1.txt the two Ins mark f1.txt and f2.txt and leave the cursor on f3.txt, and Down
    // takes it to f4.txt, a row that must not be copied.
    QTest::newRow("marks, the cursor elsewhere: the marks")
        << "list"
        << "Ins, Ins, Down"
        << "f1.txt" << QStringList{"f1.txt", "f2.txt"};
    // The expected text is empty and not "before": the command still replaces what was on the
    // clipboard.
    QTest::newRow("nothing marked, on ..: nothing") << "list"
                                                    << ""
                                                    << ".." << QStringList{};
    // f1.txt is marked in the list, but with the focus in the tree that mark doesn't count and the
    // path of H is copied.
    QTest::newRow("the tree focused: its folder") << "tree"
                                                  << "Ins"
                                                  << "f1.txt" << QStringList{""};
}

// Ctrl+C puts on the clipboard the paths a command would act on.
void TestCursor::commandsTakeMarksOrCursor()
{
    QFETCH(QString, view);
    QFETCH(QString, keys);
    QFETCH(QString, current);
    QFETCH(QStringList, clipboard);
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor(current);
    press(keys);
    // The focus moves after the keys were sent, since they are meant to mark rows in the list.
    if (view == QLatin1String("tree")) {
        panel->currentView()->tree()->setFocus();
        QTRY_VERIFY(panel->currentView()->tree()->hasFocus());
    }
    // A known text put in first, so that a path left by an earlier data row can't pass for the
    // result of this Ctrl+C.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(QStringLiteral("Ctrl+C"));
    // One path to a line, with a newline after the last one too: two names give
    // "H/f1.txt\nH/f2.txt\n".
    QString expected;
    for (const QString &name : qAsConst(clipboard))
        expected += (name.isEmpty() ? home : h(name)) + QLatin1Char('\n');
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestCursor::contextMenuTakesMarksOrRow_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("clipboard");
    QTest::newRow("nothing marked: the row clicked") << ""
                                                     << "f3.txt" << QStringList{"f3.txt"};
    // Starting on f1.txt, the keys mark f1.txt and f2.txt. The click on g.txt makes that row
    // current, yet the paths copied are those of the two marks.
    QTest::newRow("marks: the marks, wherever the click")
        << "Ins, Ins"
        << "g.txt" << QStringList{"f1.txt", "f2.txt"};
}

// A right-click makes the row current and keeps the marks; the menu's entry acts on them.
void TestCursor::contextMenuTakesMarksOrRow()
{
    QFETCH(QString, keys);
    QFETCH(QString, clicked);
    QFETCH(QStringList, clipboard);
    // The menu gets a single entry, found below by its title. It has to be set before the menu is
    // opened.
    gstMenu = {{ActionClipboard, QStringLiteral("|*||.|"), QStringLiteral("Paths"), QString()}};
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor("f1.txt");
    press(keys);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool bChosen = false;
    // Registered before the event that opens the menu, as the result is checked right after that
    // event without a wait. The lambda writes to bChosen by reference, so bChosen must stay in
    // scope until the menu has been handled.
    cmdutil::whenMenu([&](QMenu *menu) { bChosen = cmdutil::chooseEntry(menu, "Paths"); });
    QWidget *vp = panel->currentView()->list()->viewport();
    // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
    // list itself.
    const QPoint pos
        = panel->currentView()->list()->visualRect(FolderViewDriver(panel).row(clicked)).center();
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, pos);
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, pos);
    // The simulated press and release don't bring a context menu event with them; on a real
    // desktop the platform sends it, so here it is sent by hand.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, vp->mapToGlobal(pos));
    QApplication::sendEvent(vp, &event);
    // Emptied before the checks, because a check that fails returns from the test at once.
    gstMenu.clear();
    QVERIFY(bChosen);
    QCOMPARE(FolderViewDriver(panel).currentName(), clicked);
    QString expected;
    for (const QString &name : qAsConst(clipboard))
        expected += h(name) + QLatin1Char('\n');
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestCursor::cursorAfter_data()
{
    // how is either a key sequence, sent as it stands, or one of the words cursorAfter handles
    // itself: "Return on ..", "Rename", "unlink", "create" and "sort". A new word needs a branch
    // there, or it would be sent as keys.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("current");
    QTest::newRow("Backspace: the folder left") << "Backspace"
                                                << "adir"
                                                << "adir";
    QTest::newRow("Return on ..: the folder left") << "Return on .."
                                                   << "adir"
                                                   << "adir";
    QTest::newRow("F7: the new folder") << "F7"
                                        << "f1.txt"
                                        << "cnew";
    QTest::newRow("Rename: the renamed row") << "Rename"
                                             << "f2.txt"
                                             << "zz.txt";
    QTest::newRow("F8: the next row") << "F8"
                                      << "f2.txt"
                                      << "f3.txt";
    QTest::newRow("F8 on the last row: the one above") << "F8"
                                                       << "g.txt"
                                                       << "f4.txt";
    // From f2.txt the two Ins mark f2.txt and f3.txt and reach f4.txt, then Up puts the cursor on
    // the marked f3.txt. F8 removes both, so the cursor has to skip to f4.txt, the first row left
    // after them.
    QTest::newRow("F8 on marked rows: the row after them") << "Ins, Ins, Up, F8"
                                                           << "f2.txt"
                                                           << "f4.txt";
    QTest::newRow("Shift+Delete: the next row") << "Shift+Del"
                                                << "f2.txt"
                                                << "f3.txt";
    QTest::newRow("F6 to the other panel: the next row") << "F6"
                                                         << "f2.txt"
                                                         << "f3.txt";
    QTest::newRow("Ctrl+R: the same name") << "Ctrl+R"
                                           << "f3.txt"
                                           << "f3.txt";
    QTest::newRow("removed on disk: the next row") << "unlink"
                                                   << "f3.txt"
                                                   << "f4.txt";
    QTest::newRow("a new row above: the same name") << "create"
                                                    << "f3.txt"
                                                    << "f3.txt";
    QTest::newRow("a click on a column header: the same name") << "sort"
                                                               << "f2.txt"
                                                               << "f2.txt";
}

// Where the cursor is after each command; in a folder, start names the folder gone into first.
void TestCursor::cursorAfter()
{
    QFETCH(QString, how);
    QFETCH(QString, start);
    QFETCH(QString, current);
    MPanel *panel = gwPanel1;
    // True for the two cases that leave a folder: Backspace, and "Return on ..", recognised by its
    // last two characters.
    const bool bInside = how == QLatin1String("Backspace") || how.endsWith(QLatin1String(".."));
    if (bInside) {
        FolderViewDriver(panel).setCursor(start);
        press(QStringLiteral("Return"));
        QVERIFY(FolderViewDriver(panel).waitForFolder(h(start)));
        QTRY_VERIFY(FolderViewDriver(panel).row("x1.txt").isValid());
        // A folder just entered has its cursor on .., so that adir being current after the way
        // back comes from going up and not from the row number.
        QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral(".."));
    } else {
        FolderViewDriver(panel).setCursor(start);
    }
    // Both panels start in H. The other one needs a different folder, or moving f2.txt there would
    // not take it out of this list.
    if (how == QLatin1String("F6")) {
        gwPanel2->currentView()->setTreePath(h("bdir"));
        QVERIFY(FolderViewDriver(gwPanel2).waitForFolder(h("bdir")));
    }
    // One answerer serves all the dialogs of this test. The texts go in before a button is
    // pressed, as the press may close the dialog. The class name is checked so that a lineEdit in
    // some other dialog is left as it is; then the first button found of OK, Start and Yes is
    // pressed.
    BoxAnswerer answerer([](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        if (edit && QLatin1String(w->metaObject()->className()) == QLatin1String("DialogNewDir"))
            edit->setText(QStringLiteral("cnew"));
        if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("lineEditNew")))
            edit->setText(QStringLiteral("zz.txt"));
        for (const char *button : {"OK", "Start", "Yes"}) {
            if (BoxAnswerer::press(w, QLatin1String(button)))
                return;
        }
    });
    if (how == QLatin1String("Return on ..")) {
        press(QStringLiteral("Home, Return"));
    } else if (how == QLatin1String("Rename")) {
        press(QStringLiteral("Shift+F6"));
    } else if (how == QLatin1String("unlink")) {
        QVERIFY(QFile::remove(h(start)));
    } else if (how == QLatin1String("sort")) {
        // The row number is kept to see when the sorting has taken effect. The start row must be
        // one that really changes place: f3.txt, the middle one of the five files, would keep its
        // number if the files were merely reversed.
        const int before = FolderViewDriver(panel).row(start).row();
        QHeaderView *header = panel->currentView()->list()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QTRY_VERIFY(FolderViewDriver(panel).row(start).row() != before);
    } else if (how == QLatin1String("create")) {
        QVERIFY(testutil::writeFile(h("e.txt"), "e"));
        // Waits for the new row to be in the list, so that the cursor is checked after the rows
        // below e.txt have moved down.
        QTRY_VERIFY(FolderViewDriver(panel).row("e.txt").isValid());
    } else {
        press(how);
    }
    if (bInside)
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), current);
    // The focus the window gives back when it is active again, once a dialog has closed.
    QCOMPARE(window->focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
    // The change reaches the list after the command; the cursor stays put then.
    if (how == QLatin1String("F7") || how == QLatin1String("Rename"))
        QTRY_VERIFY(FolderViewDriver(panel).row(current).isValid());
    else if (!bInside && current != start)
        QTRY_VERIFY(!FolderViewDriver(panel).row(start).isValid());
    // The same check again, now that the rows have changed. It catches a cursor that was right
    // after the command and jumped when the list caught up with the disk.
    QCOMPARE(FolderViewDriver(panel).currentName(), current);
}

// Ctrl+R reads the folder into a new model: the marks and the cursor come back by name.
void TestCursor::refreshKeepsMarks()
{
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor("f1.txt");
    // Marks f1.txt and f2.txt and leaves the cursor on f3.txt, so the marks and the cursor are on
    // different rows and are told apart below.
    press(QStringLiteral("Ins, Ins"));
    // A QPointer becomes null when its object is deleted. Checked straight after the key, it shows
    // that the old model is gone, so the marks can't simply have survived in it.
    const QPointer<myFileSystemModel> before = panel->currentView()->listModel();
    press(QStringLiteral("Ctrl+R"));
    QVERIFY(before.isNull());
    // The status line already names the folder: the rows are what to wait for.
    QTRY_COMPARE(FolderViewDriver(panel).markedNames(), QStringList({"f1.txt", "f2.txt"}));
    QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("f3.txt"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
}

// F8 F8 F8 from f1.txt: each press takes the row the cursor went on after the last one.
void TestCursor::trashThreeTimes()
{
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor("f1.txt");
    BoxAnswerer answerer({QStringLiteral("Yes")});
    // The cursor is checked without a wait after each press: it must have moved on by the time the
    // key has been handled, or the next F8 would take the wrong row.
    press(QStringLiteral("F8"));
    QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("f2.txt"));
    press(QStringLiteral("F8"));
    QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("f3.txt"));
    press(QStringLiteral("F8"));
    QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("f4.txt"));
    for (const char *name : {"f1.txt", "f2.txt", "f3.txt"}) {
        QVERIFY2(trashed(QLatin1String(name)), name);
        QVERIFY(!QFileInfo::exists(h(QLatin1String(name))));
    }
    QVERIFY(QFileInfo::exists(h("f4.txt")));
    // One question for each press.
    QCOMPARE(answerer.seen.size(), 3);
    // The rows can leave the list later than the files leave the folder. The cursor must still be
    // on f4.txt when f3.txt is gone from the list.
    QTRY_VERIFY(!FolderViewDriver(panel).row("f3.txt").isValid());
    QCOMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("f4.txt"));
}

// On screen: the cursor of the active list is a bar in the highlight colour, a marked row has
// colours of its own, and the other list's cursor is only framed.
void TestCursor::cursorAndMarksDrawnApart()
{
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor("f1.txt");
    // Marks f1.txt and moves the cursor to f2.txt, so the left list shows a marked row, a current
    // row and plain rows at the same time. The right list then gets its cursor on f3.txt while the
    // left one stays active.
    press(QStringLiteral("Ins"));
    FolderViewDriver(gwPanel2).setCursor("f3.txt");
    const QColor highlight = panel->palette().color(QPalette::Active, QPalette::Highlight);
    // A point of the Name column right of the short names (or of the viewport, the column may
    // reach beyond it), and the row's top edge.
    const auto colourAt = [](MPanel *p, const QString &name, bool bTopEdge) {
        const QRect cell = p->currentView()->list()->visualRect(FolderViewDriver(p).row(name));
        const QImage image = p->currentView()->list()->viewport()->grab().toImage();
        // The centre line tells a filled bar from a plain row; the top edge is where a row that is
        // only framed shows the highlight colour.
        const int y = bTopEdge ? cell.top() : cell.center().y();
        // The smaller of the two right edges, then 3 pixels inwards: for a cell that ends at 299
        // in an image 200 wide this is x = 196.
        return image.pixelColor(qMin(cell.right(), image.width() - 1) - 3, y);
    };
    QCOMPARE(colourAt(panel, "f2.txt", false), highlight);
    QCOMPARE(colourAt(panel, "f1.txt", false), myDelegate::markedBackground());
    QVERIFY(myDelegate::markedBackground() != highlight);
    // A plain row has neither of the two colours; without this check a list painted in one colour
    // throughout might pass.
    QVERIFY(colourAt(panel, "f3.txt", false) != highlight);
    QVERIFY(colourAt(panel, "f3.txt", false) != myDelegate::markedBackground());
    // Not filled, but with the highlight colour at its top edge: the frame of the list that isn't
    // active.
    QVERIFY(colourAt(gwPanel2, "f3.txt", false) != highlight);
    QCOMPARE(colourAt(gwPanel2, "f3.txt", true), highlight);
    // Tab hands the bar to the other list.
    press(QStringLiteral("Tab"));
    QTRY_COMPARE(gwActivePanel, gwPanel2);
    QCOMPARE(colourAt(gwPanel2, "f3.txt", false), highlight);
    // The left list keeps its current row, f2.txt, which changes from a bar to a frame.
    QVERIFY(colourAt(panel, "f2.txt", false) != highlight);
    QCOMPARE(colourAt(panel, "f2.txt", true), highlight);
}

// Marks stay through the filter line, also on the rows it hides for a while.
void TestCursor::filterKeepsMarks()
{
    MPanel *panel = gwPanel1;
    FolderViewDriver(panel).setCursor("adir");
    // Ins marks adir and goes to bdir, Down goes to f1.txt and Ins marks that. One mark is on a
    // row the filter "f" will hide, the other on a row it keeps.
    press(QStringLiteral("Ins, Down, Ins, Ctrl+F"));
    QTRY_VERIFY(panel->currentView()->filterLine()->hasFocus());
    QTest::keyClicks(panel->currentView()->filterLine(), QStringLiteral("f"));
    QTRY_VERIFY(!FolderViewDriver(panel).row("adir").isValid());
    // While adir is hidden its mark isn't reported, so what is asked for in this state covers the
    // shown rows alone.
    QCOMPARE(FolderViewDriver(panel).markedNames(), QStringList{"f1.txt"});
    QTest::keyClick(panel->currentView()->filterLine(), Qt::Key_Escape);
    QTRY_VERIFY(FolderViewDriver(panel).row("adir").isValid());
    // The mark on adir is back with its row, without having been set again.
    QCOMPARE(FolderViewDriver(panel).markedNames(), QStringList({"adir", "f1.txt"}));
}

void TestCursor::quickSearch_data()
{
    // Columns: the key that opens the line, the text typed into it, the keys sent afterwards, the
    // row then current, and whether the line is still visible.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("shown");
    QTest::newRow("the first name that begins so") << "Ctrl+S"
                                                   << "f"
                                                   << ""
                                                   << "f1.txt" << true;
    QTest::newRow("any case") << "Ctrl+S"
                              << "F3"
                              << ""
                              << "f3.txt" << true;
    QTest::newRow("Alt with a letter types it") << "Alt+G"
                                                << ""
                                                << ""
                                                << "g.txt" << true;
    QTest::newRow("Alt with a letter, then more") << "Alt+F"
                                                  << "4"
                                                  << ""
                                                  << "f4.txt" << true;
    QTest::newRow("Down: the next match") << "Ctrl+S"
                                          << "f"
                                          << "Down, Down"
                                          << "f3.txt" << true;
    QTest::newRow("Up: the previous match") << "Ctrl+S"
                                            << "f"
                                            << "Down, Down, Up"
                                            << "f2.txt" << true;
    QTest::newRow("Up at the first match stays") << "Ctrl+S"
                                                 << "f"
                                                 << "Up"
                                                 << "f1.txt" << true;
    // The matches for f are f1.txt to f4.txt. Three Downs reach the last one, and the fourth must
    // neither wrap round nor go on to g.txt.
    QTest::newRow("Down at the last match stays") << "Ctrl+S"
                                                  << "f"
                                                  << "Down, Down, Down, Down"
                                                  << "f4.txt" << true;
    // The pattern has to match the beginning of a name and not all of it: *3 covers the f3 of
    // f3.txt.
    QTest::newRow("a wildcard in front") << "Ctrl+S"
                                         << "*3"
                                         << ""
                                         << "f3.txt" << true;
    QTest::newRow("a wildcard inside") << "Ctrl+S"
                                       << "b*r"
                                       << ""
                                       << "bdir" << true;
    // *dir finds adir first and Down goes on to bdir.
    QTest::newRow("a wildcard with Down") << "Ctrl+S"
                                          << "*dir"
                                          << "Down"
                                          << "bdir" << true;
    // adir and bdir contain dir but don't begin with it, so nothing matches and the cursor stays
    // on the first row.
    QTest::newRow("begins with, not contains") << "Ctrl+S"
                                               << "dir"
                                               << ""
                                               << ".." << true;
    // The f alone moves the cursor to f1.txt. The z then matches nothing, and the cursor stays
    // there and doesn't go back to the first row.
    QTest::newRow("no match leaves the cursor") << "Ctrl+S"
                                                << "fz"
                                                << ""
                                                << "f1.txt" << true;
    QTest::newRow("Backspace searches again") << "Ctrl+S"
                                              << "gz"
                                              << "Backspace"
                                              << "g.txt" << true;
    QTest::newRow("Escape closes, the cursor stays") << "Ctrl+S"
                                                     << "f"
                                                     << "Down, Esc"
                                                     << "f2.txt" << false;
}

// The quick search line over the list, from the first row; the list keeps its marks.
void TestCursor::quickSearch()
{
    QFETCH(QString, open);
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(QString, current);
    QFETCH(bool, shown);
    MPanel *panel = gwPanel1;
    // Puts a mark on adir and takes the cursor back to .., so that a move to a match can be seen
    // and there is a mark the search could lose.
    press(QStringLiteral("Down, Ins, Home"));
    press(open);
    QVERIFY(panel->currentView()->quickSearch()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget *>(panel->currentView()->quickSearch()));
    // Types one character at a time, so the line goes through each shorter text on the way, such
    // as f before fz. An empty text sends nothing.
    QTest::keyClicks(panel->currentView()->quickSearch(), typed);
    // These keys reach the line, which has the focus, and Up and Down there go from match to match
    // instead of row to row.
    press(keys);
    QCOMPARE(FolderViewDriver(panel).currentName(), current);
    QCOMPARE(panel->currentView()->quickSearch()->isVisible(), shown);
    QCOMPARE(FolderViewDriver(panel).markedNames(), QStringList{"adir"});
    if (!shown)
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
    // The line lies over the list, inside it.
    QVERIFY(panel->currentView()->list()->rect().contains(
        panel->currentView()->quickSearch()->geometry()));
}

// Return opens the current row as a double-click would, the keyboard back in the list; the
// plain letters still start their commands.
void TestCursor::quickSearchReturnOpens()
{
    MPanel *panel = gwPanel1;
    // Alt+B opens the line with b already typed, which makes bdir current, and Return then enters
    // it.
    press(QStringLiteral("Alt+B, Return"));
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("bdir")));
    QVERIFY(!panel->currentView()->quickSearch()->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->currentView()->list()));
    BoxAnswerer answerer;
    // A letter without Alt must reach the list as a command and not open the search: N brings up
    // one dialog, the one for a new folder, and the line stays hidden.
    press(QStringLiteral("N"));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, QStringLiteral("DialogNewDir"));
    QVERIFY(!panel->currentView()->quickSearch()->isVisible());
}

void TestCursor::linesGiveTheKeyboardBack_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("filter line") << "Ctrl+F";
    QTest::newRow("quick search") << "Ctrl+S";
}

// Escape in a line of the active panel gives its list the keyboard; the other panel never
// becomes the active one on the way.
void TestCursor::linesGiveTheKeyboardBack()
{
    QFETCH(QString, open);
    // Set up before the first key, so that it counts a switch to the other panel that is undone
    // again; the check of gwActivePanel at the end would miss that.
    QSignalSpy otherActive(gwPanel2, &MPanel::activeDirectoryChanged);
    press(open);
    // The focus must have left the list first, or the check after Esc would pass without anything
    // having been given back.
    QTRY_VERIFY(QApplication::focusWidget() != gwPanel1->currentView()->list());
    press(QStringLiteral("Esc"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gwPanel1->currentView()->list()));
    QCOMPARE(gwActivePanel, gwPanel1);
    QCOMPARE(otherActive.count(), 0);
}

// Makes the main() that creates the application object and runs the tests. Because the Q_OBJECT
// class is defined in a .cpp, the code moc generates for it is included below, after the class.
QTEST_MAIN(TestCursor)
#include "tst_cursor.moc"
