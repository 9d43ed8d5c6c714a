// SPDX-License-Identifier: GPL-2.0-or-later
#include "walkdir.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <utility>

// Ties an open directory stream to the device and inode it was taken on, so that a directory
// closed to save descriptors can be opened again without ending up in another one. take() records
// that identity, close() leaves it and the kept entries in place, and both reopening calls go
// through reopenAt(), which compares against it. Names lie end to end in one buffer, and entries
// refer to them by offset.
WalkDir::WalkDir(WalkDir &&other) noexcept
{
    *this = std::move(other);
}

WalkDir &WalkDir::operator=(WalkDir &&other) noexcept
{
    if (this == &other)
        return *this;
    close();
    pDir = std::exchange(other.pDir, nullptr);
    iFd = std::exchange(other.iFd, -1);
    dev = other.dev;
    ino = other.ino;
    vNames = std::move(other.vNames);
    vEntries = std::move(other.vEntries);
    iNext = other.iNext;
    return *this;
}

bool WalkDir::take(UniqueFd fd)
{
    close();
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return false;
    pDir = ::fdopendir(fd.get());
    if (!pDir)
        return false;
    // From here closedir() closes the descriptor; on the failures above, fd still owns it and
    // closes it.
    iFd = fd.release();
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

void WalkDir::close()
{
    if (pDir)
        ::closedir(pDir);
    pDir = nullptr;
    iFd = -1;
}

bool WalkDir::reopenAbove(const WalkDir &child)
{
    return reopenAt(child.fd(), "..", false);
}

bool WalkDir::reopenAt(int dirfd, const char *name, bool bFollow)
{
    // take() overwrites both on success, so the wanted identity is saved first.
    const dev_t devWanted = dev;
    const ino_t inoWanted = ino;
    UniqueFd fd(::openat(
        dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (bFollow ? 0 : O_NOFOLLOW)));
    if (!take(std::move(fd)))
        return false;
    if (dev == devWanted && ino == inoWanted)
        return true;
    close();
    dev = devWanted;
    ino = inoWanted;
    errno = 0;
    return false;
}

void WalkDir::keep(const dirent *entry)
{
    // The terminating zero is stored too: after "ab", the name "c" starts at offset 3.
    const size_t uLength = std::strlen(entry->d_name) + 1;
    const size_t uOffset = vNames.size();
    vNames.insert(vNames.end(), entry->d_name, entry->d_name + uLength);
    vEntries.push_back(ENTRY{entry->d_ino, unsigned(uOffset), entry->d_type});
}

void WalkDir::sortByName()
{
    const char *names = vNames.data();
    std::sort(vEntries.begin(), vEntries.end(), [names](const ENTRY &a, const ENTRY &b) {
        return std::strcmp(names + a.uOffset, names + b.uOffset) < 0;
    });
}
