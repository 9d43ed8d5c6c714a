// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "testutil.h"

class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void tokWalksFields();
    void tokWithoutDelimiter();
    void formatBytes_data();
    void formatBytes();
    void upOneLevel_data();
    void upOneLevel();
    void permissions_data();
    void permissions();
    void splitCommand_data();
    void splitCommand();
};

void TestHelpers::tokWalksFields()
{
    // xs_tok cuts the first field off text, which it changes in place, and drops the blanks around
    // the delimiter: "a = b = c" yields a and leaves "b = c". The last field empties text, and a
    // further call yields an empty string.
    QString text = QStringLiteral("a = b = c");
    const QString eq = QStringLiteral("=");
    QCOMPARE(xs_tok(text, eq), QStringLiteral("a"));
    QCOMPARE(text, QStringLiteral("b = c"));
    QCOMPARE(xs_tok(text, eq), QStringLiteral("b"));
    QCOMPARE(text, QStringLiteral("c"));
    QCOMPARE(xs_tok(text, eq), QStringLiteral("c"));
    QCOMPARE(text, QString());
    QCOMPARE(xs_tok(text, eq), QString());
}

void TestHelpers::tokWithoutDelimiter()
{
    // With no delimiter found, the whole text comes back with its outer blanks kept, and text is
    // still emptied.
    QString text = QStringLiteral("  blanks around  ");
    QCOMPARE(xs_tok(text, QStringLiteral("=")), QStringLiteral("  blanks around  "));
    QVERIFY(text.isEmpty());
}

void TestHelpers::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-5) << "0 Bytes";
    QTest::newRow("zero") << qint64(0) << "0 Bytes";
    QTest::newRow("one") << qint64(1) << "1 Bytes";
    QTest::newRow("1023") << qint64(1023) << "1023 Bytes";
    // Exact multiples print without decimals. Otherwise unit and decimals follow from the quotient
    // before rounding: 10238 / 1024 = 9.998 keeps two decimals and gives 10.00KB, and 1048575
    // stays in KB as 1024KB.
    QTest::newRow("1024") << qint64(1024) << "1KB";
    QTest::newRow("1025") << qint64(1025) << "1.00KB";
    QTest::newRow("1536") << qint64(1536) << "1.50KB";
    QTest::newRow("10238") << qint64(10238) << "10.00KB";
    QTest::newRow("10752") << qint64(10752) << "10.5KB";
    QTest::newRow("102400") << qint64(102400) << "100KB";
    QTest::newRow("1048575") << qint64(1048575) << "1024KB";
    QTest::newRow("5000000") << qint64(5000000) << "4.77MB";
    QTest::newRow("123456789") << qint64(123456789) << "118MB";
    QTest::newRow("3 GiB") << (qint64(3) << 30) << "3GB";
    QTest::newRow("2^60+1") << ((qint64(1) << 60) + 1) << "1.00EB";
}

void TestHelpers::formatBytes()
{
    QFETCH(qint64, bytes);
    // German writes a decimal comma, so the expected points show that the result does not follow
    // the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    QTEST(FormatBytes(bytes), "text");
    QLocale::setDefault(QLocale::c());
}

void TestHelpers::upOneLevel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("two levels") << "/home/user"
                                << "/home";
    QTest::newRow("one level") << "/home"
                               << "/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("trailing slash") << "/home/user/"
                                    << "/home/user";
    QTest::newRow("relative") << "a/b"
                              << "a";
    QTest::newRow("no slash") << "a"
                              << "a";
    QTest::newRow("empty") << ""
                           << "/";
}

void TestHelpers::upOneLevel()
{
    QFETCH(QString, path);
    QTEST(xs_UpOneLevel(path), "parent");
}

void TestHelpers::permissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("digits");
    QTest::newRow("0750") << 0750 << "750";
    QTest::newRow("0007") << 0007 << "007";
    QTest::newRow("0644") << 0644 << "644";
    QTest::newRow("0755") << 0755 << "755";
    QTest::newRow("0000") << 0000 << "000";
    QTest::newRow("0044") << 0044 << "044";
    // Just the nine permission bits are printed, so 04711 loses its leading 4.
    QTest::newRow("setuid not shown") << 04711 << "711";
}

void TestHelpers::permissions()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    // The mode must be on a real file, because the helper reads it through QFileInfo.
    QVERIFY(testutil::writeFile(path, "data", mode));
    QTEST(xs_formatPermisions(QFileInfo(path)), "digits");
}

void TestHelpers::splitCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("program alone") << "/usr/bin/prog" << QStringList{"/usr/bin/prog"};
    QTest::newRow("arguments") << "diff -u -r" << QStringList{"diff", "-u", "-r"};
    QTest::newRow("two spaces") << "a  b" << QStringList{"a", "b"};
    // Only the space separates words; a tab is an ordinary character.
    QTest::newRow("tab stays in word") << "a b\tc" << QStringList{"a", "b\tc"};
    QTest::newRow("trailing blanks") << "a b   " << QStringList{"a", "b"};
}

void TestHelpers::splitCommand()
{
    QFETCH(QString, line);
    QTEST(xs_splitCommand(line), "words");
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
