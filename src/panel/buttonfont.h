// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BUTTONFONT_H
#define BUTTONFONT_H

#include <functional>

#include <QFont>

class QPushButton;
class QWidget;

// The font a bar's buttons get, and the mean width of a digit in it, by which the bars size
// their buttons from the length of a text without laying each one out.
struct ButtonFont
{
    QFont font;
    float fCharWidth = 0;

    // Measured on a real button below bar, made as the bar makes its own (configure names it):
    // the style sheet may give those buttons a font of their own.
    static ButtonFont measure(QWidget *bar, const std::function<void(QPushButton *)> &configure);
};

#endif
