// SPDX-License-Identifier: GPL-2.0-or-later
#include "filewindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "namebytes.h"

namespace {

// Gives random access to one open regular file through a small cache of aligned blocks. open()
// checks the file and notes its size and time, read() gathers bytes block by block, and refresh()
// compares size and time again and empties the cache when either differs. The size noted last
// bounds each read, so growth stays unseen until refresh() is called.
qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

bool FileWindow::open(const QByteArray &path)
{
    close();
    sPath = path;
    const int opened = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        // errno is saved first, because the calls that build the message may change it.
        const int err = errno;
        sError = QStringLiteral("Cannot open %1: %2")
                     .arg(NameBytes::display(path), QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    fd.reset(opened);
    struct stat st;
    // Asks the descriptor rather than the path, so the file examined is the one that will be read.
    if (::fstat(fd.get(), &st) != 0) {
        const int err = errno;
        sError = QStringLiteral("Cannot read %1: %2")
                     .arg(NameBytes::display(path), QString::fromLocal8Bit(strerror(err)));
        fd.reset();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        sError = QStringLiteral("Not a regular file");
        fd.reset();
        return false;
    }
    iSize = st.st_size;
    iModifiedNs = modifiedNs(st);
    return true;
}

void FileWindow::close()
{
    fd.reset();
    sError.clear();
    iSize = 0;
    dropBlocks();
}

bool FileWindow::refresh()
{
    // A closed window or a failing fstat counts as unchanged and keeps the old size and cache.
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0
        || (st.st_size == iSize && modifiedNs(st) == iModifiedNs))
        return false;
    iSize = st.st_size;
    iModifiedNs = modifiedNs(st);
    // A file that shrank and grew again would keep stale bytes in the cache otherwise.
    dropBlocks();
    return true;
}

void FileWindow::dropBlocks()
{
    blocks.clear();
}

// The reference holds only until the next call, which may reuse the block or move the vector.
const FileWindow::Block &FileWindow::block(qint64 offset) const
{
    // Offset 100000 lies in the block that starts at 65536.
    const qint64 start = offset - offset % kBlockBytes;
    for (Block &b : blocks) {
        if (b.offset == start) {
            b.used = ++iClock;
            return b;
        }
    }
    // A new block has used 0 while filled ones have at least 1, so the search for the least
    // recently used one picks it.
    if (blocks.size() < kBlocks)
        blocks.append(Block());
    Block &b = *std::min_element(blocks.begin(), blocks.end(),
                                 [](const Block &x, const Block &y) { return x.used < y.used; });
    b.offset = start;
    b.used = ++iClock;
    b.bytes.resize(kBlockBytes);
    qint64 got = 0;
    while (got < kBlockBytes) {
        const ssize_t n = ::pread(fd.get(), b.bytes.data() + got, size_t(kBlockBytes - got),
                                  off_t(start + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // A short block marks the end of the file or a read error.
    b.bytes.resize(int(got));
    return b;
}

QByteArray FileWindow::read(qint64 offset, int length) const
{
    QByteArray out;
    if (!fd.isValid() || offset < 0 || length <= 0 || offset >= iSize)
        return out;
    const qint64 end = std::min(iSize, offset + length);
    out.reserve(int(end - offset));
    qint64 at = offset;
    while (at < end) {
        const Block &b = block(at);
        const qint64 inBlock = at - b.offset;
        // The block ended before the wanted byte, so what was gathered so far is returned.
        if (inBlock >= b.bytes.size())
            break;
        const int take = int(std::min<qint64>(b.bytes.size() - inBlock, end - at));
        out.append(b.bytes.constData() + inBlock, take);
        at += take;
    }
    return out;
}
