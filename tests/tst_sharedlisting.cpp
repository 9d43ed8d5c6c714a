// SPDX-License-Identifier: GPL-2.0-or-later
// Tabs and panels that show the same folder in the same order share its listing: one read and
// one copy of the rows, whatever the number of tabs. A tab that sorts, filters or hides dot files
// takes a listing of its own at once, with its cursor and marks, and leaves the others as they
// were. Tabs in the background read once the folders on screen are loaded.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

#include "aquorvel.h"
#include "commandutil.h"
#include "folderview.h"
#include "folderviewdriver.h"
#include "mlist.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "scratchtree.h"
#include "testutil.h"
#include "uiglobal.h"

class TestSharedListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsOnOneFolderShareItsListing();
    void aTabOfAnotherShapeLeavesTheOthers_data();
    void aTabOfAnotherShapeLeavesTheOthers();
    void refreshReadsAnewForBothPanels();
    void backgroundTabsReadAfterTheShownFolders();

private:
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    bool press(const QString &keys) const { return FolderViewDriver(gwPanel1).press(keys); }
    void makeWindow();

    ScratchTree *tmp = nullptr;
    aQuorvel *window = nullptr;
    QString home;
};

namespace {

const QStringList byName{"..", "adir", ".dot", "big.bin", "f1.txt", "g.txt"};

} // namespace

void TestSharedListing::initTestCase()
{
    cmdutil::installQuietHandlers();
}

//   home/{adir/, .dot, big.bin (9 bytes), f1.txt (3), g.txt (1)}
void TestSharedListing::init()
{
    tmp = new ScratchTree;
    QVERIFY(tmp->isValid());
    home = tmp->path(QStringLiteral("home"));
    QVERIFY(tmp->make({"d|home", "d|home/adir", "f|home/.dot|.", "f|home/big.bin|123456789",
                       "f|home/f1.txt|abc", "f|home/g.txt|g", "d|other", "f|other/o.txt|o"}));
    gstDrives = {{home, QStringLiteral("Home")}};
    giWindowArrange = 0;
}

void TestSharedListing::makeWindow()
{
    window = new aQuorvel(nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (MPanel *panel : {gwPanel1, gwPanel2}) {
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QTRY_COMPARE(FolderViewDriver(panel).rowNames(), byName);
    }
}

void TestSharedListing::cleanup()
{
    delete window;
    window = nullptr;
    gstDrives.clear();
    gslStartTabs1.clear();
    delete tmp;
    tmp = nullptr;
}

// Both panels and a copy of a tab show one listing; a file made on disk shows in each, and the
// listing outlives the tab that read it.
void TestSharedListing::tabsOnOneFolderShareItsListing()
{
    makeWindow();
    myFileSystemModel *shared = gwPanel1->currentView()->listModel();
    QCOMPARE(gwPanel2->currentView()->listModel(), shared);
    FolderView *first = gwPanel1->currentView();
    QVERIFY(press(QStringLiteral("Ctrl+T")));
    FolderView *copy = gwPanel1->currentView();
    QVERIFY(copy != first);
    QVERIFY(FolderViewDriver(copy).waitForFolder(home));
    QCOMPARE(copy->listModel(), shared);
    QCOMPARE(FolderViewDriver(copy).rowNames(), byName);

    QVERIFY(testutil::writeFile(h("e.txt"), "e"));
    for (FolderView *view : {first, copy, gwPanel2->currentView()})
        QTRY_VERIFY(FolderViewDriver(view).row(QStringLiteral("e.txt")).isValid());
    // The status line of a tab that joined a read listing counts it as the first one does.
    QTRY_COMPARE(copy->statusRight()->text(), first->statusRight()->text());

    QVERIFY(press(QStringLiteral("Ctrl+Tab")));
    QCOMPARE(gwPanel1->currentView(), first);
    QVERIFY(press(QStringLiteral("Ctrl+W")));
    QCOMPARE(gwPanel1->tabCount(), 1);
    QVERIFY(QFile::remove(h("g.txt")));
    for (MPanel *panel : {gwPanel1, gwPanel2})
        QTRY_VERIFY(!FolderViewDriver(panel).row(QStringLiteral("g.txt")).isValid());
}

void TestSharedListing::aTabOfAnotherShapeLeavesTheOthers_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("shaped");
    QTest::addColumn<QStringList>("withNew");
    QTest::newRow("sorted by size")
        << "" << QStringList{"..", "adir", ".dot", "g.txt", "f1.txt", "big.bin"}
        << QStringList{"..", "adir", ".dot", "g.txt", "f1.txt", "new.txt", "big.bin"};
    QTest::newRow("filtered") << "Ctrl+F, t" << QStringList{"..", ".dot", "f1.txt", "g.txt"}
                              << QStringList{"..", ".dot", "f1.txt", "g.txt", "new.txt"};
    QTest::newRow("without dot files")
        << "Ctrl+H" << QStringList{"..", "adir", "big.bin", "f1.txt", "g.txt"}
        << QStringList{"..", "adir", "big.bin", "f1.txt", "g.txt", "new.txt"};
}

// The shaped tab shows its rows at once, with its marks and cursor; the other panel keeps the
// shared rows; a file made afterwards reaches both, each in its own shape.
void TestSharedListing::aTabOfAnotherShapeLeavesTheOthers()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, shaped);
    QFETCH(QStringList, withNew);
    makeWindow();
    FolderView *view = gwPanel1->currentView();
    myFileSystemModel *shared = view->listModel();
    QVERIFY(FolderViewDriver(view).selectRows({"f1.txt", "g.txt"}));
    if (keys.isEmpty())
        view->headerClicked(1);
    else
        QVERIFY(press(keys));

    QVERIFY(view->listModel() != shared);
    QCOMPARE(FolderViewDriver(view).rowNames(), shaped);
    QCOMPARE(FolderViewDriver(view).markedNames(), (QStringList{"f1.txt", "g.txt"}));
    QCOMPARE(view->currentName(), QStringLiteral("g.txt"));
    QCOMPARE(gwPanel2->currentView()->listModel(), shared);
    QCOMPARE(FolderViewDriver(gwPanel2).rowNames(), byName);

    QVERIFY(testutil::writeFile(h("new.txt"), "12345"));
    QTRY_VERIFY(FolderViewDriver(view).row(QStringLiteral("new.txt")).isValid());
    QTRY_VERIFY(FolderViewDriver(gwPanel2).row(QStringLiteral("new.txt")).isValid());
    // The read the new shape began is merged without losing a row or a mark.
    QTRY_VERIFY(!view->listModel()->isLoading());
    QCOMPARE(FolderViewDriver(view).rowNames(), withNew);
    QCOMPARE(FolderViewDriver(view).markedNames(), (QStringList{"f1.txt", "g.txt"}));
}

// A refresh reads the folder anew; the other panel, refreshed with it, joins that read.
void TestSharedListing::refreshReadsAnewForBothPanels()
{
    makeWindow();
    myFileSystemModel *before = gwPanel1->currentView()->listModel();
    QVERIFY(press(QStringLiteral("Ctrl+R")));
    myFileSystemModel *after = gwPanel1->currentView()->listModel();
    QVERIFY(after != before);
    QCOMPARE(gwPanel2->currentView()->listModel(), after);
    for (MPanel *panel : {gwPanel1, gwPanel2})
        QTRY_COMPARE(FolderViewDriver(panel).rowNames(), byName);
}

// Start-up tabs wait while the folders on screen load, then read with nothing shown; one shown
// before its turn reads at once.
void TestSharedListing::backgroundTabsReadAfterTheShownFolders()
{
    gslStartTabs1 = QStringList{tmp->path(QStringLiteral("other")), h("adir"), home};
    window = new aQuorvel(nullptr);
    FolderView *background = gwPanel1->viewAt(1);
    QCOMPARE(gwPanel1->currentView(), gwPanel1->viewAt(0));
    QVERIFY(!gwPanel1->currentView()->listModel()->holdsReads());
    QVERIFY(background->listModel()->holdsReads());
    QVERIFY(background->treeModel()->holdsReads());
    // A tab on a folder shown already shows its rows.
    QCOMPARE(gwPanel1->viewAt(3)->listModel(), gwPanel1->currentView()->listModel());
    gwPanel1->setCurrentTab(2);
    QVERIFY(!gwPanel1->viewAt(2)->listModel()->holdsReads());
    QVERIFY(!gwPanel1->viewAt(2)->treeModel()->holdsReads());
    QVERIFY(background->listModel()->holdsReads());

    QTRY_VERIFY(FolderViewDriver(background).row(QStringLiteral("o.txt")).isValid());
    QVERIFY(!background->isVisible());
    QVERIFY(FolderViewDriver(gwPanel1->viewAt(2)).waitForFolder(h("adir")));
    QVERIFY(FolderViewDriver(gwPanel1->viewAt(3)).waitForFolder(home));
}

QTEST_MAIN(TestSharedListing)
#include "tst_sharedlisting.moc"
