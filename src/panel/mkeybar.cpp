// SPDX-License-Identifier: GPL-2.0-or-later
#include "mkeybar.h"

#include <QPushButton>

namespace {

// A fixed table of keys and captions becomes one child button per entry, whose click emits
// keyChosen with that key and no modifiers; resizeEvent lays the buttons out in table order.
struct KeyButton
{
    Qt::Key key;
    const char *label;
};

const KeyButton keyButtons[] = {
    {Qt::Key_F3, "F3 View"}, {Qt::Key_F4, "F4 Edit"},       {Qt::Key_F5, "F5 Copy"},
    {Qt::Key_F6, "F6 Move"}, {Qt::Key_F7, "F7 New folder"}, {Qt::Key_F8, "F8 Trash"},
};

} // namespace

MKeyBar::MKeyBar(QWidget *parent)
    : QWidget(parent)
{
    for (const KeyButton &entry : keyButtons) {
        auto *button = new QPushButton(QString::fromLatin1(entry.label), this);
        button->setObjectName(QStringLiteral("KeyBar"));
        button->setFocusPolicy(Qt::NoFocus);
        const Qt::Key key = entry.key;
        connect(button, &QPushButton::clicked, this,
                [this, key] { emit keyChosen(key, Qt::NoModifier); });
        lButtons.append(button);
    }
}

MKeyBar::~MKeyBar() = default;

void MKeyBar::resizeEvent(QResizeEvent *)
{
    const int n = lButtons.size();
    for (int i = 0; i < n; ++i) {
        // Each right edge is computed just as the next left edge, so rounding leaves no gap or
        // overlap: six buttons in 100 pixels start at 0, 16, 33, 50, 66 and 83.
        const int left = width() * i / n;
        lButtons.at(i)->setGeometry(left, 0, width() * (i + 1) / n - left, height());
    }
}
