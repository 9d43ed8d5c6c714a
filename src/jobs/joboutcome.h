// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBOUTCOME_H
#define JOBOUTCOME_H

#include <QtGlobal>

// What a job ended with: the files and directories counted; entries finished, passed over,
// given up on, and already there with the same bytes; and the standing answers it ended with
// (YesAll to a delete, IgnoreAll, YesAll to a replace).
struct JobOutcome
{
    qint64 llFiles = 0;
    qint64 llDirs = 0;
    qint64 llItemsDone = 0;
    qint64 llSkipped = 0;
    qint64 llFailed = 0;
    qint64 llIdentical = 0;
    bool bDeleteAll = false;
    bool bIgnoreAll = false;
    bool bReplaceAll = false;
};

#endif
