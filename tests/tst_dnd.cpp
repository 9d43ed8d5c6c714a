// SPDX-License-Identifier: GPL-2.0-or-later
#include <memory>

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "aglobal.h"
#include "dndutil.h"
#include "folderview.h"
#include "jobqueue.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "testutil.h"
#include "treesnapshot.h"

// Drag and drop offscreen. The offscreen platform runs no real drag (QDrag::exec returns at
// once), so a drag started here only says what it carries, and the target side is driven by
// hand-made drag events that carry the same. Real drags between windows are in tst_dnd_x11.
class TestDnd : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots by name: initTestCase once for the whole run, init and cleanup
    // around every data row of every test, and a slot ending in _data to fill the table of the
    // test it is named after. So even two rows of one test never share a scene.
    void initTestCase();
    void init();
    void cleanup();
    void listDragTakesSelection_data();
    void listDragTakesSelection();
    void listDragWithoutMarks();
    void treeDragTakesCurrentDirectory();
    void dragNeedsDistanceAndLeftButton_data();
    void dragNeedsDistanceAndLeftButton();
    void outlineFollowsPointer();
    void outlinedRowVanishes();
    void dropAction_data();
    void dropAction();
    void destination_data();
    void destination();
    void dropOnOwnFolderDoesNothing();
    void otherActionDoesNothing();
    void foreignDragIgnored_data();
    void foreignDragIgnored();
    void nudgeMovesOnePixelAndBack();

private:
    // Sends a drag move alone, with no enter event before it, so a test that needs the enter has
    // to deliver one itself.
    void hover(QAbstractItemView *view, const QPoint &pos,
               Qt::KeyboardModifiers mods = Qt::NoModifier);
    QString dropAndAnswer(QAbstractItemView *view, const QPoint &pos, const QString &button,
                          Qt::KeyboardModifiers mods = Qt::NoModifier);
    bool outlinedOnScreen(QAbstractItemView *view, const QModelIndex &index) const;
    void startDrag(const QStringList &names);

    // Owned by the test object: made in init and deleted in cleanup, so it is only usable inside a
    // running test.
    dndutil::Scene *scene = nullptr;
    // The events take a pointer to this object, not a copy. Neither init nor cleanup resets it, so
    // what startDrag or carry puts in stays there for later tests. A test whose result depends on
    // the dragged paths has to fill it first.
    QMimeData mime;
};

void TestDnd::initTestCase()
{
    testutil::installQuietHandler();
    // Until the first startDrag or carry, the hand-made events carry this text.
    mime.setText(QStringLiteral("BlahBlah"));
}

void TestDnd::init()
{
    scene = new dndutil::Scene;
    QVERIFY(scene->tmp.isValid());
    QVERIFY(scene->ready());
}

void TestDnd::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test function at once, so the scene is deleted
    // here and not at the end of each test.
    delete scene;
    scene = nullptr;
}

void TestDnd::hover(QAbstractItemView *view, const QPoint &pos, Qt::KeyboardModifiers mods)
{
    // Both actions are offered, which leaves the choice between them to the view and the
    // modifiers.
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    FolderViewDriver::deliver(view, &move);
}

// Drops at pos and answers the box that the drop brings up; returns the box's text, or a null
// string when none came.
QString TestDnd::dropAndAnswer(QAbstractItemView *view, const QPoint &pos, const QString &button,
                               Qt::KeyboardModifiers mods)
{
    QString text;
    // The answerer has to exist before the drop, because text is read as soon as drop returns. The
    // text is copied before the button is pressed, while the box is still up. If no box comes,
    // text stays null, which callers can tell from a box with an empty text.
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        text = box->text();
        BoxAnswerer::press(box, button);
    });
    // The last argument names the target view, so the driver made for panel 1 also serves drops on
    // panel 2.
    FolderViewDriver(scene->p1).drop(pos, &mime, mods, view);
    return text;
}

// Drags names from panel 1's list; the hand-made drag events then carry what that drag carried.
void TestDnd::startDrag(const QStringList &names)
{
    dndutil::DragWatch watch(scene->host);
    FolderViewDriver(scene->p1).startDrag(names);
    // A failure here returns from this helper only, not from the test that called it. The test is
    // marked as failed but runs on, with mime still holding its earlier content.
    QCOMPARE(watch.drags.size(), 1);
    dndutil::carry(mime, watch.drags.first());
}

// Whether the window as last painted shows the blue frame on the cell's top edge.
bool TestDnd::outlinedOnScreen(QAbstractItemView *view, const QModelIndex &index) const
{
    const QRect cell = view->visualRect(index);
    // The sample is taken in the middle of the cell, one pixel below its top. The grab below
    // covers the whole window, so the point is mapped from the viewport to the host. It then
    // indexes the image directly, which holds at a device pixel ratio of 1.
    const QPoint edge
        = view->viewport()->mapTo(scene->host, QPoint(cell.center().x(), cell.top() + 1));
    // The grab does not wait for a pending repaint. Views repaint from the event loop, so callers
    // poll this function with QTRY_VERIFY instead of asking once.
    const QImage shot = scene->host->screen()->grabWindow(scene->host->winId()).toImage();
    return shot.pixelColor(edge) == QColor(Qt::blue);
}

void TestDnd::listDragTakesSelection_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // f2.txt is named before f1.txt so that a result sorted by name or by row would not match.
    QTest::newRow("two files, in selection order")
        << QStringList{"f2.txt", "f1.txt"} << QStringList{"left/f2.txt", "left/f1.txt"};
    QTest::newRow("a directory") << QStringList{"sub"} << QStringList{"left/sub"};
    QTest::newRow("dot-dot left out") << QStringList{"f1.txt", ".."} << QStringList{"left/f1.txt"};
    QTest::newRow("dot-dot alone drags nothing") << QStringList{".."} << QStringList();
}

// With nothing marked, the drag takes the row it starts on, and a press on an unmarked row
// clears the marks of the others.
void TestDnd::listDragWithoutMarks()
{
    MList *list = scene->p1->currentView()->list();
    QWidget *vp = list->viewport();
    // Marks f1.txt, so that the check at the end would also see f1.txt if the press on f2.txt
    // failed to clear it.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier,
                      FolderViewDriver(scene->p1).rowPoint("f1.txt"));
    const QPoint start = FolderViewDriver(scene->p1).rowPoint("f2.txt");
    dndutil::DragWatch watch(scene->host);
    FolderViewDriver::sendMouse(vp, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
                                start);
    // A move event has no button of its own; the held button goes in the second argument. The 20
    // pixels are meant to pass the start distance, which is 10 by default in Qt.
    FolderViewDriver::sendMouse(vp, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton,
                                start + QPoint(20, 0));
    QCOMPARE(watch.only(), QStringList{scene->path("left/f2.txt")});
}

void TestDnd::listDragTakesSelection()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    MList *list = scene->p1->currentView()->list();
    // Starts from a valid index, so the check further down shows that the drag cleared it and not
    // merely that it was never set.
    list->indexLastDrop = FolderViewDriver(scene->p1).row("f1.txt");
    dndutil::DragWatch watch(scene->host);
    FolderViewDriver(scene->p1).startDrag(names);
    QStringList paths;
    for (const QString &relative : qAsConst(expected))
        paths << scene->path(relative);
    QCOMPARE(watch.only(), paths);
    // What a drop reads from the drag's data: the same paths, in the same order.
    const std::unique_ptr<QMimeData> data(xs_dragMimeData(watch.drags.first()));
    QCOMPARE(NameBytes::display(xs_dragSources(data.get())), paths);
    QVERIFY(!list->indexLastDrop.isValid());
    // The drag object and its nudge timer go with the drag.
    QVERIFY(list->findChildren<QDrag *>().isEmpty());
    // Only direct children count: a timer that belongs to some child object of the list does not
    // fail the check.
    QVERIFY(list->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void TestDnd::treeDragTakesCurrentDirectory()
{
    MTree *tree = scene->p1->currentView()->tree();
    // The model fills in directories in the background. The item's point is asked for only after
    // left has its one child row, and the test fails if that row does not come within the timeout.
    QVERIFY(QTest::qWaitFor([this] {
        return scene->p1->currentView()->treeModel()->rowCount(
                   scene->p1->currentView()->treeModel()->index(scene->path("left")))
               == 1;
    }));
    const QPoint start = scene->treePoint(scene->p1, "left/sub");
    dndutil::DragWatch watch(scene->host);
    FolderViewDriver::sendMouse(tree->viewport(), QEvent::MouseButtonPress, Qt::LeftButton,
                                Qt::LeftButton, start);
    // The press alone already changes the current folder, before any movement. The drag that
    // follows has to carry this same folder.
    QCOMPARE(scene->p1->currentView()->currentFolder(), scene->path("left/sub"));
    FolderViewDriver::sendMouse(tree->viewport(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton,
                                start + QPoint(0, 30));
    QCOMPARE(watch.only(), QStringList{scene->path("left/sub")});
    QVERIFY(tree->findChildren<QDrag *>().isEmpty());
}

void TestDnd::dragNeedsDistanceAndLeftButton_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("starts");
    // Read from the application instead of fixed, so the rows stay on either side of the limit
    // whatever the setting. With a distance of 10, a move of 9 must not start a drag and a move of
    // 10 must, so the limit itself counts as far enough.
    const int d = QApplication::startDragDistance();
    QTest::newRow("one pixel short") << d - 1 << int(Qt::LeftButton) << false;
    QTest::newRow("exactly the distance") << d << int(Qt::LeftButton) << true;
    // Both button rows go 20 pixels past the limit, so the distance cannot be what stops the drag.
    QTest::newRow("right button held") << d + 20 << int(Qt::RightButton) << false;
    QTest::newRow("no button held") << d + 20 << int(Qt::NoButton) << false;
}

void TestDnd::dragNeedsDistanceAndLeftButton()
{
    QFETCH(int, distance);
    QFETCH(int, held);
    QFETCH(bool, starts);
    QWidget *vp = scene->p1->currentView()->list()->viewport();
    const QPoint start = FolderViewDriver(scene->p1).rowPoint("f1.txt");
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, start);
    dndutil::DragWatch watch(scene->host);
    // A press needs a real button. In the row with no button held, the press is a left one and
    // only the move that follows reports nothing held, as if the release had gone unseen.
    const auto button = Qt::MouseButton(held == int(Qt::NoButton) ? int(Qt::LeftButton) : held);
    FolderViewDriver::sendMouse(vp, QEvent::MouseButtonPress, button, button, start);
    // Split over both axes: the distance is a Manhattan length.
    const QPoint step(distance / 2, distance - distance / 2);
    FolderViewDriver::sendMouse(vp, QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(held),
                                start + step);
    QCOMPARE(watch.drags.size(), starts ? 1 : 0);
    if (starts)
        QCOMPARE(watch.only(), QStringList{scene->path("left/f1.txt")});
}

// Checks each step twice: the delegate's indexDrop, which has to be right as soon as the event
// returns, and the painted frame, which follows with the next repaint and is therefore polled.
void TestDnd::outlineFollowsPointer()
{
    MPanel *p2 = scene->p2;
    MList *list = p2->currentView()->list();
    const QModelIndex dir = FolderViewDriver(p2).row("dir");
    const QModelIndex file = FolderViewDriver(p2).row("file.txt");
    QDragEnterEvent enter(FolderViewDriver(p2).rowPoint("dir"), Qt::CopyAction | Qt::MoveAction,
                          &mime, Qt::LeftButton, Qt::NoModifier);
    FolderViewDriver::deliver(list, &enter);
    hover(list, FolderViewDriver(p2).rowPoint("dir"));
    QCOMPARE(list->pDelegate->indexDrop, dir);
    QTRY_VERIFY(outlinedOnScreen(list, dir));
    hover(list, FolderViewDriver(p2).rowPoint("file.txt"));
    QCOMPARE(list->pDelegate->indexDrop, file);
    QTRY_VERIFY(outlinedOnScreen(list, file));
    QTRY_VERIFY(!outlinedOnScreen(list, dir));
    // Empty space has no row to outline, and the last outlined row keeps its frame there instead
    // of losing it.
    hover(list, FolderViewDriver(p2).rowPoint(QString()));
    QCOMPARE(list->pDelegate->indexDrop, file);
    QVERIFY(list->indexLastDrop == file);

    QDragLeaveEvent leave;
    FolderViewDriver::deliver(list, &leave);
    QVERIFY(!list->pDelegate->indexDrop.isValid());
    QTRY_VERIFY(!outlinedOnScreen(list, file));

    // The drop needs a real source path to bring up its box. A drop ends a drag without a leave
    // event, so the drop has to clear the outline by itself; answering No keeps the files as they
    // are while that is checked.
    dndutil::carry(mime, NameBytes::fromText(QStringList{scene->path("left/f1.txt")}));
    dropAndAnswer(list, FolderViewDriver(p2).rowPoint("dir"), "No");
    QVERIFY(!list->pDelegate->indexDrop.isValid());
    QTRY_VERIFY(!outlinedOnScreen(list, dir));

    // The tree outlines its items the same way.
    MTree *tree = p2->currentView()->tree();
    const QModelIndex item = p2->currentView()->treeModel()->index(scene->path("right/dir2"));
    hover(tree, scene->treePoint(p2, "right/dir2"));
    QCOMPARE(tree->pDelegate->indexDrop, item);
    QTRY_VERIFY(outlinedOnScreen(tree, item));
    hover(tree, scene->treePoint(p2, QString()));
    QCOMPARE(tree->pDelegate->indexDrop, item);
    FolderViewDriver::deliver(tree, &leave);
    QVERIFY(!tree->pDelegate->indexDrop.isValid());
    QTRY_VERIFY(!outlinedOnScreen(tree, item));
}

// The remembered cell follows the model: a row that goes away between two hovers is not
// repainted under another row's name.
void TestDnd::outlinedRowVanishes()
{
    MPanel *p2 = scene->p2;
    MList *list = p2->currentView()->list();
    // Makes file.txt the remembered cell, whose row is then removed underneath it.
    hover(list, FolderViewDriver(p2).rowPoint("file.txt"));
    QVERIFY(QFile::remove(scene->path("right/file.txt")));
    // The model learns of the removal from the file system some time later, so the row is polled
    // until it is gone. No drag event is sent in between: the remembered index has to turn invalid
    // through the model alone.
    QTRY_VERIFY(!FolderViewDriver(p2).row("file.txt").isValid());
    QVERIFY(!list->indexLastDrop.isValid());
    // Looked up only after the removal, because a plain QModelIndex taken earlier is not updated
    // when rows change.
    const QModelIndex dir = FolderViewDriver(p2).row("dir");
    hover(list, FolderViewDriver(p2).rowPoint("dir"));
    QVERIFY(list->indexLastDrop == dir);
    QTRY_VERIFY(outlinedOnScreen(list, dir));
}

void TestDnd::dropAction_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("lead");
    // The lead is the box text up to the path; the test appends the full path of right/dir to it.
    const QString copy = QStringLiteral("Copy selected files to folder: \n\n");
    const QString move = QStringLiteral("Move selected files to folder: \n\n");
    QTest::newRow("none") << int(Qt::NoModifier) << int(Qt::CopyAction) << copy;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << int(Qt::MoveAction) << move;
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << int(Qt::CopyAction) << copy;
    QTest::newRow("Alt") << int(Qt::AltModifier) << int(Qt::CopyAction) << copy;
    // Shift decides: it gives a move even together with Ctrl and Alt, while Ctrl or Alt without it
    // gives a copy.
    QTest::newRow("Shift+Ctrl+Alt")
        << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << int(Qt::MoveAction)
        << move;
}

void TestDnd::dropAction()
{
    QFETCH(int, mods);
    QFETCH(int, action);
    QFETCH(QString, lead);
    const auto modifiers = Qt::KeyboardModifiers(mods);
    MList *list = scene->p2->currentView()->list();
    const QPoint pos = FolderViewDriver(scene->p2).rowPoint("dir");
    // Built here instead of through hover, because the accepted flag and the chosen action are
    // read back from the event afterwards.
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    FolderViewDriver::deliver(list, &move);
    // Qt creates drop and drag move events as ignored, so this is true only if a handler accepted
    // the event.
    QVERIFY(move.isAccepted());
    QCOMPARE(int(move.dropAction()), action);

    startDrag({"f1.txt"});
    // Taken after the drag and before the drop, so the comparison covers just the drop and its No.
    const QStringList before = TreeSnapshot(scene->root).describe();
    QCOMPARE(dropAndAnswer(list, pos, "No", modifiers), lead + scene->path("right/dir"));
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

void TestDnd::destination_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("expected");
    QTest::newRow("list, directory row") << "right" << false << "dir"
                                         << "right/dir";
    // A file cannot take the drop, so its row stands for the folder being shown. A directory row,
    // as above, takes the drop itself.
    QTest::newRow("list, file row") << "right" << false << "file.txt"
                                    << "right";
    QTest::newRow("list, empty space") << "right" << false << ""
                                       << "right";
    QTest::newRow("list, dot-dot row") << "right" << false << ".."
                                       << "";
    QTest::newRow("list, empty space of an empty dir") << "right/dir2" << false << ""
                                                       << "right/dir2";
    QTest::newRow("tree, item") << "right" << true << "right/dir"
                                << "right/dir";
    // The shown folder is right/dir, yet the drop goes to right: the item under the pointer wins
    // over the current folder.
    QTest::newRow("tree, top item") << "right/dir" << true << "right"
                                    << "right";
    // With no item under the pointer, the tree falls back to the current folder.
    QTest::newRow("tree, below the last item") << "right/dir2" << true << ""
                                               << "right/dir2";
}

// Copies f1.txt from panel 1 into the place of panel 2 where it is dropped; Yes runs the copy.
void TestDnd::destination()
{
    QFETCH(QString, shown);
    QFETCH(bool, tree);
    QFETCH(QString, place);
    QFETCH(QString, expected);
    MPanel *p2 = scene->p2;
    p2->currentView()->setTreePath(scene->path(shown));
    // Row and item positions are only meaningful once the panel shows the new folder, so both
    // checks come before any point is computed.
    QVERIFY(dndutil::Scene::listShows(p2, scene->path(shown)));
    QCOMPARE(p2->currentView()->currentFolder(), scene->path(shown));
    // The two views have different pointer types, and the conditional needs one cast to the shared
    // base class before the other converts to it.
    QAbstractItemView *view = tree ? static_cast<QAbstractItemView *>(p2->currentView()->tree())
                                   : p2->currentView()->list();
    const QPoint pos = tree ? scene->treePoint(p2, place) : FolderViewDriver(p2).rowPoint(place);

    startDrag({"f1.txt"});
    const QString dest = scene->path(expected);
    QString text;
    // The answerer is set up here instead of through dropAndAnswer, because the test also reads
    // the drop event and counts the boxes afterwards.
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        text = box->text();
        BoxAnswerer::press(box, "Yes");
    });
    // The events come in the order a real drag has: enter, move, drop.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    FolderViewDriver::deliver(view, &enter);
    hover(view, pos);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    FolderViewDriver::deliver(view, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(int(drop.dropAction()), int(Qt::CopyAction));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(text, QStringLiteral("Copy selected files to folder: \n\n") + dest);
    JobQueue &queue = scene->jobs->queue();
    // Yes has to queue exactly one job, and its status is read to check the destination and source
    // apart from the copied file.
    QCOMPARE(queue.jobs().size(), 1);
    QCOMPARE(queue.status(queue.jobs().first()).csDestination, dest);
    QCOMPARE(queue.status(queue.jobs().first()).slSources, QStringList{scene->path("left/f1.txt")});
    // The job finishes after the drop has returned, so the new file is polled for. The original
    // must still have its content, which tells a copy from a move.
    QTRY_COMPARE(testutil::readFile(dest + "/f1.txt"), dndutil::baF1);
    QCOMPARE(testutil::readFile(scene->path("left/f1.txt")), dndutil::baF1);
}

// The items' own folder, by any of its names: nothing is asked and nothing changes.
void TestDnd::dropOnOwnFolderDoesNothing()
{
    MPanel *p1 = scene->p1;
    startDrag({"f1.txt", "f2.txt"});
    const QStringList before = TreeSnapshot(scene->root).describe();
    // No would close a box if one came, so a wrong box makes the test fail instead of hang. The
    // two drops are on empty space and on a file row, and both stand for the folder left, where
    // the dragged files already are.
    QVERIFY(
        dropAndAnswer(p1->currentView()->list(), FolderViewDriver(p1).rowPoint(""), "No").isNull());
    QVERIFY(dropAndAnswer(p1->currentView()->list(), FolderViewDriver(p1).rowPoint("f2.txt"), "No")
                .isNull());
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

// Only copy and move run a command: any other action asks nothing and starts no job.
void TestDnd::otherActionDoesNothing()
{
    const QStringList before = TreeSnapshot(scene->root).describe();
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes,
                         [](QMessageBox *box) { BoxAnswerer::press(box, "Yes"); });
    // Called directly because the hand-made events offer only copy and move, so a link action
    // would not arise from them. The answerer says Yes, so a box shown by mistake would go on to
    // start a job and fail the queue check too.
    scene->p2->gotDrop(Qt::LinkAction, NameBytes::fromText(scene->path("right/dir")),
                       NameBytes::fromText(QStringList{scene->path("left/f1.txt")}));
    QCOMPARE(answerer.seen.size(), 0);
    QVERIFY(scene->jobs->queue().jobs().isEmpty());
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

void TestDnd::foreignDragIgnored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    // The same text as mime starts with, which shows that the text alone does not get a drag
    // accepted.
    QTest::newRow("the marker text from outside") << "BlahBlah"
                                                  << "";
    QTest::newRow("other text") << "hello"
                                << "";
    QTest::newRow("a file from a file manager") << ""
                                                << "file:///etc/hostname";
}

// A drag from another program has no source widget. It is refused on entry, so the
// application delivers neither its moves nor its drop.
void TestDnd::foreignDragIgnored()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QMimeData data;
    // An empty column leaves that format out of the data altogether, instead of adding an empty
    // value.
    if (!text.isEmpty())
        data.setText(text);
    if (!url.isEmpty())
        data.setUrls({QUrl(url)});
    const QStringList before = TreeSnapshot(scene->root).describe();
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes,
                         [](QMessageBox *box) { BoxAnswerer::press(box, "Yes"); });
    // Without the casts the braces would hold two different pointer types, and the loop could not
    // deduce one.
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(scene->p2->currentView()->list()),
          static_cast<QAbstractItemView *>(scene->p2->currentView()->tree())}) {
        const QPoint pos = view == scene->p2->currentView()->list()
                               ? FolderViewDriver(scene->p2).rowPoint("dir")
                               : scene->treePoint(scene->p2, "right/dir");
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // Sent through QApplication, which remembers the widget that accepted the enter as the
        // target of the drag. With none accepted, the move and the drop below reach no widget, so
        // the drop event stays ignored.
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
    }
    // A refused drag must not leave an outline in either view.
    QVERIFY(!scene->p2->currentView()->list()->pDelegate->indexDrop.isValid());
    QVERIFY(!scene->p2->currentView()->tree()->pDelegate->indexDrop.isValid());
    QCOMPARE(answerer.seen.size(), 0);
    QVERIFY(scene->jobs->queue().jobs().isEmpty());
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

void TestDnd::nudgeMovesOnePixelAndBack()
{
    MList *list = scene->p1->currentView()->list();
    // A known starting point, with room for the pointer to move one pixel to the right.
    QCursor::setPos(300, 200);
    QCOMPARE(list->iNudge, 0);
    // iNudge holds the phase: at 0 the call moves right, from 300 to 301, and sets it to 1; at 1
    // it moves back to 300 and returns to 0. Calls therefore have to come in pairs to leave the
    // pointer where it was.
    list->nudgeMouse();
    QCOMPARE(QCursor::pos(), QPoint(301, 200));
    QCOMPARE(list->iNudge, 1);
    list->nudgeMouse();
    QCOMPARE(QCursor::pos(), QPoint(300, 200));
    QCOMPARE(list->iNudge, 0);
    // The tree goes through the same two steps, starting from the restored position.
    scene->p1->currentView()->tree()->nudgeMouse();
    QCOMPARE(QCursor::pos(), QPoint(301, 200));
    scene->p1->currentView()->tree()->nudgeMouse();
    QCOMPARE(QCursor::pos(), QPoint(300, 200));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDnd)
#include "tst_dnd.moc"
