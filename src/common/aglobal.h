// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef AGLOBAL_H
#define AGLOBAL_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <Qt>

class QFileInfo;

// One button of a panel's drive bar, from a "drive" line of the configuration.
struct LSDRIVE
{
    QString csRoot;
    QString csLabel;
};

// One entry of the Ctrl+D menu, from a "bookmark" line of the configuration.
struct LSBOOKMARK
{
    QString csPath;
    QString csName;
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

// The job a progress dialog runs, passed to the dialog as an int. CopyFileTo and MoveTo take one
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

// Guards the progress dialog's path line and nothing else.
extern QMutex gmutexLock;

extern QString gsProduct;
extern QString gsVersion;
extern QString gsCopywrite;

// Configuration, filled once by xs_readConfig at start-up.
extern QString gsAppStyleSheet;
extern QString gsAppIcon;
extern QMap<QString, QString> gmFileAssn;
extern QList<LSMENU> gstMenu;
extern QList<LSDRIVE> gstDrives;
extern QList<LSBOOKMARK> gstBookmarks;
// The folders the "tab1" and "tab2" lines open as tabs of the first and second panel at start.
extern QStringList gslStartTabs1;
extern QStringList gslStartTabs2;
extern QString gsNoRecurse;
extern int giWindowArrange;
// The programs of the view and edit keys, command lines as in a menu entry; empty when unset.
extern QString gsViewer;
extern QString gsEditor;

extern int giStatusBarHeight;
extern int giNavBarHeight;
extern int giDriveBarHeight;

// Parses the configuration and says whether the file could be read; the widget layer's ReadConfig
// also shows the error box.
bool xs_readConfig(const QString &path);
QString xs_tok(QString &text, const QString &delimiter);
QString FormatBytes(const qint64 &bytes);
QString xs_UpOneLevel(const QString &path);
QString xs_formatPermisions(const QFileInfo &file);
QStringList xs_splitCommand(const QString &commandLine);
int xs_mkdir(const QString &path);
int xs_mkdir(const QByteArray &path);

#endif
