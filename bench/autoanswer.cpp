// SPDX-License-Identifier: GPL-2.0-or-later
#include "autoanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>

namespace {

QAbstractButton *buttonByText(QMessageBox *box, const QString &text)
{
    const auto buttons = box->buttons();
    for (QAbstractButton *b : buttons) {
        // The mnemonic sign is dropped first, so "&Abort" matches "Abort"; the comparison stays
        // case-sensitive.
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    }
    return nullptr;
}

// The transfer questions have no parent, so they are top-level widgets of their own.
QMessageBox *visibleBox()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        if (box->isVisible())
            return box;
    }
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        auto *box = qobject_cast<QMessageBox *>(top);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

AutoAnswer::AutoAnswer(QObject *parent)
    : QObject(parent)
{
    // A job waits while its box is open, so the poll is fine-grained to add little to its time.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, this, &AutoAnswer::poll);
    timer.start();
}

void AutoAnswer::poll()
{
    if (QMessageBox *box = visibleBox())
        answer(box);
}

void AutoAnswer::answer(QMessageBox *box)
{
    QAbstractButton *button = buttonByText(box, QStringLiteral("YesAll"));
    if (button) {
        ++iQuestions;
    } else {
        // Any box without "YesAll" counts here, even one with a single button, and a nonzero count
        // turns a job's "ok" false.
        ++iWarnings;
        button = buttonByText(box, QStringLiteral("Abort"));
    }
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().constFirst();
    // Recorded before the click, which may close the box and lead to its deletion.
    QJsonObject record;
    record.insert(QStringLiteral("text"), box->text());
    record.insert(QStringLiteral("pressed"),
                  button ? button->text().remove(QLatin1Char('&')) : QString());
    jsAnswers.append(record);
    if (button)
        button->click();
    else
        box->close();
}
