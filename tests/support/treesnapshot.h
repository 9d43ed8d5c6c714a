// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TREESNAPSHOT_H
#define TREESNAPSHOT_H

#include <functional>
#include <sys/stat.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// A folder's tree as it stands on disk, to compare before and after a job: every entry below the
// root with its lstat, a link's target, a regular file's digest and first bytes. Names are kept
// as the bytes readdir gives, so that a name that is not UTF-8 cannot make two entries alike; the
// walk goes relative to open folders, follows no link, opens no pipe, and changes no access time
// where O_NOATIME is allowed, so that a snapshot before a job does not change what it copies
// (a link's target is read with readlink, which may set the link's access time once).
class TreeSnapshot
{
public:
    // StatOnly reads no file: for large trees where the types and sizes are what counts.
    enum Option { Plain, WithXattrs, StatOnly };

    // The first bytes of a file that a snapshot keeps, enough for every short test content.
    static constexpr int kHeadBytes = 4096;

    struct Entry
    {
        QByteArray path; // relative to the root, '/' between names
        struct stat st = {};
        QByteArray target; // a link's target, as stored
        QByteArray digest; // MD5 of a regular file's bytes; empty when it cannot be read
        QByteArray head;   // the first kHeadBytes of a regular file
        bool bReadable = false;
        QList<QPair<QByteArray, QByteArray>> xattrs; // by name, with WithXattrs only

        QString name() const { return QString::fromUtf8(path); }
        bool isDir() const { return S_ISDIR(st.st_mode); }
        bool isLink() const { return S_ISLNK(st.st_mode); }
        bool isFile() const { return S_ISREG(st.st_mode); }
        bool hasHoles() const;
    };

    // Called for every entry below the root, a folder before it is opened (so that the visitor
    // may make it searchable first): the descriptor of its folder, its name there, its path below
    // the root, and its lstat.
    using Visit = std::function<void(int iDirFd, const QByteArray &name, const QByteArray &rel,
                                     const struct stat &st)>;
    static void walk(const QByteArray &root, const Visit &visit);

    explicit TreeSnapshot(const QByteArray &root, Option option = Plain);
    explicit TreeSnapshot(const QString &root, Option option = Plain);

    // Sorted by path.
    const QVector<Entry> &entries() const { return vEntries; }
    const Entry *find(const QByteArray &path) const;
    bool isEmpty() const { return vEntries.isEmpty(); }

    // One line per entry in the notation ScratchTree makes trees from, the mode always given:
    // "d|path|mode", "f|path|content|mode", "l|path|target", "p|path|mode", "k|path|mode",
    // "c|path|major,minor|mode", each with "|uid:gid" when bOwners. Short contents are shown as
    // they are, anything else as "#size:md5".
    QStringList describe(bool bOwners = false) const;
    // A file's bytes as describe() shows them.
    static QString shownContent(const QByteArray &bytes);

    // Everything a copy keeping all it can would keep, one line per entry: path, mode, owner,
    // size, "sparse" for a file with holes, access and modification times to the nanosecond,
    // extended attributes (WithXattrs), the link's target or the bytes' digest.
    QByteArrayList metadata() const;

private:
    void add(int iDirFd, const QByteArray &name, const QByteArray &rel, const struct stat &st);

    QByteArray baRoot;
    Option eOption;
    QVector<Entry> vEntries;
};

#endif
