// SPDX-License-Identifier: GPL-2.0-or-later
#include "searcherror.h"

#include <cstring>

#include <QCoreApplication>

#include "namebytes.h"

QString SearchError::message() const
{
    // Both arguments go in with one call, so a path that holds "%2" keeps it as is.
    return QCoreApplication::translate("SearchError", "Cannot read %1: %2")
        .arg(NameBytes::display(path), QString::fromLocal8Bit(std::strerror(errorCode)));
}
