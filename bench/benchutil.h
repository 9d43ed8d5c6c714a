// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHUTIL_H
#define BENCHUTIL_H

#include <functional>

#include <QElapsedTimer>
#include <QString>

// Small helpers shared by the benchmark jobs.

// Seconds on a running clock, with nanosecond resolution.
double secondsOf(const QElapsedTimer &clock);

// Absolute, cleaned path without a trailing "/", as the panel code hands paths over.
QString benchPath(const QString &argument);

// Runs the event loop until done() holds or timeoutMs pass; returns done().
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Keeps the event loop running for ms milliseconds.
void keepRunning(int ms);

// Threads of this process, from /proc.
int threadCount();

// Lets the job's worker thread end and the objects queued for deletion go, so that the
// process leaves cleanly (no thread destroyed while running, nothing leaked).
void waitForThreads(int baseline);

// Shows and closes a small dialog, so that loading fonts and style for the first window is
// not charged to the job: in the program the main window has paid for it long before.
void warmUpGui();

// Peak resident set size of the process in KiB (getrusage ru_maxrss).
long peakRssKiB();

#endif
