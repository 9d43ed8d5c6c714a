// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FSPRIMITIVES_H
#define FSPRIMITIVES_H

#include <cerrno>
#include <climits>
#include <functional>
#include <sys/stat.h>

#include <QByteArray>
#include <QRandomGenerator>

#include "uniquefd.h"

// The file-system calls of the transfer engine, each relative to an open directory: a name is
// always an entry of that directory, never a path that another process could redirect through a
// symbolic link swapped in for one of its components.
namespace fsprim {

bool isDots(const char *name);

// Opens the directory entry name of dirfd for reading its entries; a symbolic link there is
// refused, never followed.
UniqueFd openDirAt(int dirfd, const char *name);

// As openDirAt, but reading the directory leaves its access time as it is where the caller may
// (its owner, or with the capability): a count before a copy must not change what the copy
// keeps.
UniqueFd openDirUntouched(int dirfd, const char *name);

// Opens a directory the user named, following links as the user's own path does.
UniqueFd openDirPath(const QByteArray &path);

// lstat of an entry of dirfd.
bool statAt(int dirfd, const char *name, struct stat &st);

// The whole target of the link name in dirfd, however long.
bool readLinkAt(int dirfd, const char *name, off_t llSizeHint, QByteArray &target);

// Never replaces an entry nobody was asked about, also where the file system refuses the
// kernel's own no-replace flag: the name is then taken by a hard link (and the old name removed),
// or, for what cannot be linked, by an entry made exclusively at the name and renamed over.
// Fails with EEXIST when something stands there.
int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to);

// name with " (n)" before its extension (from its last dot; a leading dot begins none), the
// stem shortened so that the whole fits NAME_MAX: on a character boundary in a name that is valid
// UTF-8, on a byte boundary in any other. An extension that leaves no room goes with the stem.
QByteArray numberedName(const QByteArray &name, int n);

// A new regular file in dirfd that has no name yet: it gets one only once it is whole (see
// linkUnnamed). -1 with errno on failure; unnamedRefused tells a file system that cannot.
int openUnnamed(int dirfd, mode_t mode);
bool unnamedRefused(int err);

// Gives the unnamed file fd the name name in dirfd; fails with EEXIST when something stands
// there.
int linkUnnamed(int fd, int dirfd, const char *name);

// True when the file open on fd lives in memory (tmpfs, ramfs): its file system keeps no extents
// on a disk.
bool isInMemory(int fd);

// True when the directory open on fd is the root of a mount: another device than its parent's
// (parentDev), or a bind mount of the same one. path is where it is shown, for kernels that do
// not tell mount roots apart, which then are looked up in the mount table (path gives it only
// then: a deep walk would spend its time putting paths together).
bool isMountRoot(int fd, dev_t parentDev, const std::function<QByteArray()> &path);
bool isMountRoot(int fd, dev_t parentDev, const QByteArray &path);

// Extended attributes, POSIX ACLs among them, as far as the source gives them and the destination
// takes them. False when one could not be read or written: that costs no box, the entry is counted
// and the job's summary tells how many. A file system without them has none to keep.
bool copyAttributes(int fdIn, int fdOut);

// Every level of a deep tree holds a descriptor; the soft limit is raised to the hard one.
void raiseDescriptorLimit();

// Makes an entry under a free hidden name ".<name>.quorvel-XXXXXX" in dirfd with make(name),
// which returns a negative number and errno on failure; the name is cut so that the temporary one
// fits. temp gets the name made, or nothing.
template<typename F>
int makeTempAt(const QByteArray &name, QByteArray &temp, F make)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kTries = 100;
    const QByteArray prefix = '.' + name.left(NAME_MAX - 16) + ".quorvel-";
    for (int i = 0; i < kTries; ++i) {
        temp = prefix;
        for (int j = 0; j < 6; ++j)
            temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        const int iResult = make(temp.constData());
        if (iResult >= 0)
            return iResult;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return -1;
}

} // namespace fsprim

#endif
