// SPDX-License-Identifier: GPL-2.0-or-later
#include "nameindex.h"

#include <utility>

#include <QHash>

#include "dirreader.h"
#include "fsnode.h"

namespace {

// The marker of a removed entry: never a node's address.
FsNode *const removed = reinterpret_cast<FsNode *>(alignof(FsNode));

// The slots for n names at most half full: a miss ends at a free slot after few steps.
size_t slotsFor(size_t n)
{
    size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    return slots;
}

} // namespace

size_t NameIndex::hashOf(const QByteArray &name)
{
    return size_t(qHash(name));
}

void NameIndex::reserve(size_t n)
{
    const size_t wanted = slotsFor(n);
    if (wanted > vSlots.size())
        grow(wanted);
}

void NameIndex::grow(size_t wanted)
{
    std::vector<FsNode *> old(wanted, nullptr);
    old.swap(vSlots);
    iCount = 0;
    iUsed = 0;
    for (FsNode *node : old) {
        if (node && node != removed)
            place(node, hashOf(node->entry.name));
    }
}

// The slot that holds name, or the free slot where it would go.
size_t NameIndex::find(const QByteArray &name, size_t hash) const
{
    const size_t mask = vSlots.size() - 1;
    size_t firstRemoved = size_t(-1);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        FsNode *node = vSlots[i];
        if (!node)
            return firstRemoved != size_t(-1) ? firstRemoved : i;
        if (node == removed) {
            if (firstRemoved == size_t(-1))
                firstRemoved = i;
        } else if (node->entry.name == name) {
            return i;
        }
    }
}

void NameIndex::place(FsNode *node, size_t hash)
{
    const size_t slot = find(node->entry.name, hash);
    FsNode *&at = vSlots[slot];
    if (!at)
        ++iUsed;
    if (!at || at == removed)
        ++iCount;
    at = node;
}

void NameIndex::insert(FsNode *node)
{
    // Rebuilt at most a quarter full, without the removal markers: a table that churns near half
    // full is not rebuilt at every step.
    if (2 * (iUsed + 1) > vSlots.size())
        grow(slotsFor(2 * (iCount + 1)));
    place(node, hashOf(node->entry.name));
}

// Names all different need no comparing: each node takes the first free slot from its hash on,
// claimed atomically, so that the chunks go in beside each other.
void NameIndex::fillUnique(const std::vector<FsNode *> &nodes, const std::vector<size_t> &hashes)
{
    if (iUsed != 0) {
        for (FsNode *node : nodes)
            insert(node);
        return;
    }
    reserve(nodes.size());
    const size_t mask = vSlots.size() - 1;
    FsNode **slots = vSlots.data();
    DirReader::forChunks(nodes.size(), [&](size_t begin, size_t end) {
        for (size_t n = begin; n < end; ++n) {
            for (size_t i = hashes[n] & mask;; i = (i + 1) & mask) {
                FsNode *expected = nullptr;
                if (__atomic_compare_exchange_n(&slots[i], &expected, nodes[n], false,
                                                __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                    break;
            }
        }
    });
    iCount = iUsed = nodes.size();
}

FsNode *NameIndex::value(const QByteArray &name) const
{
    if (vSlots.empty())
        return nullptr;
    FsNode *node = vSlots[find(name, hashOf(name))];
    return node == removed ? nullptr : node;
}

void NameIndex::remove(const QByteArray &name)
{
    if (vSlots.empty())
        return;
    FsNode *&at = vSlots[find(name, hashOf(name))];
    if (!at || at == removed)
        return;
    at = removed;
    --iCount;
}

void NameIndex::swap(NameIndex &other) noexcept
{
    vSlots.swap(other.vSlots);
    std::swap(iCount, other.iCount);
    std::swap(iUsed, other.iUsed);
}
