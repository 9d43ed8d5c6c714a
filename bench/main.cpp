// SPDX-License-Identifier: GPL-2.0-or-later
// quorvel-bench: runs one of the program's long-running commands through its real dialogs and
// workers, with no display, and prints one JSON line with the figures.

#include <cstdio>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "aglobal.h"
#include "benchjobs.h"
#include "benchutil.h"

namespace {

// Maps the command line to one benchmark job and the job's report to an exit status. main prepares
// Qt and the message handler, warms the GUI up, then passes the command and its arguments to
// runCommand, which cleans the paths and calls the job. An empty report means nothing was run and
// brings up the usage text with status 2; otherwise the status is 0 when "ok" is true and 1 when
// it is not.
const char *const usage
    = "usage: quorvel-bench copy SRC... DESTDIR\n"
      "       quorvel-bench move SRC... DESTDIR\n"
      "       quorvel-bench delete PATH...\n"
      "       quorvel-bench du PATH\n"
      "       quorvel-bench checksum FILE\n"
      "       quorvel-bench list DIR [--create-one]\n"
      "       quorvel-bench list-tabs DIR...\n"
      "       quorvel-bench search ROOT [--names PATTERNS] [--names-regex] [--names-case]\n"
      "                     [--text TEXT] [--text-regex] [--text-case] [--threads N]\n"
      "                     [--list FILE]\n"
      "       quorvel-bench view FILE\n"
      "       quorvel-bench viewsearch FILE TEXT\n"
      "       quorvel-bench archive-list ARCHIVE\n"
      "       quorvel-bench archive-extract ARCHIVE DESTDIR\n"
      "       quorvel-bench archive-pack ARCHIVE ITEM...\n"
      "Prints one JSON line; maxrss_kib is the peak resident set size in KiB.\n";

QtMessageHandler previousHandler = nullptr;

// Offscreen says this once per shown window with a layout; it tells nothing about the job.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.startsWith(QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    // Null until main has stored what qInstallMessageHandler returned; the new handler is already
    // active at that moment.
    if (previousHandler)
        previousHandler(type, context, msg);
}

QStringList paths(const QStringList &arguments)
{
    QStringList result;
    for (const QString &a : arguments)
        result << benchPath(a);
    return result;
}

// Returns the job's report, or an empty object when the arguments do not fit the command.
QJsonObject runCommand(const QString &command, const QStringList &args)
{
    if ((command == QLatin1String("copy") || command == QLatin1String("move"))
        && args.size() >= 2) {
        // The last argument is the destination and the rest are sources: "copy a b d" copies a and
        // b to d. With fewer than two arguments no branch matches and the usage text follows.
        const int op = int(command == QLatin1String("copy") ? TransferOp::Copy : TransferOp::Move);
        return benchTransfer(op, paths(args.mid(0, args.size() - 1)), benchPath(args.last()));
    }
    if (command == QLatin1String("delete") && !args.isEmpty())
        return benchTransfer(int(TransferOp::Delete), paths(args), QString());
    if (command == QLatin1String("du") && args.size() == 1)
        return benchDiskUsage(benchPath(args.first()));
    if (command == QLatin1String("checksum") && args.size() == 1)
        return benchChecksum(benchPath(args.first()));
    if (command == QLatin1String("view") && args.size() == 1)
        return benchView(benchPath(args.first()));
    // Only the file goes through benchPath; the search text is passed on untouched, since cleaning
    // it as a path would change it.
    if (command == QLatin1String("viewsearch") && args.size() == 2)
        return benchViewSearch(benchPath(args.first()), args.last());
    if (command == QLatin1String("archive-list") && args.size() == 1)
        return benchArchiveList(benchPath(args.first()));
    if (command == QLatin1String("archive-extract") && args.size() == 2)
        return benchArchiveExtract(benchPath(args.first()), benchPath(args.last()));
    if (command == QLatin1String("archive-pack") && args.size() >= 2)
        return benchArchivePack(benchPath(args.first()), paths(args.mid(1)));
    // True only for "list DIR --create-one". Any other second argument leaves it false, and with
    // two arguments the size test below then fails too.
    const bool createOne = args.size() == 2 && args.last() == QLatin1String("--create-one");
    if (command == QLatin1String("list") && (args.size() == 1 || createOne))
        return benchList(benchPath(args.first()), createOne);
    if (command == QLatin1String("list-tabs") && !args.isEmpty())
        return benchListTabs(paths(args));
    if (command == QLatin1String("search") && !args.isEmpty())
        return benchSearch(benchPath(args.first()), args.mid(1));
    return QJsonObject();
}

} // namespace

int main(int argc, char *argv[])
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(quietHandler);

    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    // Runs before the job starts its own clock, but its memory is part of the process peak
    // reported as maxrss_kib.
    warmUpGui();
    QJsonObject report = runCommand(command, args);
    // benchSearch also returns an empty object when it cannot open its list file, so that case
    // ends here as well.
    if (report.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    report.insert(QStringLiteral("maxrss_kib"), double(peakRssKiB()));
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    // A report without "ok" reads as false and gives 1.
    return report.value(QStringLiteral("ok")).toBool() ? 0 : 1;
}
