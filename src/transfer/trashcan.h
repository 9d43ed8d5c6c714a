#ifndef TRASHCAN_H
#define TRASHCAN_H

#include <QByteArray>
#include <QString>

// The desktop's trash, laid out as the freedesktop.org Trash standard describes: an item
// on the home file system goes to $XDG_DATA_HOME/Trash, one on another file system to
// $topdir/.Trash/$uid or $topdir/.Trash-$uid, each with files/NAME and info/NAME.trashinfo, so
// that the desktop's own trash can list and restore it.
class TrashCan
{
public:
    enum Outcome {
        Moved,
        // No trash could take the item; a permanent delete is the user's other choice.
        NotMoved,
        // The item holds its own trash: neither it nor a permanent delete of it is sensible.
        Refused,
    };

    // Moves path (the bytes the file system knows it by) into the trash of its file system.
    // Unless Moved, csError says why, and neither the item nor the trash has changed.
    static Outcome moveToTrash(const QByteArray &path, QString &csError);

    // The trash directory that takes items of path's file system, made if it is missing, and the
    // directory that the Path= lines of its info files are relative to (empty for the home
    // trash, whose lines are absolute). Empty with csError when there is none.
    static QString trashFor(const QString &path, QString &csBase, QString &csError);

    // The bytes of a path percent-encoded as a URL path, as the Path= line holds them.
    static QByteArray encodePath(const QByteArray &path);

private:
    static QString homeTrash();
    static QString topDirTrash(const QString &topDir, QString &csError);
    static bool placeItem(const QString &path, const QString &trash, const QByteArray &baInfo,
                          QString &csError);
};

#endif
