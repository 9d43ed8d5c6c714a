// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "dialogdriver.h"
#include "dialognewdir.h"
#include "rename.h"
#include "scratchtree.h"
#include "testutil.h"

using dialogdriver::Press;

// The new-directory and rename dialogs in directories the user may not change. Runs without
// the capabilities that let root ignore permission bits.
class TestDialogsPerm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newDirReadOnly_data();
    void newDirReadOnly();
    void renameReadOnly_data();
    void renameReadOnly();
    void renameRefusedBySticky();

private:
    // Recomputed from tmp on each call, so it may be used only between init() and cleanup(), while
    // tmp is set.
    QString locked() const { return tmp->path() + QStringLiteral("/locked"); }
    QScopedPointer<QTemporaryDir> tmp;
};

void TestDialogsPerm::initTestCase()
{
    testutil::installQuietHandler();
    QTemporaryDir probe;
    // A skip in initTestCase() skips the whole class: without enforced mode bits, the changes
    // expected to be refused would go through.
    if (!testutil::permissionsEnforced(probe.path()))
        QSKIP("permission bits are not enforced for this process");
}

void TestDialogsPerm::init()
{
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
    // The entries inside "locked" have to exist before the chmod below, because nothing can be
    // added to the directory afterwards.
    QVERIFY(ScratchTree::make(tmp->path(), {"d|locked", "f|locked/f|locked/f", "d|locked/sub"}));
    // Mode 0555 keeps read and search permission, so names can still be listed and looked up while
    // creating or renaming an entry fails.
    QCOMPARE(::chmod(QFile::encodeName(locked()).constData(), 0555), 0);
}

void TestDialogsPerm::cleanup()
{
    // Writable and ours again, so that the fixture can be removed.
    ::chmod(QFile::encodeName(locked()).constData(), 0755);
    // "shared" exists only after renameRefusedBySticky(). For the other tests lchown fails on the
    // missing paths, and the result is deliberately not checked.
    for (const QString &name : {QStringLiteral("/shared/f"), QStringLiteral("/shared")})
        ::lchown(QFile::encodeName(tmp->path() + name).constData(), ::getuid(), ::getgid());
    tmp.reset();
}

void TestDialogsPerm::newDirReadOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // Qt Test calls a _data function before init(), when tmp is still null, so locked() cannot be
    // used here. "%D" stands in for the directory until the test body replaces it.
    const QString denied = QStringLiteral("Permission denied to write in directory:\n%D");
    QTest::newRow("new name") << "new" << denied;
    QTest::newRow("empty name") << "" << denied;
    // An existing name is reported ahead of the missing permission: "sub" gives the "already
    // exists" text although the directory is read-only as well.
    QTest::newRow("existing directory checked first") << "sub"
                                                      << "sub already exists in directory:\n%D";
    QTest::newRow("existing file checked first") << "f"
                                                 << "f already exists in directory:\n%D";
}

void TestDialogsPerm::newDirReadOnly()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Compared with a second listing at the end, so a dialog that reports a refusal but still
    // changes the tree fails the test.
    const QStringList before = dialogdriver::listTree(tmp->path());

    DialogNewDir dialog(nullptr, locked());
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {name});

    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].message, message.replace(QLatin1String("%D"), locked()));
    QVERIFY(presses[0].boxFormed);
    QVERIFY(presses[0].openAfter);
    QCOMPARE(dialogdriver::listTree(tmp->path()), before);
}

void TestDialogsPerm::renameReadOnly_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("message");

    QTest::newRow("new name") << "g"
                              << "Permission denied to make changes in directory:\n%D";
    QTest::newRow("existing name checked first") << "sub"
                                                 << "sub already exists in directory:\n%D";
    // The file's own current name counts as taken, so leaving it unchanged gives the "already
    // exists" text and not a silent success.
    QTest::newRow("unchanged name") << "f"
                                    << "f already exists in directory:\n%D";
}

void TestDialogsPerm::renameReadOnly()
{
    QFETCH(QString, newName);
    QFETCH(QString, message);
    const QStringList before = dialogdriver::listTree(tmp->path());

    ::Rename dialog(nullptr, locked() + QStringLiteral("/f"));
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {newName});

    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].message, message.replace(QLatin1String("%D"), locked()));
    QVERIFY(presses[0].boxFormed);
    QVERIFY(presses[0].openAfter);
    QCOMPARE(dialogdriver::listTree(tmp->path()), before);
}

void TestDialogsPerm::renameRefusedBySticky()
{
    // A writable sticky directory passes the permission check, but only the owner of the file
    // or of the directory may rename it there: the rename call itself fails.
    const QString shared = tmp->path() + QStringLiteral("/shared");
    // Order matters: create, then chmod, then chown. Once the directory belongs to someone else,
    // this process may no longer be allowed to change its mode.
    QVERIFY(ScratchTree::make(tmp->path(), {"d|shared", "f|shared/f|shared/f"}));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // Someone other than this process, whoever runs the test.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    for (const QString &path : {shared + QStringLiteral("/f"), shared}) {
        // Giving files away normally needs privilege, so an ordinary user gets a skip here.
        // cleanup() still runs and takes back whatever had already changed hands.
        if (::chown(QFile::encodeName(path).constData(), other, other) != 0)
            QSKIP("cannot give the directory and the file another owner");
    }
    const QStringList before = dialogdriver::listTree(tmp->path());

    ::Rename dialog(nullptr, shared + QStringLiteral("/f"));
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {"g"});

    QCOMPARE(presses.size(), 1);
    // This text names the file, not the directory as the permission message does, which shows that
    // the failure came from the rename itself.
    QCOMPARE(presses[0].message, QStringLiteral("Failed to rename:\nf"));
    QVERIFY(presses[0].openAfter);
    QCOMPARE(dialogdriver::listTree(tmp->path()), before);
}

QUORVEL_TEST_MAIN_WITHOUT_DAC(TestDialogsPerm)
#include "tst_dialogs_perm.moc"
