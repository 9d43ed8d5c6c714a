// SPDX-License-Identifier: GPL-2.0-or-later
#include "mtabbar.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMouseEvent>

#include "uiglobal.h"

// Turns mouse gestures into signals that carry a tab index from tabAt. Middle presses and releases
// stay out of QTabBar, which gets the other buttons. Drags and drops go through the shared xs_
// helpers.
MTabBar::MTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("TabBar"));
    setElideMode(Qt::ElideMiddle);
    // Tabs keep their own width instead of filling the bar, which leaves room beside them for the
    // double click.
    setExpanding(false);
    setDocumentMode(true);
    setAcceptDrops(true);
    // The keyboard stays with the lists: Ctrl+Tab and Alt+1...9 switch tabs.
    setFocusPolicy(Qt::NoFocus);
}

void MTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        iMiddlePressed = tabAt(event->pos());
        return;
    }
    QTabBar::mousePressEvent(event);
}

void MTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->pos());
        // Pressing and releasing beside the tabs gives -1 both times, so equality alone would
        // pass; pressed on 2 and released on 3 closes nothing.
        if (index >= 0 && index == iMiddlePressed)
            emit closeRequested(index);
        iMiddlePressed = -1;
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void MTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && tabAt(event->pos()) < 0) {
        emit newTabRequested();
        return;
    }
    QTabBar::mouseDoubleClickEvent(event);
}

void MTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(tabAt(event->pos()), event->globalPos());
    // Accepted, the event does not go on to the parent widget.
    event->accept();
}

void MTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    xs_dragEnter(event);
}

void MTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    xs_acceptPlainDrop(event);
}

// The drop's question and transfer run in here, while the source view's drag is still going.
void MTabBar::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action = xs_acceptPlainDrop(event);
    emit dropped(tabAt(event->pos()), action, xs_dragSources(event->mimeData()));
}
