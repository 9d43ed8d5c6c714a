// SPDX-License-Identifier: GPL-2.0-or-later
#include "folderviewdriver.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QtTest>

#include "folderview.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"

namespace {

// Turns file names and key texts into model indexes, viewport points and Qt events, and sends
// those to the list or tree of a folder view. Calls go through view(), which settles the target
// anew, so a test can switch tabs between two calls. Names are looked up among the rows the model
// holds at that moment, which is why waitForFolder() comes before the calls that name rows. Mouse
// and drag events go to the viewport, in whose coordinates the points are given.
struct ViewportAccess : QAbstractItemView
{
    using QAbstractItemView::viewportEvent;
};

} // namespace

FolderViewDriver::FolderViewDriver(FolderView *view)
    : pView(view)
{
}

FolderViewDriver::FolderViewDriver(MPanel *panel)
    : pPanel(panel)
{
}

FolderView *FolderViewDriver::view() const
{
    // Both pointers turn null when their widget is destroyed, and the result is then null.
    // waitForFolder() allows for that; the other methods need a live view.
    return pPanel ? pPanel->currentView() : pView.data();
}

bool FolderViewDriver::waitForFolder(const QString &dir) const
{
    return QTest::qWaitFor([&] {
        // Fetched again at each try, as the current tab may change during the wait. The status
        // text is cut at its first " has ", so "/tmp/a has ..." gives "/tmp/a", and dir must not
        // contain " has " itself.
        FolderView *v = view();
        return v && v->listModel()->rootPath() == dir
               && v->statusRight()->text().section(QStringLiteral(" has "), 0, 0) == dir;
    });
}

bool FolderViewDriver::focus(QWidget *target) const
{
    QWidget *w = target ? target : view()->list();
    QWidget *window = w->window();
    window->activateWindow();
    // A widget has the keyboard focus only in an active window, so hasFocus() could not become
    // true without this step.
    if (!QTest::qWaitForWindowActive(window))
        return false;
    w->setFocus();
    return QTest::qWaitFor([w] { return w->hasFocus(); });
}

QModelIndex FolderViewDriver::row(const QString &name, int column) const
{
    const FolderView *v = view();
    const QModelIndex root = v->list()->rootIndex();
    for (int i = 0; i < v->listModel()->rowCount(root); ++i) {
        const QModelIndex index = v->listModel()->index(i, 0, root);
        // The name is read from column 0 and the index then moved sideways to the column asked
        // for. A name that is not shown gives an invalid index.
        if (v->listModel()->fileName(index) == name)
            return index.sibling(i, column);
    }
    return QModelIndex();
}

QStringList FolderViewDriver::rowNames() const
{
    const FolderView *v = view();
    const QModelIndex root = v->list()->rootIndex();
    QStringList names;
    for (int i = 0; i < v->listModel()->rowCount(root); ++i)
        names << v->listModel()->fileName(v->listModel()->index(i, 0, root));
    return names;
}

QString FolderViewDriver::currentName() const
{
    const QModelIndex current = view()->list()->currentIndex();
    return current.isValid() ? view()->listModel()->fileName(current.sibling(current.row(), 0))
                             : QString();
}

QStringList FolderViewDriver::markedNames() const
{
    QStringList names;
    // selectedRows() reports a row only when all its columns are selected. Its order need not be
    // that of the list, hence the sort below.
    const QModelIndexList rows = view()->list()->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows)
        names << view()->listModel()->fileName(index);
    names.sort();
    return names;
}

void FolderViewDriver::setCursor(const QString &name) const
{
    view()->list()->selectionModel()->setCurrentIndex(row(name), QItemSelectionModel::NoUpdate);
}

bool FolderViewDriver::selectRows(const QStringList &names) const
{
    QItemSelectionModel *selection = view()->list()->selectionModel();
    // The marks add up from here, since the Select flag clears nothing. An empty list therefore
    // just clears them and succeeds, while a missing name leaves those before it marked.
    selection->clearSelection();
    for (const QString &name : names) {
        const QModelIndex index = row(name);
        if (!index.isValid())
            return false;
        selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}

bool FolderViewDriver::press(const QString &keys) const
{
    QWidget *window = view()->window();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    // A key sequence holds at most four keys; longer input needs several calls.
    const QKeySequence sequence(keys);
    for (int i = 0; i < sequence.count(); ++i) {
        // Key and modifiers share one number: "Shift+Down" splits into Key_Down and ShiftModifier.
        // The focus widget is asked for at every key, because the key before may have moved the
        // focus.
        const int key = sequence[uint(i)];
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    }
    return true;
}

QPoint FolderViewDriver::rowPoint(const QString &name) const
{
    MList *list = view()->list();
    // This point is blank only while the rows leave the bottom of the viewport free. Nothing is
    // scrolled here, so a named row has to be in sight.
    if (name.isEmpty())
        return QPoint(40, list->viewport()->height() - 5);
    return list->visualRect(row(name)).center();
}

QPoint FolderViewDriver::treePoint(const QString &path) const
{
    MTree *tree = view()->tree();
    if (path.isEmpty())
        return QPoint(20, tree->viewport()->height() - 5);
    // The folder's parents must be expanded, or the item has no rectangle to take the centre of.
    return tree->visualRect(view()->treeModel()->index(path)).center();
}

void FolderViewDriver::clickRow(const QString &name, Qt::KeyboardModifiers mods) const
{
    QTest::mouseClick(view()->list()->viewport(), Qt::LeftButton, mods, rowPoint(name));
}

void FolderViewDriver::doubleClickRow(const QString &name) const
{
    QWidget *vp = view()->list()->viewport();
    // Worked out once, so that the later events need no lookup of a row that the double click may
    // have taken out of view.
    const QPoint pos = rowPoint(name);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, pos);
}

void FolderViewDriver::startDrag(const QStringList &names) const
{
    QWidget *vp = view()->list()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, rowPoint(names.first()));
    for (const QString &name : names)
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, rowPoint(name));
    const QPoint start = rowPoint(names.first());
    // names must not be empty. In the move that follows, the left button is passed as held and not
    // as the cause, which is how Qt reports a move during a press.
    sendMouse(vp, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
    sendMouse(vp, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(20, 0));
}

void FolderViewDriver::dragOver(const QPoint &pos, const QMimeData *mime,
                                Qt::KeyboardModifiers mods, QAbstractItemView *target) const
{
    QAbstractItemView *to = listOr(target);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    deliver(to, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    deliver(to, &move);
}

void FolderViewDriver::drop(const QPoint &pos, const QMimeData *mime, Qt::KeyboardModifiers mods,
                            QAbstractItemView *target) const
{
    QAbstractItemView *to = listOr(target);
    // The view gets its enter and move first, because QAbstractItemView works out the drop
    // position during the move.
    dragOver(pos, mime, mods, to);
    QDropEvent dropped(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    deliver(to, &dropped);
}

bool FolderViewDriver::deliver(QAbstractItemView *view, QEvent *event)
{
    // viewportEvent() is protected; the using declaration in ViewportAccess makes its member
    // pointer reachable. The pointer's class is still QAbstractItemView, so no cast is needed, and
    // the call is virtual: an override in the actual view runs.
    return (view->*(&ViewportAccess::viewportEvent))(event);
}

void FolderViewDriver::sendMouse(QWidget *viewport, QEvent::Type type, Qt::MouseButton button,
                                 Qt::MouseButtons held, const QPoint &pos,
                                 Qt::KeyboardModifiers mods)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, held, mods);
    QApplication::sendEvent(viewport, &event);
}

QAbstractItemView *FolderViewDriver::listOr(QAbstractItemView *target) const
{
    return target ? target : view()->list();
}
