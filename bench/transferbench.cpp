#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

#include "aglobal.h"
#include "autoanswer.h"
#include "benchjobs.h"
#include "benchutil.h"
#include "mprogress.h"
#include "namebytes.h"

namespace {

QString jobName(int op)
{
    switch (TransferOp(op)) {
    case TransferOp::Delete:
        return QStringLiteral("delete");
    case TransferOp::Copy:
        return QStringLiteral("copy");
    case TransferOp::Move:
        return QStringLiteral("move");
    case TransferOp::CopyFileTo:
        return QStringLiteral("copyfileto");
    case TransferOp::MoveTo:
        return QStringLiteral("moveto");
    }
    return QString::number(op);
}

QJsonObject countersOf(const MProgress &dialog)
{
    QJsonObject counters;
    counters.insert(QStringLiteral("files"), double(qint64(dialog.llFiles)));
    counters.insert(QStringLiteral("dirs"), double(qint64(dialog.llDirs)));
    counters.insert(QStringLiteral("total_units"), double(qint64(dialog.llTotal)));
    counters.insert(QStringLiteral("done_units"), double(qint64(dialog.llDone)));
    counters.insert(QStringLiteral("aborted"), int(dialog.iAbort) != 0);
    return counters;
}

} // namespace

QJsonObject benchTransfer(int op, const QStringList &sources, const QString &destination)
{
    const int baseline = threadCount();
    gslDragList = NameBytes::fromText(sources);
    gsDropBase = NameBytes::fromText(destination);
    AutoAnswer answers;

    QElapsedTimer clock;
    clock.start();
    QPointer<MProgress> dialog = new MProgress(nullptr, op);
    dialog->exec();
    const double wall = secondsOf(clock);

    QJsonObject report;
    if (dialog)
        report = countersOf(*dialog);
    // The dialog deletes itself once the job has ended, as it does for the dispatcher.
    waitUntil([&] { return dialog.isNull(); }, 5000);
    waitForThreads(baseline);

    report.insert(QStringLiteral("job"), jobName(op));
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("questions"), answers.questions());
    report.insert(QStringLiteral("warnings"), answers.warnings());
    report.insert(QStringLiteral("answers"), answers.answers());
    report.insert(QStringLiteral("ok"), answers.warnings() == 0 && report.contains("files")
                                            && !report.value("aborted").toBool());
    return report;
}
