// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "aglobal.h"
#include "autoanswer.h"
#include "benchjobs.h"
#include "benchutil.h"
#include "checksum.h"
#include "dialogfilesize.h"

namespace {

// The configuration a user would have: the walk stays out of the kernel's file systems. An
// empty pattern would match every path and measure nothing.
const char *const noRecurse = "^/(proc|sys|dev)(/|$)";

// Finds the button by object name. A missing button counts as not finished, and the text must
// match with its mnemonic "&", so a plain "OK" would not do.
bool showsOk(QDialog *dialog, const char *button)
{
    auto *b = dialog->findChild<QPushButton *>(QLatin1String(button));
    return b && b->text() == QLatin1String("&OK");
}

// Runs the dialog as the dispatcher does and returns the seconds from before its construction
// until its button turns into "&OK" (the worker's finished() has arrived), or -1 when the
// dialog closed before that.
template<typename Dialog>
double runUntilOk(QPointer<Dialog> &dialog, const QElapsedTimer &clock, const char *button)
{
    // Stays -1 unless the probe sees the finished button, which is how callers tell a dialog that
    // closed early.
    double wall = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The guarded pointer is tested first, because the dialog may be gone by the time a tick
        // arrives.
        if (dialog && showsOk(dialog, button)) {
            wall = secondsOf(clock);
            probe.stop();
            dialog->close();
        }
    });
    // Started before exec(), which blocks; the ticks are delivered by the dialog's own event loop.
    probe.start();
    dialog->exec();
    return wall;
}

void addAnswers(QJsonObject &report, const AutoAnswer &answers)
{
    report.insert(QStringLiteral("warnings"), answers.warnings());
    report.insert(QStringLiteral("answers"), answers.answers());
}

} // namespace

QJsonObject benchDiskUsage(const QString &path)
{
    // Taken before the dialog exists, so threads it starts are the surplus waitForThreads waits
    // for.
    const int baseline = threadCount();
    gsNoRecurse = QLatin1String(noRecurse);
    // Its timer also fires inside the dialog's event loop, so a message box opened during exec()
    // gets its answer.
    AutoAnswer answers;

    QElapsedTimer clock;
    clock.start();
    QPointer<DialogFileSize> dialog = new DialogFileSize(nullptr, QFile::encodeName(path));
    const double wall = runUntilOk(dialog, clock, "pushButton");

    QJsonObject report;
    report.insert(QStringLiteral("job"), QStringLiteral("du"));
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("norecurse"), gsNoRecurse);
    // Null if the dialog deleted itself on closing; the counts are then left out, and the delete
    // below does nothing.
    if (dialog) {
        report.insert(QStringLiteral("folders"), double(qint64(dialog->llFolders)));
        report.insert(QStringLiteral("files"), double(qint64(dialog->llFiles)));
        report.insert(QStringLiteral("bytes"), double(qint64(dialog->llBytes)));
    }
    delete dialog.data();
    waitForThreads(baseline);
    // Added after waitForThreads, which runs events and may still let a late box be answered.
    addAnswers(report, answers);
    report.insert(QStringLiteral("ok"), wall >= 0 && answers.warnings() == 0);
    return report;
}

QJsonObject benchChecksum(const QString &file)
{
    const int baseline = threadCount();
    AutoAnswer answers;

    QElapsedTimer clock;
    clock.start();
    QPointer<Checksum> dialog = new Checksum(nullptr, file);
    const double wall = runUntilOk(dialog, clock, "OKButton");

    QJsonObject report;
    report.insert(QStringLiteral("job"), QStringLiteral("checksum"));
    report.insert(QStringLiteral("wall_s"), wall);
    // Read from the file itself, not the dialog, so it is reported even when the dialog closed
    // early.
    report.insert(QStringLiteral("bytes"), double(QFileInfo(file).size()));
    if (dialog) {
        report.insert(QStringLiteral("md5"), dialog->csMD5);
        report.insert(QStringLiteral("sha1"), dialog->csSHA1);
    }
    delete dialog.data();
    waitForThreads(baseline);
    addAnswers(report, answers);
    // An MD5 sum is 16 bytes, so 32 hex digits. If the dialog was gone, "md5" is missing, reads as
    // an empty string and makes this false.
    report.insert(QStringLiteral("ok"), wall >= 0 && answers.warnings() == 0
                                            && report.value("md5").toString().size() == 32);
    return report;
}
