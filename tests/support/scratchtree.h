// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SCRATCHTREE_H
#define SCRATCHTREE_H

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder for one test, filled from a compact description, one entry a line, fields
// split by '|', paths below the folder:
//   d|path[|mode]   f|path[|content[|mode]]   l|path|target   h|path|existing (a hard link)
//   m|path|mode (a later chmod, e.g. of a folder once filled)   o|path|uid:gid (lchown)
//   p|path|mode (a pipe)   k|path|mode (a socket node)   c|path|major,minor|mode (a character
//   device)   b|path|major,minor|mode (a block device)   t|path|seconds (a later access and
//   modification time, links not followed)
// Modes are octal (files 0644 and folders 0755 by default). Entries are made in the order given;
// a folder its owner may not write or search gets its mode once everything is made, so that an
// ordinary user can fill it too. The lines are bytes: a name need not be UTF-8. In a test's text
// "@" stands for the folder. Whatever a test leaves locked is opened again before the folder is
// removed, and the removal goes by bytes, so that it takes names that are not UTF-8 too.
class ScratchTree
{
public:
    ScratchTree();
    // A folder made from a template as QTemporaryDir takes it, e.g. on a tmpfs.
    explicit ScratchTree(const QString &templatePath);
    ~ScratchTree();
    ScratchTree(const ScratchTree &) = delete;
    ScratchTree &operator=(const ScratchTree &) = delete;

    bool isValid() const { return tmp.isValid(); }
    // The folder's path with no link in it, as the program shows it.
    QString root() const { return csRoot; }
    QString path(const QString &relative) const;
    QString at(const QString &text) const;
    QStringList at(const QStringList &texts) const;

    bool make(const QStringList &entries) const { return make(csRoot, entries); }
    static bool make(const QString &root, const QStringList &entries);
    static bool make(const QByteArray &root, const QByteArrayList &entries);

    // Makes every folder below root (root too) writable and searchable by its owner again.
    static void unlock(const QString &root);
    // Removes path and everything below it, by bytes and relative to open folders, opening up
    // the folders left locked; true when nothing is left.
    static bool remove(const QByteArray &path);

private:
    QTemporaryDir tmp;
    QString csRoot;
};

#endif
