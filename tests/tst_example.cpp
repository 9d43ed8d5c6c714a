// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "testutil.h"
#include "uiglobal.h"

// The example configuration shipped with the program: it must show every keyword and every
// menu action at work, lose nothing to the parser, and give a style sheet that Qt accepts.
class TestExample : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKeyword();
    void everyActionWord();
    void menuCommandsSurviveSplitting();
    void iconIsTheInstalledOne();
    void styleSheetParses();
    void noRecursePattern_data();
    void noRecursePattern();

private:
    QString csExample;
    QStringList slLines;
};

namespace {

// The list lives inside a function as a static, made on the first call. A Qt message handler is a
// plain function with no object behind it, so collectStyleWarnings and styleSheetParses share the
// list through this reference.
QStringList &styleWarnings()
{
    static QStringList warnings;
    return warnings;
}

// The handler that collectStyleWarnings took over from, set by styleSheetParses. It may be null,
// which the handler tests before it passes a message on.
QtMessageHandler previous = nullptr;

// Keeps the messages that mention "stylesheet" in any case, and hands each message on to the
// earlier handler, so that nothing is swallowed while the test listens.
void collectStyleWarnings(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        styleWarnings() << msg;
    if (previous)
        previous(type, context, msg);
}

} // namespace

void TestExample::initTestCase()
{
    testutil::installQuietHandler();
    // QFINDTESTDATA gives an empty string when it finds nothing, so the check below stops the run
    // before an empty path is read.
    csExample = QFINDTESTDATA("../data/example.Quorvel");
    QVERIFY2(!csExample.isEmpty(), "data/example.Quorvel not found");
    const QString text = QString::fromUtf8(testutil::readFile(csExample));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // slLines holds the raw settings, without blank lines and "#" comments. The tests compare
        // them with the globals they expect from the parsed file.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            slLines << trimmed;
    }
    // The tests below read globals such as gstMenu and gsAppStyleSheet, so the file has to be
    // parsed before they run.
    ReadConfig(csExample);
}

void TestExample::everyKeyword()
{
    QSet<QString> keywords;
    // The loop works on a copy of each line: whatever xs_tok does to its argument, slLines stays
    // whole for the later tests.
    for (QString line : qAsConst(slLines))
        keywords << xs_tok(line, QStringLiteral("=")).toLower();
    const QSet<QString> expected{"style", "icon", "drive",  "window",   "viewer", "norecurse",
                                 "assn",  "menu", "editor", "bookmark", "tab1",   "tab2"};
    // Equal sets fail both ways: on a keyword the example lacks and on one it has beyond this
    // list. Repeated keywords count once.
    QCOMPARE(keywords, expected);
    QVERIFY(!gstDrives.isEmpty());
    QVERIFY(!gmFileAssn.isEmpty());
    // first() needs a list with an entry, hence the isEmpty() check above. Paths are built from
    // the home directory, so the test holds for any user.
    QCOMPARE(gstDrives.first().csRoot, QDir::homePath());
    QCOMPARE(gsViewer, QStringLiteral("x-terminal-emulator -e less"));
    QCOMPARE(gsEditor, QStringLiteral("x-terminal-emulator -e editor"));
    QCOMPARE(gstBookmarks.first().csPath, QDir::homePath() + QStringLiteral("/Documents"));
    QCOMPARE(gstBookmarks.first().csName, QStringLiteral("Documents"));
    QCOMPARE(gslStartTabs1, QStringList{QDir::homePath() + QStringLiteral("/Downloads")});
    QCOMPARE(gslStartTabs2, QStringList{QStringLiteral("/tmp")});
}

void TestExample::everyActionWord()
{
    QSet<int> codes;
    for (const LSMENU &entry : qAsConst(gstMenu)) {
        QVERIFY2(entry.iAction != ActionNone, qPrintable(entry.csLabel));
        codes << entry.iAction;
    }
    const QSet<int> expected{ActionProperties, ActionTotalSize,  ActionChecksum, ActionSeparator,
                             ActionNewDir,     ActionRename,     ActionCopy,     ActionDelete,
                             ActionSendTo,     ActionClipboard,  ActionCompare,  ActionExecute,
                             ActionTerminal,   ActionTerminalEx, ActionMove,     ActionTrash};
    // As with the keywords, the sets must match exactly: dropping an action from the example fails
    // here, and so does adding one that is not listed.
    QCOMPARE(codes, expected);
}

// A menu line keeps only four fields: a command with "=" in it would be cut short silently.
// The commands that need one must carry it, and the others must not.
void TestExample::menuCommandsSurviveSplitting()
{
    const QSet<int> needCommand{ActionSendTo, ActionCompare, ActionTerminal, ActionTerminalEx};
    for (const QString &line : qAsConst(slLines)) {
        // "menu=a=b=c=d" has four "=" signs, one after the keyword and three between the fields. A
        // fifth would have to come from inside a field.
        if (line.startsWith(QLatin1String("menu="), Qt::CaseInsensitive))
            QVERIFY2(line.count(QLatin1Char('=')) <= 4, qPrintable(line));
    }
    for (const LSMENU &entry : qAsConst(gstMenu)) {
        // Checked in both directions: a command where none belongs fails just as a command left
        // out does.
        QCOMPARE(!entry.csCommand.isEmpty(), needCommand.contains(entry.iAction));
        // A separator may go without a label. The message shows csTypes, since the label is empty
        // when this fails.
        QVERIFY2(entry.iAction == ActionSeparator || !entry.csLabel.isEmpty(),
                 qPrintable(entry.csTypes));
    }
}

void TestExample::iconIsTheInstalledOne()
{
    QCOMPARE(gsAppIcon, QStringLiteral("/usr/share/icons/hicolor/scalable/apps/quorvel.svg"));
    // The path is compared before this skip, so that part of the test also runs without the
    // plug-in.
    if (!QImageReader::supportedImageFormats().contains("svg"))
        QSKIP("Qt's SVG image plug-in is not installed");
    const QImage icon(QFINDTESTDATA("../data/quorvel.svg"));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.width(), icon.height());
}

// Qt reports a style sheet it cannot parse only when a widget is polished with it.
void TestExample::styleSheetParses()
{
    // "#NavBar" is the style sheet selector for an object name; the widgets below carry these same
    // names so that the rules apply to them.
    for (const char *name : {"StatusBar", "NavBar", "DriveBar", "Popup", "ReadOnly"})
        QVERIFY2(gsAppStyleSheet.contains(QLatin1Char('#') + QLatin1String(name)), name);

    styleWarnings().clear();
    previous = qInstallMessageHandler(collectStyleWarnings);
    qApp->setStyleSheet(gsAppStyleSheet);
    QWidget window;
    auto *drive = new QPushButton(QStringLiteral("Home"), &window);
    drive->setObjectName(QStringLiteral("DriveBar"));
    auto *nav = new QPushButton(QStringLiteral("usr"), &window);
    nav->setObjectName(QStringLiteral("NavBar"));
    auto *status = new QLabel(QStringLiteral("3 files"), &window);
    status->setObjectName(QStringLiteral("StatusBar"));
    auto *field = new QLineEdit(QStringLiteral("/tmp"), &window);
    field->setObjectName(QStringLiteral("ReadOnly"));
    field->setReadOnly(true);
    QMenu menu;
    menu.setObjectName(QStringLiteral("Popup"));
    menu.addAction(QStringLiteral("Properties"));
    window.show();
    // The menu is not shown, so it has to be polished by hand; the widgets in the window are
    // polished by show().
    menu.ensurePolished();
    QApplication::processEvents();
    // Handler and style sheet are put back before the comparison, because a failing QCOMPARE
    // leaves the function at once and would leave both in place for later tests.
    qInstallMessageHandler(previous);
    qApp->setStyleSheet(QString());
    QCOMPARE(styleWarnings(), QStringList());
}

void TestExample::noRecursePattern_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("proc") << "/proc" << true;
    QTest::newRow("proc entry") << "/proc/1/task" << true;
    QTest::newRow("sys") << "/sys/kernel" << true;
    QTest::newRow("dev") << "/dev" << true;
    QTest::newRow("run") << "/run/user/1000" << true;
    QTest::newRow("home") << "/home/user" << false;
    // This row and the next guard the ends of the pattern: "/home/user/proc" contains "/proc" but
    // not at the start, and "/devel" merely begins with "/dev".
    QTest::newRow("proc inside home") << "/home/user/proc" << false;
    QTest::newRow("name starting with dev") << "/devel" << false;
}

// The disk-usage walk matches the pattern anywhere in the path, without regard to case.
void TestExample::noRecursePattern()
{
    QFETCH(QString, path);
    QFETCH(bool, skipped);
    const QRegularExpression pattern(gsNoRecurse, QRegularExpression::CaseInsensitiveOption);
    // An invalid expression matches nothing, so without this check the rows that expect false
    // would pass for the wrong reason.
    QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
    QCOMPARE(pattern.match(path).hasMatch(), skipped);
}

QTEST_MAIN(TestExample)
#include "tst_example.moc"
