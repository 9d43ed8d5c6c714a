// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef WALKDIR_H
#define WALKDIR_H

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "uniquefd.h"

// One directory on a walk's way down: its entries, read whole when it is entered, and its
// descriptor while it is among the deepest few levels of the walk. A walk of any depth so holds
// one name per level and a bounded number of descriptors: a level that gave its descriptor up is
// opened again through ".." of the level below when the walk comes back to it, and refused when
// that is no longer the same directory (device and inode), as when another process moved the
// level below away meanwhile.
class WalkDir
{
public:
    // Levels that keep their descriptors at once.
    static constexpr int kOpenLevels = 32;

    WalkDir() = default;
    WalkDir(WalkDir &&other) noexcept;
    WalkDir &operator=(WalkDir &&other) noexcept;
    WalkDir(const WalkDir &) = delete;
    WalkDir &operator=(const WalkDir &) = delete;
    ~WalkDir() { close(); }

    // Takes fd over and remembers which directory it is. False (errno set) when fd is not valid
    // or cannot be read as a directory.
    bool take(UniqueFd fd);
    bool isOpen() const { return pDir != nullptr; }
    int fd() const { return iFd; }
    dev_t device() const { return dev; }
    ino_t inode() const { return ino; }
    void close();
    // Opens the directory again through ".." of child, which is open. False with errno, or with
    // errno 0 when ".." is another directory by now.
    bool reopenAbove(const WalkDir &child);
    // Opens the directory again as the entry name of dirfd (a symbolic link there followed when
    // bFollow), with the same outcomes.
    bool reopenAt(int dirfd, const char *name, bool bFollow);

    // The next entry, or null at the end (errno 0) or on a failed read (errno set).
    const dirent *next()
    {
        errno = 0;
        return ::readdir(pDir);
    }
    // Keeps an entry for later; the listing is read whole before the walk goes below it.
    void keep(const dirent *entry);
    // The kept entries in the order of their names' bytes, which no longer depends on what was
    // in the directory before, as the order of the listing may.
    void sortByName();
    // Drops the kept entries whose names wanted refuses.
    template<typename WANTED>
    void retain(WANTED wanted)
    {
        const char *names = vNames.data();
        std::vector<ENTRY> kept;
        for (const ENTRY &entry : vEntries) {
            if (wanted(names + entry.uOffset))
                kept.push_back(entry);
        }
        vEntries.swap(kept);
    }
    int count() const { return int(vEntries.size()); }
    const char *name(int i) const { return vNames.data() + vEntries[size_t(i)].uOffset; }
    unsigned char type(int i) const { return vEntries[size_t(i)].uType; }
    ino_t entryInode(int i) const { return vEntries[size_t(i)].ino; }
    // The next kept entry to work on.
    int iNext = 0;

private:
    struct ENTRY
    {
        ino_t ino;
        unsigned int uOffset;
        unsigned char uType;
    };

    DIR *pDir = nullptr;
    int iFd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<char> vNames;
    std::vector<ENTRY> vEntries;
};

// Keeps the deepest WalkDir::kOpenLevels levels of a stack open: called after each push, it
// closes the directories (given to close by each) of the level that fell out of the budget.
template<typename STACK, typename EACH>
void closeBeyondBudget(STACK &stack, EACH each)
{
    const int iOut = int(stack.size()) - 1 - WalkDir::kOpenLevels;
    if (iOut >= 0)
        each(stack[size_t(iOut)], [](WalkDir &dir) { dir.close(); });
}

#endif
