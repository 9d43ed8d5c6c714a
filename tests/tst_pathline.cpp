// SPDX-License-Identifier: GPL-2.0-or-later
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"

// Going above the drive's root and typing a path, over a scratch tree (D is the drive):
//   R/{D/{docs/inner/, downloads/, .cache/, d.txt}, beside/, note.txt}
class TestPathLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void backspaceAboveTheRoot();
    void lineOpens_data();
    void lineOpens();
    void typedPath_data();
    void typedPath();
    void completion_data();
    void completion();

private:
    // Puts this run's paths in for the placeholders: r("@D/d.txt") gives the drive's path followed
    // by /d.txt. Qt Test calls a _data function before init(), when root and drive are not yet set
    // for the row, so the tables keep the placeholders and the test functions expand them. Text
    // without a placeholder, such as ~/do, comes back unchanged.
    QString r(const QString &text) const
    {
        QString out = text;
        return out.replace(QLatin1String("@D"), drive).replace(QLatin1String("@R"), root);
    }
    QStringList rows() const;
    QString barPath() const;
    QWidget *keysGoTo() const;
    void checkShows(const QString &dir, const QString &from = QString());

    // Owned by hand, like panel: made in init() and deleted in cleanup(), so that each data row
    // gets a fresh tree.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    // The scratch folder with links resolved; drive is the folder D inside it.
    QString root;
    QString drive;
    // HOME as it was before init() first overwrote it; cleanup() puts it back.
    QByteArray homeBefore;
};

void TestPathLine::initTestCase()
{
    cmdutil::installQuietHandlers();
    homeBefore = qgetenv("HOME");
}

// Runs before each test function and each data row. HOME and the drive table are set before the
// panel is made, so whatever it reads from them while it is built is already the scratch tree.
void TestPathLine::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The checks compare paths as text. If the temporary folder is reached through a link, an
    // unresolved path would differ from the same folder's real one.
    root = QFileInfo(tmp->path()).canonicalFilePath();
    drive = root + QStringLiteral("/D");
    // mkpath() makes the parents too, so D/docs/inner also gives D and docs.
    for (const char *dir : {"D/docs/inner", "D/downloads", "D/.cache", "beside"})
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir)));
    QVERIFY(testutil::writeFile(r("@D/d.txt"), "d"));
    QVERIFY(testutil::writeFile(r("@R/note.txt"), "n"));
    // With the drive as home, ~/downloads has to open @D/downloads.
    qputenv("HOME", QFile::encodeName(drive));
    // The drive begins at D, one level below the scratch root, which leaves real folders above it
    // to climb to.
    gstDrives = {{drive, QStringLiteral("Drive")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    // The tests send their first key straight to the list, so it has to show the drive and hold
    // the keyboard before they begin.
    QVERIFY(FolderViewDriver(panel).waitForFolder(drive));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
}

// Runs after a failed test as well. The panel goes before the folder it shows is removed, and the
// pointers are cleared so that nothing keeps the address of a deleted object.
void TestPathLine::cleanup()
{
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    qputenv("HOME", homeBefore);
    delete tmp;
    tmp = nullptr;
}

// The first column's text for each row below the list's root, in the model's order. Empty texts
// are kept, because checkShows() looks for them.
QStringList TestPathLine::rows() const
{
    QStringList texts;
    const QModelIndex top = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(top); ++row)
        texts << panel->currentView()->listModel()->index(row, 0, top).data().toString();
    return texts;
}

// Joins the texts of the path buttons. For a folder /a/b the result is expected to be /a/b/, and
// for the root a single slash.
QString TestPathLine::barPath() const
{
    QString path;
    for (const QPushButton *button : qAsConst(panel->currentView()->navBar()->lButtons))
        path += button->text();
    return path;
}

// Where a typed key arrives: the completer's list while it shows, as it takes the keyboard.
QWidget *TestPathLine::keysGoTo() const
{
    // Asked again before each key or run of keys, because the keys sent before may have opened or
    // closed the list.
    QWidget *popup = panel->currentView()->navBar()->pLine->completer()->popup();
    return popup->isVisible() ? popup : panel->currentView()->navBar()->pLine;
}

// The list, the tree, the path bar and the status line show dir, every row with its name: in
// the scratch tree the entries of dir, elsewhere (where other programs make and remove files
// meanwhile) at least the folder come from.
void TestPathLine::checkShows(const QString &dir, const QString &from)
{
    // The comparisons below are made once, without retrying, so the folder has to be loaded first.
    QVERIFY(FolderViewDriver(panel).waitForFolder(dir));
    QCOMPARE(panel->currentView()->currentFolder(), dir);
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        dir);
    // The slash is added so that /a/bc does not pass as lying below /a. A root of "/" needs its
    // own case, since no folder path begins with two slashes.
    QVERIFY(dir == panel->currentView()->rootPath()
            || dir.startsWith(panel->currentView()->rootPath() + QLatin1Char('/'))
            || panel->currentView()->rootPath() == QLatin1String("/"));
    QCOMPARE(barPath(), dir == QLatin1String("/") ? dir : dir + QLatin1Char('/'));
    QStringList shown = rows();
    // A null QString equals an empty one, so this catches a row without a name in either form.
    QVERIFY(!shown.contains(QString()));
    if (!from.isEmpty()) {
        QVERIFY2(shown.contains(from), qPrintable(from));
        return;
    }
    // NoDot drops "." but keeps "..", so the list has to show a row for the parent. For docs the
    // expected names are ".." and "inner". Both lists are sorted, as the order of the rows is not
    // under test here.
    QStringList expected = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDot);
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
}

// Each Backspace at the tree's root goes to its parent and roots the tree there, up to "/",
// where it stops; the keyboard stays in the list.
void TestPathLine::backspaceAboveTheRoot()
{
    // With a drive of /tmp/x/D the rounds show /tmp/x, /tmp and /, and the folders left behind are
    // D, x and tmp.
    QString expected = drive;
    while (expected != QLatin1String("/")) {
        const QString left = QFileInfo(expected).fileName();
        expected = xs_UpOneLevel(expected);
        QTest::keyClick(panel->currentView()->list(), Qt::Key_Backspace);
        // The folder left is passed along because the folders above the scratch tree may change
        // while the test runs; there its row is the one that must be present.
        checkShows(expected, left);
        QCOMPARE(panel->currentView()->rootPath(), expected);
        // fileName() of "/" is empty, while the tree has to label that folder "/".
        QCOMPARE(panel->currentView()->treeModel()->index(expected).data().toString(),
                 expected == QLatin1String("/") ? expected : QFileInfo(expected).fileName());
        QVERIFY(panel->currentView()->list()->hasFocus());
        // The folder just left becomes the current row. This is polled, as it may happen later
        // than the listing.
        QTRY_COMPARE(panel->currentView()->list()->currentIndex().data().toString(), left);
    }
    // One more Backspace at "/" must leave both the tree's root and the list where they are.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Backspace);
    QCOMPARE(panel->currentView()->rootPath(), QStringLiteral("/"));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), QStringLiteral("/"));
}

// lineOpens() tests for "click" and "tree"; any other word means the list.
void TestPathLine::lineOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+L in the list") << "list";
    QTest::newRow("Ctrl+L in the tree") << "tree";
    QTest::newRow("a click beside the buttons") << "click";
}

// The line holds the shown folder, selected, with the keyboard; Escape gives the buttons back
// and the keyboard to the list, where nothing moved.
void TestPathLine::lineOpens()
{
    QFETCH(QString, how);
    const QString docs = r("@D/docs");
    // docs is not the tree's root, so a line that held the root instead of the shown folder would
    // fail below.
    panel->currentView()->setTreePath(docs);
    QVERIFY(FolderViewDriver(panel).waitForFolder(docs));
    MNavBar *bar = panel->currentView()->navBar();
    if (how == QLatin1String("click")) {
        // Five pixels from the right edge, which has to lie beyond the last button for the click
        // to reach the bar itself.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 5, 5));
    } else {
        // The two views have different classes, so one is cast to QWidget to give the conditional
        // expression a common type.
        QWidget *view = how == QLatin1String("tree")
                            ? static_cast<QWidget *>(panel->currentView()->tree())
                            : panel->currentView()->list();
        QVERIFY(FolderViewDriver(panel).focus(view));
        QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    }
    QVERIFY(bar->pLine->isVisible());
    QTRY_VERIFY(bar->pLine->hasFocus());
    QCOMPARE(bar->pLine->text(), docs);
    QCOMPARE(bar->pLine->selectedText(), docs);
    for (const QPushButton *button : qAsConst(bar->lButtons))
        QVERIFY(!button->isVisible());

    // The whole text is selected, so typing replaces it and the line reads /inner. Escape has to
    // throw that away.
    QTest::keyClicks(keysGoTo(), QStringLiteral("/inner"));
    QTest::keyClick(keysGoTo(), Qt::Key_Escape);
    // The first Escape may have closed just the completer's list, leaving the line open for a
    // second one.
    if (bar->pLine->isVisible())
        QTest::keyClick(keysGoTo(), Qt::Key_Escape);
    QVERIFY(!bar->pLine->isVisible());
    QVERIFY(bar->lButtons.last()->isVisible());
    QCOMPARE(barPath(), docs + QLatin1Char('/'));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), docs);
    QTRY_VERIFY(panel->currentView()->list()->hasFocus());
}

// Each row fills either shown or message; typedPath() takes an empty message to mean that the
// folder opens.
void TestPathLine::typedPath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("absolute") << "@D/docs/inner"
                              << "@D/docs/inner"
                              << "";
    QTest::newRow("~ is the home folder") << "~/downloads"
                                          << "@D/downloads"
                                          << "";
    QTest::newRow("~ alone") << "~"
                             << "@D"
                             << "";
    // Resolved against the drive, which is the folder init() leaves shown.
    QTest::newRow("relative to the shown folder") << "docs/inner"
                                                  << "@D/docs/inner"
                                                  << "";
    // The doubled slash and the "." fall away and inner/.. cancels out, which leaves @D/docs.
    QTest::newRow("dots and doubled slashes") << "@D//docs/./inner/../"
                                              << "@D/docs"
                                              << "";
    QTest::newRow("hidden folder") << "@D/.cache"
                                   << "@D/.cache"
                                   << "";
    QTest::newRow("above the drive") << "@R/beside"
                                     << "@R/beside"
                                     << "";
    // The path exists but is no folder, so it gets the same message as a missing one.
    QTest::newRow("a file") << "@D/d.txt"
                            << ""
                            << "No such folder:\n@D/d.txt";
    QTest::newRow("missing") << "~/nowhere"
                             << ""
                             << "No such folder:\n@D/nowhere";
    // The tilde stands for the home folder at the start of the text; after a slash it is an
    // ordinary character.
    QTest::newRow("~ inside a name is a name") << "@D/docs/~"
                                               << ""
                                               << "No such folder:\n@D/docs/~";
}

// Return goes to the typed folder and gives the keyboard to the list; a path that is not a
// folder is named, and the line stays as typed.
void TestPathLine::typedPath()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    MNavBar *bar = panel->currentView()->navBar();
    QTest::keyClick(panel->currentView()->list(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(bar->pLine->isVisible());
    // Emptied first, so that the line holds exactly what the row types.
    QTest::keyClick(bar->pLine, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bar->pLine, Qt::Key_Delete);
    QTest::keyClicks(keysGoTo(), r(typed));
    // Set up before Return is sent, so that it is there to press OK when the message comes and to
    // record its text in seen.
    BoxAnswerer answerer({QStringLiteral("OK")});
    QTest::keyClick(keysGoTo(), Qt::Key_Return);
    if (message.isEmpty()) {
        checkShows(r(shown));
        QVERIFY(!bar->pLine->isVisible());
        QTRY_VERIFY(panel->currentView()->list()->hasFocus());
        QCOMPARE(answerer.seen.size(), 0);
        return;
    }
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, r(message));
    QVERIFY(bar->pLine->isVisible());
    // The message names the full path, but the line keeps the text as typed: ~/nowhere stays
    // ~/nowhere.
    QCOMPARE(bar->pLine->text(), r(typed));
    // QCOMPARE wants both sides of one type, hence the cast.
    QCOMPARE(panel->focusWidget(), static_cast<QWidget *>(bar->pLine));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), drive);
}

// Offers repeat the typed form, with ~ or relative, and end in a slash. Their order counts,
// because completion() compares the lists as they are.
void TestPathLine::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("folders only, not files") << "@D/d" << QStringList{"@D/docs/", "@D/downloads/"};
    QTest::newRow("below ~, as typed") << "~/do" << QStringList{"~/docs/", "~/downloads/"};
    QTest::newRow("hidden folders") << "@D/." << QStringList{"@D/.cache/"};
    QTest::newRow("relative") << "docs/" << QStringList{"docs/inner/"};
    // A capital D begins neither docs nor downloads.
    QTest::newRow("case counts") << "@D/D" << QStringList{};
    QTest::newRow("a missing folder offers nothing") << "@D/none/" << QStringList{};
}

// The folders of the disk whose names go on from what was typed; Return on the first one
// offered goes there.
void TestPathLine::completion()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    MNavBar *bar = panel->currentView()->navBar();
    QTest::keyClick(panel->currentView()->list(), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(bar->pLine, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bar->pLine, Qt::Key_Delete);
    QTest::keyClicks(keysGoTo(), r(typed));
    QCompleter *completer = bar->pLine->completer();
    QStringList seen;
    // setCurrentRow() returns false for a row past the end, which stops the loop. With two offers,
    // rows 0 and 1 are read and row 2 ends it; with none, row 0 does.
    for (int i = 0; completer->setCurrentRow(i); ++i)
        seen << completer->currentCompletion();
    QStringList expected;
    for (const QString &each : qAsConst(offered))
        expected << r(each);
    QCOMPARE(seen, expected);
    // Nothing was offered, so there is no row to press Return on.
    if (offered.isEmpty())
        return;
    QTRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    // The offer is text in the typed form, such as ~/docs/, while checkShows() compares full
    // paths, so it is expanded first with the drive as the folder shown.
    checkShows(MNavBar::expandTyped(r(offered.first()), drive));
}

QTEST_MAIN(TestPathLine)

#include "tst_pathline.moc"
