// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef WORKERTHREAD_H
#define WORKERTHREAD_H

#include <QPointer>
#include <QThread>

// A dialog's worker on a thread of its own, from its StartWork() to its finished() signal, after
// which the worker and the thread delete themselves.
class WorkerThread
{
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // done: the receiver's slot for the worker's finished(), called on the receiver's thread.
    template<typename Worker, typename Receiver, typename Slot>
    void start(Worker *worker, Receiver *receiver, Slot done)
    {
        auto *thread = new QThread;
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, worker, &Worker::StartWork);
        QObject::connect(worker, &Worker::finished, receiver, done);
        QObject::connect(worker, &Worker::finished, worker, &QObject::deleteLater);
        QObject::connect(worker, &Worker::finished, thread, &QThread::quit);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        pThread = thread;
        thread->start();
    }

    // Waits for the thread to end, its worker told to stop first by the caller. The worker's own
    // quit() is queued to the caller's thread, which is busy waiting here, so it is said again.
    void stop()
    {
        if (!pThread)
            return;
        pThread->quit();
        pThread->wait();
        delete pThread.data();
    }

private:
    QPointer<QThread> pThread;
};

#endif
