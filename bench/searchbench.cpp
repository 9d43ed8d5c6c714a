// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>

#include "benchjobs.h"
#include "benchutil.h"
#include "filesearch.h"
#include "searchquery.h"

namespace {

// Reads the options into query; false on one it does not know or one missing its value.
bool parseSearchOptions(const QStringList &options, SearchQuery &query, QString &listFile,
                        int &threads)
{
    // The index moves on by one more inside the branches that take a value, so the value is not
    // read as an option.
    for (int i = 0; i < options.size(); ++i) {
        const QString &o = options[i];
        // Without a following argument, "--names" at the end matches no branch and the parse
        // fails. What follows is taken as it is: in "--names --text x" the pattern becomes
        // "--text", and "x" is then refused as unknown.
        const bool hasValue = i + 1 < options.size();
        if (o == QLatin1String("--names") && hasValue)
            query.names = options[++i];
        else if (o == QLatin1String("--names-regex"))
            query.nameSyntax = SearchQuery::RegularExpression;
        else if (o == QLatin1String("--names-case"))
            query.namesCaseSensitive = true;
        else if (o == QLatin1String("--text") && hasValue)
            query.text = options[++i];
        else if (o == QLatin1String("--text-regex"))
            query.textIsRegex = true;
        else if (o == QLatin1String("--text-case"))
            query.textCaseSensitive = true;
        else if (o == QLatin1String("--list") && hasValue)
            listFile = options[++i];
        else if (o == QLatin1String("--threads") && hasValue)
            threads = options[++i].toInt();
        else
            return false;
    }
    return true;
}

} // namespace

QJsonObject benchSearch(const QString &root, const QStringList &options)
{
    SearchQuery query;
    QString listFile;
    // Also the result of toInt() for a "--threads" value that is not a number.
    int threads = 0;
    if (!parseSearchOptions(options, query, listFile, threads))
        return QJsonObject();
    QFile list(listFile);
    // Opened before the search, so a path that cannot be written ends the job before any work.
    // Without "--list" the file stays closed, which the result handler tests.
    if (!listFile.isEmpty() && !list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(listFile),
                     qPrintable(list.errorString()));
        return QJsonObject();
    }

    QJsonObject report;
    report.insert(QStringLiteral("job"), QStringLiteral("search"));
    FileSearch search;
    search.setThreadCount(threads);
    qint64 delivered = 0;
    QEventLoop loop;
    // Queued to this thread, as a view receives them.
    QObject::connect(&search, &FileSearch::resultsFound, &loop,
                     [&](const QVector<SearchResult> &batch) {
                         delivered += batch.size();
                         // Writing happens while the clock runs, so "--list" adds its cost to
                         // wall_s. Paths are written in the order the batches arrive.
                         if (list.isOpen()) {
                             for (const SearchResult &r : batch)
                                 list.write(r.path + '\n');
                         }
                     });
    QObject::connect(&search, &FileSearch::finished, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    clock.start();
    QString error;
    // A refused start returns before loop.exec(), which only finished would end; the report then
    // holds the error and no wall_s.
    if (!search.start(root.toLocal8Bit(), query, &error)) {
        report.insert(QStringLiteral("ok"), false);
        report.insert(QStringLiteral("error"), error);
        return report;
    }
    loop.exec();
    // Read before wait(), so the time spent in that call is not charged to the search.
    const double wall = secondsOf(clock);
    search.wait();

    // Compares what reached this thread with what the engine counted: 1000 found but 990 delivered
    // gives false.
    report.insert(QStringLiteral("ok"), delivered == search.foundCount());
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("found"), double(search.foundCount()));
    report.insert(QStringLiteral("delivered"), double(delivered));
    report.insert(QStringLiteral("files"), double(search.filesLookedAt()));
    report.insert(QStringLiteral("folders"), double(search.foldersLookedAt()));
    // Reported only as a count; errors do not turn "ok" false.
    report.insert(QStringLiteral("errors"), search.errors().size());
    return report;
}
