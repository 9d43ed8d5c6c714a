#ifndef MPANEL_H
#define MPANEL_H

#include <QFrame>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class MDriveBar;
class QAbstractItemModel;
class QAbstractItemView;
class MList;
class MNavBar;
class MTree;
class QDialog;
class QKeyEvent;
class QLabel;
class QPoint;
class QResizeEvent;
class QSplitter;
class QStatusBar;
class myFileSystemModel;

// One file panel: drive bar, path bar, tree beside list, and a two-field status line. Every
// change of directory ends in treeRowChanged, which keeps the parts in step.
class MPanel : public QFrame
{
    Q_OBJECT

public:
    explicit MPanel(QWidget *parent);
    ~MPanel() override;

    void newTreeModel();
    void newListModel();
    void setTreeRoot(QString path);
    void setTreePath(QString path);
    void treeRowChanged(QString path);
    void collapseChildren(const QModelIndex &index);
    void getSelection();
    void listSelectionChanged();
    void ShowContextMenu(const QString &csName, int iDir, const QPoint &posGlobal);
    void DoAction(int iAction, const QString &csItem, const QString &csCommand);
    void Launcher(const QString &csCommand, const QString &csArg1, const QString &csArg2,
                  const QString &csWorkDir);
    bool mykeyPressEvent(QKeyEvent *event);
    void gotDrop(Qt::DropAction action, const QString &csDest);
    void goToExistingParent(const QString &path);

    QSplitter *pSplitter = nullptr;
    MTree *pTree = nullptr;
    MList *pList = nullptr;
    myFileSystemModel *pTreeModel = nullptr;
    myFileSystemModel *pListModel = nullptr;
    MDriveBar *pDriveBar = nullptr;
    MNavBar *pNavBar = nullptr;
    QStatusBar *pStatusBar = nullptr;
    QLabel *pStatusLeft = nullptr;
    QLabel *pStatusRight = nullptr;
    QString csRootPath = QStringLiteral("/");
    QModelIndex indexTree;
    QString csCurrent;
    QString csTarget;
    QStringList slSelection;
    qint64 iSelCount = 0;
    qint64 iSelBytes = 0;
    int iSortAscending = 1;

public slots:
    void headerClicked(int iCol);
    void on_TreeView_DoubleClicked(QModelIndex index);
    void listDirectoryLoaded(QString path);
    void listRootRemoved(const QString &path);
    void treeRowsAboutToGo(const QModelIndex &parent, int first, int last);
    void ShowContextMenuTree(const QPoint &pos);
    void ShowContextMenuList(const QPoint &pos);
    void on_ListView_DoubleClicked(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupBars();
    void setupStatusBar();
    void setupViews();
    void setupSplitter();
    void giveModel(QAbstractItemView *view, QAbstractItemModel *model);
    void hideTreeDetails();
    void setLastPath(const QString &path);
    void runDialog(QDialog *dialog);
    void startProgram(const QString &program, const QStringList &args, const QString &workDir);
    void runTransfer(int iOperation);
    void deleteSelection();
    void selectionToClipboard();
    void transferInto(int iAction);
    void copyThroughDialog(const QString &csItem);
    bool collectListSelection(QString &csLastName);
    void openFile(const QModelIndex &index, const QString &path);
    void enterDirectory(const QString &path);
    QString keyTarget() const;
};

#endif
