// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MLIST_H
#define MLIST_H

#include <QByteArray>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>
#include <QTableView>
#include <QVector>

class FolderView;
class myDelegate;

// The panel's file list: the content of the current directory in four columns.
class MList : public QTableView
{
    Q_OBJECT

public:
    explicit MList(FolderView *parent);
    ~MList() override;

    // Drag and drop: where the left button was last pressed (viewport coordinates), the pointer
    // nudge's toggle, and the cell last outlined here as drop target; that one is persistent,
    // as rows move when the model sorts and go away with their files between two drags.
    QPoint ptDragStart;
    int iNudge = 0;
    QPersistentModelIndex indexLastDrop;
    myDelegate *pDelegate;
    FolderView *pView;

    void setModel(QAbstractItemModel *model) override;
    // The cursor is a bar in the active panel and a frame in the other.
    void setActivePanel(bool bActive);
    // Marks: the selection model's rows, never "..", apart from the current row.
    void toggleMark(int iRow);
    void markRows(int iFrom, int iTo);
    // Moves the cursor to that row (clamped), marking on the way when bMark is set: the row
    // left and those passed over, and with bMarkReached the row reached too.
    void moveCursorTo(int iRow, bool bMark, bool bMarkReached);
    // The name of a row as the list paints it: elided in the middle when it does not fit.
    QString shownName(const QModelIndex &index);

signals:
    // The mouse's back (false) or forward (true) button was pressed over the list.
    void historyStep(bool bForward);
    // The middle button was pressed on the row of index.
    void middleClicked(const QModelIndex &index);
    // A drag of these paths begins; the drop, if any, happens before the drag ends.
    void dragStarted(const QList<QByteArray> &sources);

public slots:
    void nudgeMouse();

protected slots:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The model's columns, whatever order the header shows them in.
    enum Column { ColumnName, ColumnSize, ColumnOwner, ColumnModified };

    void showHeaderMenu(const QPoint &pos);
    bool moveKey(QKeyEvent *event);
    void pressMarks(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    bool isDotDot(int iRow) const;
    int rowCount() const;
    void updateRow(int iRow);
    QList<QByteArray> dragSources() const;
    void measureColumns();
    void fitColumns();
    void columnResized(int iColumn, int iOld, int iNew);

    // Size, Owner and Modified: as wide as their widest text in the list's font, or as the user
    // dragged them; Name takes what is left, but never less than iNameMinimum.
    QVector<int> vWidths;
    int iNameMinimum = 0;
    bool bFitting = false;
    // The columns the user hid with the header's menu; every new model hides them again.
    QSet<int> setHiddenColumns;
    // A plain press on a marked row clears the marks on release, unless it began a drag of them.
    bool bClearOnRelease = false;
};

#endif
