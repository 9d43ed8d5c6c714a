// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DESKTOPNOTIFIER_H
#define DESKTOPNOTIFIER_H

#include <QString>

// Desktop notifications through the session bus's org.freedesktop.Notifications. Sending never
// waits for the bus; without a session bus, or with no notification service on it, nothing
// happens.
class DesktopNotifier
{
public:
    // True when the message went out on a session bus.
    bool notify(const QString &summary, const QString &body);
};

#endif
