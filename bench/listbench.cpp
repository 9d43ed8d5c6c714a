// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include "benchjobs.h"
#include "benchutil.h"
#include "folderview.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "stallmeter.h"

namespace {

// How long the meter keeps watching after the awaited event: the model sorts and the view
// repaints right after a load, and a stall there is felt just the same.
const int tailMs = 500;
const int loadTimeoutMs = 120000;

// What the panel shows on screen; the view asks the model only for the rows it paints.
const int panelWidth = 1280;
const int panelHeight = 800;

struct LoadResult
{
    double dLoadedS = -1;
    int iRows = -1;
};

// Waits for the list model's directoryLoaded of path; the model signals from its own gathering
// thread through the event loop, so connecting after the model was set up misses nothing.
LoadResult awaitLoaded(myFileSystemModel *model, const QString &path, const QElapsedTimer &clock,
                       int timeoutMs)
{
    LoadResult result;
    const auto take = [&] {
        result.dLoadedS = secondsOf(clock);
        result.iRows = model->rowCount(model->index(path));
    };
    // A tab on a folder another tab shows has its rows at once.
    if (model->rootPath() == path && !model->isLoading()) {
        take();
        return result;
    }
    const auto connection
        = QObject::connect(model, &myFileSystemModel::directoryLoaded, [&](const QString &loaded) {
              if (result.iRows < 0 && QDir::cleanPath(loaded) == path)
                  take();
          });
    waitUntil([&] { return result.iRows >= 0; }, timeoutMs);
    QObject::disconnect(connection);
    return result;
}

// The least any listing can do: one getdents64 and one fstatat per entry on one thread, with no
// names converted, nothing sorted and nothing shown. Seconds, or -1 when dir cannot be read.
double floorSeconds(const QString &dir, qint64 &entries)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(256 * 1024);
    entries = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const char *record = buffer.data() + pos;
            pos += *reinterpret_cast<const unsigned short *>(record + 16);
            struct stat st;
            if (::fstatat(fd, record + 19, &st, AT_SYMLINK_NOFOLLOW) == 0)
                ++entries;
        }
    }
    ::close(fd);
    return secondsOf(clock);
}

// Appends to the file at path, shown in the list, and waits for its row to show the new size.
// Seconds, or -1.
double appendVisibleSeconds(myFileSystemModel *model, const QString &path)
{
    const int bytes = 4096;
    const QString expected = QLocale(QLocale::English).toString(bytes);
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return -1;
    QElapsedTimer clock;
    clock.start();
    const bool written = file.write(QByteArray(bytes, 'x')) == bytes;
    file.close();
    double shownS = -1;
    if (written)
        waitUntil(
            [&] {
                if (model->index(path, 1).data().toString() == expected)
                    shownS = secondsOf(clock);
                return shownS >= 0;
            },
            loadTimeoutMs);
    return shownS;
}

// Creates one file in the shown directory and waits for its row to be inserted under it, then
// appends to it and waits for its new size.
void measureCreateOne(MPanel *panel, const QString &dir, QJsonObject &report)
{
    myFileSystemModel *model = panel->currentView()->listModel();
    const QModelIndex root = model->index(dir);
    const QString name
        = QStringLiteral("quorvel-bench-new-%1").arg(QCoreApplication::applicationPid());
    const QString path = dir + QLatin1Char('/') + name;
    double visibleS = -1;
    QElapsedTimer clock;
    const auto connection
        = QObject::connect(model, &QAbstractItemModel::rowsInserted,
                           [&](const QModelIndex &parent, int first, int last) {
                               if (visibleS >= 0 || parent != root)
                                   return;
                               for (int row = first; row <= last; ++row) {
                                   if (model->filePath(model->index(row, 0, parent)) == path)
                                       visibleS = secondsOf(clock);
                               }
                           });

    StallMeter meter;
    meter.start();
    clock.start();
    QFile file(path);
    const bool created = file.open(QIODevice::WriteOnly);
    file.close();
    waitUntil([&] { return visibleS >= 0; }, loadTimeoutMs);
    keepRunning(tailMs);
    meter.stop();
    QObject::disconnect(connection);
    const double appendedS = visibleS >= 0 ? appendVisibleSeconds(model, path) : -1;
    QFile::remove(path);

    report.insert(QStringLiteral("created"), created);
    report.insert(QStringLiteral("created_visible_s"), visibleS);
    report.insert(QStringLiteral("created_stall_ms"), meter.longestGapMs());
    report.insert(QStringLiteral("appended_visible_s"), appendedS);
}

// What the process holds now, unlike the peak: the growth from one tab to the next.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

// One panel, one tab per directory, each opened as Ctrl+T opens one and then sent to its
// directory; the resident memory after each listing shows what a tab costs beyond its listing.
QJsonObject benchListTabs(const QStringList &dirs)
{
    const int baseline = threadCount();
    auto *panel = new MPanel(nullptr);
    panel->resize(panelWidth, panelHeight);
    panel->show();
    QElapsedTimer clock;
    clock.start();
    awaitLoaded(panel->currentView()->listModel(), panel->currentView()->currentFolder(), clock,
                10000);
    keepRunning(tailMs);
    QJsonArray resident{double(residentKiB())};
    QJsonArray rows;
    StallMeter meter;
    meter.start();
    bool ok = true;
    for (const QString &dir : dirs) {
        FolderView *view = panel->openTab(panel->currentView()->location(), false);
        awaitLoaded(view->listModel(), view->listModel()->rootPath(), clock, loadTimeoutMs);
        // The same folder again would be a refresh, which reads it anew.
        if (view->listModel()->rootPath() != dir) {
            view->setCurrentFolder(dir);
            view->treeRowChanged(dir);
        }
        const LoadResult loaded = awaitLoaded(view->listModel(), dir, clock, loadTimeoutMs);
        keepRunning(tailMs);
        ok = ok && loaded.iRows >= 0;
        rows.append(loaded.iRows);
        resident.append(double(residentKiB()));
    }
    meter.stop();
    // The last tab sorted by size: alone on its listing it sorts it in place, else it takes one
    // of its own made from the rows at hand.
    QElapsedTimer sortClock;
    sortClock.start();
    panel->currentView()->headerClicked(1);
    const double sortCallMs = double(sortClock.nsecsElapsed()) / 1e6;
    QJsonObject report;
    report.insert(QStringLiteral("sort_call_ms"), sortCallMs);
    report.insert(QStringLiteral("job"), QStringLiteral("list-tabs"));
    report.insert(QStringLiteral("tabs"), panel->tabCount());
    report.insert(QStringLiteral("rows"), rows);
    report.insert(QStringLiteral("rss_kib"), resident);
    report.insert(QStringLiteral("wall_s"), secondsOf(clock));
    report.insert(QStringLiteral("stall_ms"), meter.longestGapMs());
    delete panel;
    waitForThreads(baseline);
    report.insert(QStringLiteral("ok"), ok);
    return report;
}

QJsonObject benchList(const QString &dir, bool createOne)
{
    const int baseline = threadCount();
    auto *panel = new MPanel(nullptr);
    panel->resize(panelWidth, panelHeight);
    panel->show();
    QElapsedTimer start;
    start.start();
    // The panel opens on its tree root; let that listing finish before the measured one.
    awaitLoaded(panel->currentView()->listModel(), panel->currentView()->currentFolder(), start,
                10000);
    keepRunning(tailMs);

    StallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    panel->currentView()->setCurrentFolder(dir);
    panel->currentView()->treeRowChanged(dir);
    const LoadResult loaded
        = awaitLoaded(panel->currentView()->listModel(), dir, clock, loadTimeoutMs);
    keepRunning(tailMs);
    meter.stop();

    // A header click on the loaded directory: the sort runs on the GUI thread.
    QElapsedTimer sortClock;
    sortClock.start();
    panel->currentView()->headerClicked(1);
    const double sortS = secondsOf(sortClock);

    qint64 floorEntries = 0;
    const double floorS = floorSeconds(dir, floorEntries);

    QJsonObject report;
    report.insert(QStringLiteral("floor_s"), floorS);
    report.insert(QStringLiteral("sort_s"), sortS);
    report.insert(QStringLiteral("floor_entries"), floorEntries);
    report.insert(QStringLiteral("over_floor"), floorS > 0 ? loaded.dLoadedS / floorS : -1.0);
    report.insert(QStringLiteral("job"),
                  createOne ? QStringLiteral("list-create-one") : QStringLiteral("list"));
    report.insert(QStringLiteral("wall_s"), loaded.dLoadedS);
    report.insert(QStringLiteral("loaded_s"), loaded.dLoadedS);
    report.insert(QStringLiteral("rows"), loaded.iRows);
    report.insert(QStringLiteral("stall_ms"), meter.longestGapMs());
    report.insert(QStringLiteral("tail_ms"), tailMs);
    myFileSystemModel *model = panel->currentView()->listModel();
    report.insert(QStringLiteral("rows_settled"), model->rowCount(model->index(dir)));
    if (createOne)
        measureCreateOne(panel, dir, report);
    delete panel;
    waitForThreads(baseline);
    report.insert(QStringLiteral("ok"),
                  loaded.iRows >= 0
                      && (!createOne || report.value("created_visible_s").toDouble() >= 0));
    return report;
}
