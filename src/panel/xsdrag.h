#ifndef XSDRAG_H
#define XSDRAG_H

#include <Qt>

class QAbstractItemView;
class QDropEvent;
class QModelIndex;
class QMouseEvent;
class QPersistentModelIndex;
class QPoint;
class QTimer;
class myDelegate;

// Drag and drop shared by MList and MTree. A drag between the views carries only a marker text;
// the dragged paths travel in gslDragList and the destination in gsDropBase.

// True when a mouse move with the left button held has gone far enough from ptStart.
bool xs_isDragGesture(const QMouseEvent *event, const QPoint &ptStart);
// Runs the drag of view, with the nudge timer going, until it ends; then destroys both.
void xs_execDrag(QAbstractItemView *view, QTimer *pNudge);
// True only for a drag that one of the program's own views started.
bool xs_isOwnDrag(const QDropEvent *event);
// Shift moves, anything else copies.
Qt::DropAction xs_dropAction(const QDropEvent *event);
void xs_nudgeMouse(int &iNudge);
// Moves the blue outline to index and repaints the old and the new cell.
void xs_outlineCell(QAbstractItemView *view, myDelegate *pDelegate,
                    QPersistentModelIndex &indexLast, const QModelIndex &index);
// Removes the outline; indexRepaint is the cell to repaint without it.
void xs_clearOutline(QAbstractItemView *view, myDelegate *pDelegate,
                     const QPersistentModelIndex &indexRepaint);

#endif
