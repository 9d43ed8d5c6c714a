// SPDX-License-Identifier: GPL-2.0-or-later
// A folder's index of its children by name: every name filed is found, a removed one is not,
// and the names filed past a removed one stay found, however the table grows or is refilled.

#include <memory>
#include <vector>

#include <QtTest>

#include "fsnode.h"
#include "nameindex.h"

class TestNameIndex : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatWasFiledAndNothingElse_data();
    void findsWhatWasFiledAndNothingElse();
    void removedNamesLeaveTheOthersFound();
    void renamedNodeIsFoundByItsNewName();
};

namespace {

std::vector<std::unique_ptr<FsNode>> nodes(int n, const char *prefix = "f")
{
    std::vector<std::unique_ptr<FsNode>> made;
    for (int i = 0; i < n; ++i) {
        auto node = std::make_unique<FsNode>();
        node->entry.name = QByteArray(prefix) + QByteArray::number(i);
        made.push_back(std::move(node));
    }
    return made;
}

std::vector<FsNode *> pointers(const std::vector<std::unique_ptr<FsNode>> &made)
{
    std::vector<FsNode *> all;
    for (const auto &node : made)
        all.push_back(node.get());
    return all;
}

} // namespace

void TestNameIndex::findsWhatWasFiledAndNothingElse_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("together");
    QTest::newRow("one by one, growing") << 5000 << false;
    QTest::newRow("a small read at once") << 3 << true;
    // Past the size that files them on several threads.
    QTest::newRow("a large read at once") << 40000 << true;
}

void TestNameIndex::findsWhatWasFiledAndNothingElse()
{
    QFETCH(int, count);
    QFETCH(bool, together);
    const auto made = nodes(count);
    NameIndex index;
    if (together) {
        std::vector<size_t> hashes;
        for (const auto &node : made)
            hashes.push_back(NameIndex::hashOf(node->entry.name));
        index.fillUnique(pointers(made), hashes);
    } else {
        for (const auto &node : made)
            index.insert(node.get());
    }
    QCOMPARE(index.size(), size_t(count));
    for (const auto &node : made)
        QCOMPARE(index.value(node->entry.name), node.get());
    QVERIFY(!index.contains("g0"));
    QVERIFY(!index.contains(QByteArray("f") + QByteArray::number(count)));
    QVERIFY(!index.contains(QByteArray()));
}

// Removing half and filing others again, several rounds, reuses the removed slots and rebuilds
// the table, without losing a name filed behind a removed one.
void TestNameIndex::removedNamesLeaveTheOthersFound()
{
    const auto first = nodes(2000);
    const auto second = nodes(2000, "g");
    NameIndex index;
    for (const auto &node : first)
        index.insert(node.get());
    for (int round = 0; round < 4; ++round) {
        for (size_t i = size_t(round % 2); i < first.size(); i += 2)
            index.remove(first[i]->entry.name);
        for (size_t i = size_t(round % 2); i < second.size(); i += 2)
            index.insert(second[i].get());
        for (size_t i = 0; i < first.size(); ++i) {
            const bool gone = i % 2 == size_t(round % 2);
            QCOMPARE(index.value(first[i]->entry.name), gone ? nullptr : first[i].get());
            if (gone)
                index.insert(first[i].get());
        }
        for (size_t i = size_t(round % 2); i < second.size(); i += 2) {
            QCOMPARE(index.value(second[i]->entry.name), second[i].get());
            index.remove(second[i]->entry.name);
            QVERIFY(!index.contains(second[i]->entry.name));
        }
        QCOMPARE(index.size(), first.size());
    }
    index.remove("never filed");
    QCOMPARE(index.size(), first.size());
}

void TestNameIndex::renamedNodeIsFoundByItsNewName()
{
    auto made = nodes(10);
    NameIndex index;
    for (const auto &node : made)
        index.insert(node.get());
    index.remove("f3");
    made[3]->entry.name = "renamed";
    index.insert(made[3].get());
    QVERIFY(!index.contains("f3"));
    QCOMPARE(index.value("renamed"), made[3].get());
    // Filed again under a name it holds already: still one entry.
    index.insert(made[3].get());
    QCOMPARE(index.size(), size_t(10));
    NameIndex other;
    other.swap(index);
    QCOMPARE(other.value("renamed"), made[3].get());
    QVERIFY(!index.contains("renamed"));
    QCOMPARE(index.size(), size_t(0));
}

QTEST_APPLESS_MAIN(TestNameIndex)
#include "tst_nameindex.moc"
