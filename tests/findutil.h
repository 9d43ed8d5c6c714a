// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FINDUTIL_H
#define FINDUTIL_H

// The trusted tool's answer, which the search tests compare the program's against: find, run by
// the shell below a root. QtCore only.

#include <algorithm>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

namespace findutil {

// What a shell command prints as NUL-terminated paths, sorted, $ROOT standing for the root. The
// C locale matches bytes as bytes, whatever the names hold.
inline QList<QByteArray> shellPaths(const QByteArray &root, const QString &command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // The root goes through the environment: the shell passes its bytes on untouched.
    env.insert(QStringLiteral("ROOT"), QString::fromLocal8Bit(root));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(20000))
        qWarning("the shell did not finish: %s", qPrintable(command));
    QList<QByteArray> paths;
    for (const QByteArray &path : p.readAllStandardOutput().split('\0')) {
        if (!path.isEmpty())
            paths << path;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What find lists for its arguments below root, as paths relative to it, sorted.
inline QList<QByteArray> findBelow(const QByteArray &root, const QString &arguments)
{
    QList<QByteArray> names;
    const QString command
        = QStringLiteral("cd \"$ROOT\" && find . -mindepth 1 %1 -print0").arg(arguments);
    for (const QByteArray &path : shellPaths(root, command)) {
        if (path.startsWith("./"))
            names << path.mid(2);
    }
    return names;
}

} // namespace findutil

#endif
