// SPDX-License-Identifier: GPL-2.0-or-later
#include "detachedprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In the grandchild, between fork and exec: only async-signal-safe calls. The errno of a failed
// step goes up the pipe, whose write end the exec closes.
[[noreturn]] void runProgram(int reportFd, const char *program, char *const *argv,
                             const char *workDir)
{
    int error = 0;
    if (workDir[0] != 0 && ::chdir(workDir) != 0)
        error = errno;
    if (error == 0) {
        ::execvp(program, argv);
        error = errno;
    }
    while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

int reportOf(int readFd)
{
    int error = 0;
    ssize_t n;
    do {
        n = ::read(readFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof error) ? error : 0;
}

} // namespace

int DetachedProcess::start(const QByteArray &program, const QList<QByteArray> &arguments,
                           const QByteArray &workDir)
{
    if (program.isEmpty())
        return ENOENT;
    // Everything the child needs is made before the fork: it may not allocate.
    QList<QByteArray> args = arguments;
    args.prepend(program);
    std::vector<char *> argv;
    argv.reserve(size_t(args.size()) + 1);
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        // The grandchild is adopted by init at once, so nobody has to reap it.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int error = errno;
            while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
            }
            ::_exit(127);
        }
        if (grandchild == 0)
            runProgram(report[1], program.constData(), argv.data(), workDir.constData());
        ::_exit(0);
    }
    ::close(report[1]);
    const int error = reportOf(report[0]);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return error;
}
