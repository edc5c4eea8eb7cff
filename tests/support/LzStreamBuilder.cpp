/*
 * Records literals, matches and boundaries as events, and encodes them a block at a time, since
 * the codes depend on how often the block uses each symbol. Recording also updates a model of the
 * output: a history of bytes, the last four distances and the last match. Starting another block
 * or calling Finish turns the pending events into a header and coded bits, and a file-end event
 * moves the finished bytes to their entry. A block may run on through several solid entries, so
 * packed bytes can appear well after EndFile.
 */
#include "support/LzStreamBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>

#include "support/MemoryIo.h"
#include "unpack/UnpackEngine.h"

// Stops the test program at once, naming the broken condition, so that a misuse of the builder is
// not mistaken for a decoder failure.
#define BUILDER_REQUIRE(condition)                                                 \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "LzStreamBuilder: %s (%s:%d)\n", #condition, __FILE__, \
                   __LINE__);                                                      \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace {

constexpr uint32_t kWindow = 0x400000;
constexpr int kTableSizes[4] = {299, 60, 17, 28};
// Where each table starts in the joint list of 404 code lengths: the running sums of the sizes,
// 299, 299 + 60 = 359 and 359 + 17 = 376.
constexpr int kTableOffsets[4] = {0, 299, 359, 376};

// The slot of `value` for a slot table given by bases (ascending) and extra-bit counts.
struct Slot {
  int slot;
  uint32_t extra;
  int bits;
};

struct SlotTable {
  std::vector<uint32_t> base;
  std::vector<int> bits;
  // Searches from the highest base down, so the first base not above `value` is its slot. The
  // range check matters for the last slot, which has no successor to bound it.
  Slot Find(uint32_t value) const {
    for (int s = int(base.size()) - 1; s >= 0; s--) {
      if (value >= base[s]) {
        BUILDER_REQUIRE(value - base[s] < (1u << bits[s]));
        return {s, value - base[s], bits[s]};
      }
    }
    BUILDER_REQUIRE(false);
    return {};
  }
};

// Lays the slots end to end, each starting where the one before stops: bit counts 0, 0, 1, 1 give
// bases 0, 1, 2 and 4.
SlotTable MakeSlots(const std::vector<int>& bitCounts) {
  SlotTable table;
  uint32_t base = 0;
  for (int bits : bitCounts) {
    table.base.push_back(base);
    table.bits.push_back(bits);
    base += 1u << bits;
  }
  return table;
}

// Covers 0..255: the last slot starts at 224 and has 5 extra bits. Callers subtract the shortest
// length first.
const SlotTable& LengthSlots() {
  static const SlotTable table = MakeSlots(
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5});
  return table;
}

// Sixty slots covering 0..0x3FFFFF, which is a distance less one, so the last slot ends exactly at
// the window size.
const SlotTable& DistanceSlots() {
  static const SlotTable table = [] {
    std::vector<int> bits = {0, 0, 0, 0};
    for (int n = 1; n <= 15; n++) bits.insert(bits.end(), {n, n});
    bits.insert(bits.end(), 14, 16);
    bits.insert(bits.end(), 12, 18);
    return MakeSlots(bits);
  }();
  return table;
}

const SlotTable& ShortSlots() {
  static const SlotTable table = {{0, 4, 8, 16, 32, 64, 128, 192}, {2, 2, 3, 4, 5, 6, 6, 6}};
  return table;
}

}  // namespace

// ---- StreamBitWriter ----------------------------------------------------------------

void StreamBitWriter::Put(uint32_t value, int bits) {
  // Put(5, 3) appends 1, 0, 1. With `bits` 0 nothing is written, which lets callers pass slots
  // without extra bits.
  for (int i = bits - 1; i >= 0; i--) {
    accumulator_ = (accumulator_ << 1) | ((value >> i) & 1);
    if (++pending_ == 8) {
      bytes_.push_back(uint8_t(accumulator_));
      accumulator_ = 0;
      pending_ = 0;
    }
  }
}

void StreamBitWriter::AlignToByte() {
  if (pending_ != 0) Put(0, 8 - pending_);
}

std::vector<uint8_t> StreamBitWriter::Take() {
  AlignToByte();
  std::vector<uint8_t> bytes;
  // Aligning has already emptied the accumulator, so after the swap the writer holds nothing and
  // the next entry starts on a fresh byte.
  bytes.swap(bytes_);
  return bytes;
}

// ---- Code lengths and canonical codes ------------------------------------------

std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint64_t>& frequencies, int maxLength) {
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  std::vector<int> used;
  for (size_t i = 0; i < frequencies.size(); i++)
    if (frequencies[i] != 0) used.push_back(int(i));
  if (used.empty()) return lengths;
  // A tree of one leaf has depth 0, and a code of no bits could not be told from an unused symbol.
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return lengths;
  }
  std::vector<uint64_t> weights;
  for (int symbol : used) weights.push_back(frequencies[symbol]);
  // Builds a Huffman tree and retries with flatter weights until it is shallow enough. Weights 1,
  // 1, 2, 4, 8 reach depth 4; for a limit of 3 they become 1, 1, 1, 2, 4, whose tree has depth 3.
  // Rounding up keeps a weight of 1 from falling to 0.
  for (;;) {
    size_t leaves = used.size();
    // Leaves take numbers 0 to leaves - 1 and joined nodes the numbers after them; the root keeps
    // parent -1, which ends the depth walk below.
    std::vector<int> parent(2 * leaves, -1);
    typedef std::pair<uint64_t, int> Node;
    // Smallest weight first, and the lower node number on a tie, so equal input gives equal
    // lengths on every run.
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (size_t i = 0; i < leaves; i++) queue.push({weights[i], int(i)});
    int next = int(leaves);
    while (queue.size() > 1) {
      Node a = queue.top();
      queue.pop();
      Node b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    int deepest = 0;
    std::vector<int> depth(leaves);
    for (size_t i = 0; i < leaves; i++) {
      int d = 0;
      for (int node = int(i); parent[node] >= 0; node = parent[node]) d++;
      depth[i] = d;
      deepest = std::max(deepest, d);
    }
    if (deepest <= maxLength) {
      for (size_t i = 0; i < leaves; i++) lengths[used[i]] = uint8_t(depth[i]);
      return lengths;
    }
    // Flatter weights give a shallower tree; all-equal weights give a balanced one.
    for (uint64_t& weight : weights) weight = (weight + 1) / 2;
  }
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[17] = {};
  for (uint8_t length : lengths) count[length]++;
  // Unused symbols have no code; counting them would push up the first code of every length.
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  // The first code of a length follows the last shorter code, with a zero bit added. Lengths 2, 1,
  // 2 give first codes 0 and 2, so the symbols get 10, 0 and 11 in binary.
  for (int n = 1; n <= 16; n++) {
    code = (code + count[n - 1]) << 1;
    next[n] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

// ---- LzStreamBuilder: recording ------------------------------------------------

void LzStreamBuilder::AddSymbol(Table table, uint32_t symbol) {
  BUILDER_REQUIRE(blockOpen_);
  // Only the symbol is kept here, because its code is unknown until the block is complete.
  events_.push_back({EventKind::Symbol, uint8_t(table), 0, symbol});
}

void LzStreamBuilder::AddBits(uint32_t value, int bits) {
  BUILDER_REQUIRE(blockOpen_);
  if (bits > 0) events_.push_back({EventKind::Bits, 0, uint8_t(bits), value});
}

void LzStreamBuilder::StartBlock(const HeaderOptions& header) {
  // Must come first: it still needs the old block's header options and events, which the lines
  // below replace.
  EncodePendingBlock();
  blockOpen_ = true;
  blockHeader_ = header;
  events_.push_back({EventKind::Header, 0, 0, 0});
  tablesValid_ = true;
  // A low-digit run does not carry over into a new block, so the mirrored state restarts with the
  // tables.
  lowDigitRepeat_ = 0;
  prevLowDigit_ = 0;
}

void LzStreamBuilder::BeginFile(bool solid, const HeaderOptions& header) {
  BUILDER_REQUIRE(!fileOpen_);
  fileOpen_ = true;
  files_.push_back({{}, {}, solid});
  if (!solid) {
    history_.clear();
    for (uint32_t& distance : repDist_) distance = 0;
    lastLength_ = lastDistance_ = 0;
  }
  // In a solid entry the history goes on, so this marks where its own output begins.
  fileStart_ = history_.size();
  // Otherwise the entry continues in the open block, its events join those of the entry before,
  // and `header` is not used.
  if (!solid || !tablesValid_) {
    StartBlock(header);
    // A non-solid entry starts from all-zero previous lengths.
    if (!solid) events_.back().value = 1;
  }
}

void LzStreamBuilder::Literal(uint8_t value) {
  AddSymbol(kMain, value);
  Produce(value);
}

void LzStreamBuilder::Literals(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) Literal(bytes[i]);
}

void LzStreamBuilder::Match(uint32_t length, uint32_t distance, bool repeatLowDigit) {
  BUILDER_REQUIRE(distance >= 1 && distance <= kWindow);
  // Far distances earn extra bytes that the length code leaves out. Length 5 at distance 0x2000
  // has bonus 1, so 5 - 1 - 3 = 1 is coded, as main symbol 272.
  uint32_t bonus = distance >= 0x40000 ? 2 : distance >= 0x2000 ? 1 : 0;
  BUILDER_REQUIRE(length >= 3 + bonus && length <= 258 + bonus);
  Slot lengthSlot = LengthSlots().Find(length - bonus - 3);
  AddSymbol(kMain, 271 + lengthSlot.slot);
  AddBits(lengthSlot.extra, lengthSlot.bits);

  // Distance 1000 is coded as 999: slot 19, base 768, extra 231 in 8 bits. The upper part, 14,
  // goes out as 4 plain bits and the low digit, 7, through its own table.
  Slot distanceSlot = DistanceSlots().Find(distance - 1);
  AddSymbol(kDistance, distanceSlot.slot);
  // These slots have at most 3 extra bits, too few to split off a low digit.
  if (distanceSlot.slot <= 9) {
    AddBits(distanceSlot.extra, distanceSlot.bits);
    BUILDER_REQUIRE(!repeatLowDigit);
  } else {
    if (distanceSlot.bits > 4) AddBits(distanceSlot.extra >> 4, distanceSlot.bits - 4);
    uint32_t low = distanceSlot.extra & 15;
    // Inside a run nothing is written for the low digit, so a different digit could not be
    // expressed and is refused.
    if (lowDigitRepeat_ > 0) {
      BUILDER_REQUIRE(low == prevLowDigit_);
      lowDigitRepeat_--;
    } else if (repeatLowDigit) {
      BUILDER_REQUIRE(low == prevLowDigit_);
      AddSymbol(kLowDistance, 16);
      // The match that sends the code uses the digit as well, so one code serves 16 matches.
      lowDigitRepeat_ = 15;
    } else {
      AddSymbol(kLowDistance, low);
      prevLowDigit_ = low;
    }
  }
  PushDistance(distance);
  lastLength_ = length;
  lastDistance_ = distance;
  Copy(length, distance);
}

void LzStreamBuilder::RepeatMatch(int k, uint32_t length) {
  BUILDER_REQUIRE(k >= 0 && k <= 3 && length >= 2 && length <= 257);
  AddSymbol(kMain, 259 + k);
  Slot slot = LengthSlots().Find(length - 2);
  AddSymbol(kRepeatLength, slot.slot);
  AddBits(slot.extra, slot.bits);
  // Read before the shift overwrites it. With k = 2 the list a, b, c, d becomes c, a, b, d: the
  // reused distance moves to the front and those before it step back.
  uint32_t distance = repDist_[k];
  for (; k > 0; k--) repDist_[k] = repDist_[k - 1];
  repDist_[0] = distance;
  lastLength_ = length;
  lastDistance_ = distance;
  Copy(length, distance);
}

void LzStreamBuilder::LastMatch() {
  AddSymbol(kMain, 258);
  // Before any match the symbol is still written, but it stands for no output.
  if (lastLength_ != 0) Copy(lastLength_, lastDistance_);
}

void LzStreamBuilder::ShortMatch(uint32_t distance) {
  BUILDER_REQUIRE(distance >= 1 && distance <= 256);
  Slot slot = ShortSlots().Find(distance - 1);
  AddSymbol(kMain, 263 + slot.slot);
  AddBits(slot.extra, slot.bits);
  PushDistance(distance);
  // A short match also counts as the last match, so LastMatch after it repeats two bytes.
  lastLength_ = 2;
  lastDistance_ = distance;
  Copy(2, distance);
}

void LzStreamBuilder::RawSymbol(uint32_t mainSymbol) {
  BUILDER_REQUIRE(mainSymbol < 299);
  AddSymbol(kMain, mainSymbol);
}

void LzStreamBuilder::RawBits(uint32_t value, int bits, bool alignFirst) {
  BUILDER_REQUIRE(blockOpen_);
  if (alignFirst) events_.push_back({EventKind::Align, 0, 0, 0});
  AddBits(value, bits);
}

void LzStreamBuilder::FilterDefinition(uint8_t first, const std::vector<uint8_t>& record) {
  RawSymbol(257);
  RawBits(first, 8);
  uint32_t size = uint32_t(record.size());
  // The low three bits of the flags byte choose the length field: 6 sends the size less 7 in 8
  // bits, so a record of 10 bytes sends 3; 7 sends the whole size in 16 bits. For other values no
  // length is sent.
  if ((first & 7) == 6) {
    RawBits(size - 7, 8);
  } else if ((first & 7) == 7) {
    RawBits(size, 16);
  }
  for (uint8_t byte : record) RawBits(byte, 8);
}

void LzStreamBuilder::NewTables(const HeaderOptions& header) {
  AddSymbol(kMain, 256);
  // After symbol 256 a 1 bit means that new tables follow in the same entry; EndFile sends a 0 bit
  // there and then the flag for the next entry.
  AddBits(1, 1);
  StartBlock(header);
}

void LzStreamBuilder::EndFile(bool newTablesForNext) {
  BUILDER_REQUIRE(fileOpen_);
  fileOpen_ = false;
  AddSymbol(kMain, 256);
  AddBits(0, 1);
  AddBits(newTablesForNext ? 1 : 0, 1);
  events_.push_back({EventKind::FileEnd, 0, 0, 0});
  // Only the bytes since BeginFile, though matches may have copied from earlier solid entries.
  files_.back().expected.assign(history_.begin() + long(fileStart_), history_.end());
  tablesValid_ = !newTablesForNext;
}

std::vector<LzStreamBuilder::File> LzStreamBuilder::Finish() {
  BUILDER_REQUIRE(!fileOpen_);
  // EndFile merely records its event, so the last block is still waiting here.
  EncodePendingBlock();
  BUILDER_REQUIRE(filesWritten_ == files_.size());
  return files_;
}

// ---- The model of the symbols' meaning -------------------------------------------

void LzStreamBuilder::Produce(uint8_t value) { history_.push_back(value); }

void LzStreamBuilder::Copy(uint32_t length, uint32_t distance) {
  // Distances count modulo the window; 0 and the window size both name the current position,
  // which holds the byte produced a window ago (or the zero a fresh window starts with).
  uint32_t back = distance % kWindow;
  if (back == 0) back = kWindow;
  // Goes byte by byte because source and target may overlap: length 5 at distance 1 repeats the
  // last byte five times, reading bytes this loop has just produced.
  for (uint32_t i = 0; i < length; i++) {
    size_t position = history_.size();
    Produce(position >= back ? history_[position - back] : 0);
  }
}

void LzStreamBuilder::PushDistance(uint32_t distance) {
  repDist_[3] = repDist_[2];
  repDist_[2] = repDist_[1];
  repDist_[1] = repDist_[0];
  repDist_[0] = distance;
}

// ---- Encoding ---------------------------------------------------------------------

void LzStreamBuilder::EncodePendingBlock() {
  if (!blockOpen_) return;
  std::vector<uint64_t> frequencies[kTableCount];
  for (int t = 0; t < kTableCount; t++) frequencies[t].assign(size_t(kTableSizes[t]), 0);
  // Counts over the whole block, including all the entries that share it.
  for (const Event& event : events_)
    if (event.kind == EventKind::Symbol) frequencies[event.table][event.value]++;

  // The header comes first; its lengths give the codes of the block's symbols.
  BUILDER_REQUIRE(!events_.empty() && events_[0].kind == EventKind::Header);
  // Must happen before the header is written, since a delta header is taken against these lengths.
  if (events_[0].value == 1) std::memset(prevLengths_, 0, sizeof(prevLengths_));
  WriteHeader(blockHeader_, frequencies);

  std::vector<uint32_t> codes[kTableCount];
  std::vector<uint8_t> lengths[kTableCount];
  for (int t = 0; t < kTableCount; t++) {
    lengths[t].assign(prevLengths_ + kTableOffsets[t], prevLengths_ + kTableOffsets[t] + kTableSizes[t]);
    codes[t] = CanonicalCodes(lengths[t]);
  }
  for (size_t i = 1; i < events_.size(); i++) {
    const Event& event = events_[i];
    switch (event.kind) {
      case EventKind::Symbol:
        // Fails when a forced length of 0 has taken the code away from a symbol the block uses.
        BUILDER_REQUIRE(lengths[event.table][event.value] != 0);
        writer_.Put(codes[event.table][event.value], lengths[event.table][event.value]);
        break;
      case EventKind::Bits:
        writer_.Put(event.value, event.bits);
        break;
      case EventKind::Align:
        writer_.AlignToByte();
        break;
      case EventKind::FileEnd:
        // Ends of entries come up in the order the entries were begun, so a running index finds
        // the right one. Taking the bytes also pads the entry to a whole byte.
        files_[filesWritten_++].packed = writer_.Take();
        break;
      case EventKind::Header:
        BUILDER_REQUIRE(false);
        break;
    }
  }
  events_.clear();
  blockOpen_ = false;
}

void LzStreamBuilder::WriteHeader(const HeaderOptions& options,
                                  const std::vector<uint64_t>* frequencies) {
  uint8_t lengths[404];
  for (int t = 0; t < kTableCount; t++) {
    std::vector<uint8_t> tableLengths = LimitedCodeLengths(frequencies[t], 15);
    std::copy(tableLengths.begin(), tableLengths.end(), lengths + kTableOffsets[t]);
  }
  // Applied after the computed lengths so that they win; positions count through the four tables
  // joined together.
  for (const auto& forced : options.forcedLengths) {
    BUILDER_REQUIRE(forced.first >= 0 && forced.first < 404 && forced.second < 16);
    lengths[forced.first] = forced.second;
  }

  writer_.AlignToByte();
  writer_.Put(0, 1);
  writer_.Put(options.delta ? 1 : 0, 1);
  // Without delta the differences below are taken from zero, which makes them the lengths
  // themselves.
  if (!options.delta) std::memset(prevLengths_, 0, sizeof(prevLengths_));

  struct Item {
    uint32_t symbol;
    int bits;
    uint32_t extra;
  };
  std::vector<Item> items;
  for (int i = 0; i < 404;) {
    if (options.useRuns) {
      int same = 0;
      if (lengths[i] == 0) {
        while (i + same < 404 && lengths[i + same] == 0) same++;
        // Zero runs of 3 to 10 use code 18 with 3 extra bits, and 11 to 138 use code 19 with 7.
        // Twenty zeros become code 19 with extra 9; 200 zeros are split into 138 and 62.
        if (same >= 3) {
          int n = std::min(same, 138);
          items.push_back(n <= 10 ? Item{18, 3, uint32_t(n - 3)} : Item{19, 7, uint32_t(n - 11)});
          i += n;
          continue;
        }
      }
      same = 0;
      // Codes 16 and 17 repeat the length just before, so they cannot stand at position 0. Their
      // counts are split as for zeros.
      if (i > 0) {
        while (i + same < 404 && lengths[i + same] == lengths[i - 1]) same++;
        if (same >= 3) {
          int n = std::min(same, 138);
          items.push_back(n <= 10 ? Item{16, 3, uint32_t(n - 3)} : Item{17, 7, uint32_t(n - 11)});
          i += n;
          continue;
        }
      }
    }
    // Differences wrap modulo 16: going from length 5 to 3 sends 14, and (5 + 14) & 15 is 3 again.
    items.push_back({uint32_t((lengths[i] - prevLengths_[i]) & 15), 0, 0});
    i++;
  }

  std::vector<uint64_t> itemFrequencies(20, 0);
  for (const Item& item : items) itemFrequencies[item.symbol]++;
  std::vector<uint8_t> codeLengths = LimitedCodeLengths(itemFrequencies, 15);
  for (int i = 0; i < 20;) {
    // A 15 in this list opens a run of zeros, so a real length of 15 is marked by a count of 0
    // after it.
    if (codeLengths[i] == 15) {
      writer_.Put(15, 4);
      writer_.Put(0, 4);
      i++;
      continue;
    }
    if (codeLengths[i] == 0) {
      int zeros = 0;
      while (i + zeros < 20 && codeLengths[i + zeros] == 0) zeros++;
      if (zeros >= 3) {
        // Runs of 3 to 17 send counts 1 to 15, never the 0 that marks a real 15. Five zeros are
        // sent as 15, 3.
        int n = std::min(zeros, 17);
        writer_.Put(15, 4);
        writer_.Put(uint32_t(n - 2), 4);
        i += n;
        continue;
      }
    }
    writer_.Put(codeLengths[i], 4);
    i++;
  }
  std::vector<uint32_t> codes = CanonicalCodes(codeLengths);
  for (const Item& item : items) {
    writer_.Put(codes[item.symbol], codeLengths[item.symbol]);
    writer_.Put(item.extra, item.bits);
  }
  // Kept for two readers: the caller builds the block's codes from these lengths, and a later
  // delta header subtracts them.
  std::memcpy(prevLengths_, lengths, sizeof(prevLengths_));
}

// ---- Decoding the built entries ------------------------------------------------------

std::vector<std::vector<uint8_t>> UnpackEntries(const std::vector<LzStreamBuilder::File>& files,
                                                int version, size_t maxChunk) {
  MemoryIo io;
  io.maxChunk = maxChunk;
  // One engine for all entries, so solid ones find the earlier output; the entries must stay in
  // stream order.
  UnpackEngine engine(io);
  std::vector<std::vector<uint8_t>> outputs;
  for (const LzStreamBuilder::File& file : files) {
    io.SetPacked(file.packed);
    io.output.clear();
    engine.SetExpectedSize(file.expected.size());
    engine.Unpack(version, file.solid);
    outputs.push_back(io.output);
  }
  return outputs;
}
