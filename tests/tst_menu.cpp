// SPDX-License-Identifier: GPL-2.0-or-later
#include <QContextMenuEvent>
#include <QTemporaryDir>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "testutil.h"
#include "uiglobal.h"

// The context menus over a scratch directory:
//   home/{report.PDF, Makefile, notes., x.d/, docs/, my.dir/README, run.sh (recorder)}
class TestMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void entriesByItem_data();
    void entriesByItem();
    void treeClickSetsCurrent_data();
    void treeClickSetsCurrent();
    void chosenEntryRunsWithTargetAndCommand();
    void choiceRunsNothing_data();
    void choiceRunsNothing();

private:
    // An empty name gives home itself, without a trailing slash, so the result can be compared
    // with the folder paths the views report.
    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? home : home + QLatin1Char('/') + relative;
    }
    QStringList openMenu(QAbstractItemView *view, const QModelIndex &index);
    QModelIndex indexFor(const QString &view, const QString &item);

    // Created in init() and deleted in cleanup(), so each data row starts with fresh files, and a
    // command's output from one row cannot satisfy the next.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    // Set by init() right after the directory is made; path() builds on it and gives wrong paths
    // before that.
    QString home;
};

void TestMenu::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestMenu::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    home = tmp->path() + QStringLiteral("/home");
    for (const char *dir : {"x.d", "docs", "my.dir"})
        QVERIFY(QDir().mkpath(path(QLatin1String(dir))));
    for (const char *file : {"report.PDF", "Makefile", "notes.", "my.dir/README"})
        QVERIFY(testutil::writeFile(path(QLatin1String(file)), "x"));
    QVERIFY(cmdutil::writeRecorder(path("run.sh")));
    gstDrives = {{home, QStringLiteral("Home")}};
    // The Makefile row's key is its whole path, lower-cased (the scratch path holds no ".").
    QVERIFY(!path("Makefile").contains(QLatin1Char('.')));
    const QString makefileKey = QLatin1Char('|') + path("Makefile").toLower() + QLatin1Char('|');
    // Each entry holds an action, its keys between bars, a label and a command. "|.|" stands for
    // folders and "|*|" for files, and other keys are compared with the lower-cased text after the
    // last dot. The expected lists show separators for items of every kind, even the one keyed
    // "|pdf|".
    gstMenu = {
        {ActionProperties, "|.|", "Dirs", ""},
        {ActionProperties, "|*|", "Files", ""},
        {ActionProperties, "|*||.|", "Both", ""},
        {ActionSeparator, "", "", ""},
        {ActionProperties, "|pdf|", "Pdf", ""},
        {ActionProperties, "|txt|", "Txt", ""},
        {ActionProperties, "|readme|", "Readme", ""},
        {ActionProperties, "|dir/readme|", "DirReadme", ""},
        {ActionProperties, makefileKey, "MakefileKey", ""},
        {ActionSeparator, "|pdf|", "", ""},
        {ActionNone, "|*||.|", "Unknown", "whatever"},
        {ActionSendTo, "|sh|", "Record", path("run.sh") + QStringLiteral(" fixed")},
    };
    // Made after gstDrives and gstMenu are filled, so the panel starts out with this test's folder
    // and menu. The wait that follows matters because the tests look up rows by name, and those
    // exist only once the folder is listed.
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
}

// The panel goes first, while the folder it shows still exists, and the global pointer to it is
// cleared so that it does not dangle. Deleting a null pointer does nothing, so this also works
// when init() stopped early.
void TestMenu::cleanup()
{
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstMenu.clear();
    gstDrives.clear();
    delete tmp;
    tmp = nullptr;
}

// Right-clicks the view at the index (below the last row for an invalid one) and returns the
// labels of the menu that comes up, which is then dismissed.
QStringList TestMenu::openMenu(QAbstractItemView *view, const QModelIndex &index)
{
    // For empty space the point lies 5 pixels above the lower edge of the viewport, which is below
    // the last row as long as the few rows do not fill the view.
    const QPoint pos = index.isValid() ? view->visualRect(index).center()
                                       : QPoint(10, view->viewport()->height() - 5);
    QStringList labels;
    bool bPopup = false;
    // Set up before the event is sent, since sendEvent() delivers it synchronously and the labels
    // have to be filled in by the time it returns.
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        bPopup = menu->objectName() == QLatin1String("Popup") && !menu->parent();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    // Turned into an extra label so that the caller's comparison fails and says why. The flag also
    // stays false when no menu came up at all.
    if (!bPopup)
        labels << QStringLiteral("<menu not named Popup or has a parent>");
    return labels;
}

// An empty item gives an invalid index, which openMenu() takes as a click on empty space. The tree
// is asked by full path. The list is asked by the last part alone, "README" for "my.dir/README",
// so the panel must already show that folder.
QModelIndex TestMenu::indexFor(const QString &view, const QString &item)
{
    if (item.isEmpty())
        return QModelIndex();
    if (view == QLatin1String("tree"))
        return panel->currentView()->treeModel()->index(path(item));
    return FolderViewDriver(panel).row(item.section(QLatin1Char('/'), -1));
}

void TestMenu::entriesByItem_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("labels");
    // The built-in entries follow the configured ones.
    const QStringList builtIn{"-", "Pack..."};
    // The two dashes in a row are the two configured separators: the Pdf, Txt, Readme, DirReadme
    // and MakefileKey entries between them do not apply to folders.
    const QStringList dirEntries = QStringList{"Dirs", "Both", "-", "-", "Unknown"} + builtIn;
    // A folder's menu ends in "Open in new tab"; empty space names no folder.
    const QStringList folderEntries = dirEntries + QStringList{"Open in new tab"};
    const QStringList all
        = QStringList{"Dirs",   "Files",     "Both",        "-", "Pdf",     "Txt",
                      "Readme", "DirReadme", "MakefileKey", "-", "Unknown", "Record"}
          + builtIn;
    QTest::newRow("suffix lower-cased: report.PDF")
        << "list"
        << ""
        << "report.PDF" << QStringList{"Files", "Both", "-", "Pdf", "-", "Unknown"} + builtIn;
    QTest::newRow("no dot anywhere: whole path is the key")
        << "list"
        << ""
        << "Makefile" << QStringList{"Files", "Both", "-", "MakefileKey", "-", "Unknown"} + builtIn;
    // The last dot of the path is in the folder's name, so the key is "dir/readme": DirReadme is
    // offered and Readme is not.
    QTest::newRow("dot in the folder: my.dir/README")
        << "list"
        << "my.dir"
        << "my.dir/README"
        << QStringList{"Files", "Both", "-", "DirReadme", "-", "Unknown"} + builtIn;
    // Nothing follows the last dot, so there is no suffix to choose by, and even the folder entry
    // is expected.
    QTest::newRow("name ending in a dot offers everything") << "list"
                                                            << ""
                                                            << "notes." << all;
    QTest::newRow("directory with a suffix: x.d") << "list"
                                                  << ""
                                                  << "x.d" << folderEntries;
    QTest::newRow("list below the last row") << "list"
                                             << ""
                                             << "" << dirEntries;
    QTest::newRow("tree directory") << "tree"
                                    << ""
                                    << "docs" << folderEntries;
    QTest::newRow("tree below the last row") << "tree"
                                             << ""
                                             << "" << dirEntries;
}

void TestMenu::entriesByItem()
{
    QFETCH(QString, view);
    QFETCH(QString, dir);
    QFETCH(QString, item);
    QFETCH(QStringList, labels);
    if (!dir.isEmpty()) {
        panel->currentView()->setTreePath(path(dir));
        QVERIFY(FolderViewDriver(panel).waitForFolder(path(dir)));
    }
    QAbstractItemView *v = view == QLatin1String("tree")
                               ? static_cast<QAbstractItemView *>(panel->currentView()->tree())
                               : panel->currentView()->list();
    const QModelIndex index = indexFor(view, item);
    // Without this a name that was not found would give an invalid index, and the test would go on
    // to click empty space.
    QCOMPARE(index.isValid(), !item.isEmpty());
    QCOMPARE(openMenu(v, index), labels);
    // The right-click itself sets the target, and it stays set after the menu is dismissed; on
    // empty space it becomes empty.
    QCOMPARE(panel->currentView()->target(),
             NameBytes::fromText(item.isEmpty() ? QString() : path(item)));
}

void TestMenu::treeClickSetsCurrent_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("on a directory") << "docs";
    QTest::newRow("below the last row empties the current directory") << "";
}

void TestMenu::treeClickSetsCurrent()
{
    QFETCH(QString, item);
    // The labels are of no interest here, only what the click leaves behind in the view.
    openMenu(panel->currentView()->tree(), indexFor("tree", item));
    const QString expected = item.isEmpty() ? QString() : path(item);
    QCOMPARE(panel->currentView()->currentFolder(), expected);
    QCOMPARE(panel->currentView()->target(), NameBytes::fromText(expected));
    // The list keeps showing the directory it showed.
    QCOMPARE(panel->currentView()->listModel()->rootPath(), home);
}

// The entry's code and command line travel through the menu: the sendto entry starts its
// command with the right-clicked path last, in the current directory.
void TestMenu::chosenEntryRunsWithTargetAndCommand()
{
    const QModelIndex index = FolderViewDriver(panel).row("run.sh");
    QVERIFY(index.isValid());
    bool bChosen = false;
    cmdutil::whenMenu([&](QMenu *menu) { bChosen = cmdutil::chooseEntry(menu, "Record"); });
    const QPoint pos = panel->currentView()->list()->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                            panel->currentView()->list()->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(panel->currentView()->list()->viewport(), &event);
    QVERIFY(bChosen);
    // The command runs in a process of its own, so its output file is waited for.
    QTRY_VERIFY(QFile::exists(path("run.sh.out")));
    // The first element is the directory the command ran in; its arguments follow in order, the
    // configured one ahead of the clicked path.
    QCOMPARE(cmdutil::recorded(path("run.sh")), QStringList({home, "fixed", path("run.sh")}));
}

void TestMenu::choiceRunsNothing_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("unknown action word") << "Unknown";
    QTest::newRow("menu dismissed") << "";
}

// An entry with code 0 and a dismissed menu open nothing, unlike a properties entry would.
void TestMenu::choiceRunsNothing()
{
    QFETCH(QString, entry);
    const QModelIndex index = FolderViewDriver(panel).row("report.PDF");
    QVERIFY(index.isValid());
    BoxAnswerer answerer;
    // In the row that dismisses the menu there is nothing to choose, so the flag starts out true.
    bool bChosen = entry.isEmpty();
    QStringList labels;
    cmdutil::whenMenu([&](QMenu *menu) {
        labels = cmdutil::menuLabels(menu);
        if (!entry.isEmpty())
            bChosen = cmdutil::chooseEntry(menu, entry);
    });
    const QPoint pos = panel->currentView()->list()->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                            panel->currentView()->list()->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(panel->currentView()->list()->viewport(), &event);
    QVERIFY(bChosen);
    // Shows that the menu did come up for the PDF file; otherwise the dismissed row would pass
    // with no menu at all.
    QVERIFY(labels.contains("Pdf"));
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(answerer.seen.size(), 0);
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
