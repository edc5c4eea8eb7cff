#include "encode/MatchFinder.h"

#include <cstring>
#include <new>

#include "encode/LzSymbols.h"

namespace {

constexpr uint32_t kChainMask = lz::kWindowSize - 1;

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

template <typename T>
T* AllocZeroed(size_t count) {
  T* block = new (std::nothrow) T[count];
  if (block != nullptr) std::memset(block, 0, count * sizeof(T));
  return block;
}

}  // namespace

MatchFinder::~MatchFinder() {
  delete[] head4_;
  delete[] head3_;
  delete[] head2_;
  delete[] chain_;
}

bool MatchFinder::Init(const MatchFinderConfig& config) {
  config_ = config;
  head4_ = AllocZeroed<uint32_t>(size_t{1} << config.hashBits);
  head3_ = AllocZeroed<uint32_t>(size_t{1} << kShortHashBits);
  head2_ = AllocZeroed<uint32_t>(size_t{1} << kShortHashBits);
  chain_ = AllocZeroed<uint32_t>(size_t{lz::kWindowSize} * (config.binaryTree ? 2 : 1));
  return head4_ != nullptr && head3_ != nullptr && head2_ != nullptr && chain_ != nullptr;
}

uint32_t MatchFinder::Hash4(const uint8_t* p) const {
  return (Read32(p) * 2654435761u) >> (32 - config_.hashBits);
}

static uint32_t Hash3(const uint8_t* p) {
  return ((p[0] | (p[1] << 8) | (p[2] << 16)) * 506832829u) >> 16;
}

static uint32_t Hash2(const uint8_t* p) { return p[0] | (p[1] << 8); }

int MatchFinder::FindAndInsert(uint32_t pos, uint32_t maxLength, uint32_t historyStart,
                               MatchCandidate* out) {
  const uint8_t* cur = data_ + (pos - dataBase_);
  uint32_t lowest = pos - historyStart < lz::kMaxDistance ? historyStart : pos - lz::kMaxDistance;
  int found = 0;
  uint32_t best = 1;

  uint32_t h4 = Hash4(cur);
  uint32_t c;
  if (config_.shortMatches) {
    // Two-byte matches pay only as the short-distance code, three-byte ones only while the
    // distance needs no length bonus; longer ones come from the chain or tree.
    uint32_t h2 = Hash2(cur);
    uint32_t h3 = Hash3(cur);
    c = head2_[h2];
    if (c != kNone && c >= lowest && pos - c <= lz::kMaxShortDistance) {
      uint32_t len = CommonLength(cur, data_ + (c - dataBase_), maxLength);
      if (len >= 2) {
        out[found++] = {len, pos - c};
        best = len;
      }
    }
    c = head3_[h3];
    if (c != kNone && c >= lowest && pos - c < 0x2000) {
      uint32_t len = CommonLength(cur, data_ + (c - dataBase_), maxLength);
      if (len > best && len >= 3) {
        out[found++] = {len, pos - c};
        best = len;
      }
    }
    head2_[h2] = pos;
    head3_[h3] = pos;
  }

  c = head4_[h4];
  head4_[h4] = pos;
  uint32_t nice = config_.niceLength < maxLength ? config_.niceLength : maxLength;
  if (config_.binaryTree) {
    return found + TreeSearch(pos, c, TreeLowest(pos, lowest), nice, best, out + found);
  }
  chain_[pos & kChainMask] = c;
  if (best >= maxLength) return found;
  for (int depth = config_.chainDepth; depth > 0 && c != kNone && c >= lowest; --depth) {
    const uint8_t* candidate = data_ + (c - dataBase_);
    if (candidate[best] == cur[best] && Read32(candidate) == Read32(cur)) {
      uint32_t len = 4 + CommonLength(cur + 4, candidate + 4, maxLength - 4);
      if (len > best) {
        out[found++] = {len, pos - c};
        best = len;
        if (len >= nice) break;
      }
    }
    uint32_t next = chain_[c & kChainMask];
    if (next >= c) break;  // the slot was reused by a newer position: the chain ends here
    c = next;
  }
  return found;
}

// The tree of a hash bucket orders its positions by the bytes that follow them; inserting the
// newest position as the root splits the old tree into the part that sorts below it and the
// part above, and the walk down that split meets the longest matches on its way. A walk that
// stops early (depth or history exhausted) just cuts off the older positions.
// A tree node lives in the slot of its position modulo the window, so the position exactly a
// window back shares the new root's slot and must stay out of reach.
uint32_t MatchFinder::TreeLowest(uint32_t pos, uint32_t historyStart) {
  uint32_t lowest = pos - lz::kWindowSize + 1;
  return historyStart > lowest ? historyStart : lowest;
}

int MatchFinder::TreeSearch(uint32_t pos, uint32_t candidate, uint32_t lowest, uint32_t limit,
                            uint32_t best, MatchCandidate* out) {
  const uint8_t* cur = data_ + (pos - dataBase_);
  uint32_t* smaller = chain_ + 2 * size_t(pos & kChainMask);  // gets the next smaller subtree
  uint32_t* greater = smaller + 1;
  uint32_t smallerLength = 0, greaterLength = 0;
  int found = 0;
  for (int depth = config_.chainDepth;; --depth) {
    if (depth == 0 || candidate == kNone || candidate < lowest || candidate >= pos) {
      *smaller = *greater = kNone;
      return found;
    }
    uint32_t* pair = chain_ + 2 * size_t(candidate & kChainMask);
    const uint8_t* match = data_ + (candidate - dataBase_);
    uint32_t len = smallerLength < greaterLength ? smallerLength : greaterLength;
    len += CommonLength(match + len, cur + len, limit - len);
    if (len > best && out != nullptr) {
      out[found++] = {len, pos - candidate};
      best = len;
    }
    if (len >= limit) {
      // Equal as far as we look: the candidate's subtrees become the new root's.
      *smaller = pair[0];
      *greater = pair[1];
      return found;
    }
    if (match[len] < cur[len]) {
      *smaller = candidate;
      smaller = pair + 1;
      candidate = *smaller;
      smallerLength = len;
    } else {
      *greater = candidate;
      greater = pair;
      candidate = *greater;
      greaterLength = len;
    }
  }
}

void MatchFinder::Insert(uint32_t pos, uint32_t maxLength, uint32_t historyStart) {
  const uint8_t* cur = data_ + (pos - dataBase_);
  if (config_.shortMatches) {
    head2_[Hash2(cur)] = pos;
    head3_[Hash3(cur)] = pos;
  }
  uint32_t h4 = Hash4(cur);
  uint32_t c = head4_[h4];
  head4_[h4] = pos;
  if (config_.binaryTree) {
    uint32_t limit = config_.niceLength < maxLength ? config_.niceLength : maxLength;
    TreeSearch(pos, c, TreeLowest(pos, historyStart), limit, 0, nullptr);
    return;
  }
  chain_[pos & kChainMask] = c;
}

void MatchFinder::Rebase(uint32_t amount, uint32_t keepFrom) {
  auto move = [amount, keepFrom](uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      table[i] = table[i] >= keepFrom ? table[i] - amount : kNone;
    }
  };
  move(head4_, size_t{1} << config_.hashBits);
  move(head3_, size_t{1} << kShortHashBits);
  move(head2_, size_t{1} << kShortHashBits);
  move(chain_, size_t{lz::kWindowSize} * (config_.binaryTree ? 2 : 1));
}
