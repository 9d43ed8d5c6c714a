// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ENGINEUTIL_H
#define ENGINEUTIL_H

// Drives a TransferEngine without widgets: an asker that answers from a table and records every
// text, a progress sink that keeps the counters and can act at a chosen moment, and a runner for
// one job. QtCore only.

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "aglobal.h"
#include "transferasker.h"
#include "transferengine.h"
#include "transferprogress.h"

namespace engineutil {

inline int answerCode(const QString &answer)
{
    // The buttons' texts, at their answers' codes.
    static const QStringList names{"",       "Retry", "Ignore",    "IgnoreAll", "Abort", "Yes",
                                   "YesAll", "No",    "No to All", "Older",     "Rename"};
    const int i = names.indexOf(answer);
    return i > 0 ? i : int(TransferAnswer::Abort);
}

// Answers in order from the table; with the table used up it answers Abort, so that an unexpected
// question ends the job instead of passing unseen. A hook sees each text first (a test changes
// the tree there, while the engine waits for the answer). A note takes no answer from the table;
// its text is recorded in order with the others. A replace question's details go to slDetails.
class TableAsker : public TransferAsker
{
public:
    explicit TableAsker(const QStringList &answers)
        : slAnswers(answers)
    {
    }

    int question(const QString &text) override { return answer(text, false); }
    int replace(const QString &text, const QString &details) override
    {
        slDetails << details;
        return answer(text, false);
    }
    int warning(const QString &text) override { return answer(text, true); }
    void note(const QString &text) override
    {
        slTexts << text;
        lstWarning << false;
    }
    // Gives the passwords of slPasswords in order, then none; each prompt is recorded.
    bool password(const QString &prompt, QByteArray &password) override
    {
        slPrompts << prompt;
        if (slPasswords.isEmpty())
            return false;
        password = slPasswords.takeFirst().toUtf8();
        return true;
    }

    QStringList slTexts;
    QStringList slPasswords;
    QStringList slPrompts;
    QStringList slDetails;
    QStringList slAnswers;
    QList<bool> lstWarning;
    std::function<void(const QString &)> hook;

private:
    int answer(const QString &text, bool bWarning)
    {
        slTexts << text;
        lstWarning << bWarning;
        if (hook)
            hook(text);
        return answerCode(slAnswers.isEmpty() ? QStringLiteral("Abort") : slAnswers.takeFirst());
    }
};

class Progress : public TransferProgress
{
public:
    bool isAborted() const override { return bAborted; }
    void abort() override { bAborted = true; }
    void setTotal(qint64 llUnits) override { llTotal = llUnits; }
    void addTotal(qint64 llUnits) override
    {
        llTotal += llUnits;
        ++iTotalCalls;
        if (onTotal)
            onTotal(*this);
    }
    void addDone(qint64 llUnits) override
    {
        llDone += llUnits;
        if (onDone)
            onDone(*this);
    }
    void showPath(const QString &path) override
    {
        csPath = path;
        if (onPath)
            onPath(path);
    }

    void showSharing() override { bSharing = true; }

    std::atomic<bool> bAborted{false};
    bool bSharing = false;
    qint64 llTotal = 0;
    qint64 llDone = 0;
    int iTotalCalls = 0;
    QString csPath;
    std::function<void(Progress &)> onTotal;
    std::function<void(Progress &)> onDone;
    std::function<void(const QString &)> onPath;
};

// Sets the number of threads a tree's walk may use (QUORVEL_WORKERS) for one scope, and puts the
// one the test run was given back at its end.
class Workers
{
public:
    explicit Workers(const char *csCount)
        : baBefore(qgetenv("QUORVEL_WORKERS"))
    {
        qputenv("QUORVEL_WORKERS", csCount);
    }
    ~Workers()
    {
        if (baBefore.isNull())
            qunsetenv("QUORVEL_WORKERS");
        else
            qputenv("QUORVEL_WORKERS", baBefore);
    }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

private:
    QByteArray baBefore;
};

// What one job left behind besides the disk.
struct RUN
{
    QStringList slTexts;
    QStringList slDetails;
    QStringList slUnused;
    qint64 llFiles = 0;
    qint64 llDirs = 0;
    qint64 llTotal = 0;
    qint64 llDone = 0;
    bool bAborted = false;
    bool bSharing = false;
};

inline RUN runEngine(int op, const QStringList &items, const QString &destination,
                     const QStringList &answers,
                     const std::function<void(const QString &)> &hook = {},
                     Progress *pProgress = nullptr, bool bDeleteAgreed = false)
{
    Progress local;
    Progress &progress = pProgress ? *pProgress : local;
    TableAsker asker(answers);
    asker.hook = hook;
    TransferEngine engine(TransferOp(op), items, destination, progress, asker);
    if (bDeleteAgreed)
        engine.agreeToDelete();
    engine.run();
    RUN run;
    run.slTexts = asker.slTexts;
    run.slDetails = asker.slDetails;
    run.slUnused = asker.slAnswers;
    run.llFiles = engine.files();
    run.llDirs = engine.dirs();
    run.llTotal = progress.llTotal;
    run.llDone = progress.llDone;
    run.bAborted = progress.bAborted;
    run.bSharing = progress.bSharing;
    return run;
}

} // namespace engineutil

#endif
