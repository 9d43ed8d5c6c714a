// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef COMMANDUTIL_H
#define COMMANDUTIL_H

// Helpers for the panel command tests: a panel over a scratch directory, a script that records
// how it was started, and a spy on the transfer operations that start. The modal boxes a command
// opens are answered by BoxAnswerer, the panel's current tab is driven by FolderViewDriver.

#include <functional>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "aglobal.h"
#include "folderview.h"
#include "folderviewdriver.h"
#include "jobcenter.h"
#include "mlist.h"
#include "mpanel.h"
#include "mprogress.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

namespace cmdutil {

inline QtMessageHandler &chainedHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Offscreen cannot raise a pop-up menu or let it grab the keyboard; it says so at every menu.
inline void menuQuietHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg == QLatin1String("This plugin does not support raise()")
        || msg.startsWith(QLatin1String("This plugin does not support grabbing")))
        return;
    if (chainedHandler())
        chainedHandler()(type, context, msg);
}

// Call from initTestCase() instead of testutil::installQuietHandler().
inline void installQuietHandlers()
{
    testutil::installQuietHandler();
    chainedHandler() = qInstallMessageHandler(menuQuietHandler);
}

// A program that writes its working directory and then its arguments, one a line, to its own
// path + ".out". The file appears complete or not at all.
inline bool writeRecorder(const QString &path)
{
    const QByteArray script = "#!/bin/sh\n"
                              "{ printf '%s\\n' \"$PWD\"; for a in \"$@\"; do printf '%s\\n' "
                              "\"$a\"; done; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
    return testutil::writeFile(path, script, 0755);
}

// The recorder's lines (working directory first), once it has run.
inline QStringList recorded(const QString &script)
{
    QString text = QString::fromUtf8(testutil::readFile(script + QStringLiteral(".out")));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Every text of the dialog's labels and line edits, one a line.
inline QString widgetTexts(QWidget *w)
{
    QStringList texts;
    const auto labels = w->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts << label->text();
    const auto edits = w->findChildren<QLineEdit *>();
    for (const QLineEdit *edit : edits)
        texts << edit->text();
    return texts.join(QLatin1Char('\n'));
}

// The operation of every progress dialog, recorded as it shows itself in its constructor.
class ProgressSpy : public QObject
{
public:
    ProgressSpy() { qApp->installEventFilter(this); }
    ~ProgressSpy() override { qApp->removeEventFilter(this); }

    QList<int> ops;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *progress = qobject_cast<MProgress *>(watched))
                ops << int(progress->status().op);
        }
        return false;
    }
};

// The labels of the menu as shown, "-" for a separator.
inline QStringList menuLabels(const QMenu *menu)
{
    QStringList labels;
    const auto actions = menu->actions();
    for (const QAction *action : actions)
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return labels;
}

// Hands the next pop-up menu to f, then closes it if f left it open.
inline void whenMenu(std::function<void(QMenu *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto *tries = new int(500);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu && --*tries > 0)
            return;
        timer->stop();
        timer->deleteLater();
        delete tries;
        if (!menu)
            return;
        QPointer<QMenu> guard(menu);
        f(menu);
        if (guard && guard->isVisible())
            guard->close();
    });
    timer->start();
}

// Runs the menu entry labelled text the way Return does.
inline bool chooseEntry(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    return false;
}

// Its jobs go to a JobCenter of its own, which ends them when the panel goes.
inline MPanel *makePanel()
{
    auto *panel = new MPanel(nullptr);
    panel->setJobs(new JobCenter(panel));
    panel->resize(900, 600);
    panel->show();
    return panel;
}

// Every job the panel submitted has ended.
inline bool waitForJobs(MPanel *panel)
{
    return QTest::qWaitFor([panel] { return panel->jobs()->queue().activeCount() == 0; }, 30000);
}

} // namespace cmdutil

#endif
