// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOLDERPOOL_H
#define FOLDERPOOL_H

// What the thread pools that work on a tree folder by folder (a copy, a delete) share: the
// folders waiting for a thread, the hold of the caller's thread, and the counters it polls.
// A Task knows the folder above it (pUp, null for the pool's root), its own name, and how much
// of it is still open (iPending: its own listing and each folder below it not done yet).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>

template<typename Task>
struct FolderPool
{
    QByteArray rootPath;
    std::mutex mutex;
    std::condition_variable wake;
    // The caller's thread waits on its own, so that a new folder always wakes a worker.
    std::condition_variable ended;
    std::vector<Task *> vTodo;
    bool bFinished = false;
    std::atomic<bool> bStop{false};
    // Set while the caller's thread looks whether the job goes on: a job held there (paused)
    // holds the workers too, at their next entry.
    std::atomic<bool> bHold{false};
    std::atomic<int> iOpen{0};
    std::atomic<qint64> llUnits{0};
    std::atomic<qint64> llFiles{0};

    // A task keeps only its own name: the path is put together when it is wanted.
    QByteArray pathOf(const Task *task) const
    {
        QByteArray path;
        for (; task->pUp; task = task->pUp)
            path = '/' + task->name + path;
        return rootPath + path;
    }

    void push(Task *task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            vTodo.push_back(task);
        }
        wake.notify_one();
    }

    // A folder open below task, for the next free worker; it holds task open until it is done.
    void add(Task *task, std::unique_ptr<Task> child)
    {
        ++iOpen;
        ++task->iPending;
        push(child.release());
    }

    // Once task's own listing and every folder below it are done, settle(task, up) hands what
    // it left to the folder above and the task goes; so on upwards while the folder above has
    // nothing else open. The root stays with the caller: its end ends the pool.
    template<typename Settle>
    void finishUp(Task *task, Settle settle)
    {
        while (task && task->iPending.fetch_sub(1) == 1) {
            Task *up = task->pUp;
            if (!up) {
                end();
                return;
            }
            settle(task, up);
            delete task;
            --iOpen;
            task = up;
        }
    }

    // The root is done: the workers return and the caller's thread stops waiting.
    void end()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bFinished = true;
        }
        wake.notify_all();
        ended.notify_all();
    }

    // The next folder for a worker, null once the pool has finished.
    Task *next()
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return bFinished || !vTodo.empty(); });
        if (vTodo.empty())
            return nullptr;
        Task *task = vTodo.back();
        vTodo.pop_back();
        return task;
    }

    void waitWhileHeld()
    {
        if (bHold) {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return !bHold; });
        }
    }
};

#endif
