// SPDX-License-Identifier: GPL-2.0-or-later
#include "stallmeter.h"

// Folds the time since the last tick into a maximum and restarts the clock each time; stop() ticks
// once more, so a stall after the last timeout still counts.
StallMeter::StallMeter(QObject *parent)
    : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start()
{
    llLongestNs = 0;
    clock.start();
    timer.start();
}

void StallMeter::stop()
{
    tick();
    timer.stop();
}

double StallMeter::longestGapMs() const
{
    return double(llLongestNs) / 1e6;
}

void StallMeter::tick()
{
    llLongestNs = qMax(llLongestNs, clock.nsecsElapsed());
    clock.restart();
}
