// Sorting of the atom list into the order used for refinement.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "model/structure.h"

// Reorder the atoms by label suffix letters, then heavier SFAC element first, then suffix
// number; the records' contents are exchanged in place. Rebuilds the connectivity.
void sortAtoms(Structure& ps);

namespace sort_detail {
// Counts of marked places, by prefix sums over a binary tree.
struct PlaceCounter {
    std::vector<uint32_t> tree;
    explicit PlaceCounter(size_t size) : tree(size + 1, 0) {}
    void mark(size_t place) {
        for (size_t n = place + 1; n < tree.size(); n += n & (~n + 1)) ++tree[n];
    }
    size_t before(size_t place) const {  // marked places < place
        size_t count = 0;
        for (size_t n = place; n > 0; n -= n & (~n + 1)) count += tree[n];
        return count;
    }
};

// Where the exchange sort (each place in turn takes every later record with a smaller key,
// by exchange) puts each record: order[n] is the record that ends at place n, in
// O(n log n) plus at most one move per smaller record met. The sort is not
// stable, and the order it leaves among equal keys is part of the result; it follows from
// the records alone: a group of equal keys, taken in list order, turns its first record to
// the end of the group once for every smaller record that follows some record of the group,
// a group gathering its records as it meets them. So each group is played out against a
// count of the smaller records between its members instead of by n² exchanges.
}  // namespace sort_detail

template <class Key, class Less>
std::vector<size_t> exchangeSortOrder(const std::vector<Key>& keys, Less comesBefore) {
    const size_t count = keys.size();
    std::vector<size_t> byKey(count);
    for (size_t n = 0; n < count; ++n) byKey[n] = n;
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](size_t a, size_t b) { return comesBefore(keys[a], keys[b]); });
    std::vector<size_t> order;
    order.reserve(count);
    sort_detail::PlaceCounter smaller(count);
    std::deque<size_t> group;
    for (size_t first = 0, last; first < count; first = last) {
        last = first + 1;
        while (last < count && !comesBefore(keys[byKey[first]], keys[byKey[last]])) ++last;
        group.clear();
        auto turn = [&](size_t from, size_t to) {  // the smaller records in places [from, to)
            if (group.empty()) return;
            size_t turns = (smaller.before(to) - smaller.before(from)) % group.size();
            for (; turns > 0; --turns) {
                group.push_back(group.front());
                group.pop_front();
            }
        };
        for (size_t k = first; k < last; ++k) {
            if (k > first) turn(byKey[k - 1] + 1, byKey[k]);
            group.push_back(byKey[k]);
        }
        turn(byKey[last - 1] + 1, count);
        order.insert(order.end(), group.begin(), group.end());
        for (size_t k = first; k < last; ++k) smaller.mark(byKey[k]);
    }
    return order;
}
