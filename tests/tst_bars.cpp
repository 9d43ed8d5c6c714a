// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QCommonStyle>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "folderview.h"
#include "mdrivebar.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

// The path bar and the drive bar: button texts, positions, looks, and where a press leads.
class TestBars : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, then init() and cleanup() around each test
    // function and each of its data rows. A slot ending in _data supplies the rows for the slot of
    // the same name without that ending.
    void initTestCase();
    void init();
    void cleanup();
    void navBarGeometry_data();
    void navBarGeometry();
    void navBarButtonLook();
    void navBarDropsLeftButtons_data();
    void navBarDropsLeftButtons();
    void navBarPress_data();
    void navBarPress();
    void navBarFontFromStyleSheet();
    void driveBarGeometry();
    void driveBarButtons();
    void driveBarEmpty();
    void driveBarPressChangesOwnPanelOnly();
    void driveWithoutFolder_data();
    void driveWithoutFolder();
    void driveComesBackWithItsFolder();

private:
    // Joins a name to the scratch folder. QTemporaryDir takes relative names here, so "/" can't be
    // passed through it; navBarPress() handles that one itself.
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // The panel has no parent, so the caller owns it: init() leaves it to cleanup(), and the tests
    // that need a further panel hold it in a QScopedPointer.
    MPanel *makePanel();
    static QList<QRect> geometries(const QList<QPushButton *> &buttons);
    static QStringList texts(const QList<QPushButton *> &buttons);

    // One folder for the whole run. The tests navigate in it but don't change it; those that
    // create or remove drive folders use a QTemporaryDir of their own.
    QTemporaryDir dir;
    MPanel *panel = nullptr;
};

void TestBars::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(path("home/u/docs")));
    QVERIFY(QDir().mkpath(path("srv")));
}

void TestBars::init()
{
    // Filled before the panel is made, because the drive bar takes its buttons from this list:
    // folder first, then the button's text. The first folder that opens also becomes the panel's
    // root, here home/u.
    gstDrives = {{path("home/u"), QStringLiteral("Home")}, {path("srv"), QStringLiteral("Root")}};
    panel = makePanel();
}

void TestBars::cleanup()
{
    delete panel;
    panel = nullptr;
    gstDrives.clear();
    // The style sheet belongs to the application, not to a panel. It is reset here rather than in
    // the test that sets it, because a failing QCOMPARE leaves that test at once.
    qApp->setStyleSheet(QString());
}

MPanel *TestBars::makePanel()
{
    auto *p = new MPanel(nullptr);
    // A fixed size, so that the layout doesn't depend on the platform's default. The panel must
    // also be shown: isVisible() on a button is true just when its parents are shown too.
    p->resize(800, 400);
    p->show();
    return p;
}

// The rectangles are relative to the bar that holds the buttons, in the order of the list passed
// in, so a comparison checks order as well as position.
QList<QRect> TestBars::geometries(const QList<QPushButton *> &buttons)
{
    QList<QRect> rects;
    for (const QPushButton *button : buttons)
        rects << button->geometry();
    return rects;
}

QStringList TestBars::texts(const QList<QPushButton *> &buttons)
{
    QStringList list;
    for (const QPushButton *button : buttons)
        list << button->text();
    return list;
}

// With 7 pixels per digit: widths of text length * 7 + 2, drawn 2 pixels wider so that each
// button overlaps the next.
void TestBars::navBarGeometry_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("widths");
    // The bar starts at x 10. "/" takes 1 * 7 + 2 = 9, so "home/" starts at 19; that takes 5 * 7 +
    // 2 = 37, so "u/" starts at 56, and its 16 put "docs/" at 72. The widths listed are these plus
    // the 2 pixels of overlap: 11, 39, 18, 39.
    QTest::newRow("/home/u/docs") << "/home/u/docs" << QStringList{"/", "home/", "u/", "docs/"}
                                  << QList<int>{10, 19, 56, 72} << QList<int>{11, 39, 18, 39};
    // The slash at the end must not give an empty button after "u/".
    QTest::newRow("trailing slash") << "/home/u/" << QStringList{"/", "home/", "u/"}
                                    << QList<int>{10, 19, 56} << QList<int>{11, 39, 18};
    QTest::newRow("root") << "/" << QStringList{"/"} << QList<int>{10} << QList<int>{11};
}

void TestBars::navBarGeometry()
{
    QFETCH(QString, dir);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, widths);
    MNavBar *bar = panel->currentView()->navBar();
    // The character width is set by hand so that the expected numbers don't depend on the fonts
    // installed. It has to be in place before SetNavBar() lays out the buttons.
    bar->fCharWidth = 7.0f;
    bar->SetNavBar(dir);
    // The local variable texts from the data row hides the helper of the same name, hence the
    // class name in front of the call.
    QCOMPARE(TestBars::texts(bar->lButtons), texts);
    QList<QRect> expected;
    for (int i = 0; i < xs.size(); ++i)
        expected << QRect(xs.at(i), 0, widths.at(i), 22);
    QCOMPARE(geometries(bar->lButtons), expected);
}

void TestBars::navBarButtonLook()
{
    const QList<QPushButton *> buttons = panel->currentView()->navBar()->lButtons;
    // With an empty list the loop below would pass without having checked a thing.
    QVERIFY(!buttons.isEmpty());
    for (const QPushButton *button : buttons) {
        QCOMPARE(button->objectName(), QStringLiteral("NavBar"));
        QVERIFY(button->isFlat());
        QVERIFY(button->autoFillBackground());
        QVERIFY(button->isVisible());
        QCOMPARE(button->parentWidget(), static_cast<QWidget *>(panel->currentView()->navBar()));
    }
    // Only the current buttons and the hidden "..." one are children: the temporary one for
    // measuring is gone.
    QTRY_COMPARE(panel->currentView()->navBar()->findChildren<QPushButton *>().size(),
                 buttons.size() + 1);
}

void TestBars::navBarDropsLeftButtons_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("menu");
    // With 7 pixels per character the five parts take 9, 100, 121, 86 and 58. From x 10 they end
    // at 384, or 386 with the overlap, well inside 1000.
    QTest::newRow("wide: every part")
        << 1000
        << QStringList{"/", "a-long-folder/", "another-long-one/", "third-level/", "current/"}
        << QStringList{};
    // "..." takes 3 * 7 + 2 = 23. From x 10 it fits with "third-level/" and "current/" (10 + 23 +
    // 86 + 58 + 2 = 179), but another 121 for "another-long-one/" would give 300, past 250. The
    // parts dropped appear in the menu as full paths, from the root down.
    QTest::newRow("narrow: the left parts give way")
        << 250 << QStringList{"...", "third-level/", "current/"}
        << QStringList{"/", "/a-long-folder", "/a-long-folder/another-long-one"};
    QTest::newRow("too narrow even for one: the current stays")
        << 40 << QStringList{"...", "current/"}
        << QStringList{"/", "/a-long-folder", "/a-long-folder/another-long-one",
                       "/a-long-folder/another-long-one/third-level"};
}

// The visible buttons, left to right, and the entries of the "..." button's menu.
void TestBars::navBarDropsLeftButtons()
{
    QFETCH(int, width);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, menu);
    MNavBar *bar = panel->currentView()->navBar();
    bar->fCharWidth = 7.0f;
    bar->SetNavBar(QStringLiteral("/a-long-folder/another-long-one/third-level/current"));
    // The width changes after the path is set, so the bar has to fit its buttons again on the
    // resize and not just in SetNavBar().
    bar->resize(width, bar->height());
    QList<QPushButton *> visible;
    // findChildren() also returns hidden buttons, and in no promised left-to-right order, so they
    // are filtered here and sorted by x below. isVisibleTo(bar) asks whether a button would show
    // if the bar did.
    for (QPushButton *button : bar->findChildren<QPushButton *>()) {
        if (button->isVisibleTo(bar) && !button->text().isEmpty())
            visible << button;
    }
    std::sort(visible.begin(), visible.end(),
              [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QCOMPARE(TestBars::texts(visible), shown);
    // right() is the last pixel inside the button, hence the strict comparison. At width 40 the
    // bound is 10 + 23 + 58 + 2 = 93: "current/" starts at 33, is drawn 60 wide and ends at pixel
    // 92, outside the bar but as far left as it can be.
    QVERIFY(visible.last()->geometry().right() < qMax(width, 10 + 23 + 58 + 2));
    QStringList entries;
    // The menu is looked up even when no part was dropped; in the wide row it has to exist and be
    // empty.
    for (const QAction *action : bar->findChild<QMenu *>()->actions())
        entries << action->text();
    QCOMPARE(entries, menu);
}

// Panel rooted at <tmp>/home/u, showing <tmp>/home/u/docs.
void TestBars::navBarPress_data()
{
    // The folders are relative to the scratch folder, except "/", which stands for itself.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("treeRoot");
    // Above the tree's root the tree is rooted at the folder pressed.
    QTest::newRow("above the root") << "home/"
                                    << "home"
                                    << "home";
    QTest::newRow("the root") << "u/"
                              << "home/u"
                              << "home/u";
    QTest::newRow("the current directory") << "docs/"
                                           << "home/u/docs"
                                           << "home/u";
    QTest::newRow("the first button") << "/"
                                      << "/"
                                      << "/";
}

void TestBars::navBarPress()
{
    QFETCH(QString, button);
    QFETCH(QString, current);
    QFETCH(QString, treeRoot);
    // Changes the folder shown but not the tree's root, which is still home/u from the first
    // drive. The rows rely on this difference: pressing "docs/" must leave the root where it is,
    // pressing "home/" must move it up.
    panel->currentView()->setTreePath(path("home/u/docs"));
    QCOMPARE(panel->currentView()->currentFolder(), path("home/u/docs"));
    QPushButton *pressed = nullptr;
    // The loop goes on after a match, so the last button with that text is taken. If the scratch
    // folder itself lies below a folder called "home", the deeper one is still the one pressed.
    for (QPushButton *b : qAsConst(panel->currentView()->navBar()->lButtons)) {
        if (b->text() == button)
            pressed = b;
    }
    QVERIFY(pressed);
    // The press leads to another folder, and the bar may then replace its buttons. The guarded
    // pointer turns null if this one is deleted, and the release is then left out.
    QPointer<QPushButton> guard(pressed);
    QTest::mousePress(pressed, Qt::LeftButton);
    const auto full = [this](const QString &p) {
        return p == QLatin1String("/") ? p : path(p);
    };
    // Checked between press and release: the press alone has to change the folder, the list and
    // the tree's root.
    QCOMPARE(panel->currentView()->currentFolder(), full(current));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), full(current));
    QCOMPARE(panel->currentView()->rootPath(), full(treeRoot));
    if (guard)
        QTest::mouseRelease(guard, Qt::LeftButton);
}

void TestBars::navBarFontFromStyleSheet()
{
    qApp->setStyleSheet(QStringLiteral("QPushButton#NavBar { font-size: 31px; }"
                                       "QPushButton#DriveBar { font-size: 17px; }"));
    // A second panel is made because the one from init() was built before the style sheet was set.
    QScopedPointer<MPanel> styled(makePanel());
    QCOMPARE(styled->currentView()->navBar()->fontButton.pixelSize(), 31);
    QCOMPARE(styled->driveBar()->fontButton.pixelSize(), 17);
    // The character width is an average: the advance of these twenty digits in the button's font,
    // divided by 20. The expected value is computed in float, like the field, so that the two can
    // be compared.
    const QString digits = QStringLiteral("01234567890123456789");
    QCOMPARE(
        styled->currentView()->navBar()->fCharWidth,
        float(QFontMetrics(styled->currentView()->navBar()->fontButton).horizontalAdvance(digits))
            / 20.0f);
    QCOMPARE(styled->driveBar()->fCharWidth,
             float(QFontMetrics(styled->driveBar()->fontButton).horizontalAdvance(digits)) / 20.0f);
}

// "Home" and "Root" with 7 pixels per digit: 4 * 7 + 30 = 58 wide, 16 pixels apart.
void TestBars::driveBarGeometry()
{
    // With no drives the new bar starts out empty, so both buttons below are made after the
    // character width was set to 7.
    gstDrives.clear();
    QScopedPointer<MPanel> bare(makePanel());
    MDriveBar *bar = bare->driveBar();
    bar->fCharWidth = 7.0f;
    bar->MakeOneButton(QStringLiteral("Home"));
    bar->MakeOneButton(QStringLiteral("Root"));
    // The second button starts at 10 + 58 + 16 = 84.
    QCOMPARE(geometries(bar->lButtons), QList<QRect>({QRect(10, 4, 58, 22), QRect(84, 4, 58, 22)}));
}

void TestBars::driveBarButtons()
{
    MDriveBar *bar = panel->driveBar();
    QCOMPARE(texts(bar->lButtons), QStringList({"Home", "Root"}));
    // Icons have no comparison by value, so both are drawn at 16 pixels and compared as images.
    // The icon expected is QCommonStyle's own, whatever style the application runs with.
    const QImage drive = QCommonStyle().standardIcon(QStyle::SP_DriveHDIcon).pixmap(16).toImage();
    for (const QPushButton *button : qAsConst(bar->lButtons)) {
        QCOMPARE(button->objectName(), QStringLiteral("DriveBar"));
        QVERIFY(!button->isFlat());
        QVERIFY(button->autoFillBackground());
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QCOMPARE(button->icon().pixmap(16).toImage(), drive);
        QCOMPARE(button->geometry().y(), 4);
        QCOMPARE(button->height(), 22);
    }
    QCOMPARE(bar->lButtons.at(0)->x(), 10);
    // right() is x + width - 1, so the 1 gives the first pixel past the button and the 16 is the
    // gap. The width isn't fixed here, since this bar uses the real font.
    QCOMPARE(bar->lButtons.at(1)->x(), bar->lButtons.at(0)->geometry().right() + 1 + 16);
    QCOMPARE(bar->frameShape(), QFrame::StyledPanel);
    QCOMPARE(bar->frameShadow(), QFrame::Sunken);
}

void TestBars::driveBarEmpty()
{
    gstDrives.clear();
    QScopedPointer<MPanel> bare(makePanel());
    QVERIFY(bare->driveBar()->lButtons.isEmpty());
    // Waiting runs the event loop, so buttons whose deletion was put off until then are gone
    // before the check gives up. An empty bar still has its frame.
    QTRY_VERIFY(bare->driveBar()->findChildren<QPushButton *>().isEmpty());
    QCOMPARE(bare->driveBar()->frameShape(), QFrame::StyledPanel);
    QCOMPARE(bare->driveBar()->frameShadow(), QFrame::Sunken);
}

void TestBars::driveBarPressChangesOwnPanelOnly()
{
    // Both panels are built from the same drive list, so a press that reached the shared list or
    // the wrong panel would show in the checks on the other one.
    QScopedPointer<MPanel> other(makePanel());
    QCOMPARE(texts(other->driveBar()->lButtons), texts(panel->driveBar()->lButtons));
    QTest::mousePress(panel->driveBar()->lButtons.at(1), Qt::LeftButton);
    QCOMPARE(panel->currentView()->rootPath(), path("srv"));
    QCOMPARE(panel->currentView()->currentFolder(), path("srv"));
    QCOMPARE(panel->currentView()->listModel()->rootPath(), path("srv"));
    QCOMPARE(other->currentView()->rootPath(), path("home/u"));
    QCOMPARE(other->currentView()->listModel()->rootPath(), path("home/u"));
    QTest::mouseRelease(panel->driveBar()->lButtons.at(1), Qt::LeftButton);

    QTest::mousePress(panel->driveBar()->lButtons.at(0), Qt::LeftButton);
    QCOMPARE(panel->currentView()->rootPath(), path("home/u"));
    // The tree view is rooted one level above rootPath(): for the drive home/u its root index is
    // that of home, which makes the drive's folder itself a row of the tree.
    QCOMPARE(panel->currentView()->tree()->rootIndex(),
             panel->currentView()->treeModel()->index(path("home")));
    QTest::mouseRelease(panel->driveBar()->lButtons.at(0), Qt::LeftButton);
}

// A drive whose folder cannot be opened is greyed out, says why in its tooltip, and is passed
// over for the panel's first root; one that opens has its folder as tooltip.
void TestBars::driveWithoutFolder_data()
{
    // An empty reason stands for a drive that opens; the other reasons are the system's own error
    // texts, which the tooltip repeats.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("a file") << "file"
                            << "Not a directory";
    // A path that goes through a plain file fails as "Not a directory", not as a missing one.
    QTest::newRow("below a file") << "below file"
                                  << "Not a directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
    QTest::newRow("a folder") << "folder"
                              << "";
}

void TestBars::driveWithoutFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The drive folder gets its own scratch folder, since this test creates files and takes
    // permissions away.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString root = scratch.filePath("drive");
    // The kinds build on each other: "below a file" writes the same file as "file" and then points
    // one level below it, and "unreadable" starts as an ordinary folder. For "missing" nothing is
    // made.
    if (kind == "file" || kind == "below file")
        QVERIFY(testutil::writeFile(root, "x"));
    if (kind == "below file")
        root += "/inside";
    if (kind == "folder" || kind == "unreadable")
        QVERIFY(QDir().mkpath(root));
    if (kind == "unreadable") {
        QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions()));
        // Root can open a folder whatever its permissions say, so the row would prove nothing
        // there. The owner's rights are given back before QSKIP, which leaves the function, so
        // that the scratch folder can be removed.
        if (!testutil::permissionsEnforced(scratch.path())) {
            QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner);
            QSKIP("permissions are not enforced for this user (root)");
        }
    }
    gstDrives = {{root, QStringLiteral("Stick")}, {path("srv"), QStringLiteral("Root")}};
    QScopedPointer<MPanel> p(makePanel());
    QPushButton *stick = p->driveBar()->lButtons.at(0);
    // The button's state, its tooltip and the starting folder all follow from the one question
    // whether the reason is empty.
    QCOMPARE(stick->isEnabled(), reason.isEmpty());
    QCOMPARE(stick->toolTip(),
             reason.isEmpty() ? root : QStringLiteral("Cannot open ") + root + ": " + reason);
    QCOMPARE(p->driveBar()->lButtons.at(1)->toolTip(), path("srv"));
    const QString start = reason.isEmpty() ? root : path("srv");
    QCOMPARE(p->currentView()->rootPath(), start);
    // A click on the greyed-out button must change nothing; on the drive that opens it leads to
    // the folder already shown. So the same start folder is expected in both cases.
    QTest::mouseClick(stick, Qt::LeftButton);
    QCOMPARE(p->currentView()->rootPath(), start);
    // Gives the owner's rights back so that the scratch folder can be removed at the end of the
    // test.
    if (kind == "unreadable")
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner);
}

// The drive bar is read again with the fill level: a stick plugged in later can be pressed.
void TestBars::driveComesBackWithItsFolder()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString stick = scratch.filePath("media/stick");
    // The folder that exists comes first, and the stick's folder hasn't been made yet, so its
    // button starts greyed out.
    gstDrives = {{path("srv"), QStringLiteral("Root")}, {stick, QStringLiteral("Stick")}};
    QScopedPointer<MPanel> p(makePanel());
    // The same button is used to the end of the test, so reading the drives again has to update it
    // in place, not replace it.
    QPushButton *button = p->driveBar()->lButtons.at(1);
    QVERIFY(!button->isEnabled());
    QVERIFY(QDir().mkpath(stick));
    // The result of probe() may arrive later through the event loop, which is why the button's
    // state is waited for, here and after the folder is removed.
    p->probe();
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), stick);
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(p->currentView()->rootPath(), stick);
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(QDir(stick).removeRecursively());
    p->probe();
    QTRY_VERIFY(!button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("Cannot open ") + stick
                                    + QStringLiteral(": No such file or directory"));
}

QUORVEL_TEST_MAIN_WITHOUT_DAC(TestBars)
#include "tst_bars.moc"
