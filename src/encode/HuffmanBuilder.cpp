#include "encode/HuffmanBuilder.h"

#include <algorithm>
#include <vector>

namespace {

struct MergeItem {
  uint64_t weight;
  int symbol;  // a leaf's symbol, or -1 for a package of two items of the deeper list
};

}  // namespace

// Package-merge: list d holds the leaves merged with the packages formed by pairing the items
// of list d + 1. Taking the cheapest 2n - 2 items of the top list, a symbol's code length is
// the number of selected items that contain it. Since packages are built from consecutive pairs
// and merging keeps their order, the selected items of each list are always a prefix, so the
// count needs only the leaf and package numbers of those prefixes.
void BuildCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths) {
  std::vector<MergeItem> leaves;
  for (int i = 0; i < count; ++i) {
    lengths[i] = 0;
    if (frequencies[i] != 0) leaves.push_back({frequencies[i], i});
  }
  int used = static_cast<int>(leaves.size());
  if (used == 0) return;
  if (used == 1) {
    lengths[leaves[0].symbol] = 1;
    return;
  }
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const MergeItem& a, const MergeItem& b) { return a.weight < b.weight; });

  std::vector<std::vector<MergeItem>> lists(maxLength);
  lists[maxLength - 1] = leaves;
  for (int depth = maxLength - 2; depth >= 0; --depth) {
    const std::vector<MergeItem>& deeper = lists[depth + 1];
    std::vector<MergeItem> packages;
    for (size_t i = 0; i + 1 < deeper.size(); i += 2) {
      packages.push_back({deeper[i].weight + deeper[i + 1].weight, -1});
    }
    std::vector<MergeItem>& merged = lists[depth];
    merged.reserve(leaves.size() + packages.size());
    size_t a = 0, b = 0;
    while (a < leaves.size() || b < packages.size()) {
      if (b >= packages.size() || (a < leaves.size() && leaves[a].weight <= packages[b].weight)) {
        merged.push_back(leaves[a++]);
      } else {
        merged.push_back(packages[b++]);
      }
    }
  }
  size_t take = static_cast<size_t>(2 * used - 2);
  for (int depth = 0; depth < maxLength && take > 0; ++depth) {
    const std::vector<MergeItem>& list = lists[depth];
    size_t packagesTaken = 0;
    for (size_t i = 0; i < take && i < list.size(); ++i) {
      if (list[i].symbol >= 0) {
        ++lengths[list[i].symbol];
      } else {
        ++packagesTaken;
      }
    }
    take = 2 * packagesTaken;
  }
}

void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int perLength[16] = {};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i] & 15];
  perLength[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int n = 1; n < 16; ++n) {
    code = (code + perLength[n - 1]) << 1;
    next[n] = code;
  }
  for (int i = 0; i < count; ++i) {
    int n = lengths[i] & 15;
    codes[i] = n == 0 ? 0 : static_cast<uint16_t>(next[n]++);
  }
}
