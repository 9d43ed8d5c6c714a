// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FAULTUTIL_H
#define FAULTUTIL_H

// The fault tests through the progress dialog: an answerer that lets a test decide every box of a
// job as it appears, and a runner for one job as the dispatcher starts it. The faults themselves
// are in faultinject.h.

#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include "aglobal.h"
#include "faultinject.h"
#include "jobsutil.h"
#include "namebytes.h"
#include "testutil.h"

namespace faultutil {

// Decides every box of a job as it appears: the policy gets the text and whether it is a
// warning (Retry/Ignore/IgnoreAll/Abort) or a question (Yes/YesAll/No/Abort), and returns the
// label of the button to press.
class Answerer : public QObject
{
public:
    using POLICY = std::function<QString(const QString &text, bool bWarning)>;

    explicit Answerer(POLICY policy)
        : fnPolicy(std::move(policy))
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &Answerer::poll);
        timer.start();
    }

    QStringList slWarnings;
    QStringList slQuestions;
    QStringList slAnswers;
    // The job's notes, acknowledged without asking the policy.
    QStringList slNotes;

private:
    void poll()
    {
        if (bBusy)
            return;
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget *w : tops) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            const QString text = box->text();
            if (testutil::acknowledgeNote(box)) {
                slNotes << text;
                return;
            }
            bBusy = true;
            const bool bWarning = testutil::buttonByText(box, QStringLiteral("Retry")) != nullptr;
            (bWarning ? slWarnings : slQuestions) << box->text();
            const QString answer = fnPolicy(box->text(), bWarning);
            slAnswers << answer;
            if (!testutil::press(box, answer))
                qWarning("Answerer: no button %s", qPrintable(answer));
            bBusy = false;
            return;
        }
    }

    POLICY fnPolicy;
    QTimer timer;
    bool bBusy = false;
};

// Runs one job as the dispatcher does, through a JobCenter of host's. Returns whether the job
// ended and its progress window went away by itself afterwards.
inline bool runJob(QWidget *host, int op, const QStringList &items, const QString &base)
{
    JobCenter jobs(host);
    bool bReleased = false;
    jobsutil::runJob(jobs, jobsutil::job(op, NameBytes::fromText(items), NameBytes::fromText(base)),
                     &bReleased);
    return bReleased;
}

} // namespace faultutil

#define QUORVEL_TEST_MAIN_WITH_FAULTS(TestObject)                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        faultutil::preloadShim(argv);                                                              \
        QUORVEL_FAULTS_INIT();                                                                     \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
