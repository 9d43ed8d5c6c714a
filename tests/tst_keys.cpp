#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "commandutil.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

// The command keys of both views over a scratch tree (H is the tree root):
//   H/{apps/, docs/, a.txt, b.txt, run.sh, s1.sh, s2.sh (recorders)}
class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandKeys_data();
    void commandKeys();
    void keyTarget_data();
    void keyTarget();
    void otherKeysReachTheView_data();
    void otherKeysReachTheView();
    void otherKeysNotTaken_data();
    void otherKeysNotTaken();

private:
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    QWidget *view(const QString &name) const;

    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    QString home;
};

void TestKeys::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestKeys::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    home = QFileInfo(tmp->path()).canonicalFilePath() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(h("apps")));
    QVERIFY(QDir().mkpath(h("docs")));
    QVERIFY(testutil::writeFile(h("a.txt"), "a"));
    QVERIFY(testutil::writeFile(h("b.txt"), "b"));
    for (const char *name : {"run.sh", "s1.sh", "s2.sh"})
        QVERIFY(cmdutil::writeRecorder(h(QLatin1String(name))));
    gstDrives = {{home, QStringLiteral("Home")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    QVERIFY(cmdutil::waitForList(panel, home));
    QTRY_VERIFY(cmdutil::listRow(panel, "s2.sh").isValid());
}

void TestKeys::cleanup()
{
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    delete tmp;
    tmp = nullptr;
}

QWidget *TestKeys::view(const QString &name) const
{
    if (name == QLatin1String("tree"))
        return panel->pTree;
    return panel->pList;
}

void TestKeys::commandKeys_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("shown");
    struct Row
    {
        const char *name;
        int key;
        const char *className;
        const char *shown;
    };
    // run.sh is selected in the list: the one-item commands act on it, in either view.
    const Row rows[] = {
        {"C", Qt::Key_C, "MCopy", ""},
        {"N", Qt::Key_N, "DialogNewDir", "@H"},
        {"P", Qt::Key_P, "MProperties", "@H/run.sh"},
        {"R", Qt::Key_R, "Rename", "run.sh"},
        {"S", Qt::Key_S, "DialogFileSize", "@H/run.sh"},
        {"X", Qt::Key_X, "", ""},
        {"Delete", Qt::Key_Delete, "QMessageBox", "Delete selected files in folder: \n\n@H"},
    };
    const QPair<const char *, int> mods[]
        = {{"", Qt::NoModifier}, {"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}};
    for (const char *v : {"list", "tree"}) {
        for (const auto &mod : mods) {
            for (const Row &row : rows) {
                QTest::addRow("%s %s%s", v, mod.first, row.name)
                    << QString::fromLatin1(v) << row.key << mod.second
                    << QString::fromLatin1(row.className) << QString::fromLatin1(row.shown);
            }
        }
    }
}

// Each key reaches its command whatever modifier is held; X starts the selected script.
void TestKeys::commandKeys()
{
    QFETCH(QString, view);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, className);
    QFETCH(QString, shown);
    shown.replace(QLatin1String("@H"), home);
    QVERIFY(cmdutil::selectRows(panel, {"run.sh"}));
    QVERIFY(cmdutil::focusView(panel, this->view(view)));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool bShown = false;
    cmdutil::Answerer answerer([&](QWidget *w) {
        bShown = QTest::qWaitFor([&] {
            return shown.isEmpty() || cmdutil::widgetTexts(w).contains(shown)
                   || testutil::messageText(w) == shown;
        });
        testutil::press(w, QStringLiteral("No"));
    });
    QTest::keyClick(this->view(view), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (className.isEmpty()) {
        QTRY_VERIFY(QFile::exists(h("run.sh.out")));
        QCOMPARE(cmdutil::recorded(h("run.sh")), QStringList{home});
        QCOMPARE(answerer.seen.size(), 0);
    } else {
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().className, className);
        QVERIFY2(bShown, qPrintable(shown));
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(QFileInfo::exists(h("run.sh")));
}

void TestKeys::keyTarget_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("treeClicked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing selected: the current directory") << QStringList{} << "" << false << "";
    QTest::newRow("one row") << QStringList{"a.txt"} << "" << false << "a.txt";
    QTest::newRow("the .. row counts like any other") << QStringList{".."} << "" << false << "..";
    QTest::newRow("several rows: the current one")
        << QStringList{"s2.sh", "s1.sh", "b.txt"} << "s1.sh" << false << "s1.sh";
    QTest::newRow("several rows, current not selected: the first shown")
        << QStringList{"s2.sh", "b.txt"} << "a.txt" << false << "b.txt";
    // The tree's menu moved the current directory while the list still shows the old one.
    QTest::newRow("after a right-click in the tree: the row's own path")
        << QStringList{"a.txt"} << "" << true << "a.txt";
}

// The path the one-item commands get, read from the properties dialog that P opens.
void TestKeys::keyTarget()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    QFETCH(bool, treeClicked);
    QFETCH(QString, expected);
    QVERIFY(cmdutil::selectRows(panel, rows));
    if (treeClicked)
        panel->csCurrent = h("docs");
    if (!current.isEmpty())
        panel->pList->selectionModel()->setCurrentIndex(cmdutil::listRow(panel, current),
                                                        QItemSelectionModel::NoUpdate);
    QVERIFY(cmdutil::focusView(panel, panel->pList));
    QString path;
    cmdutil::Answerer answerer([&](QWidget *w) {
        if (auto *edit = w->findChild<QLineEdit *>())
            path = edit->text();
    });
    QTest::keyClick(panel->pList, Qt::Key_P);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, QStringLiteral("MProperties"));
    QCOMPARE(path, expected.isEmpty() ? home : h(expected));
}

void TestKeys::otherKeysReachTheView_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The list shows its rows in directory order: the arrows start on the middle row, and "+1"
    // and "-1" name the rows next to it.
    QTest::newRow("list Down") << "list" << int(Qt::Key_Down) << ""
                               << "+1";
    QTest::newRow("list Up") << "list" << int(Qt::Key_Up) << ""
                             << "-1";
    QTest::newRow("list A searches") << "list" << int(Qt::Key_A) << "s1.sh"
                                     << "a";
    QTest::newRow("list Return activates") << "list" << int(Qt::Key_Return) << "b.txt"
                                           << "b.txt";
    QTest::newRow("tree Down") << "tree" << int(Qt::Key_Down) << "apps"
                               << "docs";
    QTest::newRow("tree A searches") << "tree" << int(Qt::Key_A) << "docs"
                                     << "apps";
    QTest::newRow("tree Return activates") << "tree" << int(Qt::Key_Return) << "docs"
                                           << "docs";
}

// Arrows move the current row, a letter searches, Return activates: the view's own handling.
void TestKeys::otherKeysReachTheView()
{
    QFETCH(QString, view);
    QFETCH(int, key);
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto *v = static_cast<QAbstractItemView *>(this->view(view));
    const bool bTree = view == QLatin1String("tree");
    myFileSystemModel *model = bTree ? panel->pTreeModel : panel->pListModel;
    if (bTree) {
        panel->setTreePath(h(from));
    } else {
        const QModelIndex root = v->rootIndex();
        if (from.isEmpty())
            from = model->fileName(model->index(model->rowCount(root) / 2, 0, root));
        QVERIFY(cmdutil::selectRows(panel, {from}));
        const QModelIndex start = v->currentIndex();
        if (to.startsWith(QLatin1Char('+')) || to.startsWith(QLatin1Char('-')))
            to = model->fileName(start.sibling(start.row() + to.toInt(), 0));
    }
    QVERIFY(cmdutil::focusView(panel, v));
    QSignalSpy activated(v, &QAbstractItemView::activated);
    cmdutil::Answerer answerer;
    QTest::keyClick(v, Qt::Key(key), Qt::NoModifier);
    const QString current = model->fileName(v->currentIndex());
    if (to.size() == 1)
        QVERIFY2(current.startsWith(to), qPrintable(current));
    else
        QCOMPARE(current, to);
    QCOMPARE(activated.count(), key == Qt::Key_Return ? 1 : 0);
    QCOMPARE(answerer.seen.size(), 0);
    if (bTree)
        QCOMPARE(panel->csCurrent, h(to));
}

void TestKeys::otherKeysNotTaken_data()
{
    QTest::addColumn<int>("key");
    for (int key : {int(Qt::Key_A), int(Qt::Key_D), int(Qt::Key_Return), int(Qt::Key_F5),
                    int(Qt::Key_Backspace), int(Qt::Key_Down)})
        QTest::addRow("%s", qPrintable(QKeySequence(key).toString())) << key;
}

// Keys outside the table are handed back untouched: not taken, accepted state unchanged.
void TestKeys::otherKeysNotTaken()
{
    QFETCH(int, key);
    for (bool bAccepted : {false, true}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        event.setAccepted(bAccepted);
        QVERIFY(!panel->mykeyPressEvent(&event));
        QCOMPARE(event.isAccepted(), bAccepted);
    }
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
