// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRASHCAN_H
#define TRASHCAN_H

#include <QByteArray>
#include <QString>

// The test build defines this to act at the moment a trash folder has been opened and checked,
// before anything is written into it (path is where the folder was opened); the program leaves it
// undefined.
extern "C" void quorvelTrashFolderChecked(const char *path) __attribute__((weak));

// The desktop's trash, laid out as the freedesktop.org Trash standard describes: an item
// on the home file system goes to $XDG_DATA_HOME/Trash, one on another file system to
// $topdir/.Trash/$uid or $topdir/.Trash-$uid, each with files/NAME and info/NAME.trashinfo, so
// that the desktop's own trash can list and restore it.
//
// Every trash folder is opened without following a link and checked on its descriptor, and the
// info file and the item are placed relative to those descriptors: a folder swapped for a link by
// someone else (a shared .Trash is writable by every user) can never lead an item elsewhere.
class TrashCan
{
public:
    enum Outcome {
        Moved,
        // No trash could take the item; a permanent delete is the user's other choice.
        NotMoved,
        // The item holds its own trash, or is a mount point: neither it nor a permanent delete of
        // it is sensible.
        Refused,
    };

    // Moves path (the bytes the file system knows it by) into the trash of its file system.
    // Unless Moved, csError says why, and neither the item nor the trash has changed.
    static Outcome moveToTrash(const QByteArray &path, QString &csError);

    // The bytes of a path percent-encoded as a URL path, as the Path= line holds them.
    static QByteArray encodePath(const QByteArray &path);
};

#endif
