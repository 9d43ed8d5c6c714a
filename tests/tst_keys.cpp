// SPDX-License-Identifier: GPL-2.0-or-later
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

#include "commandutil.h"
#include "dialogdriver.h"
#include "folderview.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"

// The command keys of both views over a scratch tree (H is the tree root):
//   H/{apps/, docs/, a.txt, b.txt, run.sh, s1.sh, s2.sh (recorders)}
class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots. initTestCase runs once at the start,
    // while init and cleanup run around each data row, so each row gets a fresh tree and panel. A
    // slot ending in _data fills the table for the slot of the same name and runs before init, so
    // it cannot use home or panel.
    void initTestCase();
    void init();
    void cleanup();
    void commandKeys_data();
    void commandKeys();
    void keyTarget_data();
    void keyTarget();
    void otherKeysReachTheView_data();
    void otherKeysReachTheView();
    void otherKeysNotTaken_data();
    void otherKeysNotTaken();
    void functionKeys_data();
    void functionKeys();
    void toOtherPanel_data();
    void toOtherPanel();
    void trashKey_data();
    void trashKey();
    void trashRefusesItsOwnHome();
    void deleteKeys_data();
    void deleteKeys();
    void openAndUp_data();
    void openAndUp();
    void markAndSelectAll();
    void refreshKeepsFocus();
    void tabMovesFocus_data();
    void tabMovesFocus();
    void tabWithOnePanel();
    void activePanelHighlight();
    void filterLine_data();
    void filterLine();
    void historyBackAndForward();

private:
    // Joins by plain text, so nested names such as "docs/a.txt" work and ".." stays as it is. An
    // empty name would give home with a trailing slash, which is why tests that use "" for the
    // root choose home themselves.
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    // Looks the widget up in the panel's current view at each call. A pointer kept from before a
    // new tab was opened would still name the old tab's widget.
    QWidget *view(const QString &name) const;
    QStringList visibleNames() const;
    // Returns null when the second panel does not come to show H/docs, so callers wrap it in
    // QVERIFY.
    MPanel *makeOther();

    // Owned here and replaced for each row. The folder on disk goes away with the object.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    // Stays null in tests that use one panel. cleanup deletes it in either case, since deleting
    // null does nothing.
    MPanel *other = nullptr;
    QString home;
};

void TestKeys::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestKeys::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // Made canonical because the tests compare paths as text, and a temporary folder reached
    // through a symbolic link would otherwise differ from the path a dialog shows. The tree root
    // is a subfolder, which leaves room beside it for the trash data in tmp/data, outside the
    // folder on show.
    home = QFileInfo(tmp->path()).canonicalFilePath() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(h("apps")));
    QVERIFY(QDir().mkpath(h("docs")));
    QVERIFY(testutil::writeFile(h("a.txt"), "a"));
    QVERIFY(testutil::writeFile(h("b.txt"), "b"));
    // A recorder is a script that, when started, leaves a file named after it with ".out" added.
    // The tests use that file both as proof that the script ran and to read what it was given.
    for (const char *name : {"run.sh", "s1.sh", "s2.sh"})
        QVERIFY(cmdutil::writeRecorder(h(QLatin1String(name))));
    // Filled before the panel is made: the wait below expects the panel to come up on home, though
    // no path is passed to it.
    gstDrives = {{home, QStringLiteral("Home")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    // A folder being shown does not mean that its rows are loaded. Polling for the file created
    // last lets the tests select rows straight away.
    QTRY_VERIFY(FolderViewDriver(panel).row("s2.sh").isValid());
}

void TestKeys::cleanup()
{
    // The teardown lives here and not at the end of the tests because a failing QVERIFY or
    // QCOMPARE returns from the test at once, while cleanup still runs.
    delete other;
    // Reset so that the next row, which may not call makeOther, does not delete the same panel a
    // second time. The global pointer is cleared for the same reason: it would name a deleted
    // panel.
    other = nullptr;
    gwPanel2 = nullptr;
    // functionKeys sets the viewer and editor to scripts in the scratch tree. Left in place, they
    // would point into a deleted folder and change what F3 and F4 do in later rows.
    gsViewer.clear();
    gsEditor.clear();
    gmFileAssn.clear();
    // The trash tests point this at folders inside tmp, which are about to vanish.
    qunsetenv("XDG_DATA_HOME");
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    // Comes after both panels are deleted, so that no live view is showing the folder while it is
    // removed.
    delete tmp;
    tmp = nullptr;
}

QWidget *TestKeys::view(const QString &name) const
{
    // Any name other than "tree" gives the list, so a misspelt view name in a data table would
    // quietly test the list.
    if (name == QLatin1String("tree"))
        return panel->currentView()->tree();
    return panel->currentView()->list();
}

// Builds the full product of 2 views, 5 modifier sets and 7 keys, which makes 70 rows. The
// expected result of each is worked out from its modifiers in the inner loop.
void TestKeys::commandKeys_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The class of the dialog expected to open. An empty string means that nothing may happen, and
    // "runs" is a marker for the script being started, not a class.
    QTest::addColumn<QString>("className");
    // A text the dialog must show. "@H" stands for the tree root and is replaced in the test
    // itself, because home has no value for the row yet when this table is built.
    QTest::addColumn<QString>("shown");
    // The clipboard text expected after the key. "before" is what the test puts there first, so it
    // means the key left the clipboard alone.
    QTest::addColumn<QString>("clipboard");
    struct Row
    {
        const char *name;
        int key;
        const char *className;
        const char *shown;
    };
    // run.sh is selected in the list: the one-item commands act on it, in either view.
    const Row rows[] = {
        {"C", Qt::Key_C, "MCopy", ""},
        {"N", Qt::Key_N, "DialogNewDir", "@H"},
        {"P", Qt::Key_P, "MProperties", "@H/run.sh"},
        {"R", Qt::Key_R, "Rename", "run.sh"},
        {"S", Qt::Key_S, "DialogFileSize", "@H/run.sh"},
        {"X", Qt::Key_X, "runs", ""},
        {"Delete", Qt::Key_Delete, "QMessageBox", "Move to the trash:\n@T"},
    };
    const QPair<const char *, int> mods[]
        = {{"", Qt::NoModifier},
           {"Shift+", Qt::ShiftModifier},
           {"Ctrl+", Qt::ControlModifier},
           {"Alt+", Qt::AltModifier},
           {"Ctrl+Shift+", Qt::ControlModifier | Qt::ShiftModifier}};
    for (const char *v : {"list", "tree"}) {
        const bool bList = QLatin1String(v) == QLatin1String("list");
        // What Ctrl+C copies depends on the view with the focus: the selected file from the list,
        // the tree's own folder from the tree. Each path ends in a newline.
        const QString target = bList ? "@H/run.sh\n" : "@H\n";
        for (const auto &mod : mods) {
            // With Ctrl or Alt held a letter starts nothing, but Ctrl+C copies the paths.
            const bool bLetterOff = mod.second & (Qt::ControlModifier | Qt::AltModifier);
            for (const Row &row : rows) {
                // Delete is not a letter, so Ctrl and Alt do not switch it off. Ctrl+N expects
                // nothing, for example, while Ctrl+Delete still expects the trash question.
                const bool bOff = bLetterOff && row.key != Qt::Key_Delete;
                // An exact comparison, not a bit test: Ctrl+Shift+C must leave the clipboard as it
                // was.
                const bool bClip = row.key == Qt::Key_C && mod.second == Qt::ControlModifier;
                // Delete goes to the trash, with Shift for good; either names what it is about.
                QString shown = QString::fromLatin1(row.shown);
                // A bit test, so it holds for Ctrl+Shift+Delete as well as Shift+Delete, and both
                // expect the question about deleting for good.
                if (row.key == Qt::Key_Delete && (mod.second & Qt::ShiftModifier))
                    shown = QStringLiteral("Delete permanently:\n@T");
                // Unlike the other one-item commands in this table, Delete follows the focused
                // view. From the list it names run.sh without its path, from the tree it names the
                // root by its full path. The "@H" put in here is resolved later, in the test.
                shown.replace(QLatin1String("@T"), bList ? "run.sh" : "@H");
                QTest::addRow("%s %s%s", v, mod.first, row.name)
                    << QString::fromLatin1(v) << row.key << mod.second
                    << (bOff ? QString() : QString::fromLatin1(row.className)) << shown
                    << (bClip ? target : QString("before"));
            }
        }
    }
}

// Each key reaches its command alone or with Shift; X starts the selected script.
void TestKeys::commandKeys()
{
    // This declares a local variable that hides the member function of the same name, hence the
    // calls written this->view(view) below.
    QFETCH(QString, view);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, className);
    QFETCH(QString, shown);
    QFETCH(QString, clipboard);
    shown.replace(QLatin1String("@H"), home);
    clipboard.replace(QLatin1String("@H"), home);
    QVERIFY(FolderViewDriver(panel).selectRows({"run.sh"}));
    QVERIFY(FolderViewDriver(panel).focus(this->view(view)));
    // A known text tells "left alone" apart from "emptied" and from whatever an earlier row
    // copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool bShown = false;
    BoxAnswerer answerer([&](QWidget *w) {
        // The dialog may fill in its text after it appears, so the text is polled for, first among
        // its widgets and then as a message box text. An empty expectation passes at once, as for
        // C, whose row checks the dialog's class alone.
        bShown = QTest::qWaitFor([&] {
            return shown.isEmpty() || cmdutil::widgetTexts(w).contains(shown)
                   || BoxAnswerer::messageText(w) == shown;
        });
        // Declining keeps run.sh on disk in the Delete rows, which the last check of the test
        // depends on.
        BoxAnswerer::press(w, QStringLiteral("No"));
    });
    QTest::keyClick(this->view(view), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (className == QLatin1String("runs")) {
        // The script runs as a separate process, so its output file has to be waited for.
        QTRY_VERIFY(QFile::exists(h("run.sh.out")));
        // The record holds home and nothing else, so the script got no arguments. This is the same
        // from the tree, because X acts on the row selected in the list.
        QCOMPARE(cmdutil::recorded(h("run.sh")), QStringList{home});
        QCOMPARE(answerer.seen.size(), 0);
    } else if (className.isEmpty()) {
        // That nothing happens cannot be polled for. The pause gives a wrongly started script or
        // dialog time to show itself before the checks.
        QTest::qWait(100);
        QCOMPARE(answerer.seen.size(), 0);
        QVERIFY(!QFile::exists(h("run.sh.out")));
    } else {
        // Checked with no wait after the key click, so the dialog must have been opened and
        // answered before keyClick returned.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().className, className);
        QVERIFY2(bShown, qPrintable(shown));
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QVERIFY(QFileInfo::exists(h("run.sh")));
}

// "rows" is the selection and "current" the row the cursor is then moved to without selecting it.
// With "treeClicked" set, the view's current folder is moved away from the one the list shows.
void TestKeys::keyTarget_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("treeClicked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing marked: the current row")
        << QStringList{} << "a.txt" << false << "a.txt";
    QTest::newRow("nothing marked, on ..: the parent") << QStringList{} << ".." << false << "..";
    QTest::newRow("one row") << QStringList{"a.txt"} << "" << false << "a.txt";
    QTest::newRow("the .. row counts like any other") << QStringList{".."} << "" << false << "..";
    QTest::newRow("several rows: the current one")
        << QStringList{"s2.sh", "s1.sh", "b.txt"} << "s1.sh" << false << "s1.sh";
    // The cursor is on a.txt, outside the selection, so it does not count. The answer is b.txt
    // although s2.sh is given first, as the order of the rows in the list decides and not the
    // order of selecting.
    QTest::newRow("several rows, current not selected: the first shown")
        << QStringList{"s2.sh", "b.txt"} << "a.txt" << false << "b.txt";
    // The tree's menu moved the current directory while the list still shows the old one.
    QTest::newRow("after a right-click in the tree: the row's own path")
        << QStringList{"a.txt"} << "" << true << "a.txt";
}

// The path the one-item commands get, read from the properties dialog that P opens.
void TestKeys::keyTarget()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    QFETCH(bool, treeClicked);
    QFETCH(QString, expected);
    QVERIFY(FolderViewDriver(panel).selectRows(rows));
    // Changes the view's current folder to H/docs while the list still shows H. A path built from
    // the current folder would come out as H/docs/a.txt, where H/a.txt is expected.
    if (treeClicked)
        panel->currentView()->setCurrentFolder(h("docs"));
    // NoUpdate moves the cursor and leaves the selection as it is, which is what lets the two
    // differ. It has to follow selectRows, so that this is the last change to the current row.
    if (!current.isEmpty())
        panel->currentView()->list()->selectionModel()->setCurrentIndex(
            FolderViewDriver(panel).row(current), QItemSelectionModel::NoUpdate);
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QString path;
    BoxAnswerer answerer([&](QWidget *w) {
        // The path is read while the dialog is open, from its first line edit.
        if (auto *edit = w->findChild<QLineEdit *>())
            path = edit->text();
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key_P);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, QStringLiteral("MProperties"));
    // For ".." the expected text is home followed by "/..", so the command must get the row's path
    // as it stands and not the parent's cleaned path.
    QCOMPARE(path, expected.isEmpty() ? home : h(expected));
}

void TestKeys::otherKeysReachTheView_data()
{
    // "from" is the starting row, where empty means the middle of the list. "to" takes three
    // forms: a step such as "+1", a single letter that the resulting name must start with, or a
    // full name.
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The list shows its rows in directory order: the arrows start on the middle row, and "+1"
    // and "-1" name the rows next to it.
    QTest::newRow("list Down") << "list" << int(Qt::Key_Down) << ""
                               << "+1";
    QTest::newRow("list Up") << "list" << int(Qt::Key_Up) << ""
                             << "-1";
    // Both a.txt and apps start with "a", and which of them the search meets first depends on the
    // order of the rows, so the first letter is all that is expected.
    QTest::newRow("list A searches") << "list" << int(Qt::Key_A) << "s1.sh"
                                     << "a";
    QTest::newRow("tree Down") << "tree" << int(Qt::Key_Down) << "apps"
                               << "docs";
    QTest::newRow("tree A searches") << "tree" << int(Qt::Key_A) << "docs"
                                     << "apps";
}

// Arrows move the current row, a letter searches: the view's own handling.
void TestKeys::otherKeysReachTheView()
{
    QFETCH(QString, view);
    QFETCH(int, key);
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto *v = static_cast<QAbstractItemView *>(this->view(view));
    const bool bTree = view == QLatin1String("tree");
    // Tree and list have separate models, and an index has to be read through the model it came
    // from.
    myFileSystemModel *model
        = bTree ? panel->currentView()->treeModel() : panel->currentView()->listModel();
    if (bTree) {
        panel->currentView()->setTreePath(h(from));
    } else {
        const QModelIndex root = v->rootIndex();
        // With seven entries and "..", the list has 8 rows and 8 / 2 gives row 4. Rows 3 and 5
        // both exist, so an arrow has somewhere to go in either direction.
        if (from.isEmpty())
            from = model->fileName(model->index(model->rowCount(root) / 2, 0, root));
        QVERIFY(FolderViewDriver(panel).selectRows({from}));
        // Taken after the selection is made, since the target row is counted from here.
        const QModelIndex start = v->currentIndex();
        // toInt reads the sign as well, so from row 4 "+1" becomes the name in row 5 and "-1" the
        // name in row 3. From here on "to" is a plain file name.
        if (to.startsWith(QLatin1Char('+')) || to.startsWith(QLatin1Char('-')))
            to = model->fileName(start.sibling(start.row() + to.toInt(), 0));
    }
    QVERIFY(FolderViewDriver(panel).focus(v));
    // Moving or searching must not open the row it lands on, so the signal is counted and expected
    // to stay at zero.
    QSignalSpy activated(v, &QAbstractItemView::activated);
    BoxAnswerer answerer;
    QTest::keyClick(v, Qt::Key(key), Qt::NoModifier);
    const QString current = model->fileName(v->currentIndex());
    // A length of one marks the search rows. The step forms are two characters long and have been
    // replaced by names at this point.
    if (to.size() == 1)
        QVERIFY2(current.startsWith(to), qPrintable(current));
    else
        QCOMPARE(current, to);
    QCOMPARE(activated.count(), 0);
    QCOMPARE(answerer.seen.size(), 0);
    // In the tree, moving to another row also changes the view's current folder.
    if (bTree)
        QCOMPARE(panel->currentView()->currentFolder(), h(to));
}

void TestKeys::otherKeysNotTaken_data()
{
    QTest::addColumn<int>("key");
    // Some of these are commands without Ctrl, such as X and F5, so the rows also show that
    // holding Ctrl keeps the plain command from being taken.
    for (int key : {int(Qt::Key_X), int(Qt::Key_E), int(Qt::Key_Space), int(Qt::Key_F5),
                    int(Qt::Key_Backspace), int(Qt::Key_Down), int(Qt::Key_Insert)})
        QTest::addRow("%s", qPrintable(QKeySequence(key).toString())) << key;
}

// With Ctrl held, keys outside the table are handed back untouched: not taken, accepted state
// unchanged.
void TestKeys::otherKeysNotTaken()
{
    QFETCH(int, key);
    // Both starting states are needed. A handler that called accept() would go unnoticed with an
    // event already accepted, and one that called ignore() with an event not accepted.
    for (bool bAccepted : {false, true}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        event.setAccepted(bAccepted);
        // The handler is called directly, with no focus or event delivery involved, so its return
        // value can be checked.
        QVERIFY(!panel->mykeyPressEvent(&event));
        QCOMPARE(event.isAccepted(), bAccepted);
    }
}

// The second panel, on H/docs, as the other panel of the first.
MPanel *TestKeys::makeOther()
{
    // Stored in the member before anything can fail, so that cleanup deletes the panel even when
    // null is returned below.
    other = cmdutil::makePanel();
    other->move(920, 0);
    // This global is what makes the panel the other one. The tests pass nothing else from one
    // panel to the other.
    gwPanel2 = other;
    other->currentView()->setTreePath(h("docs"));
    if (!FolderViewDriver(other).waitForFolder(h("docs")))
        return nullptr;
    return other;
}

// The names of the rows the list shows, in their order.
QStringList TestKeys::visibleNames() const
{
    QStringList names = FolderViewDriver(panel).rowNames();
    // Sorting makes the result independent of the order in which the list shows its rows. Names
    // compare by character code, so ".." comes before the letters, and expected lists have to be
    // written in that order.
    names.sort();
    return names;
}

void TestKeys::functionKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // "viewer" or "editor" makes the test set that program to a recorder. An empty string leaves
    // both unset.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("shown");
    // The file the program must be given. An empty string means that no program may have run,
    // which matters most for Shift+F3, where a viewer is set and must still not start.
    QTest::addColumn<QString>("recorded");
    const int none = Qt::NoModifier;
    QTest::newRow("F3 with a viewer starts it on the file") << int(Qt::Key_F3) << none << "viewer"
                                                            << ""
                                                            << ""
                                                            << "@H/a.txt";
    QTest::newRow("F4 with an editor starts it on the file") << int(Qt::Key_F4) << none << "editor"
                                                             << ""
                                                             << ""
                                                             << "@H/a.txt";
    QTest::newRow("F4 without an editor names the keyword")
        << int(Qt::Key_F4) << none << ""
        << "QMessageBox"
        << "No editor set: add an editor= line to .Quorvel\n@H/a.txt"
        << "";
    QTest::newRow("F5 asks where to copy, with the other panel's folder")
        << int(Qt::Key_F5) << none << ""
        << "MCopy"
        << "Copy a.txt to:\n\n@H/docs"
        << "";
    QTest::newRow("F6 asks where to move, with the other panel's folder")
        << int(Qt::Key_F6) << none << ""
        << "MCopy"
        << "Move a.txt to:\n\n@H/docs"
        << "";
    QTest::newRow("Shift+F6 renames") << int(Qt::Key_F6) << int(Qt::ShiftModifier) << ""
                                      << "Rename"
                                      << "a.txt"
                                      << "";
    QTest::newRow("F7 makes a folder") << int(Qt::Key_F7) << none << ""
                                       << "DialogNewDir"
                                       << "@H"
                                       << "";
    QTest::newRow("Ctrl+F5 is no command") << int(Qt::Key_F5) << int(Qt::ControlModifier) << ""
                                           << ""
                                           << ""
                                           << "";
    // The newlines around "@H" make it match home as a whole text of the dialog, so a longer path
    // that merely begins with home does not pass.
    QTest::newRow("Alt+F7 finds files in the folder")
        << int(Qt::Key_F7) << int(Qt::AltModifier) << ""
        << "FindFiles"
        << "levels\n@H\n"
        << "";
    QTest::newRow("Alt+F6 is no command") << int(Qt::Key_F6) << int(Qt::AltModifier) << ""
                                          << ""
                                          << ""
                                          << "";
    QTest::newRow("Shift+F3 leaves the viewer program alone")
        << int(Qt::Key_F3) << int(Qt::ShiftModifier) << "viewer"
        << ""
        << ""
        << "";
}

// The function keys on a.txt in the list: the program started or the dialog shown.
void TestKeys::functionKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, program);
    QFETCH(QString, className);
    QFETCH(QString, shown);
    QFETCH(QString, recorded);
    shown.replace(QLatin1String("@H"), home);
    recorded.replace(QLatin1String("@H"), home);
    // Needed for F5 and F6, whose dialog offers the other panel's folder. It is made for each row
    // so that all keys are tested in the same setting.
    QVERIFY(makeOther());
    // The setting carries an argument after the program, so the record also shows that the command
    // is split up and the file added last: home, "--view", then H/a.txt.
    if (program == QLatin1String("viewer"))
        gsViewer = h("s1.sh") + QStringLiteral(" --view");
    if (program == QLatin1String("editor"))
        gsEditor = h("s1.sh") + QStringLiteral(" --edit");
    QVERIFY(FolderViewDriver(panel).selectRows({"a.txt"}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QString texts;
    BoxAnswerer answerer([&](QWidget *w) {
        // Collected while the dialog is open. Both sources are joined because the expected text
        // may sit in ordinary widgets, as in MCopy, or in a message box.
        texts = cmdutil::widgetTexts(w) + QLatin1Char('\n') + BoxAnswerer::messageText(w);
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (!recorded.isEmpty()) {
        QTRY_VERIFY(QFile::exists(h("s1.sh.out")));
        QCOMPARE(cmdutil::recorded(h("s1.sh")),
                 QStringList({home, key == Qt::Key_F3 ? "--view" : "--edit", recorded}));
    }
    if (className.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(answerer.seen.size(), 0);
        // Covers both kinds of row that expect no dialog: the output file must exist if a program
        // was expected and must be missing if not.
        QCOMPARE(QFile::exists(h("s1.sh.out")), !recorded.isEmpty());
        return;
    }
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, className);
    QVERIFY2(texts.contains(shown), qPrintable(texts));
}

// "after" holds entries of the form path=content, relative to H, and "gone" holds paths that must
// not exist. "boxes" lists the texts of the boxes that follow the first dialog, which is none in
// all but the refused move.
void TestKeys::toOtherPanel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("gone");
    const int f5 = Qt::Key_F5;
    const int f6 = Qt::Key_F6;
    const QStringList one{"a.txt"};
    const QStringList three{"a.txt", "b.txt", "apps"};
    const QStringList none;
    // "=" leaves the destination as filled in (the other panel's folder, H/docs) and presses
    // Return; anything else replaces it and presses OK.
    QTest::newRow("F5, one file, as filled in: into that folder")
        << f5 << one << "="
        << "Copy a.txt to:"
        << "" << none << QStringList{"docs/a.txt=a"} << none;
    QTest::newRow("F6, one file, as filled in: into that folder")
        << f6 << one << "="
        << "Move a.txt to:"
        << "" << none << QStringList{"docs/a.txt=a"} << one;
    QTest::newRow("F5, three items: the count and the first names")
        << f5 << three << "="
        << "Copy 3 items to:"
        << "a.txt, b.txt, apps" << none
        << QStringList{"docs/a.txt=a", "docs/b.txt=b", "docs/apps/w.txt=w"} << none;
    QTest::newRow("F6, three items") << f6 << three << "="
                                     << "Move 3 items to:"
                                     << "a.txt, b.txt, apps" << none
                                     << QStringList{"docs/a.txt=a", "docs/apps/w.txt=w"} << three;
    // docs exists and docs/c.txt does not, so c.txt becomes the new name. That docs/a.txt is
    // missing shows that the file was not also copied under its old name.
    QTest::newRow("F5, a path that does not exist is the file's new name")
        << f5 << one << "@H/docs/c.txt"
        << "Copy a.txt to:"
        << "" << none << QStringList{"docs/c.txt=a", "a.txt=a"} << QStringList{"docs/a.txt"};
    QTest::newRow("F6, a new name relative to the current folder")
        << f6 << one << "renamed.txt"
        << "Move a.txt to:"
        << "" << none << QStringList{"renamed.txt=a"} << one;
    QTest::newRow("F5, a folder under a new name, in folders made on the way")
        << f5 << QStringList{"apps"} << "new/deeper/apps2"
        << "Copy apps to:"
        << "" << none << QStringList{"new/deeper/apps2/w.txt=w", "apps/w.txt=w"}
        << QStringList{"new/apps2/apps"};
    // The missing docs/tools/apps shows that apps itself became tools and was not placed inside a
    // new folder of that name.
    QTest::newRow("F6, a folder under a new name")
        << f6 << QStringList{"apps"} << "@H/docs/tools"
        << "Move apps to:"
        << "" << none << QStringList{"docs/tools/w.txt=w"}
        << QStringList{"apps", "docs/tools/apps"};
    QTest::newRow("F5, a trailing / means a folder, made if missing")
        << f5 << one << "backup/"
        << "Copy a.txt to:"
        << "" << none << QStringList{"backup/a.txt=a"} << none;
    // With several items a missing destination can hardly be a new name, so "fresh" is made as a
    // folder even without the trailing slash a single file needs.
    QTest::newRow("F5, several items into a folder that does not exist yet")
        << f5 << three << "fresh"
        << "Copy 3 items to:"
        << "a.txt, b.txt, apps" << none
        << QStringList{"fresh/a.txt=a", "fresh/b.txt=b", "fresh/apps/w.txt=w"} << none;
    QTest::newRow("F6, several items into a folder that does not exist yet")
        << f6 << three << "@H/docs/fresh"
        << "Move 3 items to:"
        << "a.txt, b.txt, apps" << none
        << QStringList{"docs/fresh/a.txt=a", "docs/fresh/apps/w.txt=w"} << three;
    QTest::newRow("F5, ~/ is the home folder") << f5 << one << "~/docs/t.txt"
                                               << "Copy a.txt to:"
                                               << "" << none << QStringList{"docs/t.txt=a"} << none;
    QTest::newRow("F5 onto the items' own folder does nothing")
        << f5 << one << "@H"
        << "Copy a.txt to:"
        << "" << none << QStringList{"a.txt=a"} << none;
    QTest::newRow("F6, a folder into itself is refused")
        << f6 << QStringList{"apps"} << "@H/apps/inner"
        << "Move apps to:"
        << ""
        << QStringList{"I'm sorry Dave, I'm afraid I can't do that.\nThe destination is a child of "
                       "the source"}
        << QStringList{"apps/w.txt=w"} << QStringList{"apps/inner"};
}

// F5 and F6 through their one dialog: what it says, and what is on disk after its OK, with no
// other box unless the destination is refused.
void TestKeys::toOtherPanel()
{
    QFETCH(int, key);
    QFETCH(QStringList, rows);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    QFETCH(QString, names);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, after);
    QFETCH(QStringList, gone);
    const QByteArray oldHome = qgetenv("HOME");
    // Lets "~/" in a typed destination lead into the scratch tree and not into the real home
    // folder.
    qputenv("HOME", QFile::encodeName(home));
    // Gives the folder some content, so that copying or moving apps can be checked by a file
    // inside it. It has to exist before the key is pressed.
    QVERIFY(testutil::writeFile(h("apps/w.txt"), "w"));
    QVERIFY(makeOther());
    QVERIFY(FolderViewDriver(panel).selectRows(rows));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QString shownPrompt;
    QString shownNames;
    QString shownDestination;
    BoxAnswerer answerer([&](QWidget *w) {
        // The line edit tells the copy dialog apart from a message box. Boxes without one, such as
        // the refusal, are closed with OK.
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        if (!edit) {
            BoxAnswerer::press(w, QStringLiteral("OK"));
            return;
        }
        // The texts are kept in locals because the dialog is finished by the time they are
        // compared.
        shownPrompt = w->findChild<QLabel *>(QStringLiteral("label"))->text();
        shownNames = w->findChild<QLabel *>(QStringLiteral("labelNames"))->text();
        shownDestination = edit->text();
        if (typed == QLatin1String("=")) {
            // Return in the line edit must start the job, so these rows also test the keyboard way
            // through the dialog.
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
        // replace() changes the string it is called on, so it works on a copy and "typed" stays as
        // the table gave it.
        edit->setText(QString(typed).replace(QLatin1String("@H"), home));
        BoxAnswerer::press(w, QStringLiteral("Start"));
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key));
    // Put back ahead of the comparisons below, because a failing one leaves the test at once.
    qputenv("HOME", oldHome);
    QCOMPARE(shownPrompt, prompt);
    QCOMPARE(shownNames, names);
    // The destination was read before the typed text replaced it, so each row expects the other
    // panel's folder here, whatever it types afterwards.
    QCOMPARE(shownDestination, h("docs"));
    for (const QString &entry : after) {
        // "docs/a.txt=a" splits at the first "=" into the path H/docs/a.txt and the content "a".
        // Anything after that first sign belongs to the content.
        const QString path = h(entry.section(QLatin1Char('='), 0, 0));
        // The files can arrive after the dialog has closed, so each is polled until it has the
        // expected content. The check for missing names comes after these waits.
        QTRY_COMPARE(testutil::readFile(path), entry.section(QLatin1Char('='), 1).toUtf8());
    }
    for (const QString &name : gone)
        QVERIFY2(!QFileInfo::exists(h(name)), qPrintable(name));
    QStringList seen;
    for (const BoxAnswerer::Box &box : qAsConst(answerer.seen))
        seen << box.text;
    // The first entry is the copy dialog itself, already checked through its labels, so the
    // comparison starts at the second.
    QCOMPARE(seen.mid(1), boxes);
}

void TestKeys::trashKey_data()
{
    QTest::addColumn<bool>("trashUsable");
    // The button pressed in the second box. It is empty where the trash works, as no second box
    // may appear there.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("into the trash") << true << "" << false;
    QTest::newRow("no trash, permanent delete agreed") << false << "Yes" << false;
    QTest::newRow("no trash, declined") << false << "No" << true;
}

// F8 on a file: in the trash with its info file, or, where there is no trash, named in a
// warning that offers the permanent delete.
void TestKeys::trashKey()
{
    QFETCH(bool, trashUsable);
    QFETCH(QString, answer);
    QFETCH(bool, kept);
    // Lies beside home, so the trash does not show up in the panel and still disappears with tmp.
    const QString data = tmp->path() + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // With a plain file in the place of the data folder, no Trash folder can be made below it,
    // which gives the "Not a directory" reason expected at the end. Unlike permission bits, this
    // also holds when the tests run as root.
    if (!trashUsable)
        QVERIFY(testutil::writeFile(data, "not a folder"));
    QVERIFY(FolderViewDriver(panel).selectRows({"a.txt"}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    BoxAnswerer answerer([&](QWidget *w) {
        // The boxes are told apart by their text: the first question gets Yes, and the warning
        // that may follow gets the answer from the table.
        const bool bFirst
            = BoxAnswerer::messageText(w).startsWith(QLatin1String("Move to the trash:"));
        BoxAnswerer::press(w, bFirst ? QStringLiteral("Yes") : answer);
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F8);
    QTRY_COMPARE(QFile::exists(h("a.txt")), kept);
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Move to the trash:\na.txt"));
    // With the question removed, what is left in the list is the warning, if there was one.
    answerer.seen.removeFirst();
    if (trashUsable) {
        QCOMPARE(answerer.seen.size(), 0);
        QCOMPARE(testutil::readFile(data + QStringLiteral("/Trash/files/a.txt")), QByteArray("a"));
        const QString info = QString::fromUtf8(
            testutil::readFile(data + QStringLiteral("/Trash/info/a.txt.trashinfo")));
        // The date changes with each run, so the comparison stops right after "DeletionDate=".
        QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\nPath=") + h("a.txt")
                                 + QStringLiteral("\nDeletionDate=")),
                 qPrintable(info));
        return;
    }
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text,
             QStringLiteral("Cannot move to the trash:\n%1\nThe home trash cannot be made (%2: Not "
                            "a directory)")
                 .arg(h("a.txt"), data + QStringLiteral("/Trash")));
}

// F8 with the tree on a folder that holds the trash: a warning with OK alone, and nothing moves.
void TestKeys::trashRefusesItsOwnHome()
{
    // Puts the trash at H/docs/data/Trash, inside H, the folder that init left the tree on. Moving
    // H there would mean moving a folder into itself.
    qputenv("XDG_DATA_HOME", QFile::encodeName(h("docs/data")));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->tree()));
    // The answers are given in order: Yes to the question, then OK to the refusal.
    BoxAnswerer answerer({QStringLiteral("Yes"), QStringLiteral("OK")});
    QTest::keyClick(panel->currentView()->tree(), Qt::Key_F8);
    QCOMPARE(answerer.seen.size(), 2);
    // From the tree the question gives the full path, where from the list it gives the bare name.
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Move to the trash:\n") + home);
    QCOMPARE(answerer.seen.last().text,
             QStringLiteral("Cannot move to the trash:\n%1\nThe trash is inside it").arg(home));
    QVERIFY(QFileInfo(h("a.txt")).isFile());
    QVERIFY(QFileInfo(h("docs")).isDir());
}

void TestKeys::deleteKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("rows");
    // One answer for each box in turn. "Return" is not a button: it presses the Return key, so the
    // box's default button decides.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts");
    // The default button of each box. Trashing defaults to Yes and deleting for good to No, so a
    // careless Return does not destroy anything. An empty string means that no default button was
    // found.
    QTest::addColumn<QStringList>("defaults");
    QTest::addColumn<QStringList>("trashed");
    QTest::addColumn<QStringList>("gone");
    const int del = Qt::Key_Delete;
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const QStringList two{"a.txt", "b.txt"};
    const QStringList no{};
    QTest::newRow("Delete: one question naming both, Yes trashes them")
        << del << none << two << QStringList{"Yes"}
        << QStringList{"Move to the trash:\n2 items: a.txt, b.txt"} << QStringList{"Yes"} << two
        << two;
    QTest::newRow("Delete: Return answers Yes")
        << del << none << two << QStringList{"Return"}
        << QStringList{"Move to the trash:\n2 items: a.txt, b.txt"} << QStringList{"Yes"} << two
        << two;
    QTest::newRow("Delete: No keeps them")
        << del << none << two << QStringList{"No"}
        << QStringList{"Move to the trash:\n2 items: a.txt, b.txt"} << QStringList{"Yes"} << no
        << no;
    // Keys on the keypad arrive with KeypadModifier set. It must not count as a modifier that
    // changes or blocks the command.
    QTest::newRow("keypad Delete trashes too")
        << del << int(Qt::KeypadModifier) << QStringList{"a.txt"} << QStringList{"Yes"}
        << QStringList{"Move to the trash:\na.txt"} << QStringList{"Yes"} << QStringList{"a.txt"}
        << QStringList{"a.txt"};
    QTest::newRow("F8 asks the same question")
        << int(Qt::Key_F8) << none << QStringList{"docs"} << QStringList{"Yes"}
        << QStringList{"Move to the trash:\ndocs"} << QStringList{"Yes"} << QStringList{"docs"}
        << QStringList{"docs"};
    QTest::newRow("Shift+Delete: a folder of several files goes after one question")
        << del << shift << QStringList{"docs", "a.txt"} << QStringList{"Yes"}
        << QStringList{"Delete permanently:\n2 items: docs, a.txt"} << QStringList{"No"} << no
        << QStringList{"docs", "a.txt"};
    QTest::newRow("Shift+Delete: Return keeps them")
        << del << shift << QStringList{"docs", "a.txt"} << QStringList{"Return"}
        << QStringList{"Delete permanently:\n2 items: docs, a.txt"} << QStringList{"No"} << no
        << no;
    // Yes starts the job, and w1.txt and w2.txt are deleted. Return on the second box takes its
    // default No, so ro.txt is skipped. The folder is then not empty and its removal fails, which
    // the third box reports. That gives the summary of 2 done, 1 skipped and 1 failed.
    QTest::newRow("Shift+Delete: a read-only file is still asked about, Return keeps it")
        << del << shift << QStringList{"apps"} << QStringList{"Yes", "Return"}
        << QStringList{"Delete permanently:\napps", "Delete read-only file:\n@H/apps/ro.txt",
                       "Error deleting directory:\n@H/apps\nDirectory not empty",
                       "Done: 2, skipped: 1, failed: 1"}
        << QStringList{"No", "No", "Retry", ""} << no << no;
}

// Delete and F8 go to the trash, Shift+Delete for good, each after one question that names the
// items; the files on disk and in the trash afterwards. apps holds two writable files and, in the
// last row, a read-only one; docs holds two files.
void TestKeys::deleteKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, defaults);
    QFETCH(QStringList, trashed);
    QFETCH(QStringList, gone);
    const QString data = tmp->path() + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // Each file holds its own relative name, so a listing that reads "d1.txt=docs/d1.txt" shows
    // both where a file ended up and where it came from.
    for (const char *name : {"docs/d1.txt", "docs/d2.txt", "apps/w1.txt", "apps/w2.txt"})
        QVERIFY(testutil::writeFile(h(QLatin1String(name)), name));
    // The last row is the one with more than one prepared answer. This is worked out now because
    // the handler takes answers off the list as boxes appear.
    const bool bReadOnly = answers.size() > 1;
    if (bReadOnly)
        QVERIFY(testutil::writeFile(h("apps/ro.txt"), "ro", 0444));
    QVERIFY(FolderViewDriver(panel).selectRows(rows));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QStringList seenDefaults;
    BoxAnswerer answerer([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // The "&" that marks a button's shortcut letter is removed, so that the text compares
        // equal to a plain "Yes".
        seenDefaults << (box && box->defaultButton()
                             ? box->defaultButton()->text().remove(QLatin1Char('&'))
                             : QString());
        // Once the prepared answers have run out, OK is tried. This happens for the third and
        // fourth boxes of the read-only row.
        const QString answer = answers.isEmpty() ? QStringLiteral("OK") : answers.takeFirst();
        if (answer == QLatin1String("Return"))
            QTest::keyClick(w, Qt::Key_Return);
        else if (!BoxAnswerer::press(w, answer))
            BoxAnswerer::press(w, QStringLiteral("Ignore"));
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    for (QString &text : texts)
        text.replace(QLatin1String("@H"), home);
    // The boxes can appear while the job is running, after keyClick has returned, so their number
    // is polled for.
    QTRY_COMPARE(answerer.seen.size(), texts.size());
    QStringList seenTexts;
    for (const BoxAnswerer::Box &seen : qAsConst(answerer.seen))
        seenTexts << seen.text;
    QCOMPARE(seenTexts, texts);
    QCOMPARE(seenDefaults, defaults);
    // The files are looked at after the jobs have ended, as a box that was answered does not mean
    // the work on disk is finished.
    QVERIFY(cmdutil::waitForJobs(panel));
    const QString trash = data + QStringLiteral("/Trash/files/");
    for (const QString name : {"a.txt", "b.txt", "docs", "apps"}) {
        // All four names are checked in each row, so an item that was not selected must still be
        // there.
        QVERIFY2(QFileInfo::exists(h(name)) != gone.contains(name), qPrintable(name));
        QVERIFY2(QFileInfo::exists(trash + name) == trashed.contains(name), qPrintable(name));
    }
    // A folder has to arrive in the trash with its content, not as an empty folder.
    if (trashed.contains("docs"))
        QCOMPARE(dialogdriver::listTree(trash + QStringLiteral("docs")),
                 QStringList({"d1.txt=docs/d1.txt", "d2.txt=docs/d2.txt"}));
    if (bReadOnly)
        QCOMPARE(dialogdriver::listTree(h("apps")), QStringList{"ro.txt=ro"});
}

void TestKeys::openAndUp_data()
{
    QTest::addColumn<QString>("view");
    // In "start" and "shown" an empty string means the tree root. In "row" it means that nothing
    // is selected, as Backspace needs no row.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("shown");
    const int none = Qt::NoModifier;
    QTest::newRow("Return on a folder opens it") << "list"
                                                 << ""
                                                 << "docs" << int(Qt::Key_Return) << none << "docs";
    QTest::newRow("Enter on a folder opens it") << "list"
                                                << ""
                                                << "apps" << int(Qt::Key_Enter) << none << "apps";
    QTest::newRow("Return on .. goes up") << "list"
                                          << "docs"
                                          << ".." << int(Qt::Key_Return) << none << "";
    QTest::newRow("Backspace goes up") << "list"
                                       << "docs"
                                       << "" << int(Qt::Key_Backspace) << none << "";
    QTest::newRow("Backspace in the tree goes up") << "tree"
                                                   << "apps"
                                                   << "" << int(Qt::Key_Backspace) << none << "";
    QTest::newRow("Ctrl+Return opens the folder in a new tab, which has the keyboard")
        << "list"
        << ""
        << "docs" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "docs";
}

// The folder the list shows afterwards; a key used in the list leaves the focus there.
void TestKeys::openAndUp()
{
    QFETCH(QString, view);
    QFETCH(QString, start);
    QFETCH(QString, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, shown);
    const QString startDir = start.isEmpty() ? home : h(start);
    const QString shownDir = shown.isEmpty() ? home : h(shown);
    panel->currentView()->setTreePath(startDir);
    QVERIFY(FolderViewDriver(panel).waitForFolder(startDir));
    // The rows of the start folder may load after the folder is shown, so the selection is retried
    // until the row exists.
    if (!row.isEmpty())
        QTRY_VERIFY(FolderViewDriver(panel).selectRows({row}));
    QVERIFY(FolderViewDriver(panel).focus(this->view(view)));
    BoxAnswerer answerer;
    QTest::keyClick(this->view(view), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(FolderViewDriver(panel).waitForFolder(shownDir));
    // The last button of the path bar carries the last part of the path with a slash added: a path
    // ending in "/home/docs" gives "docs/".
    QCOMPARE(panel->currentView()->navBar()->lButtons.last()->text(),
             shownDir.mid(shownDir.lastIndexOf('/') + 1) + QLatin1Char('/'));
    // The view is looked up again here. After Ctrl+Return it is the list of the new tab, and that
    // is the one that must have the focus.
    QVERIFY(this->view(view)->hasFocus());
    QCOMPARE(answerer.seen.size(), 0);
}

// Insert toggles the current row's mark and moves down; Ctrl+A marks every row but "..".
void TestKeys::markAndSelectAll()
{
    // Below "..", which takes no mark.
    const int first = 1;
    // Moves the cursor without selecting, so that the marks counted below come from Insert alone.
    // The row is given relative to the list's root index, which is the folder on show.
    panel->currentView()->list()->selectionModel()->setCurrentIndex(
        panel->currentView()->list()->model()->index(first, 0,
                                                     panel->currentView()->list()->rootIndex()),
        QItemSelectionModel::NoUpdate);
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Insert);
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Insert);
    // The first Insert marks row 1 and moves to row 2, the second marks row 2 and moves to row 3,
    // which is first + 2.
    QCOMPARE(panel->currentView()->list()->currentIndex().row(), first + 2);
    QCOMPARE(panel->currentView()->list()->selectionModel()->selectedRows().size(), 2);
    // Ctrl+Up moves the cursor back to row 2 and keeps the marks, where a plain Up would replace
    // the selection. The Insert that follows takes the mark off row 2, so row 1 is the one left.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Insert, Qt::NoModifier);
    QCOMPARE(panel->currentView()->list()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(panel->currentView()->list()->selectionModel()->selectedRows().first().row(), first);

    // Sent to the tree on purpose: the marks are expected in the list even when the tree has the
    // focus.
    QTest::keyClick(panel->currentView()->tree(), Qt::Key_A, Qt::ControlModifier);
    const QModelIndexList rows = panel->currentView()->list()->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), visibleNames().size() - 1);
    for (const QModelIndex &row : rows)
        QVERIFY(row.data().toString() != QLatin1String(".."));
}

// Ctrl+R reads the directory anew and leaves the focus where it was.
void TestKeys::refreshKeepsFocus()
{
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    // A new model may land at the old one's address; the old one being gone is what counts.
    const QPointer<myFileSystemModel> before = panel->currentView()->listModel();
    QTest::keyClick(panel->currentView()->list(), Qt::Key_R, Qt::ControlModifier);
    // There is no wait here, so the old model must be gone by the time the key has been handled.
    // The new one loads its rows later and is polled for below.
    QVERIFY(before.isNull());
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QVERIFY(panel->currentView()->list()->hasFocus());
    // The two folders and five files made by init, and the ".." row.
    QTRY_COMPARE(visibleNames().size(), 8);
}

void TestKeys::tabMovesFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab from the list") << "list" << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Tab from the tree") << "tree" << int(Qt::Key_Tab) << int(Qt::NoModifier);
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so the test sends it in that form.
    QTest::newRow("Shift+Tab from the list")
        << "list" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
}

// Tab goes to the other panel's list and back, each list keeping its current row.
void TestKeys::tabMovesFocus()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(makeOther());
    // The second panel may still be loading its rows, so the selection is retried. A different
    // current row in each panel shows later that neither list lost its own.
    QTRY_VERIFY(FolderViewDriver(other).selectRows({".."}));
    QVERIFY(FolderViewDriver(panel).selectRows({"b.txt"}));
    QVERIFY(FolderViewDriver(panel).focus(view(from)));
    QTest::keyClick(view(from), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The focus lands in the other panel's list even when it came from the tree.
    QTRY_VERIFY(other->currentView()->list()->hasFocus());
    QCOMPARE(gwActivePanel, other);
    QCOMPARE(other->currentView()->list()->currentIndex().data().toString(), QStringLiteral(".."));
    // With two panels, Tab and Shift+Tab both lead to the other one, so the same key also brings
    // the focus back.
    QTest::keyClick(other->currentView()->list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(panel->currentView()->list()->hasFocus());
    QCOMPARE(gwActivePanel, panel);
    QCOMPARE(panel->currentView()->list()->currentIndex().data().toString(),
             QStringLiteral("b.txt"));
}

// With no other panel, Tab and Shift+Tab go between the panel's own tree and list.
void TestKeys::tabWithOnePanel()
{
    // Once the tree has loaded its folders, nothing moves the focus but the keys.
    QTRY_COMPARE(
        panel->currentView()->treeModel()->rowCount(panel->currentView()->treeModel()->index(home)),
        2);
    // Goes from tree to list and back with Tab, then to the list with Shift+Tab. With just two
    // places to go, both directions amount to a switch.
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->tree()));
    QTest::keyClick(panel->currentView()->tree(), Qt::Key_Tab);
    QTRY_VERIFY(panel->currentView()->list()->hasFocus());
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Tab);
    QTRY_VERIFY(panel->currentView()->tree()->hasFocus());
    QTest::keyClick(panel->currentView()->tree(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(panel->currentView()->list()->hasFocus());
    QCOMPARE(panel->currentView()->currentFolder(), home);
}

// The active panel's path bar wears the selection colour; the other's does not.
void TestKeys::activePanelHighlight()
{
    QVERIFY(makeOther());
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const auto barColour = [](MPanel *p) {
        // grab() has the widget draw itself into a pixmap, so the colour can be read even if
        // another window covers the bar.
        const QImage image = p->currentView()->navBar()->grab().toImage();
        // One pixel close to the right end and half way down stands for the bar's background.
        return image.pixelColor(image.width() - 2, image.height() / 2);
    };
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QCOMPARE(barColour(panel), highlight);
    QVERIFY(barColour(other) != highlight);
    // Focus in the tree has to make the panel active just as focus in the list does.
    QVERIFY(FolderViewDriver(other).focus(other->currentView()->tree()));
    QCOMPARE(barColour(other), highlight);
    QVERIFY(barColour(panel) != highlight);
}

void TestKeys::filterLine_data()
{
    QTest::addColumn<QString>("typed");
    // Written in sorted order, since visibleNames sorts. ".." is in each row because the filter
    // does not hide the way up.
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("any case") << "TXT" << QStringList{"..", "a.txt", "b.txt"};
    QTest::newRow("inside the name") << "1." << QStringList{"..", "s1.sh"};
    QTest::newRow("folders too") << "p" << QStringList{"..", "apps"};
    // No file name contains a star, so ".." alone is left. Taken as a wildcard it would match
    // everything.
    QTest::newRow("a wildcard stands for itself") << "*" << QStringList{".."};
    QTest::newRow("nothing matches") << "zzz" << QStringList{".."};
}

// Ctrl+F opens the filter line; the list shows the names holding what is typed, Escape all.
void TestKeys::filterLine()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    // Taken before the filter is opened, to compare with the list once Escape has closed it.
    const QStringList all = visibleNames();
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(panel->currentView()->filterLine()->isVisible());
    QTRY_VERIFY(panel->currentView()->filterLine()->hasFocus());
    QTest::keyClicks(panel->currentView()->filterLine(), typed);
    QTRY_COMPARE(visibleNames(), shown);
    // The filter line must sit below the tree and list without covering their last rows.
    QVERIFY(panel->currentView()->splitter()->geometry().bottom()
            < panel->currentView()->filterLine()->geometry().top());
    QTest::keyClick(panel->currentView()->filterLine(), Qt::Key_Escape);
    QVERIFY(!panel->currentView()->filterLine()->isVisible());
    QTRY_COMPARE(visibleNames(), all);
    QVERIFY(panel->currentView()->list()->hasFocus());
}

// Alt+Left and Alt+Right (and the mouse's back and forward buttons) go back and forward through
// the folders shown, the cursor on the row it had in each; a folder entered after going back
// drops the ones ahead.
void TestKeys::historyBackAndForward()
{
    // docs needs rows of its own, so that a cursor position can be left there and looked for on
    // the way back.
    QVERIFY(testutil::writeFile(h("docs/x.txt"), "x"));
    QVERIFY(testutil::writeFile(h("docs/y.txt"), "y"));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    FolderViewDriver(panel).setCursor("docs");
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Return);
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("docs")));
    QTRY_VERIFY(FolderViewDriver(panel).row("y.txt").isValid());
    // The position left here is the one expected when Alt+Right returns to docs.
    FolderViewDriver(panel).setCursor("y.txt");

    QTest::keyClick(panel->currentView()->list(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("docs"));
    QCOMPARE(panel->currentView()->navBar()->lButtons.last()->text(), QStringLiteral("home/"));
    QVERIFY(panel->currentView()->list()->hasFocus());
    // Moves the cursor away from docs, so that the later return to home must find b.txt, the
    // latest position and not the first one.
    FolderViewDriver(panel).setCursor("b.txt");
    // home is the oldest folder in the history, so this step back must change nothing.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(panel->currentView()->listModel()->rootPath(), home);

    QTest::keyClick(panel->currentView()->list(), Qt::Key_Right, Qt::AltModifier);
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("docs")));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("y.txt"));
    // docs is the newest folder here, so going forward again must change nothing either.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(panel->currentView()->listModel()->rootPath(), h("docs"));

    QTest::keyClick(panel->currentView()->list(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("b.txt"));
    FolderViewDriver(panel).setCursor("apps");
    // Entering apps from home after a step back replaces docs in the history. Alt+Right just below
    // must therefore stay in apps and not lead to docs.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Return);
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("apps")));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(panel->currentView()->listModel()->rootPath(), h("apps"));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("apps"));

    // The mouse's forward and back buttons, over the list and over the tree.
    QTest::mouseClick(panel->currentView()->list()->viewport(), Qt::ForwardButton);
    QVERIFY(FolderViewDriver(panel).waitForFolder(h("apps")));
    QTest::mouseClick(panel->currentView()->tree()->viewport(), Qt::BackButton);
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
    QTRY_COMPARE(FolderViewDriver(panel).currentName(), QStringLiteral("apps"));
}

// Creates the application object and runs the slots. The moc file is included below because a
// class with Q_OBJECT that is defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
