// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UNIQUEFD_H
#define UNIQUEFD_H

#include <unistd.h>

// Owns one file descriptor and closes it when it goes, so that no error path can leak one.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : iFd(fd)
    {
    }
    UniqueFd(UniqueFd &&other) noexcept
        : iFd(other.release())
    {
    }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return iFd; }
    bool isValid() const { return iFd >= 0; }
    int release()
    {
        const int fd = iFd;
        iFd = -1;
        return fd;
    }
    // Returns close's own result: a late write error of a network file system shows only there.
    int reset(int fd = -1)
    {
        const int iResult = iFd >= 0 ? ::close(iFd) : 0;
        iFd = fd;
        return iResult;
    }

private:
    int iFd = -1;
};

#endif
