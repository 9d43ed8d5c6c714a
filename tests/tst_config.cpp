// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "testutil.h"
#include "uiglobal.h"

Q_DECLARE_METATYPE(QList<LSDRIVE>)

// Reads configuration texts from real files and checks the globals they leave behind.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keywords_data();
    void keywords();
    void drives();
    void driveFolders_data();
    void driveFolders();
    void associations();
    void bookmarksAndStartTabs();
    void menuEntries_data();
    void menuEntries();
    void programsOfKeys_data();
    void programsOfKeys();
    void emptyFileVersusMissingFile();
    void byteOrderMark();

private:
    void readText(const QByteArray &text);
    // One directory serves the whole class, and readText() overwrites the same file in it each
    // time. What must be fresh for each row are the globals, which init() resets.
    QTemporaryDir dir;
};

// If this fails, Qt Test skips all the test functions, so they need not check the directory again.
void TestConfig::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
}

// ReadConfig() leaves its results in globals, which outlive a row, so they are put back to known
// values before each one. gsViewer and gsEditor are not among them; programsOfKeys() clears those
// itself.
void TestConfig::init()
{
    gsAppStyleSheet = QStringLiteral("");
    gsAppIcon = QString();
    gmFileAssn.clear();
    gstMenu.clear();
    gstDrives.clear();
    gstBookmarks.clear();
    gslStartTabs1.clear();
    gslStartTabs2.clear();
    gsNoRecurse = QString();
    giWindowArrange = 0;
}

// The bytes are written as given, so a test decides on line ends and encoding itself. It may be
// called more than once in a test; the globals are not reset in between.
void TestConfig::readText(const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral(".Quorvel"));
    QVERIFY(testutil::writeFile(path, text));
    ReadConfig(path);
}

// The last four columns hold the expected values of the globals that keywords() compares. A row
// gives the value set by init() where its text should change nothing.
void TestConfig::keywords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("norecurse");

    // The expected style ends in a blank because one is added after each style line.
    QTest::newRow("keyword case and blanks around =")
        << QByteArray("Style = QLabel { color: blue }\n") << "QLabel { color: blue } " << QString()
        << 0 << QString();
    // Only the first "=" divides keyword from value, so the one in [x="1"] stays. The two lines
    // are joined by the blank that follows each.
    QTest::newRow("style lines append, = kept in value")
        << QByteArray("style=a { b: c }\nSTYLE=QLabel[x=\"1\"] {}\n")
        << "a { b: c } QLabel[x=\"1\"] {} " << QString() << 0 << QString();
    // Blanks are trimmed before the line is tested for "#", so the indented second line is a
    // comment too.
    QTest::newRow("comment after trimming")
        << QByteArray("#style=QLabel { color: red }\n   # style=x\nicon=/i.png\n") << ""
        << "/i.png" << 0 << QString();
    QTest::newRow("hash later in a line is value") << QByteArray("icon=/a#b.png\n") << ""
                                                   << "/a#b.png" << 0 << QString();
    // Unlike style, these keywords replace the earlier value. "~" in an icon path is kept as
    // written, whereas drive folders have it expanded.
    QTest::newRow("last icon and window win")
        << QByteArray("icon=/a.png\nicon=~/b.png\nwindow=1\nwindow=2\n") << ""
        << "~/b.png" << 2 << QString();
    // The second line is not ignored: text that is no number replaces the 2 with 0.
    QTest::newRow("window=two gives 0")
        << QByteArray("window=2\nwindow=two\n") << "" << QString() << 0 << QString();
    // The line ends in \r\n, and the \r must not spoil the number.
    QTest::newRow("window=5 kept")
        << QByteArray("window=5\r\n") << "" << QString() << 5 << QString();
    // The bars, brackets and "$" of the expression come through unchanged, and the second line
    // replaces the first.
    QTest::newRow("norecurse as written")
        << QByteArray("norecurse=^/(proc|sys)(/|$)\nNoRecurse = ^/(proc|sys|dev)(/|$)\n") << ""
        << QString() << 0 << "^/(proc|sys|dev)(/|$)";
    // In the last line the keyword before "=" is empty, which counts as unknown.
    QTest::newRow("unknown keywords and lines without =")
        << QByteArray("colour=red\njust words\n\n=value\n") << "" << QString() << 0 << QString();
}

// QTEST compares a value with the column of that name in the current row. No row has a menu or
// drive line, so both lists must stay empty.
void TestConfig::keywords()
{
    QFETCH(QByteArray, text);
    readText(text);
    QTEST(gsAppStyleSheet, "style");
    QTEST(gsAppIcon, "icon");
    QTEST(giWindowArrange, "window");
    QTEST(gsNoRecurse, "norecurse");
    QVERIFY(gstMenu.isEmpty());
    QVERIFY(gstDrives.isEmpty());
}

void TestConfig::drives()
{
    // The folder ends at the first "=" and the rest is the label, with blanks trimmed around both:
    // " /media = My = Media" gives "/media" and "My = Media". Without a second "=" the label is
    // empty.
    readText("drive=~=Home\ndrive=~/music=Music\ndrive = /media = My = Media\ndrive=/srv\n");
    QCOMPARE(gstDrives.size(), 4);
    QCOMPARE(gstDrives[0].csRoot, QDir::homePath());
    QCOMPARE(gstDrives[0].csLabel, QStringLiteral("Home"));
    QCOMPARE(gstDrives[1].csRoot, QDir::homePath() + QStringLiteral("/music"));
    QCOMPARE(gstDrives[1].csLabel, QStringLiteral("Music"));
    QCOMPARE(gstDrives[2].csRoot, QStringLiteral("/media"));
    QCOMPARE(gstDrives[2].csLabel, QStringLiteral("My = Media"));
    QCOMPARE(gstDrives[3].csRoot, QStringLiteral("/srv"));
    QCOMPARE(gstDrives[3].csLabel, QString());
}

// How the folder of a drive line is read: "~" only at the start and only before "/".
void TestConfig::driveFolders_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("root");
    const QString home = QDir::homePath();
    QTest::newRow("home") << QByteArray("drive=~=Home") << home;
    // The home folder is asked for at run time, so the rows hold for any user.
    QTest::newRow("below home") << QByteArray("drive=~/Documents=Docs") << home + "/Documents";
    QTest::newRow("home with slash") << QByteArray("drive=~/=Home") << home;
    // Doubled slashes become one and the last one is dropped: "~//a/b/" gives the home folder
    // followed by "/a/b".
    QTest::newRow("deeper, doubled slash") << QByteArray("drive=~//a/b/=AB") << home + "/a/b";
    // "~bob" is left alone because "~" counts only when it stands alone or before a slash.
    QTest::newRow("other user's home kept") << QByteArray("drive=~bob/x=Bob") << "~bob/x";
    QTest::newRow("tilde inside kept") << QByteArray("drive=/srv/~/x=Srv") << "/srv/~/x";
    QTest::newRow("trailing slash") << QByteArray("drive=/media/=Media") << "/media";
    // Dropping the trailing slash must spare the root, which would otherwise become empty.
    QTest::newRow("slash") << QByteArray("drive=/=Root") << "/";
    // A drive line without a folder still adds an entry, with an empty root; driveFolders()
    // expects one drive in every row. A bookmark line of this kind adds nothing.
    QTest::newRow("no folder") << QByteArray("drive==Nothing") << QString();
}

void TestConfig::driveFolders()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, root);
    readText(line + '\n');
    QCOMPARE(gstDrives.size(), 1);
    QCOMPARE(gstDrives[0].csRoot, root);
}

void TestConfig::associations()
{
    // The part before the first "=" is split at the bars and put in lower case, and empty parts
    // are dropped. "TXT||Log" thus gives "txt" and "log". Bars and "=" in the command are kept.
    readText("assn=TXT||Log=/usr/bin/texteditor -s\n"
             "assn=png|=/usr/bin/view --a=b|c\n"
             "assn=txt=/usr/bin/othereditor\n");
    // The keys are txt, log and png. The third line replaces the program of txt alone, and log
    // keeps the one it got from the same line as the first txt.
    QCOMPARE(gmFileAssn.size(), 3);
    QCOMPARE(gmFileAssn.value("txt"), QStringLiteral("/usr/bin/othereditor"));
    QCOMPARE(gmFileAssn.value("log"), QStringLiteral("/usr/bin/texteditor -s"));
    QCOMPARE(gmFileAssn.value("png"), QStringLiteral("/usr/bin/view --a=b|c"));
    QVERIFY(!gmFileAssn.contains(QString()));
}

// Folders read as the drives' are; a bookmark without a name shows its path, and lines without
// a folder add nothing.
void TestConfig::bookmarksAndStartTabs()
{
    readText("bookmark=~/notes=My = Notes\nbookmark=/srv//www/\nbookmark==Nothing\n"
             "tab1=~\ntab2=/var//log/\nTab1 = /tmp\ntab1=\ntab3=/etc\n");
    // Three bookmark lines give two entries, since "bookmark==Nothing" has no folder.
    QCOMPARE(gstBookmarks.size(), 2);
    QCOMPARE(gstBookmarks[0].csPath, QDir::homePath() + QStringLiteral("/notes"));
    QCOMPARE(gstBookmarks[0].csName, QStringLiteral("My = Notes"));
    QCOMPARE(gstBookmarks[1].csPath, QStringLiteral("/srv/www"));
    QCOMPARE(gstBookmarks[1].csName, QStringLiteral("/srv/www"));
    // "Tab1 = /tmp" counts as tab1 and is appended in file order, while the empty "tab1=" adds
    // nothing.
    QCOMPARE(gslStartTabs1, (QStringList{QDir::homePath(), QStringLiteral("/tmp")}));
    QCOMPARE(gslStartTabs2, QStringList{QStringLiteral("/var/log")});
    // Read again, the lists hold only the new file's lines.
    readText("tab2=/opt\n");
    // init() has not run since the first reading, so it is ReadConfig() itself that must have
    // emptied the lists.
    QVERIFY(gstBookmarks.isEmpty());
    QVERIFY(gslStartTabs1.isEmpty());
    QCOMPARE(gslStartTabs2, QStringList{QStringLiteral("/opt")});
}

// A line reads menu=word=types=label=command. The word becomes an action number, and the types are
// stored in lower case with a bar at both ends, so "TXT" gives "|txt|".
void TestConfig::menuEntries_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("command");

    QTest::newRow("copy, case of word and filter")
        << QByteArray("menu=Copy=TXT=Copy to") << 107 << "|txt|"
        << "Copy to"
        << "";
    // With no types given, only the two outer bars remain.
    QTest::newRow("separator") << QByteArray("menu=separator") << 104 << "||"
                               << ""
                               << "";
    // An unknown word does not drop the line: the entry is added with action 0 and keeps its types
    // and label.
    QTest::newRow("unknown word") << QByteArray("menu=bogus=txt=Nothing") << 0 << "|txt|"
                                  << "Nothing"
                                  << "";
    // The command ends at the next "=", so "--mode=fast" is stored as "--mode". Drive labels and
    // assn commands differ here: they keep a further "=".
    QTest::newRow("further = dropped")
        << QByteArray("menu=sendto=txt=Send=/usr/bin/tool --mode=fast") << 109 << "|txt|"
        << "Send"
        << "/usr/bin/tool --mode";
    QTest::newRow("files and dirs")
        << QByteArray("menu = properties = *|. = Properties") << 101 << "|*|.|"
        << "Properties"
        << "";
    QTest::newRow("move") << QByteArray("menu=Move=*|.=Move to") << 117 << "|*|.|"
                          << "Move to"
                          << "";
    QTest::newRow("trash") << QByteArray("menu=trash=*=Move to trash") << 118 << "|*|"
                           << "Move to trash"
                           << "";
    QTest::newRow("terminalex keeps case")
        << QByteArray("menu=terminalex=.=Terminal in directory=/usr/bin/Term -e /usr/bin/FT") << 116
        << "|.|"
        << "Terminal in directory"
        << "/usr/bin/Term -e /usr/bin/FT";
}

void TestConfig::menuEntries()
{
    QFETCH(QByteArray, line);
    // A known line goes first, so the line under test must be appended as the second entry and
    // leave the first as it was.
    readText("menu=newdir=.=New directory\n" + line + "\n");
    QCOMPARE(gstMenu.size(), 2);
    QCOMPARE(gstMenu[0].iAction, 105);
    const LSMENU &entry = gstMenu[1];
    QTEST(entry.iAction, "action");
    QTEST(entry.csTypes, "types");
    QTEST(entry.csLabel, "label");
    QTEST(entry.csCommand, "command");
}

void TestConfig::programsOfKeys_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("editor");
    QTest::newRow("both, blanks trimmed, case of keyword")
        << QByteArray("Viewer = less -R\neditor=x-terminal-emulator -e vi\n") << "less -R"
        << "x-terminal-emulator -e vi";
    // The second line replaces the first, and its value keeps the "=" in "--x=1".
    QTest::newRow("last line wins") << QByteArray("editor=a\neditor=b --x=1\n") << ""
                                    << "b --x=1";
    QTest::newRow("none") << QByteArray("menu=copy=*=Copy\n") << ""
                          << "";
}

void TestConfig::programsOfKeys()
{
    QFETCH(QByteArray, text);
    // init() leaves these two alone, so they are cleared here; otherwise a program from an earlier
    // row could pass for this row's, above all in the row that expects none.
    gsViewer.clear();
    gsEditor.clear();
    readText(text);
    QTEST(gsViewer, "viewer");
    QTEST(gsEditor, "editor");
}

// An empty file is a valid configuration and resets the globals, while a missing one raises an
// error box and leaves them as they were.
void TestConfig::emptyFileVersusMissingFile()
{
    gsAppStyleSheet = QStringLiteral("stale ");
    readText(QByteArray());
    QCOMPARE(gsAppStyleSheet, QStringLiteral(""));
    // Needs its own check, because QCOMPARE takes a null QString and an empty one as equal.
    QVERIFY(!gsAppStyleSheet.isNull());

    QString seen;
    QString informative;
    // Registered before ReadConfig() is called, so that the box it opens is answered.
    BoxAnswerer::whenModal([&](QWidget *w) {
        seen = w->windowTitle() + QLatin1Char('|') + BoxAnswerer::messageText(w);
        // The informative text is a property of QMessageBox of its own, so it is read separately
        // from the main text.
        if (auto *box = qobject_cast<QMessageBox *>(w))
            informative = box->informativeText();
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("OK")));
    });
    // A blank entry serves as a marker: if the failed read cleared the list, the size checked at
    // the end would be 0 and not 1.
    gstMenu.append(LSMENU());
    const QString missing = dir.filePath(QStringLiteral("missing"));
    ReadConfig(missing);
    QCOMPARE(seen, QStringLiteral("Error|Failed to open .Quorvel"));
    QCOMPARE(informative, QStringLiteral("Quorvel looks for ") + missing
                              + QStringLiteral(" (an example: share/doc/quorvel/example.Quorvel)"));
    QCOMPARE(gstMenu.size(), 1); // no global is touched
}

void TestConfig::byteOrderMark()
{
    // The byte order mark of little-endian UTF-16. The length is given explicitly, so the array
    // holds exactly these two bytes.
    QByteArray utf16("\xff\xfe", 2);
    const QString text = QStringLiteral("icon=/b\u00e4r.png\n");
    // Each UTF-16 unit takes two bytes, so the 14 units of the text add 28. They are copied as
    // they lie in memory, which agrees with the mark on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    readText(utf16);
    // The letter outside ASCII shows that the text was decoded as UTF-16 and that the mark did not
    // become part of the keyword.
    QCOMPARE(gsAppIcon, QStringLiteral("/b\u00e4r.png"));
}

QTEST_MAIN(TestConfig)
#include "tst_config.moc"
