// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "mlist.h"
#include "mtree.h"
#include "mydelegate.h"
#include "namebytes.h"
#include "uiglobal.h"

namespace {

const QLatin1String csDragMarker("BlahBlah");
// The dragged paths as they are on disk, each ended by a NUL: no path holds one.
const QLatin1String csPathsFormat("application/x-quorvel-paths");

void repaintCell(QAbstractItemView *view, const QModelIndex &index)
{
    if (index.isValid())
        emit view->model()->dataChanged(index, index);
}

// A drag from another program has no source; one from any other widget of ours is not a
// transfer of files either.
bool isOwnDrag(const QDropEvent *event)
{
    QObject *source = event->source();
    if (!qobject_cast<MList *>(source) && !qobject_cast<MTree *>(source))
        return false;
    return event->mimeData() && event->mimeData()->text() == csDragMarker;
}

Qt::DropAction dropAction(const QDropEvent *event)
{
    return event->keyboardModifiers() & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction;
}

} // namespace

bool xs_isDragGesture(const QMouseEvent *event, const QPoint &ptStart)
{
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    return (event->pos() - ptStart).manhattanLength() >= QApplication::startDragDistance();
}

QMimeData *xs_dragMimeData(const QList<QByteArray> &sources)
{
    auto *mime = new QMimeData;
    mime->setText(csDragMarker);
    QByteArray paths;
    // Percent-encoded bytes: a name that is not UTF-8 arrives as itself. Another program gets
    // only what is on disk: a row inside an archive has no file of its own to open.
    QList<QUrl> urls;
    for (const QByteArray &path : sources) {
        paths += path + '\0';
        struct stat st;
        if (::lstat(path.constData(), &st) == 0)
            urls << NameBytes::toUrl(path);
    }
    mime->setData(csPathsFormat, paths);
    mime->setUrls(urls);
    return mime;
}

QList<QByteArray> xs_dragSources(const QMimeData *mime)
{
    QList<QByteArray> sources;
    if (!mime)
        return sources;
    const QByteArray paths = mime->data(csPathsFormat);
    int iStart = 0;
    for (int iEnd = paths.indexOf('\0'); iEnd >= 0; iEnd = paths.indexOf('\0', iStart)) {
        sources << paths.mid(iStart, iEnd - iStart);
        iStart = iEnd + 1;
    }
    return sources;
}

void xs_execDrag(QAbstractItemView *view, const QList<QByteArray> &sources, QTimer *pNudge)
{
    auto *drag = new QDrag(view);
    drag->setMimeData(xs_dragMimeData(sources));
    pNudge->start(100);
    // A drop inside the program runs its confirmation and the whole transfer in here.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    delete drag;
    delete pNudge;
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

void xs_dragEnter(QDragEnterEvent *event)
{
    if (isOwnDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void xs_dragMove(QAbstractItemView *view, myDelegate *pDelegate, QPersistentModelIndex &indexLast,
                 QDragMoveEvent *event)
{
    const QModelIndex index = view->indexAt(event->pos());
    if (index.isValid()) {
        pDelegate->indexDrop = index;
        repaintCell(view, indexLast);
        repaintCell(view, index);
        indexLast = index;
    }
    event->setDropAction(dropAction(event));
    event->accept();
}

void xs_dragLeave(QAbstractItemView *view, myDelegate *pDelegate,
                  const QPersistentModelIndex &indexLast, QDragLeaveEvent *event)
{
    event->accept();
    // The outlined cell is the one remembered last, which the model keeps up to date.
    const bool bOutlined = pDelegate->indexDrop.isValid();
    pDelegate->indexDrop = QModelIndex();
    if (bOutlined)
        repaintCell(view, indexLast);
}

Qt::DropAction xs_acceptDrop(QAbstractItemView *view, myDelegate *pDelegate,
                             const QPersistentModelIndex &indexLast, QDropEvent *event)
{
    pDelegate->indexDrop = QModelIndex();
    repaintCell(view, indexLast);
    const Qt::DropAction action = dropAction(event);
    event->setDropAction(action);
    event->accept();
    return action;
}

Qt::DropAction xs_acceptPlainDrop(QDropEvent *event)
{
    const Qt::DropAction action = dropAction(event);
    event->setDropAction(action);
    event->accept();
    return action;
}
