// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FAULTINJECT_H
#define FAULTINJECT_H

// Injected faults for the transfer tests, QtCore only. The binary re-executes itself with the
// interposer of faultshim.cpp preloaded; libfiu decides each call through one external callback,
// which fails the calls of the armed faults whose path matches, with the fault's errno. Also: an
// asker that lets a test decide every question and warning of a job, and a runner for one job
// through the engine on a thread of its own (the interposer decides off the main thread only).

#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <stdint.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

#include <QMap>
#include <QStringList>
#include <QtTest>

#include "aglobal.h"
#include "engineutil.h"

#ifdef QUORVEL_FAULTSHIM
#define FIU_ENABLE 1
#include <fiu-control.h>
#include <fiu.h>
#endif

namespace faultutil {

// Every failure point of the interposer.
inline const QStringList &allPoints()
{
    static const QStringList points = {
        "posix/io/oc/open",
        "posix/io/rw/read",
        "posix/io/rw/write",
        "posix/io/rw/copy_file_range",
        "posix/io/rw/lseek",
        "posix/io/rw/ftruncate",
        "posix/io/rw/posix_fallocate",
        "posix/io/sync/fsync",
        "posix/io/dir/mkdir",
        "posix/io/dir/rmdir",
        "posix/io/dir/unlink",
        "posix/io/dir/rename",
        "posix/io/dir/renameat2",
        "posix/io/dir/link",
        "posix/io/dir/opendir",
        "posix/io/dir/readdir",
        "posix/io/dir/readlink",
        "posix/io/dir/symlink",
        "posix/io/dir/mknod",
        "posix/io/stat/lstat",
        "posix/io/xattr/listxattr",
        "posix/io/xattr/getxattr",
        "posix/io/perm/chmod",
        "posix/io/perm/chown",
    };
    return points;
}

// Re-executes the binary with the interposer preloaded (once); the preload is then taken out of
// the environment again so that programs the test starts run without it.
inline void preloadShim(char **argv)
{
#ifdef QUORVEL_FAULTSHIM
    if (qEnvironmentVariableIsSet("QUORVEL_SHIM_LOADED")) {
        ::unsetenv("LD_PRELOAD");
        return;
    }
    if (::access(QUORVEL_FAULTSHIM, R_OK) != 0)
        return;
    QByteArray preload = QUORVEL_FAULTSHIM;
    if (const char *old = ::getenv("LD_PRELOAD"))
        preload += QByteArray(" ") + old;
    ::setenv("LD_PRELOAD", preload.constData(), 1);
    ::setenv("QUORVEL_SHIM_LOADED", "1", 1);
#if defined(__SANITIZE_ADDRESS__)
    // The interposer is not instrumented and comes before the sanitizer's runtime.
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    asan += QByteArray(asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", asan.constData(), 1);
#endif
    ::execv("/proc/self/exe", argv);
#else
    Q_UNUSED(argv);
#endif
}

using ARMFN = void (*)(int);
using PATHFN = const char *(*)();

inline ARMFN shimArm()
{
    static const ARMFN fn = reinterpret_cast<ARMFN>(::dlsym(RTLD_DEFAULT, "qfault_arm"));
    return fn;
}

inline PATHFN shimPath()
{
    static const PATHFN fn = reinterpret_cast<PATHFN>(::dlsym(RTLD_DEFAULT, "qfault_path"));
    return fn;
}

// Empty when faults can be injected, else why not.
inline QString unavailableReason()
{
#ifdef QUORVEL_FAULTSHIM
    if (!shimArm() || !shimPath())
        return QStringLiteral("the fault interposer is not preloaded (%1)")
            .arg(QStringLiteral(QUORVEL_FAULTSHIM));
    return QString();
#else
    return QStringLiteral("libfiu was not found when the tests were configured (libfiu-dev)");
#endif
}

// One fault: calls of the given points whose path is csPath (or lies below it when it ends in
// "/") fail with iErrno, from the iFromCall-th such call on. Once one failed, only calls on that
// same path fail, until the fault is disarmed: a bad file, not a bad disk. bEveryPath: every
// matching call fails (a file system that lacks the call).
struct FAULT
{
    QStringList slPoints;
    int iErrno = EIO;
    QString csPath;
    int iFromCall = 1;
    bool bEveryPath = false;
};

class Injector
{
public:
    static Injector &instance()
    {
        static Injector injector;
        return injector;
    }

    // Arms the faults, replacing any armed before. The indexes of the list name them later.
    // libfiu is called outside the lock: its own lock is held while it calls decide().
    void arm(const QList<FAULT> &faults)
    {
        disarm();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const FAULT &f : faults)
                lstFaults.append(STATE{f, 0, QString(), 0, true});
        }
        enable();
    }

    // Takes one fault out, as a box handler does before it presses Retry.
    void disarm(int index)
    {
        QStringList unused;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (index < 0 || index >= lstFaults.size())
                return;
            lstFaults[index].bActive = false;
            for (const QString &point : qAsConst(lstFaults[index].fault.slPoints)) {
                if (!pointInUse(point))
                    unused << point;
            }
        }
        disable(unused);
    }

    void disarm()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lstFaults.clear();
            bCounting = false;
        }
        disable(allPoints());
        if (shimArm())
            shimArm()(0);
    }

    // Calls that failed because of fault index, and the path of the first.
    int failures(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return index < lstFaults.size() ? lstFaults[index].iFailed : 0;
    }

    QString failedPath(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return index < lstFaults.size() ? lstFaults[index].csFailedPath : QString();
    }

    // Counts, without failing anything, the calls of every point below scope (with faults
    // armed as given, e.g. one that makes the data go through read and write).
    void count(const QString &scope, const QList<FAULT> &faults = {})
    {
        disarm();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const FAULT &f : faults)
                lstFaults.append(STATE{f, 0, QString(), 0, true});
            csScope = scope;
            mCounts.clear();
            bCounting = true;
        }
        // Each point once: libfiu keeps a copy of the name of every point enabled over another.
        enable();
    }

    QMap<QString, int> counts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return mCounts;
    }

private:
    struct STATE
    {
        FAULT fault;
        int iSeen;
        QString csFailedPath;
        int iFailed;
        bool bActive;
    };

    static bool matches(const QString &wanted, const QString &path)
    {
        return wanted.endsWith(QLatin1Char('/')) ? path.startsWith(wanted) : path == wanted;
    }

    bool pointInUse(const QString &point) const
    {
        if (bCounting)
            return true;
        for (const STATE &s : lstFaults) {
            if (s.bActive && s.fault.slPoints.contains(point))
                return true;
        }
        return false;
    }

    void enable()
    {
        QStringList points;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const QString &point : allPoints()) {
                if (pointInUse(point))
                    points << point;
            }
        }
#ifdef QUORVEL_FAULTSHIM
        for (const QString &point : qAsConst(points))
            fiu_enable_external(point.toLatin1().constData(), 1, nullptr, 0, &Injector::decide);
#endif
        if (shimArm())
            shimArm()(1);
    }

    static void disable(const QStringList &points)
    {
#ifdef QUORVEL_FAULTSHIM
        for (const QString &point : points)
            fiu_disable(point.toLatin1().constData());
#else
        Q_UNUSED(points);
#endif
    }

    // libfiu's external callback, on the thread of the call.
    static int decide(const char *name, int *, void **failinfo, unsigned int *)
    {
        return instance().decideCall(QLatin1String(name), QString::fromUtf8(shimPath()()),
                                     failinfo);
    }

    int decideCall(const QString &point, const QString &path, void **failinfo)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (bCounting && path.startsWith(csScope))
            ++mCounts[point];
        for (STATE &s : lstFaults) {
            if (!s.bActive || !s.fault.slPoints.contains(point))
                continue;
            const bool bFire = s.fault.bEveryPath ? matches(s.fault.csPath, path)
                               : s.csFailedPath.isEmpty()
                                   ? matches(s.fault.csPath, path) && ++s.iSeen >= s.fault.iFromCall
                                   : path == s.csFailedPath;
            if (!bFire)
                continue;
            if (s.csFailedPath.isEmpty())
                s.csFailedPath = path;
            ++s.iFailed;
            *failinfo = reinterpret_cast<void *>(intptr_t(s.fault.iErrno));
            return 1;
        }
        return 0;
    }

    std::mutex mutex;
    QList<STATE> lstFaults;
    bool bCounting = false;
    QString csScope;
    QMap<QString, int> mCounts;
};

// Decides every question and warning of a job: the policy gets the text and whether it is a
// warning (Retry/Ignore/IgnoreAll/Abort) or a question (Yes/YesAll/No/Abort), and returns the
// answer's name.
class PolicyAsker : public TransferAsker
{
public:
    using POLICY = std::function<QString(const QString &text, bool bWarning)>;

    explicit PolicyAsker(POLICY policy)
        : fnPolicy(std::move(policy))
    {
    }

    int question(const QString &text) override { return decide(text, false); }
    int replace(const QString &text, const QString &) override { return decide(text, false); }
    int warning(const QString &text) override { return decide(text, true); }
    void note(const QString &text) override { slNotes << text; }

    QStringList slNotes;
    QStringList slWarnings;
    QStringList slQuestions;
    QStringList slAnswers;

private:
    int decide(const QString &text, bool bWarning)
    {
        (bWarning ? slWarnings : slQuestions) << text;
        const QString answer = fnPolicy(text, bWarning);
        slAnswers << answer;
        return engineutil::answerCode(answer);
    }

    POLICY fnPolicy;
};

// One job through the engine, on a thread of its own; pProgress lets the test act at a moment of
// the job (on the job's thread).
inline void runEngineJob(int op, const QStringList &items, const QString &base, PolicyAsker &asker,
                         engineutil::Progress *pProgress = nullptr)
{
    engineutil::Progress local;
    engineutil::Progress &progress = pProgress ? *pProgress : local;
    std::thread worker([&] {
        TransferEngine engine(TransferOp(op), items, base, progress, asker);
        engine.run();
    });
    worker.join();
}

} // namespace faultutil

// QTEST_MAIN for a binary that injects faults: preloads the interposer, starts libfiu.
#ifdef QUORVEL_FAULTSHIM
#define QUORVEL_FAULTS_INIT() fiu_init(0)
#else
#define QUORVEL_FAULTS_INIT() ((void)0)
#endif

#define QUORVEL_CORE_TEST_MAIN_WITH_FAULTS(TestObject)                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        faultutil::preloadShim(argv);                                                              \
        QUORVEL_FAULTS_INIT();                                                                     \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
