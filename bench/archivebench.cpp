// SPDX-License-Identifier: GPL-2.0-or-later
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>

#include "archiveextractor.h"
#include "archivereader.h"
#include "archivewriter.h"
#include "benchjobs.h"
#include "benchutil.h"
#include "transferasker.h"

namespace {

// Any question fails the run: the bench extracts into an empty folder.
class RefusingAsker : public TransferAsker
{
public:
    int question(const QString &) override { return refuse(); }
    int replace(const QString &, const QString &) override { return refuse(); }
    int warning(const QString &) override { return refuse(); }
    // A note expects no answer, yet it is counted as well, so a run that only produced notes still
    // ends with "ok" false in benchArchiveExtract.
    void note(const QString &) override { ++iAsked; }
    int iAsked = 0;

private:
    // Gives the three asking methods one answer and one counter; the count outlives the call, so
    // the report can tell a refused run even if extract() returned true.
    int refuse()
    {
        ++iAsked;
        return 4; // Abort
    }
};

// Holds the keys the archive jobs share; each job adds its own figures afterwards. "error" is left
// out when the text is empty.
QJsonObject reportOf(const QString &job, double wall, bool ok, const QString &error)
{
    QJsonObject report;
    report.insert(QStringLiteral("job"), job);
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("ok"), ok);
    if (!error.isEmpty())
        report.insert(QStringLiteral("error"), error);
    return report;
}

} // namespace

// As a tab lists an archive: on the reader's worker, batches handed to this thread.
QJsonObject benchArchiveList(const QString &archive)
{
    QElapsedTimer clock;
    clock.start();
    ArchiveReader reader;
    qint64 llEntries = 0;
    bool bOk = false;
    QString error;
    QEventLoop loop;
    // There is no context object, so the lambda runs in whichever thread emits; the plain counter
    // relies on that being this one.
    QObject::connect(&reader, &ArchiveReader::entriesRead,
                     [&](const QVector<ArchiveEntry> &batch) { llEntries += batch.size(); });
    QObject::connect(&reader, &ArchiveReader::finished, [&](bool ok, const QString &text) {
        bOk = ok;
        error = text;
        loop.quit();
    });
    // Both connections are made before the start, so no batch is missed; loop.exec() then blocks
    // until finished calls quit().
    reader.start(QFile::encodeName(archive));
    loop.exec();
    QJsonObject report = reportOf(QStringLiteral("archive-list"), secondsOf(clock), bOk, error);
    report.insert(QStringLiteral("entries"), double(llEntries));
    return report;
}

QJsonObject benchArchiveExtract(const QString &archive, const QString &destination)
{
    QElapsedTimer clock;
    clock.start();
    RefusingAsker asker;
    ArchiveExtractor extractor(asker);
    const bool bOk = extractor.extract(QFile::encodeName(archive), QFile::encodeName(destination));
    // Three conditions must hold: extract() returning true with one question asked, or with one
    // failed entry, still gives "ok" false.
    QJsonObject report
        = reportOf(QStringLiteral("archive-extract"), secondsOf(clock),
                   bOk && asker.iAsked == 0 && extractor.failed() == 0, extractor.error());
    report.insert(QStringLiteral("extracted"), double(extractor.extracted()));
    report.insert(QStringLiteral("summary_lines"), extractor.summary().size());
    return report;
}

QJsonObject benchArchivePack(const QString &archive, const QStringList &items)
{
    QElapsedTimer clock;
    clock.start();
    ArchiveWriter writer;
    QList<QByteArray> paths;
    // The clock is already running, so encoding the names counts towards wall_s together with the
    // packing.
    for (const QString &item : items)
        paths << QFile::encodeName(item);
    const bool bOk = writer.pack(paths, QFile::encodeName(archive));
    QJsonObject report
        = reportOf(QStringLiteral("archive-pack"), secondsOf(clock), bOk, writer.error());
    report.insert(QStringLiteral("packed"), double(writer.packed()));
    return report;
}
