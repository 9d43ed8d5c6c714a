#ifndef MLIST_H
#define MLIST_H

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

    myDelegate *pDelegate;
    MTree *pOtherView = nullptr;
    MPanel *pPanel;
    int iCharWidth = 0;

protected slots:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

#endif
