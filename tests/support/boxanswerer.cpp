// SPDX-License-Identifier: GPL-2.0-or-later
#include "boxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QtTest>

namespace {

// Finds the box that waits for an answer by polling from a timer, which keeps firing inside the
// event loop that exec() runs. A poll looks for a visible box, appends what it shows to seen, lets
// a handler or the next scripted answer press a button, and closes what is still open. The
// constructors and the two factory functions share this path and differ in the handler, scope and
// flags they set for poll() to read.
QByteArray currentTest()
{
    return QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
}

// The progress dialog of a transfer closes itself when its job ends.
bool closesItself(QWidget *w)
{
    return w->inherits("MProgress");
}

bool isNote(QMessageBox *box)
{
    return box->buttons().size() == 1 && box->button(QMessageBox::Ok);
}

} // namespace

BoxAnswerer::BoxAnswerer(const QStringList &buttons, Scope scope)
    : eScope(scope)
{
    // The list is captured by value because the handler outlives the constructor call. Its order
    // is the preference: given Yes and OK, a box with only OK gets OK pressed. poll() has set
    // iCurrent to this box's record by then.
    fnHandler = [this, buttons](QWidget *w) {
        for (const QString &text : buttons) {
            if (press(w, text)) {
                seen[iCurrent].pressed = text;
                return;
            }
        }
    };
    start();
}

BoxAnswerer::BoxAnswerer(Handler handler, Scope scope)
    : fnHandler(std::move(handler))
    , eScope(scope)
{
    start();
}

BoxAnswerer::BoxAnswerer(Scope scope, MessageBoxHandler handler)
    : eScope(scope)
{
    fnHandler = [handler](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            handler(box);
    };
    start();
}

BoxAnswerer::~BoxAnswerer() = default;

std::unique_ptr<BoxAnswerer> BoxAnswerer::inOrder(const QStringList &answers)
{
    auto answerer = std::make_unique<BoxAnswerer>(Handler(), MessageBoxes);
    answerer->slScript = answers;
    answerer->bScript = true;
    answerer->bAckNotes = true;
    // A job's boxes come quickly one after another.
    answerer->setInterval(2);
    return answerer;
}

void BoxAnswerer::whenModal(Handler f, int timeoutMs)
{
    auto *answerer = new BoxAnswerer(std::move(f));
    // The caller gets no pointer to this answerer: poll() deletes it, and qApp as its parent does
    // so if no poll gets that far.
    answerer->setParent(qApp);
    answerer->bOnce = true;
    answerer->iTimeoutMs = timeoutMs;
    answerer->baArmedIn = currentTest();
    answerer->clock.start();
}

void BoxAnswerer::start()
{
    // setPassOver() replaces this rule instead of adding to it, so a test's own rule has to cover
    // the progress dialog as well where one may appear.
    fnPassOver = closesItself;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &BoxAnswerer::poll);
    timer.start();
}

QStringList BoxAnswerer::texts() const
{
    QStringList out;
    for (const Box &box : seen)
        out << box.text;
    return out;
}

void BoxAnswerer::poll()
{
    // A click or a handler can run a nested event loop in which the timer fires again; iCurrent
    // must stay on the outer box until that returns.
    if (bBusy)
        return;
    if (bOnce && currentTest() != baArmedIn) {
        timer.stop();
        deleteLater();
        return;
    }
    QWidget *w = findModal(eScope);
    if (w && fnPassOver && fnPassOver(w))
        w = nullptr;
    if (!w) {
        // findModal() stops at a modal widget that is passed over, so a message box open beside it
        // is looked for here.
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (qobject_cast<QMessageBox *>(top) && top->isVisible()
                && !(fnPassOver && fnPassOver(top))) {
                w = top;
                break;
            }
        }
    }
    if (!w) {
        if (bOnce && clock.elapsed() > iTimeoutMs) {
            timer.stop();
            deleteLater();
        }
        return;
    }
    if (answerNote(w))
        return;
    bBusy = true;
    if (bOnce)
        timer.stop();
    QPointer<QWidget> guard(w);
    // Recorded before the hook and the handler run, since either may destroy the box.
    seen << Box{QString::fromLatin1(w->metaObject()->className()),
                w->windowTitle(),
                messageText(w),
                w->parent(),
                false,
                QString()};
    iCurrent = seen.size() - 1;
    QString answer;
    // Taken before the hook runs, so a box the hook closes still uses up its entry. With the one
    // answer Yes, the first box gets Yes and the second Abort.
    if (bScript)
        answer = slScript.isEmpty() ? QStringLiteral("Abort") : slScript.takeFirst();
    if (fnHook)
        fnHook(w);
    if (guard && guard->isVisible()) {
        if (!bScript && fnHandler)
            fnHandler(guard);
        else if (bScript && press(guard, answer))
            seen[iCurrent].pressed = answer;
        else if (bScript)
            qWarning("BoxAnswerer: no button %s", qPrintable(answer));
    }
    closeIfOpen(guard);
    bBusy = false;
    if (bOnce)
        deleteLater();
}

bool BoxAnswerer::answerNote(QWidget *w)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    if (!bAckNotes || !box || !isNote(box))
        return false;
    seen << Box{QString::fromLatin1(w->metaObject()->className()),
                w->windowTitle(),
                box->text(),
                w->parent(),
                true,
                QStringLiteral("OK")};
    box->button(QMessageBox::Ok)->click();
    return true;
}

// Rejected only while nothing the handler opened stands above it.
void BoxAnswerer::closeIfOpen(const QPointer<QWidget> &guard)
{
    if (!guard || !guard->isVisible())
        return;
    QWidget *top = QApplication::activeModalWidget();
    if (top && top != guard && top->isVisible() && !closesItself(top))
        return;
    if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
        dialog->reject();
    else
        guard->close();
}

QWidget *BoxAnswerer::findModal(Scope scope)
{
    QWidget *w = QApplication::activeModalWidget();
    if (w && w->isVisible() && (scope == AnyModal || qobject_cast<QMessageBox *>(w)))
        return w;
    const QWidgetList tops = QApplication::topLevelWidgets();
    // A dialog is a top-level widget even when it has a parent, so this also finds a message box
    // while another modal widget is the active one.
    for (QWidget *top : tops) {
        if (qobject_cast<QMessageBox *>(top) && top->isVisible())
            return top;
    }
    return nullptr;
}

QAbstractButton *BoxAnswerer::buttonByText(QWidget *w, const QString &text)
{
    const auto buttons = w->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        // The shortcut mark is dropped from a copy of the label: "&Yes" matches "Yes".
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    }
    return nullptr;
}

bool BoxAnswerer::press(QWidget *w, const QString &text)
{
    QAbstractButton *b = buttonByText(w, text);
    if (!b)
        return false;
    // click() does nothing on a disabled button, so true means that the label was found.
    b->click();
    return true;
}

QString BoxAnswerer::messageText(QWidget *w)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    return box ? box->text() : QString();
}
