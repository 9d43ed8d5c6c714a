// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTUTIL_H
#define TESTUTIL_H

// Helpers shared by the test binaries with widgets: quiet offscreen output, a dialog that must
// close by itself, and the names a listing model shows. Modal boxes are answered by BoxAnswerer;
// the file fixtures, which need QtCore only, are in fileutil.h.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include "boxanswerer.h"
#include "fileutil.h"
#include "myfilesystemmodel.h"

namespace testutil {

// Offscreen prints this once per shown top-level with a layout; it says nothing about the test.
inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.startsWith(QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    if (previousHandler())
        previousHandler()(type, context, msg);
}

// Call from initTestCase(), after QtTest installed its own handler.
inline void installQuietHandler()
{
    previousHandler() = qInstallMessageHandler(quietHandler);
}

// Runs the dialog and tells whether it closed by itself; one that is still open after the
// timeout is rejected, so that a dialog that hangs fails the test instead of blocking it.
inline bool execClosesByItself(QDialog *dialog, int timeoutMs = 5000)
{
    bool closedByItself = true;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, dialog, [&closedByItself, dialog] {
        closedByItself = false;
        dialog->reject();
    });
    timeout.start(timeoutMs);
    dialog->exec();
    return closedByItself;
}

// The names the model shows below parent, row by row.
inline QStringList shownNames(const myFileSystemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r)
        names << model.fileName(model.index(r, 0, parent));
    return names;
}

} // namespace testutil

// QTEST_MAIN for a binary whose tests need permission failures even when run as root.
#define QUORVEL_TEST_MAIN_WITHOUT_DAC(TestObject)                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testutil::dropPermissionBypass(argc, argv);                                                \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
