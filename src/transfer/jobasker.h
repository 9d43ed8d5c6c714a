// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBASKER_H
#define JOBASKER_H

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include "transferasker.h"

class QMessageBox;
class QWidget;

// Shows the questions of one job as message boxes. The engine calls it on the job's thread; the
// box is opened on the asker's (the main) thread and the engine waits for its answer. Once
// closed, every question open or still to come is answered Abort at once, so a job being torn
// down never waits for a box.
class JobAsker : public QObject, public TransferAsker
{
    Q_OBJECT

public:
    explicit JobAsker(QObject *parent = nullptr);
    ~JobAsker() override;

    // The window the boxes belong to (the job's progress window); null for boxes of their own.
    void setWindow(QWidget *window);
    // Answers Abort to the question open and to every later one.
    void close();

    int question(const QString &text) override;
    int replace(const QString &text, const QString &details) override;
    int warning(const QString &text) override;
    void note(const QString &text) override;
    // A line that hides what is typed; the text is wiped once its bytes are handed over.
    bool password(const QString &prompt, QByteArray &password) override;

    enum class BoxKind { Question, Replace, Warning, Note };

signals:
    // On the asker's thread, just before a box opens: the job's window should be on screen.
    void asking();

private:
    int ask(BoxKind kind, const QString &text, const QString &details);
    void showBox(BoxKind kind, const QString &text, const QString &details);
    void showPasswordLine(const QString &prompt);
    void answer(int iCode);

    QPointer<QWidget> pWindow;
    QPointer<QMessageBox> pBox;
    QPointer<QWidget> pPasswordLine;
    bool bPasswordOpen = false;
    QByteArray baPassword;
    bool bBoxOpen = false;
    QMutex mutex;
    QWaitCondition answered;
    bool bClosed = false;
    bool bAnswered = false;
    int iAnswer = 0;
};

#endif
