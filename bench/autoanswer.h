// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef AUTOANSWER_H
#define AUTOANSWER_H

#include <QJsonArray>
#include <QObject>
#include <QTimer>

class QMessageBox;

// Answers the message boxes a job opens, the way a user who wants the job done would: a
// question gets "YesAll" (so a delete or replace is asked once), a warning gets "Abort" (the
// job failed and its figures mean nothing), any other box its first button. Every answer is
// recorded so that the report shows whether the job needed one.
class AutoAnswer : public QObject
{
    Q_OBJECT

public:
    explicit AutoAnswer(QObject *parent = nullptr);

    int questions() const { return iQuestions; }
    int warnings() const { return iWarnings; }
    QJsonArray answers() const { return jsAnswers; }

private:
    void poll();
    void answer(QMessageBox *box);

    QTimer timer;
    int iQuestions = 0;
    int iWarnings = 0;
    QJsonArray jsAnswers;
};

#endif
