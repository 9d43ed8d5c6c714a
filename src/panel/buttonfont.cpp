// SPDX-License-Identifier: GPL-2.0-or-later
#include "buttonfont.h"

#include <QFontMetrics>
#include <QPushButton>

ButtonFont ButtonFont::measure(QWidget *bar, const std::function<void(QPushButton *)> &configure)
{
    QPushButton probe(bar);
    configure(&probe);
    probe.show();
    probe.ensurePolished();
    ButtonFont measured;
    measured.font = probe.font();
    const QString digits = QStringLiteral("01234567890123456789");
    // The advance is a whole number of pixels, so twenty digits are averaged to keep the fraction:
    // 150 pixels give 7.5, which a single digit could not show.
    measured.fCharWidth
        = float(QFontMetrics(measured.font).horizontalAdvance(digits)) / float(digits.size());
    return measured;
}
