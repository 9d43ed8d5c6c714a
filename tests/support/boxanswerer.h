// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BOXANSWERER_H
#define BOXANSWERER_H

#include <functional>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QAbstractButton;

// Answers the modal boxes of the program as they appear, while it lives, and records what each
// showed: a modal dialog or message box, or a message box without a parent (the transfer
// questions), polled for because exec() does not return to the test until it is answered.
// The handler decides each box; one it leaves open is rejected (closed), so that a failed check
// in it cannot leave exec() blocked until the test's watchdog fires. The transfer progress
// dialog, which closes itself, is passed over.
class BoxAnswerer : public QObject
{
public:
    enum Scope {
        AnyModal,    // any modal widget, and parentless message boxes
        MessageBoxes // message boxes only: a modal dialog under them is left to run
    };
    using Handler = std::function<void(QWidget *)>;
    using MessageBoxHandler = std::function<void(QMessageBox *)>;

    // What a box showed when it came up.
    struct Box
    {
        QString className;
        QString title;
        QString text; // a message box's text, empty for any other dialog
        QObject *parent = nullptr;
        bool bNote = false; // a message box with OK alone, acknowledged
        QString pressed;    // the button the answerer's own rule pressed, empty when none
    };

    // Presses on each box the first of these buttons it has.
    explicit BoxAnswerer(const QStringList &buttons = {QStringLiteral("No")},
                         Scope scope = AnyModal);
    explicit BoxAnswerer(Handler handler, Scope scope = AnyModal);
    BoxAnswerer(Scope scope, MessageBoxHandler handler);
    ~BoxAnswerer() override;

    // Answers message boxes in order from answers, and Abort once they are used up, so that an
    // unexpected box ends a job instead of hanging it; notes take no answer.
    static std::unique_ptr<BoxAnswerer> inOrder(const QStringList &answers);
    // Hands the next box (a modal widget or a parentless message box) to f, once. The poll gives
    // up after timeoutMs, and also once the test function (or data row) that armed it has ended,
    // since f usually captures that function's locals by reference.
    static void whenModal(Handler f, int timeoutMs = 5000);

    // A note (a message box with OK as its one button) is recorded and acknowledged without the
    // handler.
    void setNotesAcknowledged(bool bOn) { bAckNotes = bOn; }
    // Widgets the answerer leaves alone, e.g. the one box a test acts on itself.
    void setPassOver(std::function<bool(QWidget *)> passOver) { fnPassOver = std::move(passOver); }
    // Called with each box before the handler; a box it closes or destroys is not answered.
    void setHook(Handler hook) { fnHook = std::move(hook); }
    void setInterval(int ms) { timer.setInterval(ms); }
    // No box is answered from now on.
    void stop() { timer.stop(); }

    // The boxes seen so far, in order.
    QList<Box> seen;
    QStringList texts() const;
    // What inOrder() was given and no box took.
    const QStringList &unusedAnswers() const { return slScript; }

    // The box a test would see now: the visible modal widget (a message box with MessageBoxes),
    // or else a visible message box without a parent; null when none.
    static QWidget *findModal(Scope scope = AnyModal);
    static QAbstractButton *buttonByText(QWidget *w, const QString &text);
    // Presses the button labelled text; false when there is none.
    static bool press(QWidget *w, const QString &text);
    // A message box's text, empty for any other widget.
    static QString messageText(QWidget *w);

private:
    void start();
    void poll();
    bool answerNote(QWidget *w);
    void closeIfOpen(const QPointer<QWidget> &guard);

    Handler fnHandler;
    Handler fnHook;
    std::function<bool(QWidget *)> fnPassOver;
    Scope eScope = AnyModal;
    bool bAckNotes = false;
    bool bBusy = false;
    bool bOnce = false;
    bool bScript = false;
    int iCurrent = -1;
    int iTimeoutMs = -1;
    QElapsedTimer clock;
    QByteArray baArmedIn;
    QStringList slScript;
    QTimer timer;
};

#endif
