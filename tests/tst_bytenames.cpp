// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <unistd.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "commandutil.h"
#include "dialogdriver.h"
#include "dialogfilesize.h"
#include "engineutil.h"
#include "fileutil.h"
#include "folderview.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "scratchtree.h"
#include "testutil.h"
#include "trashcan.h"
#include "uiglobal.h"
#include "viewerview.h"
#include "viewerwindow.h"

// Names that are not UTF-8, shown with their odd bytes written out and acted on by their bytes.
// The scratch folder H is the panel's root; the tables name files by their bytes, and a
// Latin-1 "caf\xe9.txt" sits beside the UTF-8 name that decodes alike ("caf\xef\xbf\xbd.txt",
// the replacement character), so that a command that goes through text reaches the wrong file.
class TestByteNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void displayText_data();
    void displayText();
    void shownRoundTrip_data();
    void shownRoundTrip();
    void urlRoundTrip_data();
    void urlRoundTrip();
    void listing_data();
    void listing();
    void changesOnDisk_data();
    void changesOnDisk();
    void commands_data();
    void commands();
    void nameDialogs_data();
    void nameDialogs();
    void properties_data();
    void properties();
    void checksum_data();
    void checksum();
    void launcherArgument_data();
    void launcherArgument();
    void clipboardUrls();
    void enterFolder_data();
    void enterFolder();
    void dragUrls_data();
    void dragUrls();
    void pathLine_data();
    void pathLine();
    void pathCompletion_data();
    void pathCompletion();
    void viewerOpens_data();
    void viewerOpens();
    void viewerSteps_data();
    void viewerSteps();
    void diskUsage_data();
    void diskUsage();
    void engineWarnings_data();
    void engineWarnings();
    void engineDestinations_data();
    void engineDestinations();
    void viewerBesideFolder();
    void leavesRemovedFolder();
    void fillLevel();
    void historyStep();
    void trashMessages_data();
    void trashMessages();

private:
    // Joins bytes to bytes. A way through QString would lose the odd bytes and could end at the
    // look-alike file.
    QByteArray h(const QByteArray &name) const { return home + '/' + name; }
    // The bytes of the list's rows, ".." left out, in the list's order.
    QList<QByteArray> rowNames() const;
    QStringList rowTexts() const;
    // Ctrl+L, the line emptied and text typed into it, key by key as the user would.
    void typeIntoPathLine(const QString &text);

    // Made anew by init() and deleted by cleanup(), so that each data row starts with just the two
    // files of the pair.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    // The scratch folder's canonical path in bytes. Below it lie home, which the panel shows, dest
    // for copies and moves, and data for the trash.
    QByteArray root;
    QByteArray home;
};

namespace {

const QByteArray latin1("caf\xe9.txt");
// These three bytes are the UTF-8 form of U+FFFD, the character a decoder puts in place of the
// invalid byte E9. Decoded as plain UTF-8, both names of the pair therefore give the same text.
const QByteArray lookAlike("caf\xef\xbf\xbd.txt");
// A byte that isn't part of valid UTF-8 is shown as a backslash, an x and two capital hex digits.
const QString latin1Text = QStringLiteral("caf\\xE9.txt");
const QString lookAlikeText = QStringLiteral("caf\uFFFD.txt");

// Takes a copy and sorts it by byte value, so that the rows, which are ordered for display, can be
// compared with the names read from the disk.
QList<QByteArray> sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void TestByteNames::initTestCase()
{
    cmdutil::installQuietHandlers();
    // A program started with no folder of its own starts in the home folder.
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestByteNames::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The canonical path is used because the temporary folder may be reached through a link, and
    // the tests compare paths with those the panel and the engine report.
    root = QFile::encodeName(QFileInfo(tmp->path()).canonicalFilePath());
    home = root + "/home";
    // Folders are made with the system call, which takes the bytes as they are; the names in the
    // tests below depend on that.
    QVERIFY(::mkdir(home.constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "/dest").constData(), 0755) == 0);
    // The trash on the scratch folder's own file system.
    qputenv("XDG_DATA_HOME", root + "/data");
    // The contents tell the files of the pair apart: a command that reached the wrong one would
    // show the other text, and the sizes (7 and 5 bytes) differ too.
    QVERIFY(testutil::writeRaw(h(latin1), "latin-1"));
    QVERIFY(testutil::writeRaw(h(lookAlike), "utf-8"));
    gstDrives = {{QString::fromUtf8(home), QStringLiteral("Home")}};
    panel = cmdutil::makePanel();
    // The program's global pointer to its first panel. cleanup() sets it back to null once the
    // panel is deleted, so that it doesn't dangle between tests.
    gwPanel1 = panel;
    // The listing arrives after the panel is made; a test that selects a row at once depends on
    // this wait.
    QVERIFY(FolderViewDriver(panel).waitForFolder(QString::fromUtf8(home)));
}

void TestByteNames::cleanup()
{
    // The panel goes first, so that it isn't showing or watching the folder while that is being
    // removed.
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    // Removed by bytes, before QTemporaryDir gets its turn: that class works with QString names,
    // and the Latin-1 files can't be named that way.
    QVERIFY(ScratchTree::remove(QFile::encodeName(tmp->path())));
    delete tmp;
    tmp = nullptr;
}

QList<QByteArray> TestByteNames::rowNames() const
{
    QList<QByteArray> names;
    // This local index hides the member root, the scratch path. The row numbers below count within
    // the list's current folder.
    const QModelIndex root = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(root); ++row) {
        // Asks the model for the bytes of the name instead of turning the row's text back into a
        // name, so a mistake in the display can't hide one in the bytes.
        const QByteArray name = panel->currentView()->listModel()->localName(
            panel->currentView()->listModel()->index(row, 0, root));
        if (name != "..")
            names << name;
    }
    return names;
}

QStringList TestByteNames::rowTexts() const
{
    QStringList texts;
    const QModelIndex root = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(root); ++row) {
        const QString text
            = panel->currentView()->listModel()->index(row, 0, root).data().toString();
        if (text != QLatin1String(".."))
            texts << text;
    }
    return texts;
}

void TestByteNames::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("plain.txt") << QStringLiteral("plain.txt");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9.txt") << QStringLiteral("caf\u00e9.txt");
    QTest::newRow("latin-1") << latin1 << latin1Text;
    QTest::newRow("replacement character") << lookAlike << lookAlikeText;
    // Valid UTF-8 of four bytes, here U+1F4F7, which lies outside the 16-bit range and takes two
    // QChars.
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\xb7") << QStringLiteral("\U0001F4F7");
    // 80 can only continue a character, and no lead byte comes before it. Its neighbours are kept
    // as they are.
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << QStringLiteral("a\\x80z");
    // C0 AF is a slash spelt in two bytes, which UTF-8 forbids. Reading it as "/" would turn one
    // name into a path, so both bytes are written out.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF");
    // ED A0 80 would be U+D800, half of a surrogate pair, which isn't valid in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    // E2 announces three bytes but the name ends after two, so both are written out.
    QTest::newRow("cut short") << QByteArray("x\xe2\x82") << QStringLiteral("x\\xE2\\x82");
    // F4 90 80 80 would be U+110000, one past the last code point of Unicode.
    QTest::newRow("beyond unicode")
        << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
    // E9 announces a character of three bytes, but "t" can't continue one. Just the E9 is written
    // out; decoding starts again at "t", and the valid C3 A9 after it still becomes a single
    // letter.
    QTest::newRow("lead then ascii")
        << QByteArray("\xe9t\xc3\xa9") << QStringLiteral("\\xE9t\u00e9");
}

void TestByteNames::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(NameBytes::display(bytes), text);
}

// A path as shown gives its bytes back: the folders a panel shows are held as their text.
void TestByteNames::shownRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("/home/a b") << QStringLiteral("/home/a b");
    QTest::newRow("latin-1 folder")
        << QByteArray("/srv/d\xe9/x") << QStringLiteral("/srv/d\\xE9/x");
    QTest::newRow("utf-8") << QByteArray("/caf\xc3\xa9") << QStringLiteral("/caf\u00e9");
    // A backslash stays single when neither an escape nor another backslash follows it, as before
    // "b" and at the end.
    QTest::newRow("backslash alone") << QByteArray("a\\b\\") << QStringLiteral("a\\b\\");
    // A backslash followed by another one is doubled, the last one stands alone: two in the name
    // are shown as three. Read back, the first pair gives one and the single one at the end gives
    // the other.
    QTest::newRow("two backslashes") << QByteArray("\\\\") << QStringLiteral("\\\\\\");
    // The name really holds a backslash, x, 4 and 1. The backslash is doubled in the text;
    // otherwise it would be read back as the byte 41, the letter A.
    QTest::newRow("text that reads as an escape")
        << QByteArray("a\\x41") << QStringLiteral("a\\\\x41");
    // The first backslash is doubled because another follows, the second because "x41" follows, so
    // two become four.
    QTest::newRow("two backslashes and an escape")
        << QByteArray("\\\\x41") << QStringLiteral("\\\\\\\\x41");
    // Three backslashes in a row: two stand for the real one, and the third starts the escape for
    // E9.
    QTest::newRow("escape after a backslash")
        << QByteArray("\\\xe9") << QStringLiteral("\\\\\\xE9");
}

void TestByteNames::shownRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Both directions are checked against the written text, so two mistakes that cancel each other
    // out would still be seen.
    QCOMPARE(NameBytes::display(bytes), text);
    QCOMPARE(NameBytes::fromShown(text), bytes);
}

void TestByteNames::urlRoundTrip_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("encoded");
    // The percent form carries the single byte E9. Encoding the decoded text instead would give
    // %EF%BF%BD, the name in the next row.
    QTest::newRow("latin-1") << QByteArray("/tmp/") + latin1
                             << QByteArray("file:///tmp/caf%E9.txt");
    QTest::newRow("look-alike") << QByteArray("/tmp/") + lookAlike
                                << QByteArray("file:///tmp/caf%EF%BF%BD.txt");
    // Left as they are, "#" would start the fragment, "?" the query and "%" an escape, and the
    // path would end early. The slashes stay.
    QTest::newRow("url characters")
        << QByteArray("/a b/#1?%.txt") << QByteArray("file:///a%20b/%231%3F%25.txt");
}

void TestByteNames::urlRoundTrip()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, encoded);
    const QUrl url = NameBytes::toUrl(path);
    // The encoded form is compared because there each byte of the name can be seen; the way back
    // starts from the same form.
    QCOMPARE(url.toEncoded(), encoded);
    QCOMPARE(NameBytes::fromUrl(QUrl::fromEncoded(encoded)), path);
}

// Every name of the folder is a row of its own, shown with its odd bytes written out.
void TestByteNames::listing_data()
{
    QTest::addColumn<QList<QByteArray>>("extra");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("look-alike pair")
        << QList<QByteArray>() << QStringList{latin1Text, lookAlikeText};
    // The expected order is that of the shown texts: a backslash sorts before "c", so the names
    // that start with an escape come first, and "caf\xE9" comes before "caf" with the replacement
    // character.
    QTest::newRow("invalid bytes")
        << QList<QByteArray>{"\xff\xfe.bin", "\x80"}
        << QStringList{"\\x80", "\\xFF\\xFE.bin", latin1Text, lookAlikeText};
}

void TestByteNames::listing()
{
    QFETCH(QList<QByteArray>, extra);
    QFETCH(QStringList, texts);
    for (const QByteArray &name : extra)
        QVERIFY(testutil::writeRaw(h(name), name));
    panel->currentView()->treeRowChanged(QString::fromUtf8(home));
    // The rows are waited for, as the new files may reach the list after the call has returned.
    QTRY_COMPARE(rowTexts(), texts);
    // Compared with the disk as bytes as well: two rows with the right texts could still stand for
    // the same file.
    QCOMPARE(sorted(rowNames()), testutil::namesIn(home));
}

// inotify's names are bytes too: a new name arrives as its own row, and the one of the pair
// that goes on disk is the one whose row goes.
void TestByteNames::changesOnDisk_data()
{
    // An empty name means that the step is left out. With renameTo set, remove is the old name of
    // the file.
    QTest::addColumn<QByteArray>("remove");
    QTest::addColumn<QByteArray>("create");
    QTest::addColumn<QByteArray>("renameTo");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("latin-1 removed")
        << latin1 << QByteArray() << QByteArray() << QStringList{lookAlikeText};
    QTest::newRow("look-alike removed")
        << lookAlike << QByteArray() << QByteArray() << QStringList{latin1Text};
    QTest::newRow("invalid created") << QByteArray() << QByteArray("new\xfe") << QByteArray()
                                     << QStringList{latin1Text, lookAlikeText, "new\\xFE"};
    QTest::newRow("latin-1 renamed") << latin1 << QByteArray() << QByteArray("caf\xe8.txt")
                                     << QStringList{"caf\\xE8.txt", lookAlikeText};
}

void TestByteNames::changesOnDisk()
{
    QFETCH(QByteArray, remove);
    QFETCH(QByteArray, create);
    QFETCH(QByteArray, renameTo);
    QFETCH(QStringList, texts);
    // The changes are made with system calls on the bytes, outside the program, so the list can
    // learn of them only by watching the folder.
    if (!renameTo.isEmpty())
        QVERIFY(::rename(h(remove).constData(), h(renameTo).constData()) == 0);
    else if (!remove.isEmpty())
        QVERIFY(::unlink(h(remove).constData()) == 0);
    if (!create.isEmpty())
        QVERIFY(testutil::writeRaw(h(create), "new"));
    QTRY_COMPARE(rowTexts(), texts);
    QCOMPARE(sorted(rowNames()), testutil::namesIn(home));
}

// The commands on one row of the pair, from their keys: the row's own file is copied, moved,
// deleted or trashed, and the other file of the pair is left as it was.
void TestByteNames::commands_data()
{
    // "@" in the typed text stands for the scratch folder, whose path isn't fixed when the rows
    // are written.
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("question");
    // Where the chosen file is afterwards, relative to the scratch folder; empty for nowhere.
    QTest::addColumn<QByteArray>("landed");
    QTest::addColumn<bool>("sourceKept");
    const int none = int(Qt::NoModifier);
    QTest::newRow("F5 latin-1") << latin1 << int(Qt::Key_F5) << none << "@/dest/"
                                << "Copy " + latin1Text + " to:"
                                << "dest/" + latin1 << true;
    // Without a slash at the end, "dest" is still a folder that exists, so the file goes into it
    // under its own name, as it does for "dest/" in the row above.
    QTest::newRow("F5 look-alike") << lookAlike << int(Qt::Key_F5) << none << "@/dest"
                                   << "Copy " + lookAlikeText + " to:"
                                   << "dest/" + lookAlike << true;
    // "dest/copy.txt" doesn't exist, so it is taken as the new name of the copy.
    QTest::newRow("F5 latin-1 to a new name")
        << latin1 << int(Qt::Key_F5) << none << "@/dest/copy.txt"
        << "Copy " + latin1Text + " to:" << QByteArray("dest/copy.txt") << true;
    QTest::newRow("F6 latin-1") << latin1 << int(Qt::Key_F6) << none << "@/dest"
                                << "Move " + latin1Text + " to:"
                                << "dest/" + latin1 << false;
    QTest::newRow("F6 look-alike") << lookAlike << int(Qt::Key_F6) << none << "@/dest/"
                                   << "Move " + lookAlikeText + " to:"
                                   << "dest/" + lookAlike << false;
    QTest::newRow("Shift+Delete latin-1")
        << latin1 << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << QString()
        << "Delete permanently:\n" + latin1Text << QByteArray() << false;
    QTest::newRow("Shift+Delete look-alike")
        << lookAlike << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << QString()
        << "Delete permanently:\n" + lookAlikeText << QByteArray() << false;
    // init() points XDG_DATA_HOME at the scratch folder's data, so the home trash is data/Trash
    // and the file itself goes into its "files" folder.
    QTest::newRow("Delete to the trash, latin-1")
        << latin1 << int(Qt::Key_Delete) << none << QString() << "Move to the trash:\n" + latin1Text
        << "data/Trash/files/" + latin1 << false;
    QTest::newRow("Delete to the trash, look-alike")
        << lookAlike << int(Qt::Key_Delete) << none << QString()
        << "Move to the trash:\n" + lookAlikeText << "data/Trash/files/" + lookAlike << false;
}

void TestByteNames::commands()
{
    QFETCH(QByteArray, chosen);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    QFETCH(QByteArray, landed);
    QFETCH(bool, sourceKept);
    const QString scratch = QString::fromUtf8(root);
    // The other file of the pair, the one a command that goes through text would reach by mistake.
    const QByteArray other = chosen == latin1 ? lookAlike : latin1;
    // Read before the command runs, since moving or deleting takes the file away.
    const QByteArray content = testutil::readRaw(h(chosen));
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(chosen)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QStringList shown;
    // Serves both kinds of box: the one with a line edit is the copy or move dialog, which gets
    // the destination and "Start"; the others are questions, which get "Yes".
    BoxAnswerer answerer([&](QWidget *w) {
        if (auto *edit = w->findChild<QLineEdit *>()) {
            // Split into lines because the dialog's text gathers several widgets and the question
            // is one line of it. A question box is recorded whole, line break included.
            shown << cmdutil::widgetTexts(w).split(QLatin1Char('\n'));
            // replace() changes the string it is called on, so it works on a copy and the data
            // row's text stays as it was.
            edit->setText(QString(typed).replace(QLatin1String("@"), scratch));
            BoxAnswerer::press(w, QStringLiteral("Start"));
        } else {
            shown << BoxAnswerer::messageText(w);
            BoxAnswerer::press(w, QStringLiteral("Yes"));
        }
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The boxes open while the key press is handled, so they have been recorded by now. If the
    // question is missing, the message lists what was shown instead.
    QVERIFY2(shown.contains(question), qPrintable(shown.join(QLatin1Char('|'))));
    // The Latin-1 name has no QString, so the checks read the disk by bytes.
    QTRY_COMPARE(testutil::namesIn(home).contains(chosen), sourceKept);
    // The other file must still be there with its own content: "latin-1" if that is the Latin-1
    // file, "utf-8" if it is the look-alike.
    QCOMPARE(testutil::readRaw(h(other)), other == latin1 ? QByteArray("latin-1") : "utf-8");
    if (!landed.isEmpty())
        QTRY_COMPARE(testutil::readRaw(root + '/' + landed), content);
    // Exactly one entry in dest if the file was to land there, none otherwise, so a copy under a
    // second name would be noticed.
    QCOMPARE(testutil::namesIn(root + "/dest").size(), landed.startsWith("dest/") ? 1 : 0);
}

// Rename and new folder compare and make names by their bytes: the text typed is UTF-8, and the
// Latin-1 name it may look like is another name.
void TestByteNames::nameDialogs_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<QByteArray>>("names");
    // The typed letter becomes C3 A9 on the disk. The names expected are in byte order, and C3
    // comes before the EF of the look-alike.
    QTest::newRow("rename latin-1 to UTF-8")
        << latin1 << int(Qt::Key_R) << QStringLiteral("caf\u00e9.txt") << QString()
        << QList<QByteArray>{"caf\xc3\xa9.txt", lookAlike};
    QTest::newRow("rename the look-alike") << lookAlike << int(Qt::Key_R) << "other.txt"
                                           << QString() << QList<QByteArray>{latin1, "other.txt"};
    // Confirming the shown text unchanged is refused as an existing name. It must not rename the
    // file to a literal backslash, x, E and 9.
    QTest::newRow("rename latin-1 to its own name as shown")
        << latin1 << int(Qt::Key_R) << latin1Text
        << latin1Text + " already exists in directory:\n@/home"
        << QList<QByteArray>{latin1, lookAlike};
    QTest::newRow("rename latin-1 to the look-alike")
        << latin1 << int(Qt::Key_R) << lookAlikeText
        << lookAlikeText + " already exists in directory:\n@/home"
        << QList<QByteArray>{latin1, lookAlike};
    // Here the text typed is the name itself, not an escape: the new folder is called backslash,
    // x, E, 9, and the Latin-1 file next to it isn't in its way. The path line, by contrast, reads
    // such text as the byte.
    QTest::newRow("new folder named as the latin-1 row shows")
        << latin1 << int(Qt::Key_F7) << latin1Text << QString()
        << QList<QByteArray>{"caf\\xE9.txt", latin1, lookAlike};
    QTest::newRow("new folder named as the look-alike")
        << latin1 << int(Qt::Key_F7) << lookAlikeText
        << lookAlikeText + " already exists in directory:\n@/home"
        << QList<QByteArray>{latin1, lookAlike};
}

void TestByteNames::nameDialogs()
{
    QFETCH(QByteArray, chosen);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QList<QByteArray>, names);
    const QByteArray content = testutil::readRaw(h(chosen));
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(chosen)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QStringList errors;
    BoxAnswerer answerer([&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        // The field with this object name is preferred, because a dialog may hold more than one
        // line edit; a dialog without it is served by its first one.
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("lineEditNew"));
        if (!edit)
            edit = w->findChild<QLineEdit *>();
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
        // If a part is missing the handler just returns, and the answerer closes the dialog. The
        // checks on the errors or names below then fail instead of the test hanging.
        if (!dialog || !edit || !ok)
            return;
        edit->setText(typed);
        // The dialog stays open after an error, and is then cancelled.
        const dialogdriver::Press press = dialogdriver::pressOk(dialog, ok);
        // An empty message means that the dialog accepted the name.
        if (!press.message.isEmpty())
            errors << press.message;
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key));
    const QString scratch = QString::fromUtf8(root);
    // Compared as a whole list, so a second error, or one where none is expected, fails too.
    QCOMPARE(errors, error.isEmpty()
                         ? QStringList()
                         : QStringList{QString(error).replace(QLatin1String("@"), scratch)});
    QCOMPARE(testutil::namesIn(home), names);
    // Read under the new name: a rename must carry the content of the chosen file with it.
    if (key == Qt::Key_R && error.isEmpty())
        QCOMPARE(testutil::readRaw(h(NameBytes::fromText(typed))), content);
    QCOMPARE(testutil::readRaw(h(chosen == latin1 ? lookAlike : latin1)).isEmpty(), false);
}

// The properties of the row's own file: the two files differ in size.
void TestByteNames::properties_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QString>("size");
    // The sizes are the lengths of what init() wrote: "latin-1" has 7 characters and "utf-8" has
    // 5.
    QTest::newRow("latin-1") << latin1 << "7 bytes";
    QTest::newRow("look-alike") << lookAlike << "5 bytes";
}

void TestByteNames::properties()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QString, size);
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(chosen)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QString shownPath;
    QString shownSize;
    QString shownType;
    BoxAnswerer answerer([&](QWidget *w) {
        // The widgets are found by object name, and a string stays empty if its widget isn't
        // there, so the comparison after the key press reports it.
        if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("ReadOnly")))
            shownPath = edit->text();
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("label_Size")))
            shownSize = label->text();
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("label_Type")))
            shownType = label->text();
        // The dialog has to be closed by the handler once its texts are read; the key press below
        // doesn't return before that.
        BoxAnswerer::press(w, QStringLiteral("OK"));
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key_P);
    QCOMPARE(shownPath, NameBytes::display(h(chosen)));
    QCOMPARE(shownSize, size);
    QCOMPARE(shownType, QStringLiteral("File: text/plain"));
}

// The checksum dialog reads the row's own file.
void TestByteNames::checksum_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("latin-1") << latin1;
    QTest::newRow("look-alike") << lookAlike;
}

void TestByteNames::checksum()
{
    QFETCH(QByteArray, chosen);
    // The digest expected is worked out here from the file's bytes. The contents of the pair
    // differ, so the look-alike's digest can't pass for it.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(testutil::readRaw(h(chosen)), QCryptographicHash::Md5).toHex());
    QString shownPath;
    QString shownMd5;
    BoxAnswerer answerer([&](QWidget *w) {
        // The first line edit holds the path and the second the MD5 digest; with fewer than two
        // there is nothing to read, and closing is left to the answerer.
        const QList<QLineEdit *> edits = w->findChildren<QLineEdit *>();
        if (edits.size() < 2)
            return;
        shownPath = edits.at(0)->text();
        // The digest may be filled in after the dialog opens. If the wait runs out, shownMd5 stays
        // empty and the comparison fails.
        if (QTest::qWaitFor([&] { return !edits.at(1)->text().isEmpty(); }))
            shownMd5 = edits.at(1)->text();
        BoxAnswerer::press(w, QStringLiteral("OK"));
    });
    panel->DoAction(ActionChecksum, h(chosen), QString());
    QCOMPARE(shownPath, NameBytes::display(h(chosen)));
    QCOMPARE(shownMd5, expected);
}

// The program started for the row gets the row's bytes as its argument.
void TestByteNames::launcherArgument_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<int>("key");
    // Each key leads to another setting: F3 to gsViewer, F4 to gsEditor, and Return to the program
    // registered for "txt". The test points all three at the same recorder.
    QTest::newRow("F3 viewer, latin-1") << latin1 << int(Qt::Key_F3);
    QTest::newRow("F4 editor, look-alike") << lookAlike << int(Qt::Key_F4);
    QTest::newRow("Return, association, latin-1") << latin1 << int(Qt::Key_Return);
}

void TestByteNames::launcherArgument()
{
    QFETCH(QByteArray, chosen);
    QFETCH(int, key);
    const QString recorder = QString::fromUtf8(root) + QStringLiteral("/rec.sh");
    QVERIFY(cmdutil::writeRecorder(recorder));
    gsViewer = recorder;
    gsEditor = recorder;
    gmFileAssn.insert(QStringLiteral("txt"), recorder);
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(chosen)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    // Keeps an error box from blocking the test. None is expected, and the count below is checked
    // for that.
    BoxAnswerer answerer;
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key));
    QCOMPARE(answerer.seen.size(), 0);
    const QByteArray out = QFile::encodeName(recorder) + ".out";
    // The recorder runs as a process of its own, so its output file appears some time after the
    // key press.
    QTRY_VERIFY(QFileInfo::exists(QFile::decodeName(out)));
    // These settings are global and cleanup() doesn't reset them, so they are put back before the
    // checks on the output, which leave the function when they fail.
    gsViewer.clear();
    gsEditor.clear();
    gmFileAssn.remove(QStringLiteral("txt"));
    const QList<QByteArray> lines = testutil::readRaw(out).split('\n');
    QVERIFY(lines.size() >= 2);
    // The path is on the second line of the recorder's output and is compared as bytes, since a
    // decoded argument could name either file.
    QCOMPARE(lines.at(1), h(chosen));
}

// Ctrl+C: the text shows the names, the URLs give their bytes back.
void TestByteNames::clipboardUrls()
{
    QVERIFY(FolderViewDriver(panel).selectRows({latin1Text, lookAlikeText}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(mime);
    QList<QByteArray> paths;
    for (const QUrl &url : mime->urls())
        paths << NameBytes::fromUrl(url);
    // Both files are chosen, and the URLs must come in the order of the rows.
    QCOMPARE(paths, (QList<QByteArray>{h(latin1), h(lookAlike)}));
    // The text holds full paths as shown, one per line, with a line break after the last one too.
    QCOMPARE(mime->text(), NameBytes::display(h(latin1)) + QLatin1Char('\n')
                               + NameBytes::display(h(lookAlike)) + QLatin1Char('\n'));
}

// A folder whose name is not UTF-8 is entered and worked in like any other.
void TestByteNames::enterFolder_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("latin-1") << QByteArray("d\xe9");
    QTest::newRow("look-alike") << QByteArray("d\xef\xbf\xbd");
    // An ordinary ASCII name that looks like the shown form of the first row's folder. Its own
    // backslash is doubled when shown, which keeps the two apart.
    QTest::newRow("text that reads as an escape") << QByteArray("d\\xE9");
}

void TestByteNames::enterFolder()
{
    QFETCH(QByteArray, folder);
    QVERIFY(::mkdir(h(folder).constData(), 0755) == 0);
    QVERIFY(testutil::writeRaw(h(folder + "/" + latin1), "inside"));
    // The folder was made behind the panel's back, so its row has to arrive before it can be
    // selected.
    QTRY_VERIFY(FolderViewDriver(panel).row(NameBytes::display(folder)).isValid());
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(folder)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Return);
    // The model's root is compared by its bytes; only then is the text of the rows inside looked
    // at.
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), h(folder));
    QTRY_COMPARE(rowTexts(), QStringList{latin1Text});
    QCOMPARE(rowNames(), QList<QByteArray>{latin1});
    // A command in there: the file is copied by F5 into the scratch folder's dest.
    QVERIFY(FolderViewDriver(panel).selectRows({latin1Text}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    const QString scratch = QString::fromUtf8(root);
    BoxAnswerer answerer([&](QWidget *w) {
        if (auto *edit = w->findChild<QLineEdit *>()) {
            edit->setText(scratch + QStringLiteral("/dest/"));
            BoxAnswerer::press(w, QStringLiteral("Start"));
        }
    });
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F5);
    // The content "inside" shows that the copy is the file from this folder and not the one of the
    // same name in home, which holds "latin-1".
    QTRY_COMPARE(testutil::readRaw(root + "/dest/" + latin1), QByteArray("inside"));
}

// A drag of a row: between the panels the list holds its bytes, and the URLs that other programs
// get give the same bytes back.
void TestByteNames::dragUrls_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("latin-1") << latin1;
    QTest::newRow("look-alike") << lookAlike;
}

void TestByteNames::dragUrls()
{
    QFETCH(QByteArray, chosen);
    QWidget *viewport = panel->currentView()->list()->viewport();
    // The middle of the row's rectangle, in the coordinates of the viewport, which is where the
    // mouse events go.
    const QPoint start = panel->currentView()
                             ->list()
                             ->visualRect(FolderViewDriver(panel).row(NameBytes::display(chosen)))
                             .center();
    // The signal carries the dragged paths, so the test can look at them without a drop target.
    QSignalSpy started(panel->currentView()->list(), &MList::dragStarted);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // Offscreen, the drag this starts ends at once.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The event is sent by hand because it must carry the left button as held down, and its 30
    // pixels must pass the distance at which a press becomes a drag.
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 0));
    QCOMPARE(started.size(), 1);
    const auto sources = started.first().first().value<QList<QByteArray>>();
    QCOMPARE(sources, QList<QByteArray>{h(chosen)});
    // The same builder is called again with the paths from the signal. The data it returns belongs
    // to the caller, hence the unique_ptr.
    const std::unique_ptr<QMimeData> mime(xs_dragMimeData(sources));
    QList<QByteArray> paths;
    for (const QUrl &url : mime->urls())
        paths << NameBytes::fromUrl(url);
    QCOMPARE(paths, sources);
    // A drop inside the program reads the bytes themselves.
    QCOMPARE(xs_dragSources(mime.get()), sources);
}

void TestByteNames::typeIntoPathLine(const QString &text)
{
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    // The shortcut goes to the list, not to the line, which must become visible through it.
    QTest::keyClick(panel->currentView()->list(), Qt::Key_L, Qt::ControlModifier);
    QLineEdit *line = panel->currentView()->navBar()->pLine;
    QVERIFY(line->isVisible());
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Delete);
    // Typed key by key instead of with setText(), because a completer reacts to typing but not to
    // text set by the program.
    QTest::keyClicks(line, text);
}

// A folder typed into the path line as the panel shows it is the folder of those bytes.
void TestByteNames::pathLine_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("latin-1, absolute") << QByteArray("d\xe9") << true;
    QTest::newRow("latin-1, relative") << QByteArray("d\xe9") << false;
    // Two levels with odd bytes: the escapes have to be read in each part of the path, not just in
    // the last.
    QTest::newRow("invalid lead byte below a latin-1 folder") << QByteArray("d\xe9/\xff") << true;
    // The line gets "d", two backslashes and "xE9", and this must lead to the folder whose name
    // has one real backslash, not to the byte E9.
    QTest::newRow("text that reads as an escape") << QByteArray("d\\xE9") << false;
}

void TestByteNames::pathLine()
{
    QFETCH(QByteArray, folder);
    QFETCH(bool, absolute);
    QByteArray made;
    // mkdir() makes one level at a time, so the path grows part by part: first "d\xe9", then
    // "d\xe9/\xff".
    for (const QByteArray &part : folder.split('/')) {
        made += made.isEmpty() ? part : '/' + part;
        QVERIFY(::mkdir(h(made).constData(), 0755) == 0);
    }
    QVERIFY(testutil::writeRaw(h(folder + "/" + latin1), "inside"));
    // The relative form is meant from the folder the panel shows, which is home.
    typeIntoPathLine(NameBytes::display(absolute ? h(folder) : folder));
    // An error box would otherwise block the key press; that none came up is checked at the end.
    BoxAnswerer answerer({QStringLiteral("OK")});
    QTest::keyClick(panel->currentView()->navBar()->pLine, Qt::Key_Return);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), h(folder));
    QTRY_COMPARE(rowNames(), QList<QByteArray>{latin1});
    QVERIFY(!panel->currentView()->navBar()->pLine->isVisible());
    QCOMPARE(answerer.seen.size(), 0);
}

// The folders offered go on from what was typed, each by its shown text, and the one chosen is
// entered by its bytes.
void TestByteNames::pathCompletion_data()
{
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    // The offers must be in this order: the test enters the first one and expects it to be the
    // first folder of the row.
    QTest::newRow("latin-1 beside its look-alike")
        << QList<QByteArray>{"d\xe9", "d\xef\xbf\xbd"} << "d"
        << QStringList{QStringLiteral("d\\xE9/"), QStringLiteral("d\uFFFD/")};
    // The typed escape stands for one byte. Both folders begin with that byte, so both are
    // offered, each with the shown form kept.
    QTest::newRow("latin-1 typed as shown")
        << QList<QByteArray>{"d\xe9x", "d\xe9y"} << "d\\xE9"
        << QStringList{QStringLiteral("d\\xE9x/"), QStringLiteral("d\\xE9y/")};
}

void TestByteNames::pathCompletion()
{
    QFETCH(QList<QByteArray>, folders);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    for (const QByteArray &folder : qAsConst(folders))
        QVERIFY(::mkdir(h(folder).constData(), 0755) == 0);
    typeIntoPathLine(typed);
    QCompleter *completer = panel->currentView()->navBar()->pLine->completer();
    QStringList seen;
    // setCurrentRow() returns false past the last offer, which ends the loop.
    for (int i = 0; completer->setCurrentRow(i); ++i)
        seen << completer->currentCompletion();
    QCOMPARE(seen, offered);
    QTRY_VERIFY(completer->popup()->isVisible());
    // The Down key moves onto the first offer. From here the keys go to the popup, which is the
    // widget on top.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    BoxAnswerer answerer({QStringLiteral("OK")});
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), h(folders.first()));
    QCOMPARE(answerer.seen.size(), 0);
}

// Shift+F3 shows the row's own file, named as the list names it.
void TestByteNames::viewerOpens_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QString>("firstRow");
    // The file's content serves as the first row, so it shows which of the two files was opened.
    QTest::newRow("latin-1 beside its look-alike") << latin1 << "latin-1";
    QTest::newRow("invalid lead byte") << QByteArray("\xff.txt") << "lone";
}

void TestByteNames::viewerOpens()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QString, firstRow);
    // init() has already written the Latin-1 file; a file for another name is made here, and its
    // row waited for.
    if (chosen != latin1)
        QVERIFY(testutil::writeRaw(h(chosen), "lone"));
    QTRY_VERIFY(FolderViewDriver(panel).row(NameBytes::display(chosen)).isValid());
    QVERIFY(FolderViewDriver(panel).selectRows({NameBytes::display(chosen)}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F3, Qt::ShiftModifier);
    // The viewer is a child of the panel. The guarded pointer is null if no window was found, and
    // the check below stops the test then.
    const QPointer<ViewerWindow> viewer = panel->findChild<ViewerWindow *>();
    QVERIFY(viewer);
    QCOMPARE(viewer->path(), h(chosen));
    QCOMPARE(viewer->message(), QString());
    QCOMPARE(viewer->windowTitle(), NameBytes::display(chosen) + QStringLiteral(" - Viewer"));
    QCOMPARE(viewer->view()->visibleRows(), QStringList{firstRow});
    delete viewer.data();
}

// N and P go to the folder's next and previous files by their bytes, look-alikes included.
void TestByteNames::viewerSteps_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("reached");
    QTest::addColumn<QString>("firstRow");
    // The steps follow the order of the shown texts, not of the raw bytes: "caf\xE9", "caf\xFF",
    // then the replacement character, which sorts last. By bytes the EF of the look-alike would
    // come before this FF.
    const QByteArray invalid("caf\xff.txt");
    QTest::newRow("P from the look-alike") << lookAlike << int(Qt::Key_P) << invalid << "lone";
    QTest::newRow("N from latin-1") << latin1 << int(Qt::Key_N) << invalid << "lone";
    QTest::newRow("P to latin-1") << invalid << int(Qt::Key_P) << latin1 << "latin-1";
}

void TestByteNames::viewerSteps()
{
    QFETCH(QByteArray, start);
    QFETCH(int, key);
    QFETCH(QByteArray, reached);
    QFETCH(QString, firstRow);
    QVERIFY(testutil::writeRaw(h("caf\xff.txt"), "lone"));
    QScopedPointer<ViewerWindow> viewer(new ViewerWindow(h(start)));
    viewer->show();
    viewer->activateWindow();
    // Key presses depend on the focus, which the view can get only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(viewer.data()));
    viewer->view()->setFocus();
    QTest::keyClick(viewer->view(), Qt::Key(key));
    QCOMPARE(viewer->path(), h(reached));
    QCOMPARE(viewer->windowTitle(), NameBytes::display(reached) + QStringLiteral(" - Viewer"));
    QCOMPARE(viewer->view()->visibleRows(), QStringList{firstRow});
}

// Disk usage counts what lies below the row's own folder, and names it and its device.
void TestByteNames::diskUsage_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QString>("files");
    // The three folders hold 1, 3 and 2 files, so the number alone tells which one was counted.
    QTest::newRow("latin-1 beside its look-alike") << QByteArray("d\xe9") << "1";
    QTest::newRow("invalid lead byte") << QByteArray("d\xff") << "2";
}

void TestByteNames::diskUsage()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QString, files);
    for (const QByteArray &dir :
         {QByteArray("d\xe9"), QByteArray("d\xef\xbf\xbd"), QByteArray("d\xff")})
        QVERIFY(::mkdir(h(dir).constData(), 0755) == 0);
    QVERIFY(testutil::writeRaw(h("d\xe9/" + latin1), "one"));
    for (const QByteArray &name : {latin1, lookAlike, QByteArray("c")})
        QVERIFY(testutil::writeRaw(h("d\xef\xbf\xbd/" + name), "three"));
    for (const QByteArray &name : {latin1, lookAlike})
        QVERIFY(testutil::writeRaw(h("d\xff/" + name), "two"));
    QString path, device, counted;
    // Set up before the action, which opens a modal dialog and returns once that is closed. One
    // dialog is expected.
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *button = w->findChild<QPushButton *>(QStringLiteral("pushButton"));
        QVERIFY(button);
        // The button reading "&OK" is the sign that the count is finished; labels read earlier
        // could hold a number that is still growing.
        QTRY_COMPARE(button->text(), QStringLiteral("&OK"));
        path = w->findChild<QLabel *>(QStringLiteral("label_Path"))->text();
        device = w->findChild<QLabel *>(QStringLiteral("label_Device"))->text();
        counted = w->findChild<QLabel *>(QStringLiteral("label_Files"))->text();
        BoxAnswerer::press(w, QStringLiteral("OK"));
    });
    panel->DoAction(ActionTotalSize, h(chosen), QString());
    QCOMPARE(path, NameBytes::display(h(chosen)));
    QCOMPARE(counted, files);
    const QStorageInfo scratch(QString::fromUtf8(root));
    // The device is asked of the scratch folder, which lies on the same file system as the chosen
    // folder.
    QCOMPARE(device, QStringLiteral("On device: ") + NameBytes::display(scratch.device()));
}

// What the engine says about an entry below the items names it as the list would, odd bytes
// written out: here a folder of the copy meets a file of its name at the destination, and the
// progress shows each folder it goes through.
void TestByteNames::engineWarnings_data()
{
    QTest::addColumn<QByteArray>("blocked");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("progress");
    // home/d\xe9/s\xe9 is a folder, but dest/d\xe9/s\xe9 is a file. The copy can go into d\xe9,
    // which exists on both sides, and fails at the next level with "File exists".
    QTest::newRow("folder below a latin-1 folder")
        << QByteArray("d\xe9/s\xe9")
        << "Error creating directory:\n@/dest/d\\xE9/s\\xE9\nFile exists"
        << QStringList{"@/home/d\\xE9", "@/home/d\\xE9/s\\xE9"};
    QTest::newRow("invalid lead byte two levels down")
        << QByteArray("d\xe9/s/t\xff")
        << "Error creating directory:\n@/dest/d\\xE9/s/t\\xFF\nFile exists"
        << QStringList{"@/home/d\\xE9", "@/home/d\\xE9/s", "@/home/d\\xE9/s/t\\xFF"};
}

void TestByteNames::engineWarnings()
{
    QFETCH(QByteArray, blocked);
    QFETCH(QString, warning);
    QFETCH(QStringList, progress);
    const QList<QByteArray> parts = blocked.split('/');
    QByteArray made;
    // Each level is made in home, and in dest each one but the last, whose place is taken by a
    // file below. So the copy meets its first obstacle exactly at the blocked name.
    for (const QByteArray &part : parts) {
        made += made.isEmpty() ? part : '/' + part;
        QVERIFY(::mkdir(h(made).constData(), 0755) == 0);
        if (made != blocked)
            QVERIFY(::mkdir((root + "/dest/" + made).constData(), 0755) == 0);
    }
    QVERIFY(testutil::writeRaw(h(blocked + "/" + latin1), "below"));
    QVERIFY(testutil::writeRaw(root + "/dest/" + blocked, "in the way"));
    // Answers the warning with "Ignore", so that the engine goes on to its end.
    engineutil::TableAsker asker({QStringLiteral("Ignore")});
    engineutil::Progress sink;
    QStringList shown;
    // A folder shown again at once (the threads show it before the walk comes back to what they
    // left there) changes nothing on the screen.
    sink.onPath = [&](const QString &path) {
        // Keeps texts that are absolute paths and drops one that repeats the path before it. The
        // list then has one entry per folder entered, in order.
        if (path.startsWith(QLatin1Char('/')) && (shown.isEmpty() || shown.last() != path))
            shown << path;
    };
    // The item handed over is the topmost folder, so the blocked folder is reached by the engine's
    // own walk and its name comes from the disk.
    TransferEngine engine(TransferOp::Copy, QList<QByteArray>{h(parts.first())}, root + "/dest",
                          sink, asker);
    engine.run();
    const QString scratch = QString::fromUtf8(root);
    // value(0) gives an empty string if nothing was asked, so the comparison fails without reading
    // past the end of the list.
    QCOMPARE(asker.slTexts.value(0), warning.replace(QLatin1Char('@'), scratch));
    QCOMPARE(shown, progress.replaceInStrings(QStringLiteral("@"), scratch));
    // The file in the way must be unchanged after the folder was passed over.
    QCOMPARE(testutil::readRaw(root + "/dest/" + blocked), QByteArray("in the way"));
}

// A destination whose name is not UTF-8 is reached by its bytes, into a folder or as a new name.
void TestByteNames::engineDestinations_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("arrived");
    QTest::newRow("copy into a latin-1 folder")
        << int(TransferOp::Copy) << QByteArray("to\xe9") << QByteArray("to\xe9/") + latin1;
    QTest::newRow("move into a latin-1 folder")
        << int(TransferOp::Move) << QByteArray("to\xe9") << QByteArray("to\xe9/") + latin1;
    QTest::newRow("move onto a missing name in a latin-1 folder")
        << int(TransferOp::Move) << QByteArray("to\xe9/new\xff") << QByteArray("to\xe9/") + latin1;
}

void TestByteNames::engineDestinations()
{
    QFETCH(int, op);
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, arrived);
    QVERIFY(::mkdir((root + "/dest/to\xe9").constData(), 0755) == 0);
    // With no answers in the table, a question would be recorded in slTexts, which has to be empty
    // after the run.
    engineutil::TableAsker asker({});
    engineutil::Progress sink;
    TransferEngine engine(TransferOp(op), QList<QByteArray>{h(latin1)},
                          root + "/dest/" + destination, sink, asker);
    engine.run();
    QCOMPARE(asker.slTexts, QStringList());
    QCOMPARE(testutil::readRaw(root + "/dest/" + arrived), QByteArray("latin-1"));
    // The source is still there after a copy and gone after a move.
    QCOMPARE(testutil::namesIn(home).contains(latin1), op == int(TransferOp::Copy));
    QCOMPARE(testutil::readRaw(h(lookAlike)), QByteArray("utf-8"));
}

// Shift+F3 on a file whose look-alike is a folder views the file.
void TestByteNames::viewerBesideFolder()
{
    const QByteArray folder("d\xef\xbf\xbd");
    // File and folder decode to the same text, so a viewer that went by that text would be handed
    // the folder.
    QVERIFY(testutil::writeRaw(h("d\xe9"), "the file"));
    QVERIFY(::mkdir(h(folder).constData(), 0755) == 0);
    QTRY_VERIFY(FolderViewDriver(panel).row(NameBytes::display(folder)).isValid());
    QVERIFY(FolderViewDriver(panel).selectRows({QStringLiteral("d\\xE9")}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_F3, Qt::ShiftModifier);
    const QPointer<ViewerWindow> viewer = panel->findChild<ViewerWindow *>();
    QVERIFY(viewer);
    QCOMPARE(viewer->path(), h("d\xe9"));
    // The first row is the file's content, which proves that the file was opened and not just
    // named.
    QCOMPARE(viewer->view()->visibleRows(), QStringList{QStringLiteral("the file")});
    delete viewer.data();
}

// The shown folder removed: the list goes to its nearest parent that is still there, found by
// its bytes.
void TestByteNames::leavesRemovedFolder()
{
    const QByteArray parent = h("d\xe9");
    QVERIFY(::mkdir(parent.constData(), 0755) == 0);
    QVERIFY(::mkdir((parent + "/gone").constData(), 0755) == 0);
    // The file makes the parent recognisable: after the step up it must be the one row listed.
    QVERIFY(testutil::writeRaw(parent + "/" + latin1, "stays"));
    // The method takes a folder as it is shown, so the escape in the text has to be turned back
    // into the byte E9.
    panel->currentView()->showTypedFolder(NameBytes::display(parent + "/gone"));
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), parent + "/gone");
    // Removed outside the program. The list has to notice it by itself and go up one level, as the
    // parent still exists.
    QVERIFY(::rmdir((parent + "/gone").constData()) == 0);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), parent);
    QTRY_COMPARE(rowNames(), QList<QByteArray>{latin1});
}

// The status line gives the fill level of the file system that holds a folder whose name is not
// UTF-8, as it does for its parent.
void TestByteNames::fillLevel()
{
    const QByteArray folder = h("d\xe9");
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // The fill level is found out in the background, so the first value is waited for.
    QTRY_VERIFY(!panel->currentView()->fillLevel().isEmpty());
    const QString device = NameBytes::display(QStorageInfo(QString::fromUtf8(home)).device());
    QVERIFY(!device.isEmpty());
    QVERIFY2(panel->currentView()->fillLevel().startsWith(device + QStringLiteral(": ")),
             qPrintable(panel->currentView()->fillLevel()));
    panel->currentView()->showTypedFolder(NameBytes::display(folder));
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), folder);
    // Emptied first, so that the value waited for below must come from the new probe and can't be
    // left over from home.
    panel->currentView()->setFillLevel(QString());
    panel->probe();
    QTRY_VERIFY(!panel->currentView()->fillLevel().isEmpty());
    QVERIFY2(panel->currentView()->fillLevel().startsWith(device + QStringLiteral(": ")),
             qPrintable(panel->currentView()->fillLevel()));
    // The right device name alone isn't enough; a level that starts with 0 is refused as well.
    QVERIFY(!panel->currentView()->fillLevel().startsWith(device + QStringLiteral(": 0 ")));
}

// Alt+Right back into a folder whose name is not UTF-8 puts the cursor on the row it had there.
void TestByteNames::historyStep()
{
    const QByteArray folder = h("d\xe9");
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // A second file, so that the cursor has another row it could wrongly land on when the folder
    // is entered again.
    QVERIFY(testutil::writeRaw(folder + "/a.txt", "a"));
    QVERIFY(testutil::writeRaw(folder + "/" + latin1, "inside"));
    QTRY_VERIFY(FolderViewDriver(panel).row(QStringLiteral("d\\xE9")).isValid());
    QVERIFY(FolderViewDriver(panel).selectRows({QStringLiteral("d\\xE9")}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Return);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), folder);
    QTRY_VERIFY(FolderViewDriver(panel).row(latin1Text).isValid());
    QVERIFY(FolderViewDriver(panel).selectRows({latin1Text}));
    // The cursor may be in another column, and the name belongs to the first one, so the index is
    // moved there before its bytes are read.
    const auto cursorBytes = [this] {
        const QModelIndex at = panel->currentView()->list()->currentIndex();
        return panel->currentView()->listModel()->localName(at.sibling(at.row(), 0));
    };
    // Makes sure of the starting point: the cursor has to be on this row before leaving for the
    // check after the return to mean something.
    QCOMPARE(cursorBytes(), latin1);
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), home);
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(panel->currentView()->listModel()->localRootPath(), folder);
    // The cursor is waited for separately, since the folder can be shown before its rows are there
    // to put the cursor on.
    QTRY_COMPARE(cursorBytes(), latin1);
}

// The trash names its own folders as the list would when they are not UTF-8.
void TestByteNames::trashMessages_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    // "@" stands for the scratch folder, as in the other tables; the E9 in the data folder's name
    // must be written out in the message.
    QTest::newRow("home trash that every user can change")
        << "chmod"
        << "The trash folder can be changed by other users:\n@/data\\xE9/Trash";
    QTest::newRow("home trash that is a link")
        << "link"
        << "The home trash cannot be made (@/data\\xE9/Trash: Not a directory)";
}

void TestByteNames::trashMessages()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    const QByteArray data = root + "/data\xe9";
    // Replaces the value from init(), which sets it again before the next test, so no reset is
    // needed here.
    qputenv("XDG_DATA_HOME", data);
    QVERIFY(::mkdir(data.constData(), 0700) == 0);
    if (action == QLatin1String("chmod")) {
        QVERIFY(::mkdir((data + "/Trash").constData(), 0700) == 0);
        // The rights are set with chmod() because the mode given to mkdir() is cut down by the
        // process's umask, which would usually take the write bit of others away.
        QVERIFY(::chmod((data + "/Trash").constData(), 0777) == 0);
    } else {
        // The link leads to a folder that exists, so the refusal is about Trash being a link and
        // not about a missing target.
        QVERIFY(::symlink(root.constData(), (data + "/Trash").constData()) == 0);
    }
    QString error;
    TrashCan::moveToTrash(h(latin1), error);
    QCOMPARE(error, message.replace(QLatin1Char('@'), QString::fromUtf8(root)));
    // When the trash is refused the file has to stay where it was, with its content.
    QCOMPARE(testutil::readRaw(h(latin1)), QByteArray("latin-1"));
}

QTEST_MAIN(TestByteNames)
#include "tst_bytenames.moc"
