// SPDX-License-Identifier: GPL-2.0-or-later
// A question crosses threads in two steps: the engine's thread posts the box to the asker's
// thread and waits on the condition; the box's answer (or close(), or the box going away with
// its window) sets the answer and wakes it. No nested event loop runs for a box, and nothing on
// the engine's side waits for the main thread itself, so the main thread may close the asker
// and then wait for the job's thread.

#include "jobasker.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>

#include "aglobal.h"
#include "answercodes.h"

namespace {

using namespace AnswerCode;

// A box's buttons carry the standard roles and icons of what they do; IgnoreAll, Older and Rename,
// which have no standard button, accept like Ignore and Yes. Their texts are the job's own words.
struct BUTTON
{
    QMessageBox::StandardButton standard;
    const char *text;
    int iAnswer;
};

const BUTTON kQuestionButtons[] = {
    {QMessageBox::Yes, "Yes", kYes},
    {QMessageBox::YesToAll, "YesAll", kYesAll},
    {QMessageBox::No, "No", kNo},
    {QMessageBox::Abort, "Abort", kAbort},
};

const BUTTON kReplaceButtons[] = {
    {QMessageBox::Yes, "Yes", kYes},
    {QMessageBox::YesToAll, "YesAll", kYesAll},
    {QMessageBox::No, "No", kNo},
    {QMessageBox::NoToAll, "No to All", kNoAll},
    {QMessageBox::NoButton, "Older", kOlder},
    {QMessageBox::NoButton, "Rename", kRename},
    {QMessageBox::Abort, "Abort", kAbort},
};

const BUTTON kWarningButtons[] = {
    {QMessageBox::Retry, "Retry", kRetry},
    {QMessageBox::Ignore, "Ignore", kIgnore},
    {QMessageBox::NoButton, "IgnoreAll", kIgnoreAll},
    {QMessageBox::Abort, "Abort", kAbort},
};

const char kAnswerProperty[] = "quorvelAnswer";

// Abort has the reject role, which would make Escape and the title-bar close button answer Abort
// by accident; one of the buttons must be pressed.
class EscapeIgnorer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool bEscape
            = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
              && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (bEscape || event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

template<size_t N>
void addButtons(QMessageBox *box, const BUTTON (&buttons)[N])
{
    for (const BUTTON &b : buttons) {
        QAbstractButton *button = b.standard == QMessageBox::NoButton
                                      ? box->addButton(QString(), QMessageBox::AcceptRole)
                                      : box->addButton(b.standard);
        button->setText(QLatin1String(b.text));
        button->setProperty(kAnswerProperty, b.iAnswer);
    }
}

// Modal to the job's window alone: the panels stay usable while one job waits for an answer.
QMessageBox *newBox(JobAsker::BoxKind kind, const QString &text, const QString &details,
                    QWidget *window)
{
    static const QMessageBox::Icon icons[] = {QMessageBox::Question, QMessageBox::Question,
                                              QMessageBox::Warning, QMessageBox::Information};
    auto *box = new QMessageBox(icons[int(kind)], gsProduct, text, QMessageBox::NoButton, window);
    box->setInformativeText(details);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    switch (kind) {
    case JobAsker::BoxKind::Question: {
        addButtons(box, kQuestionButtons);
        // A delete, or an overwrite that a full disk would leave half done, cannot be undone:
        // Return must not say Yes to it.
        const bool bDelete = text.startsWith(QLatin1String("Delete file:\n"))
                             || text.startsWith(QLatin1String("Delete read-only file:\n"))
                             || text.startsWith(QLatin1String("Overwrite the old file in place?"));
        box->setDefaultButton(bDelete ? QMessageBox::No : QMessageBox::Yes);
        break;
    }
    case JobAsker::BoxKind::Replace:
        addButtons(box, kReplaceButtons);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    case JobAsker::BoxKind::Warning:
        addButtons(box, kWarningButtons);
        box->setDefaultButton(QMessageBox::Retry);
        break;
    case JobAsker::BoxKind::Note:
        // Only acknowledged: Escape and the close button do that as well as OK.
        box->addButton(QMessageBox::Ok)->setProperty(kAnswerProperty, 0);
        return box;
    }
    box->installEventFilter(new EscapeIgnorer(box));
    return box;
}

} // namespace

JobAsker::JobAsker(QObject *parent)
    : QObject(parent)
{
}

JobAsker::~JobAsker()
{
    close();
}

void JobAsker::setWindow(QWidget *window)
{
    pWindow = window;
}

void JobAsker::close()
{
    {
        QMutexLocker locker(&mutex);
        bClosed = true;
    }
    if (pBox) {
        QObject::disconnect(pBox, nullptr, this, nullptr);
        delete pBox;
    }
    if (pPasswordLine) {
        QObject::disconnect(pPasswordLine, nullptr, this, nullptr);
        delete pPasswordLine;
    }
    answer(kAbort);
}

int JobAsker::question(const QString &text)
{
    return ask(BoxKind::Question, text, QString());
}

int JobAsker::replace(const QString &text, const QString &details)
{
    return ask(BoxKind::Replace, text, details);
}

int JobAsker::warning(const QString &text)
{
    return ask(BoxKind::Warning, text, QString());
}

void JobAsker::note(const QString &text)
{
    ask(BoxKind::Note, text, QString());
}

int JobAsker::ask(BoxKind kind, const QString &text, const QString &details)
{
    QMutexLocker locker(&mutex);
    if (bClosed)
        return kAbort;
    bAnswered = false;
    QMetaObject::invokeMethod(
        this, [this, kind, text, details] { showBox(kind, text, details); }, Qt::QueuedConnection);
    while (!bAnswered && !bClosed)
        answered.wait(&mutex);
    return bAnswered ? iAnswer : kAbort;
}

void JobAsker::showBox(BoxKind kind, const QString &text, const QString &details)
{
    emit asking();
    QMessageBox *box = newBox(kind, text, details, pWindow);
    connect(box, &QDialog::finished, this, [this, box] {
        QAbstractButton *clicked = box->clickedButton();
        bBoxOpen = false;
        pBox = nullptr;
        box->deleteLater();
        answer(clicked ? clicked->property(kAnswerProperty).toInt() : kAbort);
    });
    // Gone with its window before it was answered.
    connect(box, &QObject::destroyed, this, [this] {
        if (bBoxOpen) {
            bBoxOpen = false;
            answer(kAbort);
        }
    });
    bBoxOpen = true;
    pBox = box;
    box->show();
}

bool JobAsker::password(const QString &prompt, QByteArray &password)
{
    QMutexLocker locker(&mutex);
    if (bClosed)
        return false;
    bAnswered = false;
    QMetaObject::invokeMethod(
        this, [this, prompt] { showPasswordLine(prompt); }, Qt::QueuedConnection);
    while (!bAnswered && !bClosed)
        answered.wait(&mutex);
    const bool bGiven = bAnswered && iAnswer == kYes;
    if (bGiven)
        password = baPassword;
    baPassword.fill('\0');
    baPassword.clear();
    return bGiven;
}

void JobAsker::showPasswordLine(const QString &prompt)
{
    emit asking();
    auto *line = new QInputDialog(pWindow);
    line->setWindowTitle(gsProduct);
    line->setLabelText(prompt);
    line->setTextEchoMode(QLineEdit::Password);
    line->setWindowModality(pWindow ? Qt::WindowModal : Qt::ApplicationModal);
    connect(line, &QDialog::finished, this, [this, line](int result) {
        QString text = line->textValue();
        {
            QMutexLocker locker(&mutex);
            baPassword = text.toUtf8();
        }
        text.fill(QLatin1Char('\0'));
        line->setTextValue(QString());
        bPasswordOpen = false;
        pPasswordLine = nullptr;
        line->deleteLater();
        answer(result == QDialog::Accepted ? kYes : kAbort);
    });
    // Gone with its window before it was answered.
    connect(line, &QObject::destroyed, this, [this] {
        if (bPasswordOpen) {
            bPasswordOpen = false;
            answer(kAbort);
        }
    });
    bPasswordOpen = true;
    pPasswordLine = line;
    line->show();
}

void JobAsker::answer(int iCode)
{
    QMutexLocker locker(&mutex);
    iAnswer = iCode;
    bAnswered = true;
    answered.wakeAll();
}
