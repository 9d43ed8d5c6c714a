#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "aquorvel.h"
#include "mkeybar.h"
#include "mpanel.h"
#include "testutil.h"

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
    void aboutBox();
    void exitEndsEventLoop();

private:
    QAction *action(const QString &name) const;
    int keyBarHeight() const;
    void resizeTo(int w, int h);

    QTemporaryDir dir;
    aQuorvel *window = nullptr;
};

void TestMainWindow::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    // Keep the panels away from the real file system root.
    gstDrives = {{dir.path(), QStringLiteral("Scratch")}};
}

void TestMainWindow::init()
{
    giWindowArrange = 0;
}

void TestMainWindow::cleanup()
{
    delete window;
    window = nullptr;
    giWindowArrange = 0;
}

QAction *TestMainWindow::action(const QString &name) const
{
    return window->findChild<QAction *>(name);
}

int TestMainWindow::keyBarHeight() const
{
    const MKeyBar *bar = window->findChild<MKeyBar *>();
    return bar && !bar->isHidden() ? bar->height() : 0;
}

void TestMainWindow::resizeTo(int w, int h)
{
    window->showNormal();
    window->resize(w, h);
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
    QTRY_COMPARE(gwPanel1->geometry(),
                 QRect(0, m, window->width() / 2, window->height() - m - keyBarHeight()));
}

void TestMainWindow::menus()
{
    window = new aQuorvel(nullptr);
    QStringList titles;
    for (QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"File", "Window", "Help"}));
    const QMenu *windowMenu = window->findChild<QMenu *>(QStringLiteral("menuWindow"));
    QVERIFY(windowMenu);
    QStringList entries;
    for (QAction *entry : windowMenu->actions())
        entries << entry->objectName() + "=" + entry->text();
    QCOMPARE(entries, QStringList({"actionTile_Vertically=Tile Vertically",
                                   "actionSingle_Panel=Single Panel",
                                   "actionTile_Horizontally=Tile Horizontally", "=",
                                   "actionKey_Bar=Key Bar"}));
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
    QTest::addColumn<int>("arrangement");
    QTest::newRow("tile vertically") << "actionTile_Vertically" << 0;
    QTest::newRow("single panel") << "actionSingle_Panel" << 1;
    QTest::newRow("tile horizontally") << "actionTile_Horizontally" << 2;
}

void TestMainWindow::arrangements()
{
    QFETCH(QString, action);
    QFETCH(int, arrangement);
    giWindowArrange = 5;
    window = new aQuorvel(nullptr);
    resizeTo(1001, 701);
    this->action(action)->trigger();
    QCOMPARE(giWindowArrange, arrangement);
    const int m = window->menuBar()->height();
    const int h = 701 - m - keyBarHeight();
    const QRect first[] = {{0, m, 500, h}, {0, m, 1001, h}, {0, m, 1001, h / 2}};
    const QRect second[] = {{500, m, 500, h}, {0, 0, 0, 0}, {0, m + h / 2, 1001, h / 2}};
    QCOMPARE(gwPanel1->geometry(), first[arrangement]);
    QCOMPARE(gwPanel2->geometry(), second[arrangement]);
    QVERIFY(gwPanel2->isVisible());

    // The arrangement holds when the window is resized.
    resizeTo(801, 601);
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
    action("actionTile_Vertically")->trigger();
    QCOMPARE(gwPanel2->geometry(), QRect(500, m, 500, h));
}

void TestMainWindow::unknownArrangementKeepsPanels()
{
    giWindowArrange = 5;
    window = new aQuorvel(nullptr);
    resizeTo(1100, 800);
    QCOMPARE(gwPanel1->geometry(), QRect(100, 100, 500, 500));
    QCOMPARE(gwPanel2->geometry(), QRect(700, 100, 500, 500));
    resizeTo(900, 650);
    QCOMPARE(gwPanel1->geometry(), QRect(100, 100, 500, 500));
    QCOMPARE(gwPanel2->geometry(), QRect(700, 100, 500, 500));
    action("actionTile_Vertically")->trigger();
    const int m = window->menuBar()->height();
    const int h = 650 - m - keyBarHeight();
    QCOMPARE(gwPanel1->geometry(), QRect(0, m, 450, h));
    QCOMPARE(gwPanel2->geometry(), QRect(450, m, 450, h));
}

void TestMainWindow::aboutBox()
{
    window = new aQuorvel(nullptr);
    QString title;
    QString text;
    QWidget *parent = nullptr;
    testutil::whenModal([&](QWidget *box) {
        title = box->windowTitle();
        text = testutil::messageText(box);
        parent = box->parentWidget();
        QVERIFY(testutil::press(box, QStringLiteral("OK")));
    });
    action("actionAbout")->trigger();
    QCOMPARE(title, QStringLiteral("About Quorvel"));
    QCOMPARE(text, QStringLiteral("\nQuorvel Version 0.30\n\n") + gsCopywrite);
    QCOMPARE(parent, static_cast<QWidget *>(window));
}

void TestMainWindow::exitEndsEventLoop()
{
    window = new aQuorvel(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTimer::singleShot(0, window, [this] { action("actionExit")->trigger(); });
    // Should Exit not end the loop, this ends it with a status the test rejects.
    QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
