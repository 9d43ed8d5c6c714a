#ifndef MTREE_H
#define MTREE_H

#include <QTreeView>

class MList;
class MPanel;
class myDelegate;

// The panel's directory tree. Its current row is the panel's current directory.
class MTree : public QTreeView
{
    Q_OBJECT

public:
    explicit MTree(MPanel *parent);
    ~MTree() override;

    void startChangeWatcher();

    myDelegate *pDelegate;
    MList *pOtherView = nullptr;
    MPanel *pPanel;

public slots:
    void currentRowChanged(const QModelIndex &current, const QModelIndex &previous);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
};

#endif
