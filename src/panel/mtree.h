// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MTREE_H
#define MTREE_H

#include <QByteArray>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeView>

class FolderView;
class myDelegate;

// The panel's directory tree. Its current row is the panel's current directory.
class MTree : public QTreeView
{
    Q_OBJECT

public:
    explicit MTree(FolderView *parent);
    ~MTree() override;

    void startChangeWatcher();

    // Drag and drop: where the left button was last pressed (viewport coordinates), the pointer
    // nudge's toggle, and the cell last outlined here as drop target; that one is persistent,
    // as rows move when the model sorts and go away with their files between two drags.
    QPoint ptDragStart;
    int iNudge = 0;
    QPersistentModelIndex indexLastDrop;
    myDelegate *pDelegate;
    FolderView *pView;

signals:
    // The current row moved to the folder at index; the panel decides what the list shows.
    void folderChanged(const QModelIndex &index);
    // The mouse's back (false) or forward (true) button was pressed over the tree.
    void historyStep(bool bForward);
    // A drag of these paths begins; the drop, if any, happens before the drag ends.
    void dragStarted(const QList<QByteArray> &sources);

public slots:
    void nudgeMouse();
    void currentRowChanged(const QModelIndex &current, const QModelIndex &previous);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
};

#endif
