// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "commandutil.h"
#include "testutil.h"
#include "uiglobal.h"
#include "viewersearch.h"
#include "viewerview.h"
#include "viewerwindow.h"

// The viewer window driven by its keys, offscreen, over scratch files:
//   H/{lines.txt (line 1 .. line 500), a.txt, b.txt, c.txt}
class TestViewerWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the private slots by name: initTestCase runs once, while init and cleanup run
    // around every test and every row of its _data function. Each row therefore starts on a fresh
    // folder and leaves no window behind.
    void initTestCase();
    void init();
    void cleanup();
    void keysDriveTheWindow_data();
    void keysDriveTheWindow();
    void wrapKey();
    void bytesAroundFourGiB_data();
    void bytesAroundFourGiB();
    void searchKeys();
    void followShowsAppendedLines();
    void nextAndPreviousFile();
    void refusals_data();
    void refusals();
    void copiesTheSelection();
    void memoryStaysBounded();
    void imageMode();
    void syntaxColours_data();
    void syntaxColours();
    void panelKeys_data();
    void panelKeys();

private:
    // Turns a bare file name into a full path in the scratch folder; home is set in init, so this
    // is useful only from then on.
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    // Leaves the new window in viewer as well as returning it. Returns null if the window does not
    // become active in time, so callers wrap it in QVERIFY.
    ViewerWindow *open(const QString &path);
    bool makeSparse(const QString &path, qint64 size, qint64 at, const QByteArray &bytes);

    QTemporaryDir *tmp = nullptr;
    QString home;
    // A QPointer turns null by itself when the window is destroyed. The closing tests wait for
    // that, and cleanup can delete it whether or not the window has already gone.
    QPointer<ViewerWindow> viewer;
};

namespace {

// Sends the keys of a comma-separated list one after another, so "Ctrl+Up,P" is two key presses
// and an empty string is none. The comma is the separator and so cannot itself be sent as a key.
void keys(QWidget *w, const QString &sequence)
{
    for (const QString &part : sequence.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QKeySequence key = QKeySequence::fromString(part.trimmed());
        // key[0] holds the key code and its modifiers in one number; the mask splits them into the
        // two arguments keyClick takes.
        QTest::keyClick(w, Qt::Key(key[0] & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
    }
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm is the resident set counted in pages, hence the multiplication by
    // the page size.
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

} // namespace

void TestViewerWindow::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestViewerWindow::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The canonical path has no symbolic links in it, so paths built by h() can be compared as
    // plain strings with those the viewer and the recorder report.
    home = QFileInfo(tmp->path()).canonicalFilePath();
    QByteArray lines;
    // The 500 lines take 9 * 7 + 90 * 8 + 401 * 9 = 4392 bytes. The hex row expected after End
    // depends on this size, so a change to the text changes that row too.
    for (int i = 1; i <= 500; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    QVERIFY(testutil::writeFile(h("lines.txt"), lines));
    // Each small file holds the first letter of its own name, so the row shown tells which file is
    // open.
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(testutil::writeFile(h(QLatin1String(name)), QByteArray(name).left(1) + "\n"));
}

void TestViewerWindow::cleanup()
{
    // The window goes before the folder its file is in. If a test has already closed it, the
    // pointer is null and the delete does nothing.
    delete viewer;
    // These globals outlive a test; panelKeys sets them, and without the reset a viewer line from
    // one row would still apply in the next.
    gsViewer.clear();
    gstDrives.clear();
    // Deleting the QTemporaryDir also removes the folder with everything the test wrote in it.
    delete tmp;
    tmp = nullptr;
}

ViewerWindow *TestViewerWindow::open(const QString &path)
{
    viewer = new ViewerWindow(QFile::encodeName(path));
    viewer->show();
    viewer->activateWindow();
    if (!QTest::qWaitForWindowActive(viewer))
        return nullptr;
    viewer->view()->setFocus();
    return viewer;
}

// Makes a file of the given size that is all zero bytes except for the given bytes at one offset.
// Only those bytes are written and the rest is a hole, so on a file system with sparse files a 4
// GiB file costs almost no disk space or time.
bool TestViewerWindow::makeSparse(const QString &path, qint64 size, qint64 at,
                                  const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, since the result must equal the whole length.
    const bool ok
        = ::ftruncate(fd, off_t(size)) == 0
          && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(at)) == bytes.size();
    // close comes first in the condition so that the descriptor is released even when an earlier
    // step failed.
    return ::close(fd) == 0 && ok;
}

// An empty firstRow or lastRow means that row is not compared. With closed set, the window must go
// away and neither row is looked at.
void TestViewerWindow::keysDriveTheWindow_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("lastRow");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing") << ""
                             << "line 1"
                             << "" << false;
    QTest::newRow("Down") << "Down"
                          << "line 2"
                          << "" << false;
    QTest::newRow("Down, Up") << "Down,Down,Up"
                              << "line 2"
                              << "" << false;
    QTest::newRow("End") << "End"
                         << ""
                         << "line 500" << false;
    QTest::newRow("End, Home") << "End,Home"
                               << "line 1"
                               << "" << false;
    // Both rows are left empty because the expected line depends on how many rows fit the window;
    // the test works it out itself.
    QTest::newRow("PgDn, PgUp") << "PgDown,PgDown,PgUp"
                                << ""
                                << "" << false;
    QTest::newRow("3 shows hex")
        << "3"
        << "00000000  6C 69 6E 65 20 31 0A 6C  69 6E 65 20 32 0A 6C 69  line 1.line 2.li"
        << "" << false;
    // The file is 4392 bytes, 0x1128, so the last row starts at 0x1120 and holds just 8 bytes. The
    // hex column is padded, which keeps the text column in its place.
    QTest::newRow("3, End shows the last bytes in hex")
        << "3,End"
        << ""
        << "00001120  69 6E 65 20 35 30 30 0A                           ine 500." << false;
    QTest::newRow("3, 1 is text again") << "3,1"
                                        << "line 1"
                                        << "" << false;
    QTest::newRow("Escape closes") << "Esc"
                                   << ""
                                   << "" << true;
    QTest::newRow("F10 closes") << "F10"
                                << ""
                                << "" << true;
    QTest::newRow("Q closes") << "Q"
                              << ""
                              << "" << true;
    // F3 has two meanings: here, with nothing searched for yet, it closes the window, while in
    // searchKeys it goes to the next match.
    QTest::newRow("F3 closes before a search") << "F3"
                                               << ""
                                               << "" << true;
}

void TestViewerWindow::keysDriveTheWindow()
{
    QFETCH(QString, pressed);
    QFETCH(QString, firstRow);
    QFETCH(QString, lastRow);
    QFETCH(bool, closed);
    QVERIFY(open(h("lines.txt")));
    keys(viewer->view(), pressed);
    if (closed) {
        // The wait is for the window object to be destroyed, not just hidden. That may need the
        // event loop, so the check is retried; viewer is null afterwards and must not be used.
        QTRY_VERIFY(viewer.isNull());
        return;
    }
    QVERIFY(viewer->isVisible());
    const QStringList rows = viewer->view()->visibleRows();
    QVERIFY(rows.size() > 3);
    if (!firstRow.isEmpty())
        QCOMPARE(rows.first(), firstRow);
    if (!lastRow.isEmpty())
        QCOMPARE(rows.last(), lastRow);
    if (pressed.startsWith(QLatin1String("PgDown"))) {
        // Two pages down and one up: one page on, each page keeping one row of the last.
        QCOMPARE(rows.first(), QStringLiteral("line %1").arg(rows.size()));
    }
}

// W wraps a long line at the window's width, and again shows it cut.
void TestViewerWindow::wrapKey()
{
    // One digit is added per turn, so the line is exactly 1000 characters, and the repeating 0 to
    // 9 makes a lost or doubled character visible.
    QByteArray line;
    for (int i = 0; line.size() < 1000; ++i)
        line += QByteArray::number(i % 10);
    QVERIFY(testutil::writeFile(h("long.txt"), line + "\nafter\n"));
    QVERIFY(open(h("long.txt")));
    QStringList rows = viewer->view()->visibleRows();
    // The newline at the end of the file adds no empty third row.
    QCOMPARE(rows.size(), 2);
    // Only a prefix is checked because the point where the line is cut depends on the window's
    // width.
    QVERIFY(line.startsWith(rows.first().toLatin1()));
    QCOMPARE(rows.last(), QStringLiteral("after"));
    keys(viewer->view(), QStringLiteral("W"));
    rows = viewer->view()->visibleRows();
    QVERIFY(rows.size() > 2);
    // Joined again, all rows but the last must give the whole line, so wrapping neither drops nor
    // repeats a character at a break.
    QCOMPARE(rows.mid(0, rows.size() - 1).join(QString()).toLatin1(), line);
    QCOMPARE(rows.last(), QStringLiteral("after"));
    keys(viewer->view(), QStringLiteral("W"));
    QCOMPARE(viewer->view()->visibleRows().size(), 2);
}

void TestViewerWindow::bytesAroundFourGiB_data()
{
    QTest::addColumn<QString>("goTo");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QStringList>("rows");
    // The shift is done in 64 bits; 1 << 32 does not fit an int.
    const qint64 four = qint64(1) << 32;
    // The bytes start at 2^32 - 4, column 12 of row 0xFFFFFFF0, so ABCD ends that row and EFGH
    // begins row 0x100000000. The offset typed, 0xFFFFFFFA, lies inside the first row, and the
    // view starts at that row's beginning.
    QTest::newRow("across 2^32")
        << "0xFFFFFFFA" << four - 4
        << QStringList(
               {"0FFFFFFF0  00 00 00 00 00 00 00 00  00 00 00 00 41 42 43 44  ............ABCD",
                "100000000  45 46 47 48 00 00 00 00  00 00 00 00 00 00 00 00  EFGH............"});
    // The number after the @ is 2^32 + 10 in decimal, a byte offset like the hex one. The view
    // starts at the row holding it, 0x100000000, where ten zero bytes precede ABCDEF.
    QTest::newRow("past 2^32")
        << "@4294967306" << four + 10
        << QStringList(
               {"100000000  00 00 00 00 00 00 00 00  00 00 41 42 43 44 45 46  ..........ABCDEF",
                "100000010  47 48 00 00 00 00 00 00  00 00 00 00 00 00 00 00  GH.............."});
}

// Ctrl+G to an offset in hex: the bytes shown around and past 4 GiB are the file's bytes.
void TestViewerWindow::bytesAroundFourGiB()
{
    QFETCH(QString, goTo);
    QFETCH(qint64, at);
    QFETCH(QStringList, rows);
    // The size is 0x100001000, so the last full row of 16 bytes, checked after End, starts at
    // 0x100000FF0.
    const qint64 size = (qint64(1) << 32) + 4096;
    QVERIFY(makeSparse(h("big"), size, at, "ABCDEFGH"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(open(h("big")));
    qInfo("first page of a 4 GiB file in %lld ms", clock.elapsed());
    keys(viewer->view(), QStringLiteral("3"));
    // The answer is set up before the key is pressed, because the dialog opens and is answered
    // inside the key press. The rows are then compared at once, without waiting. A failed QVERIFY
    // in here leaves only the lambda.
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        QVERIFY(dialog);
        dialog->setTextValue(goTo);
        dialog->accept();
    });
    keys(viewer->view(), QStringLiteral("Ctrl+G"));
    QCOMPARE(viewer->view()->visibleRows().mid(0, 2), rows);
    clock.restart();
    keys(viewer->view(), QStringLiteral("End"));
    qInfo("End of a 4 GiB file in %lld ms", clock.elapsed());
    QCOMPARE(viewer->view()->visibleRows().last(),
             QStringLiteral(
                 "100000FF0  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ................"));
}

// F7 asks and finds; F3 finds the next match, Shift+F3 the one before; the match is selected
// and on screen.
void TestViewerWindow::searchKeys()
{
    QByteArray bytes;
    QVector<qint64> matches;
    for (int i = 1; i <= 3000; ++i) {
        if (i % 1000 == 0)
            matches << bytes.size() + 5;
        bytes += i % 1000 == 0 ? "line NEEDLE " + QByteArray::number(i) + "\n"
                               : "line " + QByteArray::number(i) + "\n";
    }
    QVERIFY(testutil::writeFile(h("find.txt"), bytes));
    QVERIFY(open(h("find.txt")));
    ViewerView *view = viewer->view();
    BoxAnswerer::whenModal([&](QWidget *w) {
        // The word is typed in lower case while the file has it in capitals, so this also checks
        // that the search ignores case.
        w->findChild<QLineEdit *>()->setText(QStringLiteral("needle"));
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("OK")));
    });
    keys(view, QStringLiteral("F7"));
    // selectionStart is a byte offset in the file. The result may come after the key press has
    // returned, hence the retry.
    QTRY_COMPARE(view->selectionStart(), matches[0]);
    QCOMPARE(view->selectedText(), QStringLiteral("NEEDLE"));
    QVERIFY(view->visibleRows().contains(QStringLiteral("line NEEDLE 1000")));
    // Offscreen, no window manager gives the window back its activation after the dialog.
    viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    keys(view, QStringLiteral("F3"));
    QTRY_COMPARE(view->selectionStart(), matches[1]);
    QVERIFY(view->visibleRows().contains(QStringLiteral("line NEEDLE 2000")));
    keys(view, QStringLiteral("F3"));
    QTRY_COMPARE(view->selectionStart(), matches[2]);
    // There is no fourth match: the search does not wrap round to the first, and the selection
    // stays on the third.
    keys(view, QStringLiteral("F3"));
    QTRY_VERIFY(viewer->statusText().endsWith(QStringLiteral("Not found")));
    QCOMPARE(view->selectionStart(), matches[2]);
    keys(view, QStringLiteral("Shift+F3"));
    QTRY_COMPARE(view->selectionStart(), matches[1]);
    // After a search F3 no longer closes the window, even when nothing more is found.
    QVERIFY(viewer->isVisible());
}

// With F the view stays at the end and shows what another program appends.
void TestViewerWindow::followShowsAppendedLines()
{
    QVERIFY(open(h("lines.txt")));
    keys(viewer->view(), QStringLiteral("F"));
    QCOMPARE(viewer->view()->visibleRows().last(), QStringLiteral("line 500"));
    QFile log(h("lines.txt"));
    QVERIFY(log.open(QIODevice::Append));
    QVERIFY(log.write("appended line\n") > 0);
    // QFile buffers what is written; without the flush the viewer would have nothing new to see in
    // the file.
    log.flush();
    QTRY_COMPARE(viewer->view()->visibleRows().last(), QStringLiteral("appended line"));
    QVERIFY(log.write("and another\n") > 0);
    log.flush();
    QTRY_COMPARE(viewer->view()->visibleRows().last(), QStringLiteral("and another"));
    // The row before the last must be the earlier addition, so the second update neither replaced
    // it nor showed it twice.
    QCOMPARE(viewer->view()->visibleRows().value(viewer->view()->visibleRows().size() - 2),
             QStringLiteral("appended line"));
    // Cut short, as a rotated log is: the view shows what is left.
    QVERIFY(log.resize(0));
    // The file was opened for appending, so after the cut this lands at offset 0 and leaves no gap
    // of zero bytes before it.
    QVERIFY(log.write("fresh start\n") > 0);
    log.flush();
    QTRY_COMPARE(viewer->view()->visibleRows(), QStringList({"fresh start"}));
}

// N and P (and Ctrl+Down, Ctrl+Up) go through the folder's files in name order, in the same
// window.
void TestViewerWindow::nextAndPreviousFile()
{
    QVERIFY(open(h("b.txt")));
    // Kept to show at the end that moving between files reused this window and did not open
    // another.
    ViewerWindow *same = viewer;
    QCOMPARE(viewer->view()->visibleRows(), QStringList({"b"}));
    keys(viewer->view(), QStringLiteral("N"));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("c.txt - Viewer"));
    QCOMPARE(viewer->view()->visibleRows(), QStringList({"c"}));
    // From c.txt, Ctrl+Up goes to b.txt and P on to a.txt.
    keys(viewer->view(), QStringLiteral("Ctrl+Up,P"));
    QCOMPARE(viewer->path(), QFile::encodeName(h("a.txt")));
    QCOMPARE(viewer->view()->visibleRows(), QStringList({"a"}));
    // At the first file P stays where it is and says so in the status, instead of going round to
    // the last file.
    keys(viewer->view(), QStringLiteral("P"));
    QCOMPARE(viewer->path(), QFile::encodeName(h("a.txt")));
    QVERIFY(viewer->statusText().endsWith(QStringLiteral("First file")));
    keys(viewer->view(), QStringLiteral("Ctrl+Down"));
    QCOMPARE(viewer->path(), QFile::encodeName(h("b.txt")));
    QCOMPARE(viewer.data(), same);
}

void TestViewerWindow::refusals_data()
{
    QTest::addColumn<QString>("path");
    // The @ stands for the scratch folder, whose path is not known until the test runs; /dev/null
    // has none and stays as it is.
    QTest::newRow("a FIFO") << "@/fifo";
    QTest::newRow("a device") << "/dev/null";
}

// A FIFO or a device shows the refusal in place of the file, at once, and the window answers.
void TestViewerWindow::refusals()
{
    QFETCH(QString, path);
    // Nothing ever writes to this FIFO. An ordinary open for reading would block on it for good,
    // so the viewer has to refuse it without waiting for a writer.
    QVERIFY(::mkfifo(QFile::encodeName(h("fifo")).constData(), 0644) == 0);
    path.replace(QLatin1Char('@'), home);
    QVERIFY(open(path));
    QCOMPARE(viewer->message(), QStringLiteral("Not a regular file"));
    QVERIFY(viewer->view()->visibleRows().isEmpty());
    keys(viewer->view(), QStringLiteral("Esc"));
    QTRY_VERIFY(viewer.isNull());
}

// Ctrl+C puts the selected text on the clipboard, decoded from the file's encoding.
void TestViewerWindow::copiesTheSelection()
{
    // KOI8-R uses one byte for each character, so byte offsets in this file are also character
    // positions.
    QVERIFY(testutil::writeFile(h("koi8.txt"), QTextCodec::codecForName("KOI8-R")->fromUnicode(
                                                   QStringLiteral("Привет, мир! Как дела? Это "
                                                                  "проверка текста на русском "
                                                                  "языке.\n"))));
    QVERIFY(open(h("koi8.txt")));
    QCOMPARE(viewer->encoding(), QByteArray("KOI8-R"));
    QVERIFY(viewer->statusText().startsWith(QStringLiteral("KOI8-R (detected)")));
    QCOMPARE(viewer->view()->visibleRows().first().left(12), QStringLiteral("Привет, мир!"));
    // "Привет, " takes bytes 0 to 7, so three bytes from offset 8 are "мир".
    viewer->view()->select(8, 3);
    // Emptied first, so that text left on the clipboard earlier cannot make the comparison pass.
    QApplication::clipboard()->clear();
    keys(viewer->view(), QStringLiteral("Ctrl+C"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("мир"));
    // The bytes stay the same and only their reading changes: 0xF0, 0xD2, 0xC9 are "При" in KOI8-R
    // and "ðÒÉ" in ISO-8859-1.
    viewer->setEncoding("ISO-8859-1");
    QVERIFY(viewer->view()->visibleRows().first().startsWith(QStringLiteral("ðÒÉ×ÅÔ")));
}

// Paging through a 4 GiB file, jumping about with the scroll bar and to both ends keeps the
// memory the viewer holds to a few blocks.
void TestViewerWindow::memoryStaysBounded()
{
    QVERIFY(makeSparse(h("huge"), qint64(4) << 30, (qint64(2) << 30) + 7, "\nmiddle\n"));
    QVERIFY(open(h("huge")));
    ViewerView *view = viewer->view();
    keys(view, QStringLiteral("PgDown"));
    QCoreApplication::processEvents();
    // Measured after the first page and its events, so that what the window needs merely to show
    // itself is not counted as growth.
    const qint64 before = residentBytes();
    QScrollBar *bar = view->verticalScrollBar();
    // Each page down reads rows not read before, as does each jump of the scroll bar.
    for (int i = 0; i < 300; ++i)
        keys(view, QStringLiteral("PgDown"));
    // Proves that the paging really moved: 300 pages must pass 4,915,200 bytes, or 16 KiB a page
    // on average. Otherwise a view that stood still would meet the memory limit too.
    QVERIFY(view->topOffset() > 300 * 16 * 1024);
    for (int i = 0; i < 100; ++i) {
        // The product is computed in 64 bits, since the bar's maximum times i could overflow an
        // int. The bar goes from 0 to 99 percent of its range.
        bar->setValue(int(qint64(bar->maximum()) * i / 100));
        // Four times in the loop, at i = 0, 25, 50 and 75, the view also visits both ends and the
        // end in hex, then returns to text.
        if (i % 25 == 0)
            keys(view, QStringLiteral("End,Home,3,End,1"));
        QCoreApplication::processEvents();
    }
    const qint64 after = residentBytes();
    qInfo("resident memory %lld MiB before, %lld MiB after", before >> 20, after >> 20);
    // This comes before the skip below, so going to a line is checked in sanitizer builds too, and
    // after the second measurement, so its reading does not count.
    viewer->goToLine(2);
    QTRY_COMPARE(view->visibleRows().value(0), QStringLiteral("middle"));
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps freed memory resident in its quarantine");
#endif
    // The limit is on growth, 24 MiB against a 4 GiB file, so it does not depend on how much the
    // test program itself occupies.
    QVERIFY2(after - before < 24 * 1024 * 1024,
             qPrintable(QStringLiteral("grew by %1 bytes").arg(after - before)));
}

// An image opens as an image, fit to the window; + zooms, 1 shows its bytes as text, and the
// next file that is no image shows as text.
void TestViewerWindow::imageMode()
{
    // The name red.png sorts after lines.txt, which is why P leads to lines.txt at the end of the
    // test.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(h("red.png")));
    QVERIFY(open(h("red.png")));
    QCOMPARE(viewer->mode(), ViewerWindow::ImageMode);
    QCOMPARE(viewer->statusText(), QStringLiteral("64 x 48 | fit"));
    keys(viewer->view(), QStringLiteral("+"));
    QCOMPARE(viewer->statusText(), QStringLiteral("64 x 48 | 125%"));
    keys(viewer->view(), QStringLiteral("1"));
    QCOMPARE(viewer->mode(), ViewerWindow::TextMode);
    // A PNG file begins with the byte 0x89 and then the letters PNG, so the row contains them but
    // does not start with them.
    QVERIFY(viewer->view()->visibleRows().first().contains(QStringLiteral("PNG")));
    keys(viewer->view(), QStringLiteral("4,P"));
    QCOMPARE(viewer->path(), QFile::encodeName(h("lines.txt")));
    QCOMPARE(viewer->mode(), ViewerWindow::TextMode);
    QCOMPARE(viewer->view()->visibleRows().first(), QStringLiteral("line 1"));
}

void TestViewerWindow::syntaxColours_data()
{
    QTest::addColumn<QString>("name");
    // A size of 0 leaves the file as written; any other value is the exact length it is stretched
    // to. The limit itself still gets colours and one byte more does not.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("syntax");
    QTest::newRow("a C++ file") << "code.cpp" << qint64(0) << "C++";
    QTest::newRow("a C++ file at the size limit")
        << "code.cpp" << qint64(SyntaxColours::kMaxFileBytes) << "C++";
    QTest::newRow("a C++ file over the size limit")
        << "code.cpp" << qint64(SyntaxColours::kMaxFileBytes + 1) << "";
    QTest::newRow("no syntax for the name") << "code.nosuchsyntax" << qint64(0) << "";
}

// A source file shows its keywords and comments in colours of their own, a comment that began
// on an earlier line included, and S turns them off; a file over the limit stays plain.
void TestViewerWindow::syntaxColours()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, syntax);
    QVERIFY(testutil::writeFile(h(name), "int main() // note\n/* open\nstill closed */ int x;\n"));
    // Growing the file this way adds zero bytes at the end, so the three source lines stay at the
    // start and only the size differs.
    if (size > 0)
        QVERIFY(::truncate(QFile::encodeName(h(name)).constData(), off_t(size)) == 0);
    QVERIFY(open(h(name)));
    ViewerView *view = viewer->view();
    QCOMPARE(view->syntaxName(), syntax);
    const QColor plain = view->palette().text().color();
    // colourAt takes a row and a column, both from 0. Column 0 of the first row is the i of "int",
    // and column 12 is the second slash of "// note".
    const QColor keyword = view->colourAt(0, 0);
    const QColor comment = view->colourAt(0, 12);
    if (syntax.isEmpty()) {
        QCOMPARE(keyword, plain);
        QCOMPARE(comment, plain);
        QCOMPARE(view->colourAt(1, 4), plain);
        return;
    }
    QVERIFY(viewer->statusText().contains(QStringLiteral(" | C++")));
    QVERIFY(keyword != plain);
    QVERIFY(comment != plain);
    QVERIFY(comment != keyword);
    // Column 5 is in "main", which is neither keyword nor comment, so colour is not simply spread
    // over the whole row.
    QCOMPARE(view->colourAt(0, 5), plain);
    // Rows 1 and 2 are inside the comment opened on row 1, which shows that its state is carried
    // over the line break.
    QCOMPARE(view->colourAt(1, 4), comment);
    QCOMPARE(view->colourAt(2, 2), comment);
    // The comment closes at column 14 and "int" starts at column 16, so the keyword colour must
    // return on the same row.
    QCOMPARE(view->colourAt(2, 16), keyword);
    keys(view, QStringLiteral("S"));
    QCOMPARE(view->syntaxName(), QString());
    QCOMPARE(view->colourAt(0, 0), plain);
    QCOMPARE(view->colourAt(1, 4), plain);
    keys(view, QStringLiteral("S"));
    QCOMPARE(view->colourAt(1, 4), comment);
}

void TestViewerWindow::panelKeys_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withViewer");
    QTest::addColumn<bool>("builtIn");
    // builtIn tells which viewer must open. Of the four combinations only plain F3 with a viewer
    // line set goes to the outside program.
    QTest::newRow("F3 without a viewer line") << int(Qt::NoModifier) << false << true;
    QTest::newRow("F3 with a viewer line runs it") << int(Qt::NoModifier) << true << false;
    QTest::newRow("Shift+F3 without a viewer line") << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Shift+F3 with a viewer line") << int(Qt::ShiftModifier) << true << true;
}

// F3 in the panel opens the built-in viewer on the file under the cursor unless a viewer line
// names a program; Shift+F3 opens it either way.
void TestViewerWindow::panelKeys()
{
    QFETCH(int, modifiers);
    QFETCH(bool, withViewer);
    QFETCH(bool, builtIn);
    // The recorder stands in for an outside viewer: its .out file shows that it ran, and
    // recorded() gives back what it was called with.
    QVERIFY(cmdutil::writeRecorder(h("rec.sh")));
    if (withViewer)
        gsViewer = h("rec.sh");
    gstDrives = {{home, QStringLiteral("Home")}};
    // The scoped pointer deletes the panel however the function is left, an early return from
    // QVERIFY included.
    QScopedPointer<MPanel> panel(cmdutil::makePanel());
    gwPanel1 = panel.data();
    QVERIFY(FolderViewDriver(panel.data()).waitForFolder(home));
    // The row is awaited separately, because selecting it needs the listing to contain the file
    // already.
    QTRY_VERIFY(FolderViewDriver(panel.data()).row("lines.txt").isValid());
    QVERIFY(FolderViewDriver(panel.data()).selectRows({"lines.txt"}));
    QVERIFY(FolderViewDriver(panel.data()).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F3, Qt::KeyboardModifiers(modifiers));
    // Looked up right after the key press without a retry, so the viewer must be created during
    // the key press and be a descendant of the panel.
    ViewerWindow *shown = panel->findChild<ViewerWindow *>();
    if (builtIn) {
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->path(), QFile::encodeName(h("lines.txt")));
        QCOMPARE(shown->view()->visibleRows().first(), QStringLiteral("line 1"));
        // That something did not happen cannot be polled for, so an outside program, had one been
        // started, gets 200 ms to leave its output file.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(h("rec.sh.out")));
    } else {
        QVERIFY(!shown);
        // The program runs as a separate process, so its output appears some time after the key
        // press.
        QTRY_VERIFY(QFile::exists(h("rec.sh.out")));
        QCOMPARE(cmdutil::recorded(h("rec.sh")).last(), h("lines.txt"));
    }
    // Cleared while the panel still exists; the scoped pointer destroys it as the function
    // returns.
    gwPanel1 = nullptr;
}

// Provides main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestViewerWindow)
#include "tst_viewer_window.moc"
