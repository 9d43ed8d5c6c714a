// SPDX-License-Identifier: GPL-2.0-or-later
#include "mtree.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QTimer>

#include "folderview.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "uiglobal.h"

MTree::MTree(FolderView *parent)
    : QTreeView(parent)
    , pDelegate(new myDelegate)
    , pView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setIndentation(15);
    setItemDelegate(pDelegate);
    // Tab reaches keyPressEvent, and so the panel, only with tab key navigation on.
    setTabKeyNavigation(true);
}

MTree::~MTree()
{
    delete pDelegate;
}

// A new model brings a new selection model, so this is needed after every setModel.
void MTree::startChangeWatcher()
{
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MTree::currentRowChanged);
}

void MTree::currentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    emit folderChanged(current);
}

// The panel takes its command keys first; every other key keeps its usual meaning.
void MTree::focusInEvent(QFocusEvent *event)
{
    pView->activate();
    QTreeView::focusInEvent(event);
}

void MTree::keyPressEvent(QKeyEvent *event)
{
    if (!pView->mykeyPressEvent(event))
        QTreeView::keyPressEvent(event);
}

void MTree::resizeEvent(QResizeEvent *event)
{
    // The base class brings the scroll range up to date, which a change of height alone needs.
    QTreeView::resizeEvent(event);
    resizeColumnToContents(0);
}

// No branch lines and no expand or collapse indicators.
void MTree::drawBranches(QPainter *, const QRect &, const QModelIndex &) const {}

void MTree::nudgeMouse()
{
    xs_nudgeMouse(iNudge);
}

void MTree::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        emit historyStep(event->button() == Qt::ForwardButton);
        return;
    }
    if (event->button() == Qt::LeftButton)
        ptDragStart = event->pos();
    QTreeView::mousePressEvent(event);
}

// The tree drags the panel's current directory: the press that began the gesture made the
// pressed row current.
void MTree::mouseMoveEvent(QMouseEvent *event)
{
    if (!xs_isDragGesture(event, ptDragStart))
        return;
    auto *nudge = new QTimer(this);
    connect(nudge, &QTimer::timeout, this, &MTree::nudgeMouse);
    indexLastDrop = QPersistentModelIndex();
    const QList<QByteArray> sources{NameBytes::fromShown(pView->currentFolder())};
    emit dragStarted(sources);
    xs_execDrag(this, sources, nudge);
}

void MTree::dragEnterEvent(QDragEnterEvent *event)
{
    xs_dragEnter(event);
}

void MTree::dragMoveEvent(QDragMoveEvent *event)
{
    xs_dragMove(this, pDelegate, indexLastDrop, event);
}

void MTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    xs_dragLeave(this, pDelegate, indexLastDrop, event);
}

// An item receives the items; below the last item means the panel's current directory.
void MTree::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action = xs_acceptDrop(this, pDelegate, indexLastDrop, event);
    const QModelIndex index = indexAt(event->pos());
    const QByteArray dest = index.isValid() ? pView->treeModel()->localPath(index)
                                            : NameBytes::fromShown(pView->currentFolder());
    pView->gotDrop(action, dest, xs_dragSources(event->mimeData()));
}
