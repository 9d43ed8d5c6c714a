// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef STALLMETER_H
#define STALLMETER_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the main thread fails to run its event loop: a precise 10 ms timer notes
// the longest gap between two of its ticks. A gap of about 10 ms means the loop never stalled.
class StallMeter : public QObject
{
    Q_OBJECT

public:
    explicit StallMeter(QObject *parent = nullptr);

    void start();
    void stop();
    double longestGapMs() const;

private:
    void tick();

    QTimer timer;
    QElapsedTimer clock;
    qint64 llLongestNs = 0;
};

#endif
