// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "checksum.h"
#include "dialogfilesize.h"
#include "testutil.h"

namespace {

// A dialog without a label of that name gives a null string, so the comparison with the expected
// count fails instead of the test crashing.
QString labelText(QWidget *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Size of the entry itself, or -1 if it cannot be looked up. stat() needs search permission on the
// folders above but none on the entry, so this still works on a directory of mode 0, though not on
// what lies inside it.
qint64 statSize(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace

// Files and directories the process may not read, with the permission bits enforced even for
// root: the checksum dialog's message and the disk usage walk's totals.
class TestUnreadableInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checksumOfUnreadableFile_data();
    void checksumOfUnreadableFile();
    void diskUsageOfUnreadableDirectory_data();
    void diskUsageOfUnreadableDirectory();

private:
    // Expects an existing path and returns whether chmod succeeded; cleanup() undoes the change.
    bool setMode(const QString &path, mode_t mode);
    QScopedPointer<QTemporaryDir> dir;
    // Paths whose mode a test changed, emptied again by cleanup() after each data row.
    QStringList changedModes;
};

void TestUnreadableInputs::initTestCase()
{
    testutil::installQuietHandler();
    QTemporaryDir probe;
    // A skip in initTestCase() skips the whole class, as the expectations below hold only where a
    // mode of 0 really denies access.
    if (!testutil::permissionsEnforced(probe.path()))
        QSKIP("permission bits are not enforced for this process");
}

void TestUnreadableInputs::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // This global outlives a single data row, so it is put back to a null string before each one.
    gsNoRecurse = QString();
}

// Gives the removal of the fixture back the access it needs.
void TestUnreadableInputs::cleanup()
{
    // This has to come before dir.reset(): removing the temporary directory means listing and
    // entering the locked one, which a mode such as 0 or 0300 would prevent.
    for (const QString &path : qAsConst(changedModes))
        ::chmod(QFile::encodeName(path).constData(), 0700);
    changedModes.clear();
    dir.reset();
}

bool TestUnreadableInputs::setMode(const QString &path, mode_t mode)
{
    // Noted before the chmod, so that cleanup() restores the path even when the test stops right
    // after this call.
    changedModes << path;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

void TestUnreadableInputs::checksumOfUnreadableFile_data()
{
    QTest::addColumn<bool>("afterCheck");
    QTest::newRow("mode 000 from the start") << false;
    QTest::newRow("mode 000 between the check and the worker's open") << true;
}

void TestUnreadableInputs::checksumOfUnreadableFile()
{
    QFETCH(bool, afterCheck);
    const QString path = dir->filePath(QStringLiteral("secret"));
    // With mode 0 the file is unreadable before the dialog exists; with 0644 the constructor still
    // finds it readable. The mode 0 file needs no entry in changedModes, since deleting a file
    // takes permissions on its folder only.
    QVERIFY(testutil::writeFile(path, QByteArray(5000, 'x'), afterCheck ? 0644 : 0));
    // The dialog is modal from its constructor on: only the message box is answered.
    BoxAnswerer answerer({QStringLiteral("OK")}, BoxAnswerer::MessageBoxes);
    QScopedPointer<Checksum> dialog(new Checksum(nullptr, path));
    if (afterCheck)
        QVERIFY(setMode(path, 0));
    QVERIFY(testutil::execClosesByItself(dialog.data()));
    // Exactly one box in both rows: the error must neither be missed nor be reported twice.
    QCOMPARE(answerer.seen.size(), 1);
    const BoxAnswerer::Box seen = answerer.seen.first();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("File: ") + path
                            + QStringLiteral("\nCannot be read.\nPermission denied"));
    QCOMPARE(seen.pressed, QStringLiteral("OK"));
    // The three line edits share one object name, so they are told apart by position. The last two
    // must stay empty after the failed read.
    const auto fields = dialog->findChildren<QLineEdit *>(QStringLiteral("ReadOnly"));
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(1)->text(), QString());
    QCOMPARE(fields.at(2)->text(), QString());
}

void TestUnreadableInputs::diskUsageOfUnreadableDirectory_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("entrySizes"); // of the entries inside
    // Without read permission no name inside is listed, which leaves the folder "locked" and the
    // file "beside".
    QTest::newRow("no permission at all") << 0 << 1 << 1 << false;
    QTest::newRow("search but no read permission") << 0300 << 1 << 1 << false;
    // The names are listed, but what they are cannot be looked up: files of size 0.
    QTest::newRow("read but no search permission") << 0600 << 1 << 3 << false;
    // Folders are "locked" and "sub"; files are "beside", "inside" and "deep".
    QTest::newRow("read and search permission") << 0500 << 2 << 3 << true;
}

// The locked directory itself is one folder with its entry size; of its contents only what the
// process can see is counted.
void TestUnreadableInputs::diskUsageOfUnreadableDirectory()
{
    QFETCH(int, mode);
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(bool, entrySizes);
    const QString locked = dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked + QStringLiteral("/sub")));
    QVERIFY(testutil::writeFile(locked + QStringLiteral("/sub/deep"), QByteArray(100, 'x')));
    QVERIFY(testutil::writeFile(locked + QStringLiteral("/inside"), QByteArray(10, 'x')));
    QVERIFY(testutil::writeFile(dir->filePath(QStringLiteral("beside")), "x"));
    // Measured while "locked" is still open, because "sub" cannot be looked up once search
    // permission is gone. The sum is 10 bytes of "inside", the directory entry of "sub" and 100
    // bytes of "deep".
    const qint64 inside = 10 + statSize(locked + QStringLiteral("/sub")) + 100;
    QVERIFY(setMode(locked, mode_t(mode)));
    // The 1 is the file "beside". If directories take 4096 bytes, mode 0500 gives 1 + 4096 + 10 +
    // 4096 + 100 = 8303, and the other modes give 4097.
    const qint64 bytes = 1 + statSize(locked) + (entrySizes ? inside : 0);

    QString foldersShown;
    QString filesShown;
    QString bytesShown;
    // Has to be set up before exec(), which blocks until the handler clicks the button. The labels
    // are copied out while the dialog is still showing them.
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *button = w->findChild<QPushButton *>(QStringLiteral("pushButton"));
        // The button's text turning into "&OK" is the sign that the walk is over; labels read
        // earlier could hold partial totals.
        QTRY_COMPARE(button->text(), QStringLiteral("&OK"));
        foldersShown = labelText(w, "label_Folders");
        filesShown = labelText(w, "label_Files");
        bytesShown = labelText(w, "label_Bytes");
        button->click();
    });
    QScopedPointer<DialogFileSize> dialog(
        new DialogFileSize(nullptr, QFile::encodeName(dir->path())));
    dialog->exec();
    QCOMPARE(foldersShown, QString::number(folders));
    QCOMPARE(filesShown, QString::number(files));
    // The label groups digits the English way whatever the system locale is, so 8303 reads
    // "8,303".
    QCOMPARE(bytesShown, QLocale(QLocale::English, QLocale::AnyCountry).toString(bytes));
    // A second count of the same tree, made while the mode is still in force, has to agree with
    // the dialog.
    testutil::ListingTotals qdir;
    testutil::addListingTotals(dir->path(), qdir);
    QCOMPARE(qdir.folders, qint64(folders));
    QCOMPARE(qdir.files, qint64(files));
    QCOMPARE(qdir.bytes, bytes);
}

QUORVEL_TEST_MAIN_WITHOUT_DAC(TestUnreadableInputs)
#include "tst_unreadableinputs.moc"
