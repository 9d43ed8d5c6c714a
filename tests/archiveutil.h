// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEUTIL_H
#define ARCHIVEUTIL_H

// Archives the tests write with libarchive itself, entry by entry (hostile names and types
// included), and a walk that describes an extracted tree. QtCore only.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QStringList>

#include "treesnapshot.h"
#include "treeutil.h"

namespace archiveutil {

using transferutil::pattern;

// One entry to write: type f (file), d (folder), l (symbolic link), h (hard link), c (character
// device), p (pipe).
struct Item
{
    char type;
    QByteArray name;
    QByteArray data;
    mode_t mode;
    QByteArray link;
    qint64 mtime;
};

inline Item file(const QByteArray &name, const QByteArray &data, mode_t mode = 0644)
{
    return {'f', name, data, mode, QByteArray(), 1500000000};
}
inline Item folder(const QByteArray &name, mode_t mode = 0755)
{
    return {'d', name, QByteArray(), mode, QByteArray(), 1500000100};
}
inline Item linkItem(const QByteArray &name, const QByteArray &target)
{
    return {'l', name, QByteArray(), 0777, target, 1500000200};
}
inline Item special(char type, const QByteArray &name)
{
    return {type, name, QByteArray(), 0644, QByteArray(), 1500000300};
}
inline Item hardlink(const QByteArray &name, const QByteArray &target)
{
    return {'h', name, QByteArray(), 0644, target, 1500000400};
}

using Setup = std::function<bool(struct archive *)>;

// Writes items into path with the format setup chose; false when this libarchive cannot.
inline bool makeArchive(const QByteArray &path, const Setup &setup, const QList<Item> &items,
                        const char *passphrase = nullptr)
{
    struct archive *a = archive_write_new();
    bool bOk = setup(a)
               && (!passphrase || archive_write_set_passphrase(a, passphrase) == ARCHIVE_OK)
               && archive_write_open_filename(a, path.constData()) == ARCHIVE_OK;
    struct archive_entry *e = archive_entry_new();
    for (const Item &item : items) {
        if (!bOk)
            break;
        archive_entry_clear(e);
        archive_entry_copy_pathname(e, item.name.constData());
        archive_entry_set_mtime(e, time_t(item.mtime), 0);
        archive_entry_set_uid(e, 1000);
        archive_entry_set_gid(e, 1000);
        archive_entry_set_size(e, 0);
        mode_t type = AE_IFREG;
        switch (item.type) {
        case 'd':
            type = AE_IFDIR;
            break;
        case 'l':
            type = AE_IFLNK;
            archive_entry_copy_symlink(e, item.link.constData());
            break;
        case 'h':
            archive_entry_copy_hardlink(e, item.link.constData());
            break;
        case 'c':
            type = AE_IFCHR;
            archive_entry_set_rdev(e, makedev(1, 3));
            break;
        case 'p':
            type = AE_IFIFO;
            break;
        default:
            archive_entry_set_size(e, item.data.size());
            break;
        }
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, item.mode);
        bOk = archive_write_header(a, e) >= ARCHIVE_WARN
              && (item.type != 'f' || item.data.isEmpty()
                  || archive_write_data(a, item.data.constData(), size_t(item.data.size()))
                         == item.data.size());
    }
    archive_entry_free(e);
    bOk = archive_write_close(a) == ARCHIVE_OK && bOk;
    archive_write_free(a);
    return bOk;
}

inline Setup tarWith(int (*filter)(struct archive *))
{
    return [filter](struct archive *a) {
        return archive_write_set_format_pax_restricted(a) == ARCHIVE_OK
               && (!filter || filter(a) == ARCHIVE_OK);
    };
}
inline Setup formatOnly(int (*format)(struct archive *))
{
    return [format](struct archive *a) {
        return format(a) == ARCHIVE_OK;
    };
}

inline Setup isoSetup()
{
    return [](struct archive *a) {
        return archive_write_set_format_iso9660(a) == ARCHIVE_OK
               && archive_write_set_option(a, "iso9660", "rockridge", "strict") >= ARCHIVE_WARN;
    };
}

// Zip with AES-256 encryption of the entries; makeArchive's passphrase is their password.
inline Setup aesZip()
{
    return [](struct archive *a) {
        return archive_write_set_format_zip(a) == ARCHIVE_OK
               && archive_write_set_options(a, "zip:encryption=aes256") == ARCHIVE_OK;
    };
}

// Breaks the entry named name in the archive at path: a byte of its data, past its header,
// changed so that its checksum no longer fits.
inline bool breakEntry(const QByteArray &path, const QByteArray &name)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const int iData = bytes.indexOf(name) + 200;
    if (iData < 200 || iData >= bytes.size())
        return false;
    bytes[iData] = char(bytes.at(iData) ^ 0x55);
    return f.seek(0) && f.write(bytes) == bytes.size();
}

// One format the tests write, named as a row of a _data() table.
struct Format
{
    const char *name;
    Setup setup;
};

// Every format the archive layer reads that this libarchive can write: tar under each
// compression, cpio, zip, 7z and ISO 9660 with Rock Ridge.
inline QList<Format> formats()
{
    return {{"tar", tarWith(nullptr)},
            {"tar.gz", tarWith(archive_write_add_filter_gzip)},
            {"tar.bz2", tarWith(archive_write_add_filter_bzip2)},
            {"tar.xz", tarWith(archive_write_add_filter_xz)},
            {"tar.zst", tarWith(archive_write_add_filter_zstd)},
            {"tar.lz4", tarWith(archive_write_add_filter_lz4)},
            {"cpio", formatOnly(archive_write_set_format_cpio_newc)},
            {"zip", formatOnly(archive_write_set_format_zip)},
            {"7z", formatOnly(archive_write_set_format_7zip)},
            {"iso9660", isoSetup()}};
}

// dir described entry by entry, sorted: "d name mode mtime", "f name md5 mode mtime",
// "l name -> target", any other type by its letter.
inline QStringList describe(const QByteArray &dir, bool bTimes = false)
{
    QStringList out;
    const TreeSnapshot tree(dir);
    for (const TreeSnapshot::Entry &e : tree.entries()) {
        const QString shown = QString::fromLatin1(e.path.toPercentEncoding("/ ()"));
        const QString mode = QString::number(e.st.st_mode & 07777, 8);
        const QString time = bTimes ? QStringLiteral(" @%1").arg(qint64(e.st.st_mtime)) : QString();
        if (e.isDir()) {
            out << QStringLiteral("d ") + shown + QLatin1Char(' ') + mode + time;
        } else if (e.isLink()) {
            out << QStringLiteral("l ") + shown + QStringLiteral(" -> ")
                       + QString::fromUtf8(e.target) + time;
        } else if (e.isFile()) {
            const QString content = e.st.st_size <= 20 || !e.bReadable
                                        ? QString::fromUtf8(e.head)
                                        : QString::fromLatin1(e.digest.toHex());
            out << QStringLiteral("f ") + shown + QLatin1Char(' ') + content + QLatin1Char(' ')
                       + mode + time;
        } else {
            out << QStringLiteral("? ") + shown;
        }
    }
    out.sort();
    return out;
}

inline QList<Item> sampleItems()
{
    return {folder("dir"), file("dir/a.txt", "hello\n", 0640),
            file("dir/sub/b.bin", pattern(100000, 1), 0755), linkItem("dir/l", "a.txt"),
            file("top", "")};
}

} // namespace archiveutil

#endif
