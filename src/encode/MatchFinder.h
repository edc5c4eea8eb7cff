// Finds earlier occurrences of the bytes at a position within the 4 MiB window. Four-byte
// prefixes lead either into hash chains (fast, for the lower levels) or into binary trees
// sorted by the following bytes (finds every longer match in few steps, for the optimal parse);
// direct tables add two- and three-byte matches at short distances.
//
// Positions are 32-bit "stream positions" chosen by the caller; the finder only needs them to
// grow by one per byte. Before they would wrap, the caller moves them all down with Rebase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct MatchCandidate {
  uint32_t length;
  uint32_t distance;
};

struct MatchFinderConfig {
  bool binaryTree;     // trees instead of chains
  int chainDepth;      // candidates examined per position on the four-byte chain or tree
  uint32_t niceLength; // stop searching once a match this long is found
  int hashBits;        // size of the four-byte head table
  bool shortMatches;   // also look for two- and three-byte matches
};

class MatchFinder {
 public:
  // A chain can list at most this many candidates (lengths strictly grow along the list).
  static constexpr int kMaxCandidates = 260;
  static constexpr uint32_t kNone = 0;
  // Stream positions start here so that 0 can mean "no position".
  static constexpr uint32_t kFirstPosition = 0x400000;

  MatchFinder() = default;
  ~MatchFinder();
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Allocates the tables; false when memory is short.
  bool Init(const MatchFinderConfig& config);

  // The data the positions refer to: stream position p is at data[p - dataBase].
  void SetData(const uint8_t* data, uint32_t dataBase) {
    data_ = data;
    dataBase_ = dataBase;
  }

  // Lists the matches at `pos` with lengths strictly increasing, none longer than `maxLength`,
  // none starting before `historyStart` or farther than the window, and enters `pos` into the
  // tables. `maxLength` >= 4 guarantees the four bytes hashed are data.
  int FindAndInsert(uint32_t pos, uint32_t maxLength, uint32_t historyStart, MatchCandidate* out);
  // Enters `pos` without searching (positions inside an emitted match); the arguments are those
  // of FindAndInsert.
  void Insert(uint32_t pos, uint32_t maxLength, uint32_t historyStart);

  // Moves every stored position down by `amount` (a multiple of the window size); positions
  // below `keepFrom` are dropped.
  void Rebase(uint32_t amount, uint32_t keepFrom);

 private:
  static constexpr int kShortHashBits = 16;

  uint32_t Hash4(const uint8_t* p) const;
  static uint32_t TreeLowest(uint32_t pos, uint32_t historyStart);
  // Walks the tree of `pos` from `candidate`, re-linking it with `pos` as the new root, and
  // lists the matches longer than `best` when `out` is given. Returns the number listed.
  int TreeSearch(uint32_t pos, uint32_t candidate, uint32_t lowest, uint32_t limit, uint32_t best,
                 MatchCandidate* out);

  MatchFinderConfig config_ = {};
  const uint8_t* data_ = nullptr;
  uint32_t dataBase_ = 0;
  uint32_t* head4_ = nullptr;
  uint32_t* head3_ = nullptr;
  uint32_t* head2_ = nullptr;
  // Chains: the previous position with the same four-byte hash, by pos & mask. Trees: two
  // entries per position, the subtrees of smaller and of greater continuations.
  uint32_t* chain_ = nullptr;
};

// Length of the common prefix of a and b, at most `limit`. Eight bytes per step where the
// byte order lets the lowest differing bit tell the first differing byte; it reads nothing
// beyond `limit` bytes of either side.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; n + 8 <= limit; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (uint64_t difference = x ^ y) return n + static_cast<uint32_t>(__builtin_ctzll(difference) >> 3);
  }
#endif
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}
