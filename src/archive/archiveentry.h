// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEENTRY_H
#define ARCHIVEENTRY_H

#include <sys/types.h>

#include <QByteArray>
#include <QMetaType>
#include <QVector>

// One entry of an archive as its header tells it. The name is the archive's own bytes, cleaned
// of a leading "./" and of trailing slashes; it need not be UTF-8.
struct ArchiveEntry
{
    enum class Type { File, Directory, Symlink, Hardlink, Device, Fifo, Socket };

    QByteArray name;
    qint64 size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray owner;
    QByteArray group;
    qint64 mtime = 0;
    long mtimeNsec = 0;
    Type type = Type::File;
    // The target of a symbolic link, or the archive name a hard link points to.
    QByteArray linkTarget;
    bool encrypted = false;
    // A folder that only the paths of other entries name: its attributes are made up.
    bool implied = false;

    enum class NameCheck { Safe, Empty, Unsafe };
    // The name split into components, "." components dropped; Unsafe for an absolute name or one
    // with a ".." component, which would reach outside the folder it is extracted into.
    static NameCheck splitName(const QByteArray &name, QList<QByteArray> &components);
    // True when the relative link target, read from the folder that holds the link (at depth
    // components below the destination), stays inside the destination whatever links it passes.
    static bool linkStaysInside(const QByteArray &target, int depth);
};

Q_DECLARE_METATYPE(ArchiveEntry)
Q_DECLARE_METATYPE(QVector<ArchiveEntry>)

#endif
