// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MTABBAR_H
#define MTABBAR_H

#include <QByteArray>
#include <QList>
#include <QTabBar>

class QPoint;

// A panel's tab bar. It only reports what the mouse did on it; the panel decides what happens
// to its tabs.
class MTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit MTabBar(QWidget *parent);

signals:
    // A middle click on the tab at index.
    void closeRequested(int index);
    // A double click beside the tabs.
    void newTabRequested();
    // A right click: index is the tab under the pointer, or -1 beside the tabs.
    void menuRequested(int index, const QPoint &global);
    // The items sources of one of the program's own views were dropped on the tab at index, or
    // beside the tabs with index -1.
    void dropped(int index, Qt::DropAction action, const QList<QByteArray> &sources);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The tab the middle button went down on; it closes only when released there too.
    int iMiddlePressed = -1;
};

#endif
