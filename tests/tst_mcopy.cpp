/*
 * Checks a modal dialog that asks for a copy destination: first its initial state, then what it
 * leaves in csCopyTo for the different ways of closing it. The second test is table-driven: a
 * callback registered beforehand types into the dialog and closes it while exec() is running. The
 * result is read from the dialog object afterwards, so that object has to outlive exec().
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "mcopy.h"
#include "testutil.h"

class TestMCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void result_data();
    void result();
};

void TestMCopy::initTestCase()
{
    testutil::installQuietHandler();
}

void TestMCopy::form()
{
    // The parent is declared first so that it is destroyed last. The dialog then leaves the
    // parent's child list before the parent could try to delete an object that lives on the stack.
    QWidget parent;
    MCopy dialog(&parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Copy selected items to:"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(), QString());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->isDefault());
    QVERIFY(dialog.csCopyTo.isNull());
}

// What the caller reads after exec(): the text as typed after OK, empty after Cancel, null after
// Escape or the close button.
void TestMCopy::result_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    // QString treats null and empty as equal, so comparing with "expected" cannot tell Cancel from
    // Escape. This column carries the difference.
    QTest::addColumn<bool>("isNull");

    QTest::newRow("OK passes the text on") << "/tmp/x"
                                           << "OK"
                                           << "/tmp/x" << false;
    QTest::newRow("OK keeps blanks") << "  a b  "
                                     << "OK"
                                     << "  a b  " << false;
    QTest::newRow("OK with an empty line is empty, as Cancel") << ""
                                                               << "OK"
                                                               << "" << false;
    QTest::newRow("Cancel is empty") << "/tmp/x"
                                     << "Cancel"
                                     << "" << false;
    QTest::newRow("Return in the line accepts") << "rel/dir"
                                                << "Return"
                                                << "rel/dir" << false;
    QTest::newRow("Escape leaves it null") << "/tmp/x"
                                           << "Escape" << QString() << true;
    QTest::newRow("the close button leaves it null") << "/tmp/x"
                                                     << "close" << QString() << true;
}

void TestMCopy::result()
{
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(bool, isNull);
    QWidget parent;
    auto *dialog = new MCopy(&parent);
    bool bSeen = false;
    // exec() blocks until the dialog closes, so the callback must be registered before it.
    testutil::whenModal([&](QWidget *w) {
        bSeen = w == dialog;
        auto *line = w->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        QTest::keyClicks(line, typed);
        // Return and Escape are sent to the line edit as keys, while "OK" and "Cancel" reach the
        // last branch and are pressed as buttons.
        if (action == QLatin1String("Return"))
            QTest::keyClick(line, Qt::Key_Return);
        else if (action == QLatin1String("Escape"))
            QTest::keyClick(line, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            w->close();
        else
            QVERIFY(testutil::press(w, action));
    });
    dialog->exec();

    QVERIFY(bSeen);
    QCOMPARE(dialog->csCopyTo, expected);
    QCOMPARE(dialog->csCopyTo.isNull(), isNull);
    delete dialog;
}

QTEST_MAIN(TestMCopy)
#include "tst_mcopy.moc"
