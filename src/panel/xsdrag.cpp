#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "aglobal.h"
#include "mlist.h"
#include "mtree.h"
#include "mydelegate.h"

namespace {

const QLatin1String csDragMarker("BlahBlah");

void repaintCell(QAbstractItemView *view, const QModelIndex &index)
{
    if (index.isValid())
        emit view->model()->dataChanged(index, index);
}

} // namespace

bool xs_isDragGesture(const QMouseEvent *event, const QPoint &ptStart)
{
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    return (event->pos() - ptStart).manhattanLength() >= QApplication::startDragDistance();
}

void xs_execDrag(QAbstractItemView *view, QTimer *pNudge)
{
    auto *drag = new QDrag(view);
    auto *mime = new QMimeData;
    mime->setText(csDragMarker);
    drag->setMimeData(mime);
    pNudge->start(100);
    // A drop inside the program runs its confirmation and the whole transfer in here.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    delete drag;
    delete pNudge;
}

// A drag from another program has no source; one from any other widget of ours is not a
// transfer of files either.
bool xs_isOwnDrag(const QDropEvent *event)
{
    QObject *source = event->source();
    if (!qobject_cast<MList *>(source) && !qobject_cast<MTree *>(source))
        return false;
    return event->mimeData() && event->mimeData()->text() == csDragMarker;
}

Qt::DropAction xs_dropAction(const QDropEvent *event)
{
    return event->keyboardModifiers() & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction;
}

// The toolkit looks at the modifiers of a drag only when the pointer moves, so without this a
// Shift pressed or released over a still pointer would not switch between copy and move.
void xs_nudgeMouse(int &iNudge)
{
    QPoint pos = QCursor::pos();
    if (iNudge == 0) {
        iNudge = 1;
        pos.rx() += 1;
    } else {
        iNudge = 0;
        pos.rx() -= 1;
    }
    QCursor::setPos(pos);
}

void xs_outlineCell(QAbstractItemView *view, myDelegate *pDelegate,
                    QPersistentModelIndex &indexLast, const QModelIndex &index)
{
    pDelegate->indexDrop = index;
    repaintCell(view, indexLast);
    repaintCell(view, index);
    indexLast = index;
}

void xs_clearOutline(QAbstractItemView *view, myDelegate *pDelegate,
                     const QPersistentModelIndex &indexRepaint)
{
    pDelegate->indexDrop = QModelIndex();
    repaintCell(view, indexRepaint);
}
