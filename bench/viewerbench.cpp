// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScrollBar>

#include "benchjobs.h"
#include "benchutil.h"
#include "viewersearch.h"
#include "viewerview.h"
#include "viewerwindow.h"

namespace {

// One user step and the repaint it causes, in milliseconds.
template<typename F>
double stepMs(ViewerView *view, F step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    // repaint() paints before it returns, whereas update() would only schedule the painting and
    // leave it out of the measured time.
    view->viewport()->repaint();
    return secondsOf(clock) * 1000;
}

// sendEvent delivers the key synchronously, so the view has handled it on return and the event can
// live on the stack.
void press(ViewerView *view, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

QJsonObject benchView(const QString &file)
{
    const int baseline = threadCount();
    QElapsedTimer clock;
    clock.start();
    auto *window = new ViewerWindow(QFile::encodeName(file));
    window->show();
    window->view()->viewport()->repaint();
    const double open = secondsOf(clock);
    // Sampled before the key steps, so the reported "ok" tells whether rows were visible right
    // after opening.
    const bool shown = !window->view()->visibleRows().isEmpty();
    ViewerView *view = window->view();
    const double end = stepMs(view, [view] { press(view, Qt::Key_End); });
    double worst = std::max(end, stepMs(view, [view] { press(view, Qt::Key_Home); }));
    for (int i = 0; i < 200; ++i)
        worst = std::max(worst, stepMs(view, [view] { press(view, Qt::Key_PageDown); }));
    QScrollBar *bar = view->verticalScrollBar();
    // Walks the bar from 0 to its maximum in 101 positions, reading the maximum anew each time.
    // With a maximum of 5000, i = 33 gives 5000 * 33 / 100 = 1650.
    for (int i = 0; i <= 100; ++i)
        worst
            = std::max(worst, stepMs(view, [bar, i] { bar->setValue(bar->maximum() * i / 100); }));
    // The last bar step left the value at the maximum, so paging up starts from the bottom.
    for (int i = 0; i < 200; ++i)
        worst = std::max(worst, stepMs(view, [view] { press(view, Qt::Key_PageUp); }));
    delete window;
    waitForThreads(baseline);
    QJsonObject report;
    report.insert(QStringLiteral("job"), QStringLiteral("view"));
    report.insert(QStringLiteral("ok"), shown);
    report.insert(QStringLiteral("open_ms"), open * 1000);
    report.insert(QStringLiteral("end_ms"), end);
    report.insert(QStringLiteral("worst_step_ms"), worst);
    return report;
}

QJsonObject benchViewSearch(const QString &file, const QString &text)
{
    const int baseline = threadCount();
    auto *window = new ViewerWindow(QFile::encodeName(file));
    ViewerSearch::Query query;
    query.pattern = text;
    query.caseSensitive = true;
    ViewerSearch::Match found;
    bool done = false;
    // Connected before the search starts. The lambda writes to locals by reference, which is sound
    // because the window, its context object, is deleted before they go out of scope.
    QObject::connect(window->searcher(), &ViewerSearch::finished, window,
                     [&](const ViewerSearch::Match &match) {
                         found = match;
                         done = true;
                     });
    QElapsedTimer clock;
    clock.start();
    window->startSearch(query);
    waitUntil([&] { return done; }, 600000);
    const double wall = secondsOf(clock);
    delete window;
    waitForThreads(baseline);
    QJsonObject report;
    report.insert(QStringLiteral("job"), QStringLiteral("viewsearch"));
    // Both parts are needed: done stays false when the wait gives up first, and a search that
    // finishes with a negative offset counts as failed too.
    report.insert(QStringLiteral("ok"), done && found.offset >= 0);
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("offset"), double(found.offset));
    return report;
}
