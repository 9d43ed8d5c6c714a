// SPDX-License-Identifier: GPL-2.0-or-later
#include "aglobal.h"

// Class-type globals are constructed in this order before main() runs.
QMutex gmutexLock;
QString gsProduct = QStringLiteral("Quorvel");
QString gsVersion = QStringLiteral("Version 0.30");
QString gsCopywrite = QStringLiteral("Copyright (C) 2026 The Quorvel developers");
// Grows with every "style" line, while the icon, viewer and editor strings are overwritten, so
// their last line wins.
QString gsAppStyleSheet = QStringLiteral("");
QString gsAppIcon;
QMap<QString, QString> gmFileAssn;
QList<LSMENU> gstMenu;
QList<LSDRIVE> gstDrives;
QList<LSBOOKMARK> gstBookmarks;
QStringList gslStartTabs1;
QStringList gslStartTabs2;
QString gsNoRecurse;
QString gsViewer;
QString gsEditor;

// Stays 0 without a "window" line, and a value that is no number gives 0 too.
int giWindowArrange = 0;
int giStatusBarHeight = 24;
int giNavBarHeight = 24;
int giDriveBarHeight = 30;
