// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DETACHEDPROCESS_H
#define DETACHEDPROCESS_H

#include <QByteArray>
#include <QList>

// Starts a program that outlives the caller, with its program, arguments and working directory
// as bytes: a file name that is not UTF-8 reaches the program exactly, which QProcess cannot
// do, since it takes text and encodes it again.
class DetachedProcess
{
public:
    // 0 once the program runs, or the errno of the failed chdir or exec (the program is looked
    // up in PATH unless it holds a "/").
    static int start(const QByteArray &program, const QList<QByteArray> &arguments,
                     const QByteArray &workDir);
};

#endif
