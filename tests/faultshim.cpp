// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the fault tests: turns the file system calls of the transfer engine into libfiu
// failure points. libfiu's own POSIX preload library wraps only part of those calls (no mkdir,
// rmdir, symlink, readlink, lstat, fstatat, posix_fallocate, copy_file_range, renameat2,
// fchmod, syncfs...), and its callbacks cannot see which file a call is about, so a fault meant for
// one file of a job would also hit the event loop's wake-up writes. Here every call carries its
// path: the test's callback (fiu_enable_external) reads it with qfault_path() and decides.
//
// Nothing is decided until a test calls qfault_arm(1), and never on the main thread, so the
// test's own setup and checks and the toolkit's activity there run untouched. A failing call
// sets errno to the point's failinfo and returns what the real call returns on failure.

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

// fiu.h compiles its calls away unless asked for them.
#define FIU_ENABLE 1
#include <fiu.h>

namespace {

// Any nonzero value arms the shim. It starts at 0, so calls made while the process and its
// libraries start up go straight to the real functions.
std::atomic<int> iArmed{0};
// Cached because the answer needs a system call and never changes for a running thread; each
// thread asks once, at its first intercepted call while armed.
thread_local int iThreadKind = 0; // 0 unknown, 1 main thread, 2 any other
// Set while libfiu and the test's callback run on this thread. A wrapped call made in there goes
// straight through; otherwise it would be decided in turn and overwrite the path the callback is
// about to read.
thread_local bool bInside = false;
// Room for a directory's path joined to a relative one, each up to PATH_MAX: 2 * 4096 = 8192 bytes
// on Linux. pathAt() gives an empty path when even that is too short.
constexpr size_t kPathSize = 2 * PATH_MAX;
// Filled just before the decision and read by the callback on the same thread. One buffer per
// thread keeps two workers from seeing each other's paths without a lock.
thread_local char szPath[kPathSize];
thread_local char szPath2[kPathSize];

// On Linux the main thread's id equals the process id; other threads have ids of their own.
bool offMainThread()
{
    if (iThreadKind == 0)
        iThreadKind = ::syscall(SYS_gettid) == ::getpid() ? 1 : 2;
    return iThreadKind == 2;
}

// The cheap tests come first: while disarmed a call costs one atomic load, and the thread is
// looked up last since that may need a system call.
bool deciding()
{
    return iArmed.load(std::memory_order_relaxed) && !bInside && offMainThread();
}

// Files made without a name (O_TMPFILE) all show as "DIR/#INODE (deleted)", and inode numbers
// come back: each gets a serial number of its own at its open, so that a fault meant for one such
// file does not hit the next. Indexed by descriptor.
constexpr int kSerials = 65536;
// 0 means no serial, which is also the initial state. Closing a descriptor leaves its entry
// behind, so the open wrappers write the entry again for each descriptor they return.
std::atomic<unsigned> auSerial[kSerials];
// Incremented before use, so the first unnamed file gets 1 and 0 stays free to mean none.
std::atomic<unsigned> uLastSerial{0};

// A failed open (-1) and descriptors from 65536 up are ignored; the latter keep the name that
// /proc shows for them.
void setSerial(int fd, unsigned serial)
{
    if (fd >= 0 && fd < kSerials)
        auSerial[fd] = serial;
}

// Writes the name of the open file into out, which must hold kPathSize bytes, or an empty string
// when the link cannot be read. Example: descriptor 7 with serial 3 reads as "/d/#1234 (deleted)"
// and comes out as "/d/.unnamed-3". A pipe or socket gives a text such as "pipe:[99]", which
// cannot equal a file's absolute path.
void pathOfFd(int fd, char *out)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // A raw system call, as the wrapped readlinkat would be decided as a call of its own and
    // overwrite szPath, which may be the very buffer being filled. The result has no terminator,
    // hence the byte held back for the next line.
    const long n = ::syscall(SYS_readlinkat, AT_FDCWD, link, out, kPathSize - 1);
    out[n > 0 ? n : 0] = 0;
    const unsigned serial = fd >= 0 && fd < kSerials ? auSerial[fd].load() : 0;
    // Just the last component is tested and replaced, so a directory with " (deleted)" in its name
    // does not count. A file that had a name and was then deleted has serial 0 and keeps its /proc
    // text.
    char *slash = std::strrchr(out, '/');
    if (serial && slash && std::strstr(slash, " (deleted)"))
        std::snprintf(slash, size_t(kPathSize - (slash - out)), "/.unnamed-%u", serial);
}

// dir + "/" + path for a path relative to an open directory.
void pathAt(int dirfd, const char *path, char *out)
{
    // Calls with a single path pass null for the second, which leaves the second buffer empty
    // instead of holding the path of an earlier call.
    if (!path) {
        out[0] = 0;
        return;
    }
    char dir[kPathSize];
    dir[0] = 0;
    // An absolute path ignores dirfd, as in the kernel. With AT_FDCWD a relative path stays
    // relative, so a fault has to spell it the way the caller does. With dirfd open on "/dst", "a"
    // becomes "/dst/a".
    if (path[0] != '/' && dirfd != AT_FDCWD)
        pathOfFd(dirfd, dir);
    // snprintf returns the length it would have needed. A cut path could match the wrong file, so
    // it is dropped altogether.
    if (std::snprintf(out, kPathSize, "%s%s%s", dir, dir[0] ? "/" : "", path) >= int(kPathSize))
        out[0] = 0;
}

// True when the point fails this call; errno is then set.
bool failing(const char *name)
{
    // The caller must have filled szPath and szPath2 by now: fiu_fail() runs the test's callback
    // on this thread, and that reads them.
    bInside = true;
    const bool bFail = fiu_fail(name) != 0;
    bInside = false;
    // The callback stores the errno as a pointer-sized integer, so EIO (5) travels as the pointer
    // value 5. It is set last, so that nothing here can change it before the wrapper returns.
    if (bFail)
        errno = int(reinterpret_cast<intptr_t>(fiu_failinfo()));
    return bFail;
}

// What the call being decided names, put into szPath and szPath2 only when the test's callback
// asks: libfiu calls it for the armed points alone, and a walk far deeper than PATH_MAX would
// otherwise pay a lookup of its whole path on every call. The lookup leaves errno as it was: a
// readdir at the end of its directory tells the end by an unchanged errno.
struct CALL
{
    bool bFds;
    bool bResolved;
    int dirfd;
    const char *path;
    int dirfd2;
    const char *path2;
};
thread_local CALL call;

void resolveCall()
{
    if (call.bResolved)
        return;
    call.bResolved = true;
    const int err = errno;
    if (call.bFds) {
        pathOfFd(call.dirfd, szPath);
        if (call.dirfd2 >= 0)
            pathOfFd(call.dirfd2, szPath2);
        else
            szPath2[0] = 0;
    } else {
        pathAt(call.dirfd, call.path, szPath);
        pathAt(call.dirfd2, call.path2, szPath2);
    }
    errno = err;
}

bool failsPath(const char *name, int dirfd, const char *path, int dirfd2 = AT_FDCWD,
               const char *path2 = nullptr)
{
    if (!deciding())
        return false;
    call = CALL{false, false, dirfd, path, dirfd2, path2};
    return failing(name);
}

bool failsFd(const char *name, int fd, int fd2 = -1)
{
    if (!deciding())
        return false;
    call = CALL{true, false, fd, nullptr, fd2, nullptr};
    return failing(name);
}

// The engine opens every directory it reads with O_DIRECTORY: that is its opendir. A file
// without a name (O_TMPFILE, which includes the O_DIRECTORY bit) is a file.
const char *openPoint(int flags)
{
    return (flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE ? "posix/io/dir/opendir"
                                                                     : "posix/io/oc/open";
}

// The mode is read only with the flags that oblige the caller to pass one; fetching an absent
// argument is undefined. The wrappers always forward a mode, and the real open ignores the 0 given
// in other cases.
mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

extern "C" {

// Starts (1) or stops (0) deciding; while stopped every call goes straight through.
__attribute__((visibility("default"))) void qfault_arm(int on)
{
    // Exported under a plain C name because the test binary finds it with dlsym(). Stopping does
    // not call back a decision already under way on another thread.
    iArmed = on;
}

// The path of the call being decided, and its second path (rename, link); for calls on a
// descriptor the file it is open on.
__attribute__((visibility("default"))) const char *qfault_path()
{
    resolveCall();
    return szPath;
}

__attribute__((visibility("default"))) const char *qfault_path2()
{
    resolveCall();
    return szPath2;
}

// The next definition of name (the C library's, or a sanitizer's), looked up once.
#define QFAULT_REAL(ret, name, ...)                                                                \
    using name##_t = ret (*)(__VA_ARGS__);                                                         \
    static const name##_t name##_real = reinterpret_cast<name##_t>(::dlsym(RTLD_NEXT, #name))

// The decision comes before the real call, so an injected failure leaves no file created or
// truncated. The other wrappers keep the same order.
int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    QFAULT_REAL(int, open, const char *, int, ...);
    if (failsPath(openPoint(flags), AT_FDCWD, path))
        return -1;
    const int fd = open_real(path, flags, mode);
    // Clears a serial left by an unnamed file that had this descriptor before. Without it, a named
    // file opened here and later deleted would be shown as that old unnamed one.
    setSerial(fd, 0);
    return fd;
}

// Code built for 64-bit file offsets links to the names ending in 64, so both forms are wrapped
// wherever the C library has two. They share a point, and a fault counts their calls together.
int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    QFAULT_REAL(int, open64, const char *, int, ...);
    if (failsPath(openPoint(flags), AT_FDCWD, path))
        return -1;
    const int fd = open64_real(path, flags, mode);
    setSerial(fd, 0);
    return fd;
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    QFAULT_REAL(int, openat, int, const char *, int, ...);
    // For O_TMPFILE the path argument is the directory, so the call is shown under the name the
    // file will have.
    const bool bUnnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // Drawn before the open because the decision needs the name before a descriptor exists. A
    // failed open uses its number up: if ".unnamed-3" is refused, the retry is ".unnamed-4".
    const unsigned serial = bUnnamed ? ++uLastSerial : 0;
    char name[32];
    std::snprintf(name, sizeof name, ".unnamed-%u", serial);
    if (failsPath(openPoint(flags), dirfd, bUnnamed ? name : path))
        return -1;
    const int fd = openat_real(dirfd, path, flags, mode);
    // Ties the number to the descriptor, so later writes or syncs on it show the same
    // ".unnamed-N". For an ordinary file serial is 0 and this clears the entry.
    setSerial(fd, serial);
    return fd;
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    QFAULT_REAL(int, openat64, int, const char *, int, ...);
    const bool bUnnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // The same counter as in openat(), so numbers stay unique across both.
    const unsigned serial = bUnnamed ? ++uLastSerial : 0;
    char name[32];
    std::snprintf(name, sizeof name, ".unnamed-%u", serial);
    if (failsPath(openPoint(flags), dirfd, bUnnamed ? name : path))
        return -1;
    const int fd = openat64_real(dirfd, path, flags, mode);
    setSerial(fd, serial);
    return fd;
}

ssize_t read(int fd, void *buf, size_t count)
{
    QFAULT_REAL(ssize_t, read, int, void *, size_t);
    if (failsFd("posix/io/rw/read", fd))
        return -1;
    return read_real(fd, buf, count);
}

// Shares its point with read(): for a fault from the third call on, read, pread, read on the file
// fails at the last one.
ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    QFAULT_REAL(ssize_t, pread, int, void *, size_t, off_t);
    if (failsFd("posix/io/rw/read", fd))
        return -1;
    return pread_real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off64_t offset)
{
    QFAULT_REAL(ssize_t, pread64, int, void *, size_t, off64_t);
    if (failsFd("posix/io/rw/read", fd))
        return -1;
    return pread64_real(fd, buf, count, offset);
}

// An injected failure is a whole one: no byte is written and the file offset does not move.
ssize_t write(int fd, const void *buf, size_t count)
{
    QFAULT_REAL(ssize_t, write, int, const void *, size_t);
    if (failsFd("posix/io/rw/write", fd))
        return -1;
    return write_real(fd, buf, count);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    QFAULT_REAL(ssize_t, pwrite, int, const void *, size_t, off_t);
    if (failsFd("posix/io/rw/write", fd))
        return -1;
    return pwrite_real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    QFAULT_REAL(ssize_t, pwrite64, int, const void *, size_t, off64_t);
    if (failsFd("posix/io/rw/write", fd))
        return -1;
    return pwrite64_real(fd, buf, count, offset);
}

ssize_t copy_file_range(int fdIn, loff_t *offIn, int fdOut, loff_t *offOut, size_t len,
                        unsigned int flags)
{
    QFAULT_REAL(ssize_t, copy_file_range, int, loff_t *, int, loff_t *, size_t, unsigned int);
    // The destination goes first, so a fault is matched against the file being written, although
    // the call itself takes the source first.
    if (failsFd("posix/io/rw/copy_file_range", fdOut, fdIn))
        return -1;
    return copy_file_range_real(fdIn, offIn, fdOut, offOut, len, flags);
}

// The point is not told whence, so plain seeks and searches for data or holes count alike.
off_t lseek(int fd, off_t offset, int whence)
{
    QFAULT_REAL(off_t, lseek, int, off_t, int);
    if (failsFd("posix/io/rw/lseek", fd))
        return -1;
    return lseek_real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence)
{
    QFAULT_REAL(off64_t, lseek64, int, off64_t, int);
    if (failsFd("posix/io/rw/lseek", fd))
        return -1;
    return lseek64_real(fd, offset, whence);
}

int ftruncate(int fd, off_t length)
{
    QFAULT_REAL(int, ftruncate, int, off_t);
    if (failsFd("posix/io/rw/ftruncate", fd))
        return -1;
    return ftruncate_real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    QFAULT_REAL(int, ftruncate64, int, off64_t);
    if (failsFd("posix/io/rw/ftruncate", fd))
        return -1;
    return ftruncate64_real(fd, length);
}

// posix_fallocate reports its error as the result, not through errno.
int posix_fallocate(int fd, off_t offset, off_t len)
{
    QFAULT_REAL(int, posix_fallocate, int, off_t, off_t);
    // failing() has just put the fault's number into errno, which is then handed back as the
    // result.
    if (failsFd("posix/io/rw/posix_fallocate", fd))
        return errno;
    return posix_fallocate_real(fd, offset, len);
}

int posix_fallocate64(int fd, off64_t offset, off64_t len)
{
    QFAULT_REAL(int, posix_fallocate64, int, off64_t, off64_t);
    if (failsFd("posix/io/rw/posix_fallocate", fd))
        return errno;
    return posix_fallocate64_real(fd, offset, len);
}

// Shares the point of posix_fallocate but reports through -1 and errno. The mode is not seen, so
// punching a hole counts like reserving space.
int fallocate(int fd, int mode, off_t offset, off_t len)
{
    QFAULT_REAL(int, fallocate, int, int, off_t, off_t);
    if (failsFd("posix/io/rw/posix_fallocate", fd))
        return -1;
    return fallocate_real(fd, mode, offset, len);
}

int fsync(int fd)
{
    QFAULT_REAL(int, fsync, int);
    if (failsFd("posix/io/sync/fsync", fd))
        return -1;
    return fsync_real(fd);
}

// Shares the point of fsync, so a fault there hits whichever of the two the caller uses.
int fdatasync(int fd)
{
    QFAULT_REAL(int, fdatasync, int);
    if (failsFd("posix/io/sync/fsync", fd))
        return -1;
    return fdatasync_real(fd);
}

// A file system written out before a move takes its sources away.
int syncfs(int fd)
{
    QFAULT_REAL(int, syncfs, int);
    // The path shown is that of the descriptor passed in, not of the file system's root, so a
    // fault must name that file or directory, or one above it with a closing "/".
    if (failsFd("posix/io/sync/fsync", fd))
        return -1;
    return syncfs_real(fd);
}

int mkdir(const char *path, mode_t mode)
{
    QFAULT_REAL(int, mkdir, const char *, mode_t);
    if (failsPath("posix/io/dir/mkdir", AT_FDCWD, path))
        return -1;
    return mkdir_real(path, mode);
}

// With dirfd on "/dst", making "a" shows "/dst/a", the same as mkdir("/dst/a"), so one fault
// covers both ways of making it.
int mkdirat(int dirfd, const char *path, mode_t mode)
{
    QFAULT_REAL(int, mkdirat, int, const char *, mode_t);
    if (failsPath("posix/io/dir/mkdir", dirfd, path))
        return -1;
    return mkdirat_real(dirfd, path, mode);
}

int rmdir(const char *path)
{
    QFAULT_REAL(int, rmdir, const char *);
    if (failsPath("posix/io/dir/rmdir", AT_FDCWD, path))
        return -1;
    return rmdir_real(path);
}

int unlink(const char *path)
{
    QFAULT_REAL(int, unlink, const char *);
    if (failsPath("posix/io/dir/unlink", AT_FDCWD, path))
        return -1;
    return unlink_real(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    QFAULT_REAL(int, unlinkat, int, const char *, int);
    // One call does two jobs: AT_REMOVEDIR makes it an rmdir, so it is decided at that point.
    if (failsPath(flags & AT_REMOVEDIR ? "posix/io/dir/rmdir" : "posix/io/dir/unlink", dirfd, path))
        return -1;
    return unlinkat_real(dirfd, path, flags);
}

// The library's remove: unlink for anything but a directory, rmdir for a directory.
int remove(const char *path)
{
    QFAULT_REAL(int, remove, const char *);
    // The type is looked up just when a decision is due, to spare the disarmed case an extra
    // system call.
    if (deciding()) {
        struct stat st;
        // Asked by raw system call, so that it is neither counted nor failed as an lstat. Links
        // are not followed: a link to a directory counts as unlink. So does a path that cannot be
        // examined, and the real remove() then reports the error.
        const bool bDir = ::syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISDIR(st.st_mode);
        if (failsPath(bDir ? "posix/io/dir/rmdir" : "posix/io/dir/unlink", AT_FDCWD, path))
            return -1;
    }
    return remove_real(path);
}

// The source is the first path, so a fault on a rename has to name the old path, not the new one.
int rename(const char *from, const char *to)
{
    QFAULT_REAL(int, rename, const char *, const char *);
    if (failsPath("posix/io/dir/rename", AT_FDCWD, from, AT_FDCWD, to))
        return -1;
    return rename_real(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    QFAULT_REAL(int, renameat, int, const char *, int, const char *);
    if (failsPath("posix/io/dir/rename", fromfd, from, tofd, to))
        return -1;
    return renameat_real(fromfd, from, tofd, to);
}

// A rename with flags can also fail on its own, as on a file system that refuses the flags.
int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    QFAULT_REAL(int, renameat2, int, const char *, int, const char *, unsigned int);
    if (flags && failsPath("posix/io/dir/renameat2", fromfd, from, tofd, to))
        return -1;
    if (failsPath("posix/io/dir/rename", fromfd, from, tofd, to))
        return -1;
    return renameat2_real(fromfd, from, tofd, to, flags);
}

int link(const char *from, const char *to)
{
    QFAULT_REAL(int, link, const char *, const char *);
    if (failsPath("posix/io/dir/link", AT_FDCWD, from, AT_FDCWD, to))
        return -1;
    return link_real(from, to);
}

// The existing file comes first, as in rename. A source given as "/proc/self/fd/7" is absolute and
// is shown as that text, not as the file behind it.
int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    QFAULT_REAL(int, linkat, int, const char *, int, const char *, int);
    if (failsPath("posix/io/dir/link", fromfd, from, tofd, to))
        return -1;
    return linkat_real(fromfd, from, tofd, to, flags);
}

DIR *opendir(const char *path)
{
    QFAULT_REAL(DIR *, opendir, const char *);
    if (failsPath("posix/io/dir/opendir", AT_FDCWD, path))
        return nullptr;
    return opendir_real(path);
}

DIR *fdopendir(int fd)
{
    QFAULT_REAL(DIR *, fdopendir, int);
    // Opening a directory with openat() and O_DIRECTORY and then passing it here makes two calls
    // of this point for one directory. On an injected failure the descriptor stays open and still
    // belongs to the caller.
    if (failsFd("posix/io/dir/opendir", fd))
        return nullptr;
    return fdopendir_real(fd);
}

struct dirent *readdir(DIR *dir)
{
    QFAULT_REAL(struct dirent *, readdir, DIR *);
    // A null result also marks the end of the directory; a caller can tell the two apart only if
    // it sets errno to 0 beforehand. Each entry is a call: a directory of two files usually takes
    // five, with ".", ".." and the end.
    if (failsFd("posix/io/dir/readdir", ::dirfd(dir)))
        return nullptr;
    return readdir_real(dir);
}

struct dirent64 *readdir64(DIR *dir)
{
    QFAULT_REAL(struct dirent64 *, readdir64, DIR *);
    if (failsFd("posix/io/dir/readdir", ::dirfd(dir)))
        return nullptr;
    return readdir64_real(dir);
}

ssize_t readlink(const char *path, char *buf, size_t size)
{
    QFAULT_REAL(ssize_t, readlink, const char *, char *, size_t);
    if (failsPath("posix/io/dir/readlink", AT_FDCWD, path))
        return -1;
    return readlink_real(path, buf, size);
}

ssize_t readlinkat(int dirfd, const char *path, char *buf, size_t size)
{
    QFAULT_REAL(ssize_t, readlinkat, int, const char *, char *, size_t);
    if (failsPath("posix/io/dir/readlink", dirfd, path))
        return -1;
    return readlinkat_real(dirfd, path, buf, size);
}

int symlink(const char *target, const char *path)
{
    QFAULT_REAL(int, symlink, const char *, const char *);
    // The link being made is shown, not its target, which is mere text and need not exist.
    if (failsPath("posix/io/dir/symlink", AT_FDCWD, path))
        return -1;
    return symlink_real(target, path);
}

int symlinkat(const char *target, int dirfd, const char *path)
{
    QFAULT_REAL(int, symlinkat, const char *, int, const char *);
    if (failsPath("posix/io/dir/symlink", dirfd, path))
        return -1;
    return symlinkat_real(target, dirfd, path);
}

int mknod(const char *path, mode_t mode, dev_t dev)
{
    QFAULT_REAL(int, mknod, const char *, mode_t, dev_t);
    if (failsPath("posix/io/dir/mknod", AT_FDCWD, path))
        return -1;
    return mknod_real(path, mode, dev);
}

int mknodat(int dirfd, const char *path, mode_t mode, dev_t dev)
{
    QFAULT_REAL(int, mknodat, int, const char *, mode_t, dev_t);
    if (failsPath("posix/io/dir/mknod", dirfd, path))
        return -1;
    return mknodat_real(dirfd, path, mode, dev);
}

// A FIFO is decided at the mknod point, so one fault covers special files however they are made.
int mkfifo(const char *path, mode_t mode)
{
    QFAULT_REAL(int, mkfifo, const char *, mode_t);
    if (failsPath("posix/io/dir/mknod", AT_FDCWD, path))
        return -1;
    return mkfifo_real(path, mode);
}

int mkfifoat(int dirfd, const char *path, mode_t mode)
{
    QFAULT_REAL(int, mkfifoat, int, const char *, mode_t);
    if (failsPath("posix/io/dir/mknod", dirfd, path))
        return -1;
    return mkfifoat_real(dirfd, path, mode);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    QFAULT_REAL(ssize_t, flistxattr, int, char *, size_t);
    if (failsFd("posix/io/xattr/listxattr", fd))
        return -1;
    return flistxattr_real(fd, list, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    QFAULT_REAL(ssize_t, fgetxattr, int, const char *, void *, size_t);
    if (failsFd("posix/io/xattr/getxattr", fd))
        return -1;
    return fgetxattr_real(fd, name, value, size);
}

int lstat(const char *path, struct stat *st)
{
    QFAULT_REAL(int, lstat, const char *, struct stat *);
    // On an injected failure st is left unwritten.
    if (failsPath("posix/io/stat/lstat", AT_FDCWD, path))
        return -1;
    return lstat_real(path, st);
}

int lstat64(const char *path, struct stat64 *st)
{
    QFAULT_REAL(int, lstat64, const char *, struct stat64 *);
    if (failsPath("posix/io/stat/lstat", AT_FDCWD, path))
        return -1;
    return lstat64_real(path, st);
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    QFAULT_REAL(int, fstatat, int, const char *, struct stat *, int);
    // Decided at the lstat point whatever the flags, so a lookup that follows links counts here
    // too.
    if (failsPath("posix/io/stat/lstat", dirfd, path))
        return -1;
    return fstatat_real(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    QFAULT_REAL(int, fstatat64, int, const char *, struct stat64 *, int);
    if (failsPath("posix/io/stat/lstat", dirfd, path))
        return -1;
    return fstatat64_real(dirfd, path, st, flags);
}

int fchmod(int fd, mode_t mode)
{
    QFAULT_REAL(int, fchmod, int, mode_t);
    // Matched by the path of the open descriptor, so the same fault also catches chmod() on that
    // file when it is called with the absolute path.
    if (failsFd("posix/io/perm/chmod", fd))
        return -1;
    return fchmod_real(fd, mode);
}

int chmod(const char *path, mode_t mode)
{
    QFAULT_REAL(int, chmod, const char *, mode_t);
    if (failsPath("posix/io/perm/chmod", AT_FDCWD, path))
        return -1;
    return chmod_real(path, mode);
}

int fchmodat(int dirfd, const char *path, mode_t mode, int flags)
{
    QFAULT_REAL(int, fchmodat, int, const char *, mode_t, int);
    if (failsPath("posix/io/perm/chmod", dirfd, path))
        return -1;
    return fchmodat_real(dirfd, path, mode, flags);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    QFAULT_REAL(int, fchown, int, uid_t, gid_t);
    if (failsFd("posix/io/perm/chown", fd))
        return -1;
    return fchown_real(fd, uid, gid);
}

int fchownat(int dirfd, const char *path, uid_t uid, gid_t gid, int flags)
{
    QFAULT_REAL(int, fchownat, int, const char *, uid_t, gid_t, int);
    if (failsPath("posix/io/perm/chown", dirfd, path))
        return -1;
    return fchownat_real(dirfd, path, uid, gid, flags);
}

int lchown(const char *path, uid_t uid, gid_t gid)
{
    QFAULT_REAL(int, lchown, const char *, uid_t, gid_t);
    // Changes the owner of a link itself, and shares the point with the calls on descriptors and
    // directories.
    if (failsPath("posix/io/perm/chown", AT_FDCWD, path))
        return -1;
    return lchown_real(path, uid, gid);
}

} // extern "C"
