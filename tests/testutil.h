// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTUTIL_H
#define TESTUTIL_H

// Helpers shared by the test binaries with widgets: answering modal boxes and quiet offscreen
// output. The file fixtures, which need QtCore only, are in fileutil.h.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "fileutil.h"

namespace testutil {

// Offscreen prints this once per shown top-level with a layout; it says nothing about the test.
inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.startsWith(QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    if (previousHandler())
        previousHandler()(type, context, msg);
}

// Call from initTestCase(), after QtTest installed its own handler.
inline void installQuietHandler()
{
    previousHandler() = qInstallMessageHandler(quietHandler);
}

// A visible modal dialog or a visible parentless message box (the transfer questions).
inline QWidget *findModal()
{
    QWidget *w = QApplication::activeModalWidget();
    if (w && w->isVisible())
        return w;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (qobject_cast<QMessageBox *>(top) && top->isVisible())
            return top;
    }
    return nullptr;
}

// Polls for the next modal widget and hands it to f. If f leaves it open, it is rejected so
// that a failed check cannot leave exec() blocked until the watchdog fires. The poll gives up
// after timeoutMs, and also once the test function (or data row) that armed it has ended, since
// f usually captures that function's locals by reference.
template<typename F>
void whenModal(F f, int timeoutMs = 5000)
{
    auto *timer = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    const QByteArray armedIn
        = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        const QByteArray now
            = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
        QWidget *w = now == armedIn ? findModal() : nullptr;
        if (!w) {
            if (now != armedIn || clock.elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(w);
        f(w);
        if (guard && guard->isVisible() && findModal() == guard) {
            if (auto *d = qobject_cast<QDialog *>(guard.data()))
                d->reject();
            else
                guard->close();
        }
    });
    timer->start();
}

inline QAbstractButton *buttonByText(QWidget *w, const QString &text)
{
    const auto buttons = w->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    }
    return nullptr;
}

// Presses the button labelled text; returns false when there is none.
inline bool press(QWidget *w, const QString &text)
{
    QAbstractButton *b = buttonByText(w, text);
    if (!b)
        return false;
    b->click();
    return true;
}

// A box that only tells something has OK as its one button; it is pressed. False for any other.
inline bool acknowledgeNote(QMessageBox *box)
{
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    if (box->buttons().size() != 1 || !ok)
        return false;
    ok->click();
    return true;
}

// The title and text of the next message box, answered with OK. Unlike whenModal()
// this passes over the checksum dialog, which is modal from its constructor on, when the failure
// is the worker's and comes a little after exec() started. The poll ends with owner.
struct MessageBoxSeen
{
    QString title;
    QString text;
    bool pressedOk = false;
};

inline void answerMessageBox(QObject *owner, MessageBoxSeen &seen)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.pressedOk = press(box, QStringLiteral("OK"));
        if (!seen.pressedOk)
            box->reject();
    });
    timer->start(10);
}

inline QString messageText(QWidget *w)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    return box ? box->text() : QString();
}

// Runs the dialog and tells whether it closed by itself; one that is still open after the
// timeout is rejected, so that a dialog that hangs fails the test instead of blocking it.
inline bool execClosesByItself(QDialog *dialog, int timeoutMs = 5000)
{
    bool closedByItself = true;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, dialog, [&closedByItself, dialog] {
        closedByItself = false;
        dialog->reject();
    });
    timeout.start(timeoutMs);
    dialog->exec();
    return closedByItself;
}

} // namespace testutil

// QTEST_MAIN for a binary whose tests need permission failures even when run as root.
#define QUORVEL_TEST_MAIN_WITHOUT_DAC(TestObject)                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testutil::dropPermissionBypass(argc, argv);                                                \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
