// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UIGLOBAL_H
#define UIGLOBAL_H

#include <Qt>

#include "aglobal.h"

// The widget layer's shared state and helpers, kept out of aglobal.h so that the QtCore library
// names no widget.

class MPanel;
class QAbstractItemView;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class QPersistentModelIndex;
class QPoint;
class QTimer;
class myDelegate;

extern MPanel *gwPanel1;
extern MPanel *gwPanel2;
// The panel that last had the focus; the key bar and the window title follow it.
extern MPanel *gwActivePanel;

// Reads the configuration as xs_readConfig does, and shows the error box when the file cannot be
// opened.
void ReadConfig(const QString &path);

// Drag and drop shared by MList and MTree. Between the views a drag is known by a marker text and
// carries the dragged paths as bytes in a format of its own; the view dropped on passes the
// destination along with them. For other programs it also carries the paths as file URLs.

// True when a mouse move with the left button held has gone far enough from ptStart.
bool xs_isDragGesture(const QMouseEvent *event, const QPoint &ptStart);
// The data of a drag of the items sources.
QMimeData *xs_dragMimeData(const QList<QByteArray> &sources);
// The paths a drag of ours carries, as they are on disk; none for any other drag, which the
// views refuse on entry.
QList<QByteArray> xs_dragSources(const QMimeData *mime);
// Runs the drag of sources from view, with the nudge timer going, until it ends; then destroys
// both.
void xs_execDrag(QAbstractItemView *view, const QList<QByteArray> &sources, QTimer *pNudge);
// Accepts a drag only when one of the program's own views started it.
void xs_dragEnter(QDragEnterEvent *event);
// Moves the blue outline to the cell under the pointer (over empty space the last cell stays
// outlined) and offers a move with Shift held, a copy otherwise.
void xs_dragMove(QAbstractItemView *view, myDelegate *pDelegate, QPersistentModelIndex &indexLast,
                 QDragMoveEvent *event);
void xs_dragLeave(QAbstractItemView *view, myDelegate *pDelegate,
                  const QPersistentModelIndex &indexLast, QDragLeaveEvent *event);
// Removes the outline and accepts the drop; returns the action the modifiers ask for.
Qt::DropAction xs_acceptDrop(QAbstractItemView *view, myDelegate *pDelegate,
                             const QPersistentModelIndex &indexLast, QDropEvent *event);
// Accepts a drag or a drop over a widget that is no item view, such as a tab bar; returns the
// action the modifiers ask for.
Qt::DropAction xs_acceptPlainDrop(QDropEvent *event);
void xs_nudgeMouse(int &iNudge);

#endif
