// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchutil.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Gives the jobs their timing, path and process figures, and runs the event loop for them. The
// waiting helpers build on waitUntil: keepRunning passes a condition that never holds,
// waitForThreads one on the thread count, and warmUpGui waits through keepRunning. Those that wait
// need the application object to exist.
double secondsOf(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

QString benchPath(const QString &argument)
{
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // Asked once more because the timeout also ends the loop; a condition met at the last moment
    // still counts.
    return done();
}

void keepRunning(int ms)
{
    waitUntil([] { return false; }, ms);
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

void waitForThreads(int baseline)
{
    waitUntil([baseline] { return threadCount() <= baseline; }, 5000);
    // processEvents() alone does not deliver deferred deletes, so they are sent explicitly, and
    // again for those the processed events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void warmUpGui()
{
    QDialog dialog;
    auto *label = new QLabel(QStringLiteral("Warming up"), &dialog);
    auto *bar = new QProgressBar(&dialog);
    auto *button = new QPushButton(QStringLiteral("&OK"), &dialog);
    label->setGeometry(10, 10, 200, 22);
    bar->setGeometry(10, 40, 200, 24);
    button->setGeometry(10, 70, 90, 32);
    dialog.show();
    keepRunning(50);
}

long peakRssKiB()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}
