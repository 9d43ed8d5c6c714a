#ifndef DIRSTREAM_H
#define DIRSTREAM_H

#include <cerrno>
#include <dirent.h>

#include "uniquefd.h"

// The entries of one open directory. Its descriptor is the one every operation on those entries
// is relative to, so a name below it always means an entry of this very directory, whatever
// another process renames meanwhile.
class DirStream
{
public:
    // Takes fd over; on failure (errno set) the stream is not valid and fd is closed.
    explicit DirStream(UniqueFd fd)
    {
        if (!fd.isValid())
            return;
        pDir = ::fdopendir(fd.get());
        if (pDir)
            fd.release();
    }
    DirStream(const DirStream &) = delete;
    DirStream &operator=(const DirStream &) = delete;
    ~DirStream()
    {
        if (pDir)
            ::closedir(pDir);
    }

    bool isValid() const { return pDir != nullptr; }
    int fd() const { return ::dirfd(pDir); }
    // The next entry, or null at the end (errno 0) or on a failed read (errno set).
    const dirent *next()
    {
        errno = 0;
        return ::readdir(pDir);
    }

private:
    DIR *pDir = nullptr;
};

#endif
