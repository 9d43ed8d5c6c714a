// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MPANEL_H
#define MPANEL_H

#include <functional>

#include <QFrame>
#include <QMessageBox>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>

#include "location.h"
#include "panelprobe.h"

class JobCenter;
class MDriveBar;
class QAbstractItemModel;
class QAbstractItemView;
class MList;
class MNavBar;
class MQuickSearch;
class MTree;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPoint;
class QResizeEvent;
class QSplitter;
class QStatusBar;
class QTimer;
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
    // item: the path of the one item the command is about, as bytes.
    void DoAction(int iAction, const QByteArray &item, const QString &csCommand);
    // The same with a path the user typed or the configuration holds.
    void DoAction(int iAction, const QString &csItem, const QString &csCommand);
    void Launcher(const QString &csCommand, const QByteArray &arg1, const QByteArray &arg2,
                  const QString &csWorkDir);
    bool mykeyPressEvent(QKeyEvent *event);
    // Runs the command of a key as if it was pressed in the focused view; false when the key
    // has none.
    bool runKey(int iKey, Qt::KeyboardModifiers modifiers);
    // Makes this the active panel, the one the key bar and the window title follow.
    void activate();
    void gotDrop(Qt::DropAction action, const QByteArray &dest);
    // Where this panel's copies, moves and deletes go; they start nowhere without one.
    void setJobs(JobCenter *jobs);
    JobCenter *jobs() const { return pJobs; }
    // The list rows a command acts on: the marked ones in the order they were marked, or the
    // current row when none is marked; ".." is never one of them.
    QModelIndexList commandRows() const;
    // Moves the list's cursor to the row of that name, now or as soon as the row shows.
    void pointCursorAt(const QString &name);
    // The user moved the cursor: a row still awaited no longer takes it.
    void cursorMovedByUser();
    void goToExistingParent(const QString &path);
    // Reads the fill level and the drives' state again, away from the GUI thread.
    void probe();
    // Shows dir in the tree and the list; a folder outside the tree's root becomes its root.
    // fresh reads it anew even when the list shows it already.
    void showFolder(const QString &dir, bool bFresh);
    // As showFolder, for a folder the user typed: outside the tree's root, the tree is rooted at
    // the drive that holds it, if one does.
    void showTypedFolder(const QString &dir);
    // The folder or item last chosen here, as bytes: what the compare command gets of this panel.
    const QByteArray &lastItem() const { return baLastItem; }
    // What the history holds; Alt+Left and Alt+Right step through it.
    const Location &history() const { return location; }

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
    MQuickSearch *pQuickSearch = nullptr;
    QString csRootPath = QStringLiteral("/");
    QModelIndex indexTree;
    QString csCurrent;
    // The item the last command or menu was about, as bytes.
    QByteArray baTarget;
    // The bytes of the chosen items' paths.
    QList<QByteArray> slSelection;
    qint64 iSelCount = 0;
    qint64 iSelBytes = 0;
    // The list's order, kept from folder to folder.
    int iSortColumn = 0;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool bShowDotFiles = true;
    PanelProbe *pProbe = nullptr;
    QTimer *pProbeTimer = nullptr;
    // The last fill level read, shown while the left status field is not busy with the list.
    QString csFillLevel;
    // The tree's current row moves without the list: a removal is under way.
    bool bTreeOnly = false;
    JobCenter *pJobs = nullptr;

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
    void listRowsInserted(const QModelIndex &parent, int first, int last);
    void listRowsAboutToGo(const QModelIndex &parent, int first, int last);
    void listRowsGone(const QModelIndex &parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupBars();
    void treeFolderChanged(const QModelIndex &index);
    void navFolderPressed(const QString &path);
    void recordVisit(const QString &path);
    void stepHistory(bool bForward);
    void setupFilter();
    void layoutChildren();
    void setupStatusBar();
    void setupViews();
    void setupProbe();
    QString firstRoot() const;
    void probeDone(const PanelProbe::Result &result);
    void probePanels();
    bool showsFillLevel() const;
    void setupSplitter();
    void giveModel(QAbstractItemView *view, QAbstractItemModel *model);
    void hideTreeDetails();
    void setLastPath(const QByteArray &path);
    void runDialog(QDialog *dialog);
    void startProgram(const QByteArray &program, const QList<QByteArray> &args,
                      const QString &workDir);
    void runTransfer(int iOperation, bool bAgreed = false, bool bQueued = false);
    bool askAboutSelection(const QString &csLead, QMessageBox::StandardButton defaultButton);
    void deleteSelection();
    void selectionToClipboard();
    bool mayTransferInto();
    void refuseSubtree();
    void transferInto(int iAction);
    void transferThroughDialog(bool bCopy);
    void transferTo(bool bCopy, const QList<QByteArray> &items, const QString &typed,
                    bool bQueued = false);
    bool makeFolder(const QByteArray &path);
    void trashSelection();
    void openCurrent();
    void openTreeRow();
    void goTo(const QString &path, const QString &csCursor);
    void keepCursorBeside(const std::function<void()> &command);
    QString followingName() const;
    void makeFolder();
    void renameItem(const QByteArray &item);
    QString currentName() const;
    QSet<QString> markedNames() const;
    QSet<QString> markNames(const QSet<QString> &names, int first, int last);
    void viewOrEdit(bool bEdit);
    MPanel *otherPanel() const;
    QString otherDirectory() const;
    bool focusOtherPanel();
    void refreshPanels();
    void markCurrentRow();
    void selectAllRows();
    void toggleDotFiles();
    bool startQuickSearch(int iKey, Qt::KeyboardModifiers modifiers);
    void showFilter();
    void hideFilter();
    void filterChanged(const QString &text);
    void openFile(const QModelIndex &index, const QByteArray &path);
    void enterDirectory(const QString &path);
    QByteArray keyTarget() const;
    QString unwatchedNote() const;

    // The row that takes the cursor once it shows, and the names to mark as their rows come
    // (the same folder read again keeps both).
    QString csWantedCursor;
    QSet<QString> setWantedMarks;
    // What the next change of folder puts the cursor on: the folder just left, going up.
    QString csNextCursor;
    // Marked names the filter line hides for now; they are marked again when they show.
    QSet<QString> setFilterHidden;
    // The first row of a removal that takes the current row with it, or -1.
    int iFollowRow = -1;
    QByteArray baLastItem;
    // The folders shown here, in the order they were, with the row each was left on.
    Location location;
    bool bHistoryStep = false;
};

#endif
