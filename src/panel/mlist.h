#ifndef MLIST_H
#define MLIST_H

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTableView>

class MPanel;
class MTree;
class myDelegate;

// The panel's file list: the content of the current directory in four columns.
class MList : public QTableView
{
    Q_OBJECT

public:
    explicit MList(MPanel *parent);
    ~MList() override;

    // Drag and drop: where the left button was last pressed (viewport coordinates), the pointer
    // nudge's toggle, and the cell last outlined here as drop target; that one is persistent,
    // as rows move when the model sorts and go away with their files between two drags.
    QPoint ptDragStart;
    int iNudge = 0;
    QPersistentModelIndex indexLastDrop;
    myDelegate *pDelegate;
    MTree *pOtherView = nullptr;
    MPanel *pPanel;
    int iCharWidth = 0;

public slots:
    void nudgeMouse();

protected slots:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void fillDragList();
};

#endif
