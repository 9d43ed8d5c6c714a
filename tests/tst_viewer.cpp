// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "encodingdetect.h"
#include "fileutil.h"
#include "filewindow.h"
#include "textpager.h"
#include "viewersearch.h"

namespace {

// The text in an encoding, without a byte order mark.
QByteArray encoded(const QByteArray &encoding, const QString &text)
{
    // A byte order mark would add two bytes in UTF-16 and shift the offsets that the tests work
    // out from the sizes of encoded pieces. The name has to be one that QTextCodec knows.
    QScopedPointer<QTextEncoder> encoder(
        QTextCodec::codecForName(encoding)->makeEncoder(QTextCodec::IgnoreHeader));
    return encoder->fromUnicode(text);
}

} // namespace

// The viewer's lower layer over scratch files: the bytes it reads at any offset, the encodings
// it guesses, the rows it cuts a file into, and its search.
class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bytesPastFourGiB_data();
    void bytesPastFourGiB();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void detectsEncodings_data();
    void detectsEncodings();
    void rowsOfALongLine_data();
    void rowsOfALongLine();
    void rowsInAnEncoding_data();
    void rowsInAnEncoding();
    void lastPageAndLineNumbers();
    void searchAcrossTheReadWindow_data();
    void searchAcrossTheReadWindow();
    void searchErrors_data();
    void searchErrors();
    void findsALine();
    void searchOnItsThread();
    void seesTheFileGrow();

private:
    // Usable only between init() and cleanup(), as tmp is null outside them; the _data functions
    // run before init() and therefore cannot call it.
    QString p(const QString &name) const { return tmp->path() + QLatin1Char('/') + name; }
    bool writeAt(const QString &path, qint64 offset, const QByteArray &bytes);
    ViewerSearch::Match find(const QString &path, const ViewerSearch::Query &query, qint64 from);

    // Owned by the fixture: init() creates it, and deleting it in cleanup() removes the directory
    // with its files.
    QTemporaryDir *tmp = nullptr;
};

void TestViewer::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
}

void TestViewer::cleanup()
{
    delete tmp;
    tmp = nullptr;
}

// Writes bytes at an offset and leaves the rest of the file alone. An offset past the end makes
// the file grow with a hole that reads as zeros, which is how the huge files here stay cheap. True
// means that everything was written and the close succeeded.
bool TestViewer::writeAt(const QString &path, qint64 offset, const QByteArray &bytes)
{
    // No O_TRUNC here: several tests build one file out of successive calls, and truncating would
    // drop the earlier pieces.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return false;
    const bool ok
        = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
    // close() stands first so that the descriptor is closed after a short write too.
    return ::close(fd) == 0 && ok;
}

// Runs the search synchronously on the calling thread. The window stays open for the whole call,
// which keeps the handle valid. A file that cannot be opened gives a default Match.
ViewerSearch::Match TestViewer::find(const QString &path, const ViewerSearch::Query &query,
                                     qint64 from)
{
    FileWindow window;
    if (!window.open(QFile::encodeName(path)))
        return {};
    // The search takes a stop flag and a progress counter by reference; here nobody sets the one
    // or reads the other.
    std::atomic<bool> stop{false};
    std::atomic<qint64> progress{0};
    return ViewerSearch::find(window.handle(), window.size(), query, from, stop, progress);
}

void TestViewer::bytesPastFourGiB_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("bytes");
    const qint64 four = qint64(1) << 32;
    // Five bytes, "left|", lie below 2^32 and "right" begins exactly on it, so an offset cut to 32
    // bits would break the read in the middle.
    QTest::newRow("across the 4 GiB boundary") << four - 5 << QByteArray("left|right");
    QTest::newRow("just past 4 GiB") << four << QByteArray("at 2^32");
    QTest::newRow("past 4 GiB, odd offset") << four + 123457 << QByteArray("far out");
    // The 8 bytes start 10 before the end. The newline written after them takes the second to last
    // byte and the file's own final newline the last, so the size stays at 5 GiB.
    QTest::newRow("at 5 GiB, the last bytes")
        << 5 * (qint64(1) << 30) - 10 << QByteArray("the end!");
}

// A sparse 5 GiB file with text at a few offsets: the window reads exactly those bytes, and the
// text row around each holds them, as read back with pread.
void TestViewer::bytesPastFourGiB()
{
    QFETCH(qint64, offset);
    QFETCH(QByteArray, bytes);
    const QString path = p("sparse");
    // One byte at the last position fixes the size at exactly 5 GiB; everything before it is a
    // hole.
    QVERIFY(writeAt(path, 5 * (qint64(1) << 30) - 1, "\n"));
    // The newlines on both sides make the bytes a line of their own. Without the first one, the
    // line would reach back into the zeros of the hole and would not start at offset.
    QVERIFY(writeAt(path, offset - 1, "\n" + bytes + "\n"));
    FileWindow window;
    QVERIFY2(window.open(QFile::encodeName(path)), qPrintable(window.errorString()));
    QCOMPARE(window.size(), 5 * (qint64(1) << 30));
    QCOMPARE(window.read(offset, bytes.size()), bytes);
    // pread on the same descriptor goes to the file directly, bypassing the window's own reading,
    // and does not move the file position.
    QByteArray oracle(bytes.size(), '\0');
    QCOMPARE(::pread(window.handle(), oracle.data(), size_t(oracle.size()), off_t(offset)),
             ssize_t(bytes.size()));
    QCOMPARE(window.read(offset, bytes.size()), oracle);
    TextPager pager(&window);
    // Asks from a byte inside the text, so the pager has to go back to the newline to find the
    // row's start.
    const qint64 start = pager.rowContaining(offset + 2);
    QCOMPARE(start, offset);
    // The rows from there up to the newline read as the bytes written; a row may end at a
    // multiple of the row limit (as at 2^32 itself), the next one going on with the line.
    QString shown;
    TextPager::Row row;
    // Each row begins where the one before ended. Were "left|right" cut at 2^32, the rows would be
    // "left|" and "right", and only the second would set endsLine and stop the loop.
    for (qint64 at = start; !row.endsLine && at < window.size(); at = row.end) {
        row = pager.row(at, 200);
        QCOMPARE(pager.previousRow(row.end), at);
        shown += row.text;
    }
    QCOMPARE(shown, QString::fromLatin1(bytes));
    // The extra byte is the newline: it belongs to the row that ends the line but not to its text.
    QCOMPARE(row.end, offset + bytes.size() + 1);
}

void TestViewer::refusesWhatIsNoRegularFile_data()
{
    // An "@" in a message stands for the temporary directory, whose path is not known yet when
    // this function runs; the test puts it in.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("a FIFO") << "fifo"
                            << "Not a regular file";
    QTest::newRow("a device") << "/dev/null"
                              << "Not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "Not a regular file";
    // ELOOP is what open() reports for a symbolic link when told not to follow it. Taking the text
    // from strerror keeps the row independent of the platform's wording.
    QTest::newRow("a link to a file")
        << "link"
        << "Cannot open @/link: " + QString::fromLocal8Bit(strerror(ELOOP));
    QTest::newRow("nothing there")
        << "missing"
        << "Cannot open @/missing: " + QString::fromLocal8Bit(strerror(ENOENT));
}

// A FIFO opens without waiting for a writer and is then refused, as is every other kind of
// file than a regular one; a link is not followed.
void TestViewer::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    // All the kinds are created for every row, and the row picks one of them. An absolute name
    // such as /dev/null is used as it is.
    QVERIFY(::mkfifo(QFile::encodeName(p("fifo")).constData(), 0644) == 0);
    QVERIFY(QDir().mkdir(p("folder")));
    QVERIFY(testutil::writeFile(p("file"), "text\n"));
    QVERIFY(QFile::link(p("file"), p("link")));
    const QString path = what.startsWith(QLatin1Char('/')) ? what : p(what);
    message.replace(QLatin1Char('@'), tmp->path());
    FileWindow window;
    QVERIFY(!window.open(QFile::encodeName(path)));
    QCOMPARE(window.errorString(), message);
    // A refused file must leave the window closed, with reads giving nothing rather than bytes of
    // the wrong file.
    QVERIFY(!window.isOpen());
    QVERIFY(window.read(0, 10).isEmpty());
}

void TestViewer::detectsEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The em dash exists in windows-1251 but not in KOI8-R, so that codec puts a replacement
    // there; the guess has to rest on the letters.
    const QString russian = QStringLiteral(
        "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация "
        "южных губерний даст мощный толчок подъёму сельского хозяйства. В чащах юга жил бы "
        "цитрус? Да, но фальшивый экземпляр! Эх, чужак, общий съём цен шляп — вдрызг!");
    const QString german = QStringLiteral(
        "Falsches Üben von Xylophonmusik quält jeden größeren Zwerg. Zwölf Boxkämpfer jagen "
        "Viktor quer über den großen Sylter Deich. Die Straße war naß, und die Bäume "
        "blühten schön im Frühling über dem Flußufer.");
    // The curly quotes, the dash and the euro sign have codes between 0x80 and 0x9F in
    // windows-1252, where ISO-8859-1 has only control characters. That is what tells this row from
    // the German one, whose letters are coded alike in both.
    const QString quotes
        = QStringLiteral("The café’s “menu” listed crème brûlée for €5 – a naïve price – and the "
                         "façade’s sign said “open” all day, so we went inside and ordered two.");
    auto in = [](const char *codec, const QString &text) {
        return QTextCodec::codecForName(codec)->fromUnicode(text);
    };
    // Pure ASCII is valid in many encodings, and UTF-8 is the answer expected for it.
    QTest::newRow("ASCII reads as UTF-8") << QByteArray("plain text\nsecond line\n") << "UTF-8";
    QTest::newRow("UTF-8 Russian") << russian.toUtf8() << "UTF-8";
    QTest::newRow("UTF-8 German") << german.toUtf8() << "UTF-8";
    QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBFhi") << "UTF-8";
    // The mark is part of the text being encoded, so it comes out in the byte order of the codec.
    QTest::newRow("UTF-16LE with a BOM") << in("UTF-16LE", QChar(0xFEFF) + german) << "UTF-16LE";
    QTest::newRow("UTF-16BE with a BOM") << in("UTF-16BE", QChar(0xFEFF) + russian) << "UTF-16BE";
    QTest::newRow("KOI8-R Russian") << in("KOI8-R", russian) << "KOI8-R";
    QTest::newRow("windows-1251 Russian") << in("windows-1251", russian) << "windows-1251";
    QTest::newRow("Latin-1 German") << in("ISO-8859-1", german) << "ISO-8859-1";
    QTest::newRow("windows-1252 quotes") << in("windows-1252", quotes) << "windows-1252";
}

void TestViewer::detectsEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromLatin1(EncodingDetect::detect(bytes)), expected);
    // A guessed encoding must also be among the choices offered, under the same spelling.
    QVERIFY(EncodingDetect::choices().contains(expected.toLatin1()));
}

void TestViewer::rowsOfALongLine_data()
{
    // A wrap of 0 means no wrapping, which leaves only the pager's byte limit to cut the line.
    // With one-byte characters, 80 columns are 80 bytes.
    QTest::addColumn<int>("wrap");
    QTest::addColumn<int>("rowBytes");
    QTest::newRow("cut at the row limit") << 0 << TextPager::kMaxRowBytes;
    QTest::newRow("wrapped at 80 columns") << 80 << 80;
}

// One line of 200,000 bytes: every row is at most a row's worth of bytes, the rows tile the line
// without gap or overlap, and going back a row from any row's end gives that row again.
void TestViewer::rowsOfALongLine()
{
    QFETCH(int, wrap);
    QFETCH(int, rowBytes);
    QByteArray line;
    // Running digits instead of one repeated character: a byte lost or read twice at a cut would
    // break the sequence and show up in the joined text.
    for (int i = 0; line.size() < 200000; ++i)
        line += QByteArray::number(i % 10);
    QVERIFY(testutil::writeFile(p("long"), "short\n" + line + "\nlast\n"));
    FileWindow window;
    QVERIFY(window.open(QFile::encodeName(p("long"))));
    TextPager pager(&window);
    pager.setWrapColumns(wrap);
    TextPager::Row row = pager.row(0, 100);
    QCOMPARE(row.text, QStringLiteral("short"));
    QByteArray joined;
    qint64 at = row.end;
    int rows = 0;
    // The 6 is the length of "short\n", where the long line starts. Its last row has to take the
    // newline along, ending at 200,007, or the row read after the loop would be empty instead of
    // "last".
    for (; at < 6 + line.size(); ++rows) {
        row = pager.row(at, TextPager::kMaxRowBytes);
        // The one byte more is for the newline: 200,000 is 2500 times 80, so a full last row of 80
        // bytes with its newline takes 81.
        QVERIFY(row.end - row.start <= rowBytes + 1);
        QCOMPARE(pager.previousRow(row.end), at);
        // The last byte of a row, even a newline, still belongs to that row and not to the next.
        QCOMPARE(pager.rowContaining(row.end - 1), at);
        joined += row.text.toLatin1();
        at = row.end;
    }
    QCOMPARE(joined, line);
    // Rounded up, (200,000 + 79) / 80 gives 2500 rows. It is a lower bound only, as rows may be
    // cut shorter than the limit.
    QVERIFY(rows >= (line.size() + rowBytes - 1) / rowBytes);
    QCOMPARE(pager.row(at, 100).text, QStringLiteral("last"));
}

void TestViewer::rowsInAnEncoding_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    const QString mixed = QStringLiteral("Grüße\tаб 😀 end");
    // The mixed text has characters that windows-1251 and Shift_JIS cannot encode, so those two
    // get texts of their own. The emoji takes two QChars and four bytes in UTF-8, which tests
    // offsets where characters and bytes do not run in step.
    for (const char *name : {"UTF-8", "UTF-16LE", "UTF-16BE", "windows-1251", "Shift_JIS"}) {
        const QString text = QByteArray(name) == "Shift_JIS"
                                 ? QStringLiteral("日本語のテキスト end")
                             : QByteArray(name) == "windows-1251" ? QStringLiteral("абв\tгд end")
                                                                  : mixed;
        QTest::newRow(name) << QByteArray(name) << text;
    }
}

// Rows decode in the chosen encoding, tabs to the next multiple of eight columns, and each
// character knows the offset of its first byte, which a selection copies from.
void TestViewer::rowsInAnEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    // The CRLF ending checks that the carriage return stays out of the row's text while head.end
    // still lands on the first byte of the second line, in two-byte encodings too.
    const QByteArray first = encoded(encoding, QStringLiteral("first\r\n"));
    const QByteArray bytes = encoded(encoding, text + QStringLiteral("\n"));
    QVERIFY(testutil::writeFile(p("enc"), first + bytes));
    FileWindow window;
    QVERIFY(window.open(QFile::encodeName(p("enc"))));
    TextPager pager(&window);
    pager.setEncoding(encoding);
    const TextPager::Row head = pager.row(0, 100);
    QCOMPARE(head.text, QStringLiteral("first"));
    QVERIFY(head.endsLine);
    const TextPager::Row row = pager.row(head.end, 100);
    QString expanded;
    // Builds the expected row by filling up to the next tab stop: "Grüße" is 5 characters, so its
    // tab becomes 3 spaces, and "абв" gets 5.
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            expanded += QString(TextPager::kTabWidth - expanded.size() % TextPager::kTabWidth,
                                QLatin1Char(' '));
        else
            expanded += c;
    }
    QCOMPARE(row.text, expanded);
    QCOMPARE(row.end, window.size());
    // Indexes into offsets count characters of the expanded row, not of the file's text. The row
    // finishes with "end", so offsets[end + 3] needs an entry one past the last character.
    const int end = row.text.indexOf(QLatin1String("end"));
    QCOMPARE(pager.text(row.offsets[end], row.offsets[end + 3]), QStringLiteral("end"));
    // Copying goes by file offsets, so the tab comes back as a tab and not as the spaces shown for
    // it.
    QCOMPARE(pager.text(head.end, row.offsets[end]), text.left(text.indexOf(QLatin1String("end"))));
}

// End shows the last rows, a trailing newline making no empty row; line numbers are counted
// from the nearest numbered place.
void TestViewer::lastPageAndLineNumbers()
{
    QByteArray bytes;
    for (int i = 1; i <= 1000; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    QVERIFY(testutil::writeFile(p("lines"), bytes));
    FileWindow window;
    QVERIFY(window.open(QFile::encodeName(p("lines"))));
    TextPager pager(&window);
    qint64 top = pager.lastPageTop(10);
    QCOMPARE(pager.row(top, 100).text, QStringLiteral("line 991"));
    QCOMPARE(pager.lineNumber(top), qint64(991));
    QCOMPARE(pager.lineNumber(0), qint64(1));
    // Three bytes into the line, so the row's start has to be searched for.
    top = pager.rowContaining(bytes.indexOf("line 500\n") + 3);
    QCOMPARE(pager.row(top, 100).text, QStringLiteral("line 500"));
    // The line numbers are asked in the order 991, 1, 500, 499, so a number must not depend on
    // moving through the file in one direction.
    QCOMPARE(pager.lineNumber(top), qint64(500));
    QCOMPARE(pager.lineNumber(pager.previousRow(top)), qint64(499));
    QVERIFY(pager.startsLine(top));
    // One byte further on is the middle of a line, even though the row containing it starts one.
    QVERIFY(!pager.startsLine(top + 1));
}

void TestViewer::searchAcrossTheReadWindow_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    // The part of the haystack whose position gives the expected offset, not the full text
    // matched; an empty string means that nothing may be found.
    QTest::addColumn<QString>("found");
    const int text = ViewerSearch::Text;
    QTest::newRow("literal") << QByteArray("UTF-8") << text << "Needle Straddles" << true << false
                             << false << "Needle";
    QTest::newRow("literal, other case")
        << QByteArray("UTF-8") << text << "needle straddles" << false << false << false << "Needle";
    QTest::newRow("literal, case counts")
        << QByteArray("UTF-8") << text << "needle straddles" << true << false << false << "";
    QTest::newRow("whole word") << QByteArray("UTF-8") << text << "Needle" << true << true << false
                                << "Needle";
    // "Needl" is followed by another letter, so it is no whole word even though its bytes are
    // there.
    QTest::newRow("whole word, part only")
        << QByteArray("UTF-8") << text << "Needl" << true << true << false << "";
    QTest::newRow("regular expression")
        << QByteArray("UTF-8") << text << "N[a-z]+e\\s+St\\w+" << true << false << true << "Needle";
    // "Über" starts 17 characters into the haystack and thus behind the window's end. This row is
    // about folding the case of a letter that takes two bytes.
    QTest::newRow("non-ASCII, other case")
        << QByteArray("UTF-8") << text << "ÜBER" << false << false << false << "Über";
    QTest::newRow("hex bytes") << QByteArray("UTF-8") << int(ViewerSearch::Hex)
                               << "4e 65 65 64 6C 65" << true << false << false << "Needle";
    QTest::newRow("UTF-16LE literal") << QByteArray("UTF-16LE") << text << "Needle Straddles"
                                      << true << false << false << "Needle";
    QTest::newRow("UTF-16BE, other case") << QByteArray("UTF-16BE") << text << "NEEDLE straddles"
                                          << false << false << false << "Needle";
    QTest::newRow("Latin-1 literal")
        << QByteArray("ISO-8859-1") << text << "Über" << true << false << false << "Über";
}

// The text to find starts just before one read window ends and ends in the next; it is found
// forwards from the start and backwards from the end, at its own offset, and nowhere else.
void TestViewer::searchAcrossTheReadWindow()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, found);
    const QString haystack = QStringLiteral("Needle Straddles Über");
    const QByteArray needle = encoded(encoding, haystack);
    // In a one-byte encoding "Need" ends the first window and "le" starts the next; in UTF-16 only
    // "Ne" fits before the boundary.
    const qint64 at = ViewerSearch::kChunkBytes - 4;
    const QString path = p("haystack");
    // The filler is exactly as long as the offset. Its final space gives the whole-word rows a
    // word boundary, which "xNeedle" would not have.
    QVERIFY(writeAt(path, 0, QByteArray(int(at) - 1, 'x') + ' '));
    QVERIFY(writeAt(path, at, needle));
    // More than a full window of filler follows, so the search backwards from the end has to cross
    // a window boundary before it reaches the text.
    QVERIFY(writeAt(path, at + needle.size(), QByteArray(ViewerSearch::kChunkBytes + 100, 'y')));
    ViewerSearch::Query query;
    query.kind = ViewerSearch::Kind(kind);
    query.pattern = pattern;
    query.encoding = encoding;
    query.caseSensitive = caseSensitive;
    query.wholeWord = wholeWord;
    query.regex = regex;
    // The prefix is encoded before it is measured, because offsets count bytes and not characters.
    const qint64 expected
        = found.isEmpty() ? -1
                          : at + encoded(encoding, haystack.left(haystack.indexOf(found))).size();
    ViewerSearch::Match match = find(path, query, 0);
    QCOMPARE(match.error, QString());
    QCOMPARE(match.offset, expected);
    if (!found.isEmpty())
        QVERIFY(match.length > 0);
    // Starting one byte behind the match must find nothing more. In rows without a match expected
    // is -1, and the maximum makes the search start at the haystack instead.
    QCOMPARE(find(path, query, std::max(expected, at) + 1).offset, -1);
    query.backwards = true;
    match = find(path, query, QFileInfo(path).size());
    QCOMPARE(match.offset, expected);
    // Backwards from the haystack's first byte only filler lies ahead, so a match starting at or
    // behind that byte must not be reported.
    QCOMPARE(find(path, query, at).offset, -1);
}

void TestViewer::searchErrors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("error");
    QTest::newRow("odd hex digits") << int(ViewerSearch::Hex) << "4e 6"
                                    << "Not a list of hex bytes: 4e 6";
    QTest::newRow("not hex") << int(ViewerSearch::Hex) << "zz"
                             << "Not a list of hex bytes: zz";
    QTest::newRow("broken expression") << int(ViewerSearch::Text) << "(a"
                                       << "Invalid regular expression: missing closing parenthesis";
    // Line numbers have to be digits; a word is reported as an error and not taken for a line that
    // does not exist.
    QTest::newRow("no line number") << int(ViewerSearch::Line) << "ten"
                                    << "Not a line number: ten";
}

void TestViewer::searchErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, error);
    QVERIFY(testutil::writeFile(p("f"), "abc\n"));
    ViewerSearch::Query query;
    query.kind = ViewerSearch::Kind(kind);
    query.pattern = pattern;
    // Set for every row, though only the text search uses an expression: the hex and line rows
    // must give their own messages regardless.
    query.regex = true;
    const ViewerSearch::Match match = find(p("f"), query, 0);
    QCOMPARE(match.error, error);
    // The offset is -1 just as for a search without a match, so only the error string tells the
    // two apart.
    QCOMPARE(match.offset, -1);
}

// Going to a line finds its first byte, past a read window too; a line after the last is none.
void TestViewer::findsALine()
{
    QByteArray bytes;
    QVector<qint64> starts;
    for (int i = 0; bytes.size() < ViewerSearch::kChunkBytes + 5000; ++i) {
        starts << bytes.size();
        bytes += QByteArray(i % 97, 'a') + "\n";
    }
    QVERIFY(testutil::writeFile(p("lines"), bytes));
    ViewerSearch::Query query;
    query.kind = ViewerSearch::Line;
    for (int line : {1, 2, 1000, int(starts.size())}) {
        query.pattern = QString::number(line);
        QCOMPARE(find(p("lines"), query, 0).offset, starts[line - 1]);
    }
    // The file ends in a newline, and the empty rest behind it does not count as a further line.
    query.pattern = QString::number(starts.size() + 1);
    QCOMPARE(find(p("lines"), query, 0).offset, -1);
}

// The asynchronous search reports on the object's thread, and a cancelled one reports nothing.
void TestViewer::searchOnItsThread()
{
    // Three windows of zeros come before the text, so the search has to read through them before
    // it can report.
    QVERIFY(writeAt(p("f"), 3 * qint64(ViewerSearch::kChunkBytes), "found me"));
    // Declared before the search, so it is destroyed after it and the handle handed to start()
    // stays open as long as the search exists.
    FileWindow window;
    QVERIFY(window.open(QFile::encodeName(p("f"))));
    ViewerSearch search;
    QSignalSpy spy(&search, &ViewerSearch::finished);
    ViewerSearch::Query query;
    query.pattern = QStringLiteral("found me");
    query.caseSensitive = true;
    search.start(window.handle(), window.size(), query, 0);
    // wait() runs the event loop, which lets a result from another thread be delivered here, and
    // gives up after five seconds.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().first().value<ViewerSearch::Match>().offset,
             3 * qint64(ViewerSearch::kChunkBytes));
    // The progress can still be read once the search is over and has got at least as far as the
    // match.
    QVERIFY(search.progress() >= 3 * qint64(ViewerSearch::kChunkBytes));
    search.start(window.handle(), window.size(), query, 0);
    search.cancel();
    QVERIFY(!search.isRunning());
    // Gives a report that was already queued the chance to arrive. The count staying at 1 then
    // shows that cancel() held it back.
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 1);
}

// A file that grows or is rewritten is seen anew, and its new bytes are read, not the cached
// ones.
void TestViewer::seesTheFileGrow()
{
    QVERIFY(testutil::writeFile(p("log"), "one\n"));
    FileWindow window;
    QVERIFY(window.open(QFile::encodeName(p("log"))));
    // Asking for more than the file holds gives just what is there. This read also makes the
    // window hold the old contents, which the later reads must not return.
    QCOMPARE(window.read(0, 100), QByteArray("one\n"));
    // An unchanged file is reported as such, so a caller can use the result to decide whether to
    // redraw.
    QVERIFY(!window.refresh());
    QVERIFY(writeAt(p("log"), 4, "two\n"));
    QVERIFY(window.refresh());
    QCOMPARE(window.size(), qint64(8));
    QCOMPARE(window.read(0, 100), QByteArray("one\ntwo\n"));
    // Rewritten at the same size: the new bytes, once the time tells.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    QVERIFY(writeAt(p("log"), 0, "ONE\n"));
    // Must follow the write, which would otherwise set the modification time to the present again.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(p("log")).constData(), times, 0) == 0);
    QVERIFY(window.refresh());
    QCOMPARE(window.read(0, 100), QByteArray("ONE\ntwo\n"));
}

// No window is shown here, so a QCoreApplication is enough: it needs no display and still has the
// event loop that the threaded search relies on.
QTEST_GUILESS_MAIN(TestViewer)
#include "tst_viewer.moc"
