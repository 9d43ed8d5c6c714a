// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop notification of a job that ended while no window of the program was active, seen
// by a notification service of the test's own on a private session bus; without a bus, nothing.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "centerutil.h"
#include "desktopnotifier.h"
#include "jobcenter.h"
#include "testutil.h"

namespace {

const char kBus[] = "fake";

// Answers Notify as a notification daemon does, and keeps what it was sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<QVariantList> calls;

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        calls << QVariantList{app, summary, body, timeout};
        return uint(calls.size());
    }
};

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noBusNothing();
    void jobEndedInTheBackground();

private:
    QProcess daemon;
    QString csAddress;
    QTemporaryDir dir;
};

void TestNotifier::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is needed for a private session bus (package dbus)");
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    QVERIFY(daemon.waitForStarted());
    QTRY_VERIFY(daemon.canReadLine());
    csAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    QVERIFY(!csAddress.isEmpty());
}

void TestNotifier::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QLatin1String(kBus));
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished();
    }
}

// Runs first: the program's session bus connection is made at the first notification.
void TestNotifier::noBusNothing()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    DesktopNotifier notifier;
    QVERIFY(!notifier.notify(QStringLiteral("Copy a: done"), QStringLiteral("Done: 1")));
}

void TestNotifier::jobEndedInTheBackground()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", csAddress.toUtf8());
    QDBusConnection service = QDBusConnection::connectToBus(csAddress, QLatin1String(kBus));
    QVERIFY(service.isConnected());
    FakeNotifications fake;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QVERIFY(testutil::writeFile(dir.path() + QStringLiteral("/report.pdf"), "pdf"));
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/dst")));
    QWidget host;
    JobCenter jobs(&host);
    // The user closed the job's window and went elsewhere: none of the program's is active.
    const int iId = jobs.submit(centerutil::job(
        int(TransferOp::Copy), QStringList{dir.path() + QStringLiteral("/report.pdf")},
        dir.path() + QStringLiteral("/dst")));
    jobs.progressWindow(iId)->close();
    QTRY_COMPARE(QApplication::activeWindow(), nullptr);
    QVERIFY(centerutil::waitForJob(jobs, iId));
    QTRY_COMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.first().at(0).toString(), QStringLiteral("Quorvel"));
    QCOMPARE(fake.calls.first().at(1).toString(),
             QStringLiteral("Copy %1/report.pdf: done").arg(dir.path()));
    QCOMPARE(fake.calls.first().at(2).toString(), QStringLiteral("Done: 1, skipped: 0, failed: 0"));
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
