// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef NAMEINDEX_H
#define NAMEINDEX_H

#include <cstddef>
#include <vector>

class QByteArray;
struct FsNode;

// A folder's children by the bytes of their names: a flat table of the nodes themselves, each
// found by its own name, so that a folder of a million entries is indexed with no allocation
// per entry. A node is always filed under the name it has when it is inserted.
class NameIndex
{
public:
    // Room for n names without growing.
    void reserve(size_t n);
    // Files node under its name, in place of any node of that name.
    void insert(FsNode *node);
    // Into an empty index: nodes of names all different, with their names' hashes (hashOf),
    // filed on several threads for a large folder.
    void fillUnique(const std::vector<FsNode *> &nodes, const std::vector<size_t> &hashes);
    static size_t hashOf(const QByteArray &name);
    FsNode *value(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return value(name) != nullptr; }
    void remove(const QByteArray &name);
    void swap(NameIndex &other) noexcept;
    size_t size() const { return iCount; }

private:
    size_t find(const QByteArray &name, size_t hash) const;
    void grow(size_t wanted);
    void place(FsNode *node, size_t hash);

    // Null for a free slot; a removed entry leaves a marker, so that the names filed past it
    // are still found.
    std::vector<FsNode *> vSlots;
    size_t iCount = 0;
    size_t iUsed = 0;
};

#endif
