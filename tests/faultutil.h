// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FAULTUTIL_H
#define FAULTUTIL_H

// The fault tests through the progress dialog: a policy that decides every box of a job as it
// appears, and a runner for one job as the dispatcher starts it. The faults themselves
// are in faultinject.h.

#include <functional>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include "aglobal.h"
#include "centerutil.h"
#include "faultinject.h"
#include "namebytes.h"
#include "testutil.h"

namespace faultutil {

// Decides every message box of a job as it appears: the policy gets the text and whether it is a
// warning (Retry/Ignore/IgnoreAll/Abort) or a question (Yes/YesAll/No/Abort), and returns the
// label of the button to press. The job's notes are acknowledged without asking it.
inline std::unique_ptr<BoxAnswerer> answerBy(const PolicyAsker::POLICY &policy)
{
    auto answerer
        = std::make_unique<BoxAnswerer>(BoxAnswerer::MessageBoxes, [policy](QMessageBox *box) {
              const bool bWarning
                  = BoxAnswerer::buttonByText(box, QStringLiteral("Retry")) != nullptr;
              const QString answer = policy(box->text(), bWarning);
              if (!BoxAnswerer::press(box, answer))
                  qWarning("Answerer: no button %s", qPrintable(answer));
          });
    answerer->setNotesAcknowledged(true);
    answerer->setInterval(1);
    return answerer;
}

// Runs one job as the dispatcher does, through a JobCenter of host's. Returns whether the job
// ended and its progress window went away by itself afterwards.
inline bool runJob(QWidget *host, int op, const QStringList &items, const QString &base)
{
    JobCenter jobs(host);
    bool bReleased = false;
    centerutil::runJob(jobs,
                       centerutil::job(op, NameBytes::fromText(items), NameBytes::fromText(base)),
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
