#ifndef AGLOBAL_H
#define AGLOBAL_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <Qt>

class MPanel;
class QAbstractItemView;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileInfo;
class QModelIndex;
class QMimeData;
class QMouseEvent;
class QPersistentModelIndex;
class QPoint;
class QTimer;
class myDelegate;

// One button of a panel's drive bar, from a "drive" line of the configuration.
struct LSDRIVE
{
    QString csRoot;
    QString csLabel;
};

// One context-menu entry, from a "menu" line of the configuration.
struct LSMENU
{
    int iAction = 0;
    QString csTypes;
    QString csLabel;
    QString csCommand;
};

// Action codes of the dispatcher; the configuration's action words map onto them.
enum ActionCode : int {
    ActionNone = 0,
    ActionProperties = 101,
    ActionTotalSize = 102,
    ActionChecksum = 103,
    ActionSeparator = 104,
    ActionNewDir = 105,
    ActionRename = 106,
    ActionCopy = 107,
    ActionDelete = 108,
    ActionSendTo = 109,
    ActionClipboard = 110,
    ActionCopyInto = 111,
    ActionMoveInto = 112,
    ActionCompare = 113,
    ActionExecute = 114,
    ActionTerminal = 115,
    ActionTerminalEx = 116,
    ActionMove = 117,
    ActionTrash = 118,
};

// The job a progress dialog runs, passed to MProgress as an int. CopyFileTo and MoveTo take one
// item to a full target path, a new name.
enum class TransferOp : int { Delete = 1, Copy = 2, Move = 3, CopyFileTo = 4, MoveTo = 5 };

// What the user answered to a transfer question or warning.
enum class TransferAnswer : int {
    Retry = 1,
    Ignore = 2,
    IgnoreAll = 3,
    Abort = 4,
    Yes = 5,
    YesAll = 6,
    No = 7,
    NoAll = 8,
    Older = 9,
    Rename = 10,
};

// Transfer hand-over: filled by a drag or a command, copied by the worker when the job starts.
extern QList<QByteArray> gslDragList;
extern QByteArray gsDropBase;
// Guards MProgress::csPathLine and nothing else.
extern QMutex gmutexLock;

// Crossed over: the first panel writes gsLastPath2, the second writes gsLastPath1.
extern QByteArray gsLastPath1;
extern QByteArray gsLastPath2;

extern QString gsProduct;
extern QString gsVersion;
extern QString gsCopywrite;

// Configuration, filled once by ReadConfig at start-up.
extern QString gsAppStyleSheet;
extern QString gsAppIcon;
extern QMap<QString, QString> gmFileAssn;
extern QList<LSMENU> gstMenu;
extern QList<LSDRIVE> gstDrives;
extern QString gsNoRecurse;
extern int giWindowArrange;
// The programs of the view and edit keys, command lines as in a menu entry; empty when unset.
extern QString gsViewer;
extern QString gsEditor;

extern MPanel *gwPanel1;
extern MPanel *gwPanel2;
// The panel that last had the focus; the key bar and the window title follow it.
extern MPanel *gwActivePanel;

extern int giStatusBarHeight;
extern int giNavBarHeight;
extern int giDriveBarHeight;

// Shows the error box when the file cannot be opened; xs_readConfig only parses and says so.
void ReadConfig(const QString &path);
bool xs_readConfig(const QString &path);
QString xs_tok(QString &text, const QString &delimiter);
QString FormatBytes(const qint64 &bytes);
QString xs_UpOneLevel(const QString &path);
QString xs_formatPermisions(const QFileInfo &file);
QStringList xs_splitCommand(const QString &commandLine);
int xs_mkdir(const QString &path);
int xs_mkdir(const QByteArray &path);

// Drag and drop shared by MList and MTree. Between the views a drag is known by a marker text;
// the dragged paths travel in gslDragList and the destination in gsDropBase. For other programs
// it also carries the paths as file URLs.

// True when a mouse move with the left button held has gone far enough from ptStart.
bool xs_isDragGesture(const QMouseEvent *event, const QPoint &ptStart);
// The data of a drag of the items in gslDragList.
QMimeData *xs_dragMimeData();
// Runs the drag of view, with the nudge timer going, until it ends; then destroys both.
void xs_execDrag(QAbstractItemView *view, QTimer *pNudge);
// Accepts a drag only when one of the program's own views started it.
void xs_dragEnter(QDragEnterEvent *event);
// Moves the blue outline to the cell under the pointer (over empty space the last cell stays
// outlined) and offers a move with Shift held, a copy otherwise.
void xs_dragMove(QAbstractItemView *view, myDelegate *pDelegate, QPersistentModelIndex &indexLast,
                 QDragMoveEvent *event);
void xs_dragLeave(QAbstractItemView *view, myDelegate *pDelegate,
                  const QPersistentModelIndex &indexLast, QDragLeaveEvent *event);
// Removes the outline and accepts the drop; returns the action the modifiers ask for.
Qt::DropAction xs_acceptDrop(QAbstractItemView *view, myDelegate *pDelegate,
                             const QPersistentModelIndex &indexLast, QDropEvent *event);
void xs_nudgeMouse(int &iNudge);

#endif
