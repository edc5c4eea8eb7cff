// Turns parsed tokens into LZ blocks: picks each match's coding the way the unpacker will read
// it, builds the four Huffman tables from the real symbol counts, decides where new tables pay,
// and writes headers, symbols and end-of-file markers.
//
// The coder mirrors exactly the part of the unpacker's state that survives between blocks and
// between solid files: the repeated distances and last match, the previous code lengths (which
// are also the tables in force), whether those tables are valid, and the last low digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/BitWriter.h"
#include "encode/LzSymbols.h"
#include "encode/LzTableCoder.h"

// One parsed item: a literal (length 0, `value` the byte), a match (`value` the distance), or a
// filter definition (length kFilterToken, `value` the number the block coder gave its record).
constexpr uint32_t kFilterToken = 1;
struct LzToken {
  uint32_t length;
  uint32_t value;
};

// Approximate bit costs of items, taken from the tables of the last block, for the parser.
class LzPrices {
 public:
  LzPrices() { SetDefaults(); }
  void SetDefaults();
  void SetFromLengths(const uint8_t* lengths);

  uint32_t Literal(uint8_t byte) const { return main_[byte]; }
  // Cost of a match that `state.CanCode` accepts, coded as the block coder will code it.
  uint32_t Match(const lz::RepState& state, uint32_t length, uint32_t distance) const {
    int k = state.Find(distance);
    if (k >= 0) return RepMatch(state, k, length);
    if (length == 2) return shortMatch_[distance - 1];
    return NewMatch(length, distance, DistancePart(distance));
  }
  uint32_t RepMatch(const lz::RepState& state, int k, uint32_t length) const {
    if (k == 0 && length == state.lastLength) return main_[lz::kRepeatLastMatch];
    return main_[lz::kFirstRepDistance + k] + repLength_[length - 2];
  }
  // A match with a new distance of three bytes or more, split so that the distance part can
  // be computed once for all lengths.
  uint32_t DistancePart(uint32_t distance) const;
  uint32_t NewMatch(uint32_t length, uint32_t distance, uint32_t distancePart) const {
    return newLength_[length - 3 - lz::LengthBonus(distance)] + distancePart;
  }

 private:
  void Derive();

  uint8_t main_[lz::kMainSymbols];
  uint8_t distance_[lz::kDistanceSymbols];
  uint8_t repSlot_[lz::kRepLengthSymbols];
  uint8_t lowDigit_;  // average cost of a low digit
  // Derived: costs by length value (length - 2 for repeats, length - 3 - bonus for new
  // distances, distance - 1 for short distances), extra bits included.
  uint16_t repLength_[256];
  uint16_t newLength_[256];
  uint16_t shortMatch_[256];
};

// What the coder chose so far; cheap to keep, and it lets tests and benchmarks see which
// codings a stream actually used.
struct LzCodingStats {
  uint64_t mainSymbols[lz::kMainSymbols] = {};
  uint64_t lowDigitRepeats = 0;   // low-digit repeat codes written
  uint64_t headers = 0;           // block headers written
  uint64_t relativeHeaders = 0;   // of those, coded against the previous lengths
  uint64_t keptTables = 0;        // chunks coded with the tables already in force
};

struct LzCoderOptions {
  int splitDepth;        // how many times a chunk may be halved when statistics differ
  uint32_t minSplitSize; // no block smaller than this many tokens from splitting
};

class LzBlockCoder {
 public:
  explicit LzBlockCoder(const LzCoderOptions& options) : options_(options) {}

  // The state kept between files and restored when a file is discarded.
  struct StreamState {
    lz::RepState reps;
    uint8_t lengths[lz::kTableLengths] = {};  // previous code lengths = tables in force
    bool tablesValid = false;
    uint8_t prevLowDigit = 0;
  };

  // Starts a file; without `solid` the state is reset as the unpacker resets it.
  void BeginFile(bool solid);
  // Keeps a filter record for the next CodeChunk; the returned number goes into its token.
  uint32_t AddFilterRecord(uint8_t first, std::vector<uint8_t> record);
  // Codes the tokens as the continuation of the current file.
  void CodeChunk(const LzToken* tokens, size_t count, BitWriter& out);
  // Writes the end-of-file marker (keeping the tables for a following solid file) and pads the
  // stream to a whole byte.
  void EndFile(BitWriter& out);

  const StreamState& State() const { return state_; }
  void RestoreState(const StreamState& state) { state_ = state; }
  // The repeated-distance state after everything coded so far (the parser's starting point).
  const lz::RepState& Reps() const { return state_.reps; }
  const LzPrices& Prices() const { return prices_; }
  const LzCodingStats& Stats() const { return stats_; }

 private:
  struct Item {
    uint16_t main;
    uint8_t aux;         // distance slot or repeat-length slot
    uint8_t lowDigit;    // low four bits of a long distance, or kNoLow
    uint8_t extraBits1;  // length (or short-distance) extra bits
    uint8_t extraBits2;  // distance extra bits written before the low digit
    uint32_t extra1;
    uint32_t extra2;
  };
  struct Histogram {
    uint32_t counts[lz::kTableLengths];
  };
  static constexpr uint8_t kNoLow = 0xFF;

  void Symbolize(const LzToken* tokens, size_t count);
  // Fills lowSymbols_[first..last) from the digits, using the repeat code where the following
  // long matches allow it, and returns the last digit set.
  uint8_t PlanLowDigits(size_t first, size_t last, uint8_t prevDigit);
  void Count(size_t first, size_t last, bool withLowSymbols, Histogram& h) const;
  uint64_t NewTablesCost(const Histogram& h, uint8_t* lengths, bool complete);
  uint64_t BestSplitCost(size_t first, size_t last, int depth, std::vector<size_t>& cuts);
  void CodeBlock(size_t first, size_t last, BitWriter& out);
  void WriteItems(size_t first, size_t last, const uint16_t* codes, BitWriter& out);
  void StartNewTables(const uint8_t* lengths, BitWriter& out);

  LzCoderOptions options_;
  StreamState state_;
  bool blockOpen_ = false;  // tables are in force at this point of the current file
  bool solidFile_ = false;  // the current file continues a solid stream
  std::vector<Item> items_;
  struct FilterRecord {
    uint8_t first;
    std::vector<uint8_t> bytes;
  };
  std::vector<FilterRecord> filterRecords_;
  std::vector<uint8_t> lowSymbols_;
  LzTableCoder tableCoder_;
  LzPrices prices_;
  LzCodingStats stats_;
};
