#ifndef MPANEL_H
#define MPANEL_H

#include <functional>

#include <QFrame>
#include <QMessageBox>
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
class QLineEdit;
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
    // Runs the command of a key as if it was pressed in the focused view; false when the key
    // has none.
    bool runKey(int iKey, Qt::KeyboardModifiers modifiers);
    // Makes this the active panel, the one the key bar and the window title follow.
    void activate();
    void gotDrop(Qt::DropAction action, const QByteArray &dest);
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
    QLineEdit *pFilter = nullptr;
    QString csRootPath = QStringLiteral("/");
    QModelIndex indexTree;
    QString csCurrent;
    QString csTarget;
    // The bytes of the chosen items' paths.
    QList<QByteArray> slSelection;
    qint64 iSelCount = 0;
    qint64 iSelBytes = 0;
    int iSortAscending = 1;

signals:
    // The directory the active panel shows, whenever it or the active panel changes.
    void activeDirectoryChanged(const QString &path);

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupBars();
    void setupFilter();
    void layoutChildren();
    void setupStatusBar();
    void setupViews();
    void setupSplitter();
    void giveModel(QAbstractItemView *view, QAbstractItemModel *model);
    void hideTreeDetails();
    void setLastPath(const QString &path);
    void runDialog(QDialog *dialog);
    void startProgram(const QString &program, const QStringList &args, const QString &workDir);
    void runTransfer(int iOperation, bool bAgreed = false);
    bool askAboutSelection(const QString &csLead, QMessageBox::StandardButton defaultButton);
    void deleteSelection();
    void selectionToClipboard();
    void transferInto(int iAction);
    QString askDestination(const QString &csPrompt, const QString &csPreset);
    void copyThroughDialog(const QString &csItem, const QString &csPreset);
    void moveThroughDialog();
    void trashSelection();
    void openCurrent();
    void openTreeRow();
    void keepFocus(const std::function<void()> &step);
    void viewOrEdit(bool bEdit);
    MPanel *otherPanel() const;
    QString otherDirectory() const;
    bool focusOtherPanel();
    void refreshPanels();
    void markCurrentRow();
    void selectAllRows();
    void showFilter();
    void hideFilter();
    void filterChanged(const QString &text);
    bool collectListSelection(QByteArray &lastName);
    void openFile(const QModelIndex &index, const QString &path);
    void enterDirectory(const QString &path);
    QString keyTarget() const;
};

#endif
