// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "checksum.h"
#include "testutil.h"

namespace {

// What the dialog shows once the worker is done, and what CopyClip put on the clipboard.
struct Result
{
    QString path;
    QString md5;
    QString sha1;
    // -1 lies outside the bar's range of 0 to 100, so a run whose callback never got as far as
    // sampling the bar cannot match the 0 or 100 the tests expect.
    int progress = -1;
    QString clipboard;
};

// Since the three fields share one object name, only their order tells them apart: 0 is the path,
// 1 the MD5, 2 the SHA-1. An index past the end gives nullptr, which form() tests first; other
// callers use the result directly and so count on all three fields being there.
QLineEdit *field(QWidget *dialog, int index)
{
    // The three fields are renamed "ReadOnly" for the style sheet; they keep their order.
    const auto edits = dialog->findChildren<QLineEdit *>(QStringLiteral("ReadOnly"));
    return index < edits.size() ? edits.at(index) : nullptr;
}

// Looks a button up by object name, not by caption. That matters for "OKButton", whose caption
// changes from "Cancel" to "&OK" during a run.
QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

int progressOf(QWidget *dialog)
{
    return dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value();
}

// The path goes to the tool as one argument without a shell, so blanks in it need no quoting. If
// the tool cannot be started, the output and thus the digest are empty; digests() catches that by
// checking the lengths.
QString coreutilsDigest(const QString &tool, const QString &path)
{
    QProcess p;
    p.start(tool, {path});
    p.waitForFinished(60000);
    // The tool prints the digest, blanks and then the file name; section 0 is what stands before
    // the first blank.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// Builds the whole expected message, so the tests compare it exactly. For /tmp/x and "Input/output
// error" it has three lines: "File: /tmp/x", "Cannot be read." and the reason.
QString unreadableText(const QString &path, const QString &reason)
{
    return QStringLiteral("File: ") + path + QStringLiteral("\nCannot be read.\n") + reason;
}

} // namespace

// Runs the checksum dialog as the dispatcher does (new, exec, delete) on files made in a
// temporary directory, and compares what it shows with coreutils.
class TestChecksum : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function, and around each row where
    // there is a matching _data slot.
    void init();
    void cleanup();
    void form();
    void emptyFile();
    void digests_data();
    void digests();
    void cancelLeavesEmptyDigests();
    void unreadableAtStart_data();
    void unreadableAtStart();
    void unreadableAtWorker_data();
    void unreadableAtWorker();
    void closeWhileHashing_data();
    void closeWhileHashing();

private:
    Result runToEnd(const QString &path);
    QString endlessFile();
    void expectCloseByItself(QWidget *parent, const QString &path, const QString &reason);
    // Replaced for every row; destroying the QTemporaryDir also removes the files in it.
    QScopedPointer<QTemporaryDir> dir;
};

void TestChecksum::initTestCase()
{
    testutil::installQuietHandler();
}

// The tests reuse fixed names such as "sub" and "fifo", and mkdir or mkfifo would fail on a name
// left by an earlier row, so each row gets a new directory. The clipboard is emptied so that an
// earlier copy cannot pass for this row's.
void TestChecksum::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QGuiApplication::clipboard()->clear();
}

void TestChecksum::cleanup()
{
    dir.reset();
}

// exec() blocks until the dialog closes, so the callback that reads and closes it must be
// registered first. It runs inside exec() and fills result by reference, which is complete once
// exec() returns.
Result TestChecksum::runToEnd(const QString &path)
{
    Result result;
    BoxAnswerer::whenModal([&](QWidget *w) {
        // The caption turning from "Cancel" to "&OK" is the sign that the digests are in. The
        // macro keeps the event loop running while it waits, so the worker's results can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(button(w, "OKButton")->text(), QStringLiteral("&OK"), 30000);
        result.path = field(w, 0)->text();
        result.md5 = field(w, 1)->text();
        result.sha1 = field(w, 2)->text();
        // The bar is sampled every 100 ms, so it reaches the end a little after the digests.
        if (QFileInfo(path).size() > 0)
            QTRY_COMPARE(progressOf(w), 100);
        // For an empty file the wait above is skipped: its bar stays at 0, as emptyFile() expects,
        // and waiting for 100 would time out.
        result.progress = progressOf(w);
        // The copy has to come before the click on OK, which closes the dialog and lets exec()
        // return.
        button(w, "CopyClipButton")->click();
        result.clipboard = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        button(w, "OKButton")->click();
    });
    // The scoped pointer deletes the dialog on return, so a caller that counts threads afterwards
    // counts them with the dialog already gone.
    QScopedPointer<Checksum> dialog(new Checksum(nullptr, path));
    dialog->exec();
    return result;
}

// Reads as zeros for as long as any test waits.
QString TestChecksum::endlessFile()
{
    // The file is grown to 2^40 bytes (1 TiB) without writing data, so it takes hardly any space
    // where sparse files are supported. The cast to qint64 is needed because a 32-bit int cannot
    // be shifted by 40. Failure gives an empty path, which callers check before use.
    const QString path = dir->filePath(QStringLiteral("sparse"));
    if (!testutil::writeFile(path, QByteArray()) || !QFile::resize(path, qint64(1) << 40))
        return QString();
    return path;
}

// The message box comes first; the dialog then closes by itself once exec() runs.
void TestChecksum::expectCloseByItself(QWidget *parent, const QString &path, const QString &reason)
{
    QString title;
    QString text;
    // The box appears while the constructor runs, before exec(), so the callback must be
    // registered before the dialog is created. Title and text are copied out because the box is
    // gone when they are compared.
    BoxAnswerer::whenModal([&](QWidget *w) {
        title = w->windowTitle();
        text = BoxAnswerer::messageText(w);
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("OK")));
    });
    const int before = testutil::threadCount();
    QScopedPointer<Checksum> dialog(new Checksum(parent, path));
    // No button of the dialog is pressed here; only the message box gets an answer.
    QVERIFY(testutil::execClosesByItself(dialog.data()));
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(text, unreadableText(path, reason));
    QCOMPARE(field(dialog.data(), 1)->text(), QString());
    QCOMPARE(field(dialog.data(), 2)->text(), QString());
    // The dialog still exists at this point, so the worker's thread must end by itself and not
    // only when the dialog is deleted. The macro retries because a thread may take a moment to go.
    QTRY_COMPARE(testutil::threadCount(), before);
}

// Checks the dialog as the constructor leaves it. exec() is never called and nothing here waits on
// the event loop, so the button still reads "Cancel" and the bar stands at 0.
void TestChecksum::form()
{
    const QString path = dir->filePath(QStringLiteral("a b.txt"));
    QVERIFY(testutil::writeFile(path, "x"));
    QWidget parent;
    // Declared after parent and so destroyed before it. In the opposite order the parent would
    // delete its child and the scoped pointer would then delete it a second time.
    QScopedPointer<Checksum> dialog(new Checksum(&parent, path));
    QCOMPARE(dialog->parentWidget(), &parent);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Checksums"));
    QCOMPARE(dialog->size(), QSize(600, 400));
    auto *box = dialog->findChild<QGroupBox *>(QStringLiteral("groupBox"));
    QCOMPARE(box->title(), QStringLiteral("File Checksums:"));
    QCOMPARE(box->styleSheet(),
             QStringLiteral("QGroupBox {border: 2px solid gray;  border-radius: 9px; margin-top: "
                            "0.5em; }\nQGroupBox::title {subcontrol-origin: margin; left: 30px; "
                            "padding: 0 3px 0 3px; }"));
    QStringList captions;
    for (const char *name : {"label", "label_2", "label_3"})
        captions << box->findChild<QLabel *>(QLatin1String(name))->text();
    // The order follows the label names in the loop above.
    QCOMPARE(captions, (QStringList{"Filename:", "MD5 Checksum:", "SHA1 Checksum:"}));
    QCOMPARE(button(dialog.data(), "OKButton")->text(), QStringLiteral("Cancel"));
    QCOMPARE(button(dialog.data(), "CopyClipButton")->text(), QStringLiteral("CopyClip"));
    // Styled as "ReadOnly", all three read-only, the path shown in the first.
    for (int i = 0; i < 3; ++i)
        QVERIFY(field(dialog.data(), i) && field(dialog.data(), i)->isReadOnly());
    QCOMPARE(field(dialog.data(), 0)->text(), path);
    QCOMPARE(field(dialog.data(), 2)->geometry(), QRect(12, 190, 511, 32));
    auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 100);
}

void TestChecksum::emptyFile()
{
    const QString path = dir->filePath(QStringLiteral("empty"));
    QVERIFY(testutil::writeFile(path, QByteArray()));
    const Result result = runToEnd(path);
    // These are the well-known digests of zero bytes of input, so no tool is needed for
    // comparison.
    QCOMPARE(result.md5, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(result.sha1, QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    QCOMPARE(result.progress, 0);
}

// The sizes lie on and around the edges of a block (32768 bytes) and of a chunk (32 * 32768 =
// 1048576 bytes), where a wrong count would drop or repeat data.
void TestChecksum::digests_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one byte") << 1;
    QTest::newRow("exactly one block") << 32768;
    // 100000 = 3 * 32768 + 1696, so the fourth block holds 1696 bytes.
    QTest::newRow("four blocks, the last one short") << 100000;
    // MD5 and SHA-1 take the file in chunks of 32 blocks on two threads: the ends of chunks.
    QTest::newRow("exactly one chunk") << 1024 * 1024;
    // The second chunk holds a single byte.
    QTest::newRow("one chunk and one byte") << 1024 * 1024 + 1;
    QTest::newRow("three chunks and part of a block") << 3 * 1024 * 1024 + 1234;
}

void TestChecksum::digests()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding with the size gives a row the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random{quint32(size)};
    // fillRange() writes whole 32-bit words, and the loop below fills the up to three bytes left
    // over. With 3146962 bytes, 786740 words cover 3146960 and the loop writes two; with one byte
    // there are no words and the loop writes it alone. Together they set all of the uninitialized
    // buffer.
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (int i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    const QString path = dir->filePath(QStringLiteral("random.bin"));
    QVERIFY(testutil::writeFile(path, bytes));

    // Taken before the dialog exists, as the baseline for the check after the run.
    const int before = testutil::threadCount();
    const Result result = runToEnd(path);
    // The worker's thread and the one that hashed beside it are both gone.
    QTRY_COMPARE(testutil::threadCount(), before);
    const QString md5 = coreutilsDigest(QStringLiteral("md5sum"), path);
    const QString sha1 = coreutilsDigest(QStringLiteral("sha1sum"), path);
    // The lengths come first: a tool that failed to run gives an empty digest, which would match
    // an empty field. MD5 has 128 bits, or 32 hex digits, and SHA-1 has 160, or 40.
    QCOMPARE(md5.size(), 32);
    QCOMPARE(sha1.size(), 40);
    QCOMPARE(result.path, path);
    QCOMPARE(result.md5, md5);
    QCOMPARE(result.sha1, sha1);
    QCOMPARE(result.progress, 100);
    QCOMPARE(result.clipboard,
             path + QStringLiteral("\nMD5:  ") + md5 + QStringLiteral("\nSHA1: ") + sha1);
}

// The first click cancels the hashing but leaves the dialog open with its button now "&OK"; the
// second click closes it. The file is far too long to be finished, so empty digests can only come
// from the cancelling.
void TestChecksum::cancelLeavesEmptyDigests()
{
    const QString path = endlessFile();
    QVERIFY(!path.isEmpty());
    const int before = testutil::threadCount();
    QString clipboard;
    bool closed = false;
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<Checksum *>(w);
        QVERIFY(dialog);
        QCOMPARE(QApplication::activeModalWidget(), w);
        // Waits until some bytes are hashed, so the cancel hits a worker in the middle of the file
        // and not one that has yet to start.
        QTRY_VERIFY(dialog->llDone > 0);
        QCOMPARE(button(w, "OKButton")->text(), QStringLiteral("Cancel"));
        button(w, "OKButton")->click();
        // Checked without waiting: the caption must change within the click itself.
        QCOMPARE(button(w, "OKButton")->text(), QStringLiteral("&OK"));
        QVERIFY(w->isVisible());
        QTRY_COMPARE(testutil::threadCount(), before);
        // Whatever the worker posted before it ended is delivered here. Without this step the
        // fields could be empty merely because a late result was still queued.
        QCoreApplication::processEvents(); // the worker's hand-over
        QCOMPARE(field(w, 1)->text(), QString());
        QCOMPARE(field(w, 2)->text(), QString());
        button(w, "CopyClipButton")->click();
        clipboard = QGuiApplication::clipboard()->text();
        button(w, "OKButton")->click();
        // Set as the last step, so closed stays false if a check above fails and returns from the
        // lambda early; the QVERIFY after exec() then fails too.
        closed = !w->isVisible();
    });
    QScopedPointer<Checksum> dialog(new Checksum(nullptr, path));
    dialog->exec();
    QVERIFY(closed);
    // With empty digests the copy still has the path and both labels, including the blanks after
    // them.
    QCOMPARE(clipboard, path + QStringLiteral("\nMD5:  \nSHA1: "));
}

void TestChecksum::unreadableAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a directory") << "sub"
                                 << "file to open is a directory";
    QTest::newRow("a missing file") << "missing"
                                    << "No such file or directory";
    // Never opened: the window would freeze until a writer came.
    const QString special = QStringLiteral("Not a regular file: a pipe, socket or device has no "
                                           "checksum");
    QTest::newRow("a pipe without a writer") << "fifo" << special;
    // An absolute name is used as it stands; the other names are taken inside the temporary
    // directory.
    QTest::newRow("a device") << "/dev/zero" << special;
}

// Each row gets both the directory and the pipe, whichever it uses. "missing" is deliberately not
// created.
void TestChecksum::unreadableAtStart()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
    // mkfifo() takes a native 8-bit path, hence encodeName(). Mode 0600 lets the owner read and
    // write.
    QVERIFY(::mkfifo(QFile::encodeName(dir->filePath(QStringLiteral("fifo"))).constData(), 0600)
            == 0);
    QWidget parent;
    expectCloseByItself(&parent, name.startsWith(QLatin1Char('/')) ? name : dir->filePath(name),
                        reason);
}

void TestChecksum::unreadableAtWorker_data()
{
    QTest::addColumn<QString>("swap");
    QTest::addColumn<QString>("reason");
    QTest::newRow("removed between the check and the worker's open") << "removed"
                                                                     << "No such file or directory";
    // The worker neither waits for a writer nor takes a pipe for the file it was shown.
    QTest::newRow("replaced by a pipe between the check and the worker's open")
        << "pipe"
        << "Not a regular file: a pipe, socket or device has no checksum";
    // Opens, then fails on the first read: no digests of empty input either.
    QTest::newRow("a read that fails") << ""
                                       << "Input/output error";
}

// The worker's own open or read fails after the dialog's check let the file through.
void TestChecksum::unreadableAtWorker()
{
    QFETCH(QString, swap);
    QFETCH(QString, reason);
    // On Linux this file can be opened, but reading at offset 0 fails because nothing is mapped at
    // that address. An empty swap keeps this path.
    QString path = QStringLiteral("/proc/self/mem");
    if (!swap.isEmpty()) {
        // An ordinary readable file, so that the check in the constructor lets it through.
        path = dir->filePath(QStringLiteral("going"));
        QVERIFY(testutil::writeFile(path, QByteArray(1000, 'x')));
    }
    // The dialog is modal from its constructor on: only the message box is answered.
    BoxAnswerer answerer({QStringLiteral("OK")}, BoxAnswerer::MessageBoxes);
    const int before = testutil::threadCount();
    // The order is the point of the test: the constructor checks the intact file, then the file is
    // swapped, and only then does the dialog run, so the failure falls to the worker.
    QScopedPointer<Checksum> dialog(new Checksum(nullptr, path));
    if (!swap.isEmpty())
        QVERIFY(QFile::remove(path));
    // The file has been removed just above, as it must be: mkfifo() fails on a name that exists.
    if (swap == QLatin1String("pipe"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    QVERIFY(testutil::execClosesByItself(dialog.data()));
    // Exactly one box: the failure must be reported, and not twice.
    QCOMPARE(answerer.seen.size(), 1);
    const BoxAnswerer::Box seen = answerer.seen.first();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, unreadableText(path, reason));
    QCOMPARE(seen.pressed, QStringLiteral("OK"));
    QCOMPARE(field(dialog.data(), 1)->text(), QString());
    QCOMPARE(field(dialog.data(), 2)->text(), QString());
    QTRY_COMPARE(testutil::threadCount(), before);
}

void TestChecksum::closeWhileHashing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("title-bar close") << false;
}

// The caller deletes the dialog as soon as exec() returns, long before the file is read: the
// worker must be stopped and gone first (a sanitizer build sees any late write).
void TestChecksum::closeWhileHashing()
{
    QFETCH(bool, escape);
    const QString path = endlessFile();
    QVERIFY(!path.isEmpty());
    const int before = testutil::threadCount();
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<Checksum *>(w);
        QVERIFY(dialog);
        // Closing only after the first bytes are hashed makes sure that a worker is busy when the
        // dialog goes.
        QTRY_VERIFY(dialog->llDone > 0);
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
    });
    // A plain pointer, because the test deletes the dialog itself at the point it wants to time.
    auto *dialog = new Checksum(nullptr, path);
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    // Started after exec() so that only the deletion is timed. Five seconds would not do for
    // reading the 1 TiB file to its end, so a deletion that waited for that would fail here.
    QElapsedTimer clock;
    clock.start();
    delete dialog;
    QVERIFY(clock.elapsed() < 5000);
    QTRY_COMPARE(testutil::threadCount(), before);
}

QTEST_MAIN(TestChecksum)
#include "tst_checksum.moc"
