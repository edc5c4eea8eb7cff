/*
 * Turns a chunk of parsed tokens into Huffman-coded blocks in a bit stream. Each token is first
 * reduced to an item holding its symbols and extra bits; that step advances the repeated
 * distances, so it runs once per chunk and everything later works on ranges of items. The chunk is
 * then cut where separate tables look cheaper, and each piece is written either with the tables in
 * force or after a header with new ones. The choice compares bit costs that leave out the items'
 * extra bits, which are the same either way. New tables also refresh the prices offered to the
 * parser.
 */
#include "encode/LzBlockCoder.h"

#include <cassert>
#include <cstring>

#include "encode/FilterTransforms.h"
#include "encode/HuffmanBuilder.h"

namespace {

// Where each table's lengths sit in the 404 lengths of a block header.
constexpr int kMainOffset = 0;
// Each offset is the previous one plus that table's size, so the four tables lie back to back and
// one array index identifies both table and symbol.
constexpr int kDistanceOffset = lz::kMainSymbols;
constexpr int kLowOffset = kDistanceOffset + lz::kDistanceSymbols;
constexpr int kRepLengthOffset = kLowOffset + lz::kLowDigitSymbols;

struct TableSpan {
  int offset;
  int count;
};
constexpr TableSpan kTables[4] = {{kMainOffset, lz::kMainSymbols},
                                  {kDistanceOffset, lz::kDistanceSymbols},
                                  {kLowOffset, lz::kLowDigitSymbols},
                                  {kRepLengthOffset, lz::kRepLengthSymbols}};

// A block this small in a solid file gets tables with a code for every symbol: the files that
// follow, often small too, can then keep those tables instead of paying for a header each.
// Unused symbols get the longest codes and take under 2 % of the code space, so the block
// itself hardly pays for them.
constexpr size_t kSmallBlockItems = 4096;
// With this factor a symbol seen once weighs 257 and an unseen one 1. Fewer than 4096 items keep
// the scaled counts near one million at most, well within 32 bits.
constexpr uint32_t kCompleteScale = 256;

// Bits that a switch to new tables costs besides the header: the end-of-block code (guessed),
// the "new tables follow" bit and the padding to the next byte (four on average).
constexpr uint64_t kSwitchOverhead = 12;

// The tables are built independently; one whose counts are all zero gets all-zero lengths.
void BuildAllLengths(const uint32_t* counts, uint8_t* lengths) {
  for (const TableSpan& t : kTables) {
    BuildCodeLengths(counts + t.offset, t.count, lz::kMaxCodeLength, lengths + t.offset);
  }
}

void BuildAllCodes(const uint8_t* lengths, uint16_t* codes) {
  for (const TableSpan& t : kTables) {
    BuildCanonicalCodes(lengths + t.offset, t.count, codes + t.offset);
  }
}

// A counted symbol with length 0 adds nothing here, so a caller judging existing tables must first
// check that each counted symbol has a code.
uint64_t BodyBits(const uint32_t* counts, const uint8_t* lengths) {
  uint64_t bits = 0;
  for (int i = 0; i < lz::kTableLengths; ++i) bits += uint64_t{counts[i]} * lengths[i];
  return bits;
}

}  // namespace

// Rough starting prices in bits, used until the first header supplies real lengths. New-length
// symbols, for instance, rise from 6 to 12 over the 28 slots.
void LzPrices::SetDefaults() {
  for (int i = 0; i < 256; ++i) main_[i] = 8;
  main_[lz::kEndOfBlock] = 12;
  main_[257] = 15;
  main_[lz::kRepeatLastMatch] = 9;
  static const uint8_t kRep[4] = {5, 7, 8, 8};
  for (int k = 0; k < 4; ++k) main_[lz::kFirstRepDistance + k] = kRep[k];
  for (int s = 0; s < 8; ++s) main_[lz::kFirstShortDistance + s] = 8;
  for (int s = 0; s < 28; ++s) main_[lz::kFirstNewLength + s] = static_cast<uint8_t>(6 + s / 4);
  for (int d = 0; d < lz::kDistanceSymbols; ++d) distance_[d] = 6;
  for (int r = 0; r < lz::kRepLengthSymbols; ++r) repSlot_[r] = static_cast<uint8_t>(3 + r / 4);
  lowDigit_ = 4;
  Derive();
}

void LzPrices::SetFromLengths(const uint8_t* lengths) {
  auto take = [](const uint8_t* from, int count, uint8_t* to) {
    int longest = 0;
    for (int i = 0; i < count; ++i) longest = from[i] > longest ? from[i] : longest;
    // A symbol without a code still needs a finite price, or the parser could not weigh it. It
    // costs two bits more than the longest code, capped at 16: longest 9 gives 11, longest 15
    // gives 16.
    uint8_t unused = static_cast<uint8_t>(longest + 2 < 16 ? longest + 2 : 16);
    for (int i = 0; i < count; ++i) to[i] = from[i] != 0 ? from[i] : unused;
  };
  take(lengths + kMainOffset, lz::kMainSymbols, main_);
  take(lengths + kDistanceOffset, lz::kDistanceSymbols, distance_);
  take(lengths + kRepLengthOffset, lz::kRepLengthSymbols, repSlot_);
  int used = 0, sum = 0;
  for (int q = 0; q < 16; ++q) {
    if (lengths[kLowOffset + q] != 0) {
      ++used;
      sum += lengths[kLowOffset + q];
    }
  }
  // Rounded average over the digits that have a code, the repeat symbol left out: three lengths
  // summing to 11 give (11 + 1) / 3 = 4.
  lowDigit_ = static_cast<uint8_t>(used != 0 ? (sum + used / 2) / used : 4);
  Derive();
}

// Must run after each change to the main or repeat-slot prices, since the three cost arrays are
// computed from them.
void LzPrices::Derive() {
  const lz::SlotTables& slots = lz::Slots();
  for (int v = 0; v < 256; ++v) {
    int slot = slots.lengthSlot[v];
    repLength_[v] = static_cast<uint16_t>(repSlot_[slot] + lz::kSlots.lengthBits[slot]);
    newLength_[v] = static_cast<uint16_t>(main_[lz::kFirstNewLength + slot] + lz::kSlots.lengthBits[slot]);
    int shortSlot = slots.shortSlot[v];
    shortMatch_[v] =
        static_cast<uint16_t>(main_[lz::kFirstShortDistance + shortSlot] + lz::kSlots.shortBits[shortSlot]);
  }
}

uint32_t LzPrices::DistancePart(uint32_t distance) const {
  int slot = lz::DistanceSlot(distance - 1);
  uint32_t bits = lz::kSlots.distanceBits[slot];
  // From kFirstLowDigitSlot on, the last four extra bits are sent as a Huffman-coded digit. Ten
  // extra bits with a digit price of 3 thus add 6 + 3 = 9 to the slot price.
  return distance_[slot] + (slot < lz::kFirstLowDigitSlot ? bits : bits - 4 + lowDigit_);
}

void LzBlockCoder::BeginFile(bool solid) {
  if (!solid) {
    state_ = StreamState();
    prices_.SetDefaults();
  }
  // A solid file can begin directly with symbols when the previous tables are valid; after a reset
  // this is false, which forces a header before the first item.
  blockOpen_ = state_.tablesValid;
  solidFile_ = solid;
}

void LzBlockCoder::Symbolize(const LzToken* tokens, size_t count) {
  const lz::SlotTables& slots = lz::Slots();
  items_.resize(count);
  lz::RepState& reps = state_.reps;
  for (size_t i = 0; i < count; ++i) {
    const LzToken& t = tokens[i];
    Item& item = items_[i];
    item = Item{static_cast<uint16_t>(t.value), 0, kNoLow, 0, 0, 0, 0};
    if (t.length == 0) continue;
    if (t.length == kFilterToken) {
      // Main symbol 257 followed by the record's bytes; the match state is not touched.
      item.main = lz::kFilterDefinition;
      // Here extra1 is an index into filterRecords_, not bits to write; extraBits1 stays 0.
      item.extra1 = t.value;
      continue;
    }
    uint32_t length = t.length;
    uint32_t distance = t.value;
    assert(reps.CanCode(length, distance));
    // The cases are tested in the same order as in LzPrices::Match, so the parser's price belongs
    // to the coding chosen here. Changing one without the other makes the prices misleading.
    int k = reps.Find(distance);
    if (k == 0 && length == reps.lastLength) {
      item.main = lz::kRepeatLastMatch;
    } else if (k >= 0) {
      uint32_t v = length - 2;
      int slot = slots.lengthSlot[v];
      item.main = static_cast<uint16_t>(lz::kFirstRepDistance + k);
      item.aux = static_cast<uint8_t>(slot);
      item.extraBits1 = lz::kSlots.lengthBits[slot];
      item.extra1 = v - lz::kSlots.lengthBase[slot];
    } else if (length == 2) {
      // The symbol itself implies length 2, so just the distance is coded; it must be 1 to 256 to
      // stay inside the slot table.
      uint32_t v = distance - 1;
      int slot = slots.shortSlot[v];
      item.main = static_cast<uint16_t>(lz::kFirstShortDistance + slot);
      item.extraBits1 = lz::kSlots.shortBits[slot];
      item.extra1 = v - lz::kSlots.shortBase[slot];
    } else {
      // The length must be at least 3 plus the bonus for this distance, or the unsigned
      // subtraction wraps and indexes past the slot table.
      uint32_t v = length - 3 - lz::LengthBonus(distance);
      int slot = slots.lengthSlot[v];
      item.main = static_cast<uint16_t>(lz::kFirstNewLength + slot);
      item.extraBits1 = lz::kSlots.lengthBits[slot];
      item.extra1 = v - lz::kSlots.lengthBase[slot];
      uint32_t d = distance - 1;
      int dslot = lz::DistanceSlot(d);
      uint32_t extra = d - lz::kSlots.distanceBase[dslot];
      item.aux = static_cast<uint8_t>(dslot);
      if (dslot < lz::kFirstLowDigitSlot) {
        item.extraBits2 = lz::kSlots.distanceBits[dslot];
        item.extra2 = extra;
      } else {
        // The low four bits go to the digit table and the rest is written raw: extra 0x1234
        // becomes extra2 0x123 and digit 4.
        item.extraBits2 = static_cast<uint8_t>(lz::kSlots.distanceBits[dslot] - 4);
        item.extra2 = extra >> 4;
        item.lowDigit = static_cast<uint8_t>(extra & 15);
      }
    }
    // Must follow the coding of this token, because the next one is matched against the updated
    // distances.
    reps.Apply(length, distance);
  }
}

// Changes lowSymbols_ but not state_, so it can be run for trial. The latest call for a range
// decides what WriteItems puts out.
uint8_t LzBlockCoder::PlanLowDigits(size_t first, size_t last, uint8_t prevDigit) {
  lowSymbols_.resize(items_.size());
  std::vector<size_t> longMatches;
  for (size_t i = first; i < last; ++i) {
    lowSymbols_[i] = kNoLow;
    if (items_[i].lowDigit != kNoLow) longMatches.push_back(i);
  }
  // The repeat code makes the unpacker reuse the digit for this and the next 15 long matches
  // without reading any; it is used only when all 16 are in this block, so the repeat never
  // runs across a block boundary or into the next solid file.
  size_t n = longMatches.size();
  for (size_t j = 0; j < n;) {
    uint8_t digit = items_[longMatches[j]].lowDigit;
    // A repeat needs the digit to be set already: after digit 0, a long run of 5 first writes 5
    // itself, and the repeat code can start at the next long match.
    bool repeat = digit == prevDigit && j + lz::kLowDigitRepeatCount < n;
    for (size_t r = 1; repeat && r <= static_cast<size_t>(lz::kLowDigitRepeatCount); ++r) {
      repeat = items_[longMatches[j + r]].lowDigit == digit;
    }
    if (repeat) {
      lowSymbols_[longMatches[j]] = lz::kLowDigitRepeat;
      // The skipped matches keep the kNoLow set above, so neither Count nor WriteItems emits a
      // digit for them. prevDigit already equals the repeated digit.
      j += 1 + lz::kLowDigitRepeatCount;
    } else {
      lowSymbols_[longMatches[j]] = digit;
      prevDigit = digit;
      ++j;
    }
  }
  return prevDigit;
}

void LzBlockCoder::Count(size_t first, size_t last, bool withLowSymbols, Histogram& h) const {
  std::memset(h.counts, 0, sizeof(h.counts));
  for (size_t i = first; i < last; ++i) {
    const Item& item = items_[i];
    ++h.counts[kMainOffset + item.main];
    if (item.main >= lz::kFirstNewLength) {
      ++h.counts[kDistanceOffset + item.aux];
    } else if (item.main >= lz::kFirstRepDistance && item.main < lz::kFirstShortDistance) {
      ++h.counts[kRepLengthOffset + item.aux];
    }
    // Split estimates run before any low-digit plan exists for the chunk and therefore count the
    // plain digits.
    uint8_t low = withLowSymbols ? lowSymbols_[i] : item.lowDigit;
    if (low != kNoLow) ++h.counts[kLowOffset + low];
  }
  ++h.counts[kMainOffset + lz::kEndOfBlock];  // every block ends with one
}

uint64_t LzBlockCoder::NewTablesCost(const Histogram& h, uint8_t* lengths, bool complete) {
  if (complete) {
    Histogram all;
    // Adding 1 gives each symbol a code while the scale keeps the real proportions: a count of 3
    // becomes 769, a count of 0 becomes 1.
    for (int i = 0; i < lz::kTableLengths; ++i) all.counts[i] = h.counts[i] * kCompleteScale + 1;
    BuildAllLengths(all.counts, lengths);
  } else {
    BuildAllLengths(h.counts, lengths);
  }
  // The header is priced against the tables in force now. For later pieces of a split this is an
  // estimate, as an earlier piece may replace those tables first.
  tableCoder_.Plan(lengths, state_.lengths);
  return tableCoder_.Bits() + BodyBits(h.counts, lengths);
}

uint64_t LzBlockCoder::BestSplitCost(size_t first, size_t last, int depth,
                                     std::vector<size_t>& cuts) {
  Histogram h;
  uint8_t lengths[lz::kTableLengths];
  Count(first, last, false, h);
  uint64_t whole = NewTablesCost(h, lengths, false) + kSwitchOverhead;
  // Requiring twice the minimum keeps both halves large enough: with a minimum of 1000, 2000 items
  // may be halved and 1999 may not.
  if (depth == 0 || last - first < 2 * static_cast<size_t>(options_.minSplitSize)) return whole;
  size_t mid = first + (last - first) / 2;
  std::vector<size_t> left, right;
  uint64_t split = BestSplitCost(first, mid, depth - 1, left) +
                   BestSplitCost(mid, last, depth - 1, right);
  // The halves' cuts are added to the result just when splitting is strictly cheaper, in the order
  // left, middle, right, so the list stays ascending.
  if (split >= whole) return whole;
  cuts.insert(cuts.end(), left.begin(), left.end());
  cuts.push_back(mid);
  cuts.insert(cuts.end(), right.begin(), right.end());
  return split;
}

// The returned index holds until the next CodeChunk with at least one token has finished, which
// clears the records.
uint32_t LzBlockCoder::AddFilterRecord(uint8_t first, std::vector<uint8_t> record) {
  filterRecords_.push_back({first, std::move(record)});
  return static_cast<uint32_t>(filterRecords_.size() - 1);
}

void LzBlockCoder::CodeChunk(const LzToken* tokens, size_t count, BitWriter& out) {
  if (count == 0) return;
  Symbolize(tokens, count);
  std::vector<size_t> cuts;
  if (options_.splitDepth > 0) BestSplitCost(0, count, options_.splitDepth, cuts);
  // The end of the chunk closes the list, so the loop also codes the last piece, or the whole
  // chunk when nothing was split.
  cuts.push_back(count);
  size_t first = 0;
  for (size_t cut : cuts) {
    CodeBlock(first, cut, out);
    first = cut;
  }
  filterRecords_.clear();
}

void LzBlockCoder::CodeBlock(size_t first, size_t last, BitWriter& out) {
  Histogram h;
  // Keeping the tables in force costs nothing up front but needs a code for every symbol.
  uint64_t keepCost = UINT64_MAX;
  // Without tables in force keepCost stays at its maximum, and the comparison below must choose
  // new ones.
  if (blockOpen_) {
    PlanLowDigits(first, last, state_.prevLowDigit);
    Count(first, last, true, h);
    bool codable = true;
    for (int i = 0; i < lz::kTableLengths && codable; ++i) {
      codable = h.counts[i] == 0 || state_.lengths[i] != 0;
    }
    if (codable) keepCost = BodyBits(h.counts, state_.lengths);
  }
  // New tables reset the low digit to 0.
  uint8_t lengths[lz::kTableLengths];
  uint8_t newPrevDigit = PlanLowDigits(first, last, 0);
  Count(first, last, true, h);
  bool complete = solidFile_ && last - first < kSmallBlockItems;
  // Replacing open tables also pays for closing their block. If header and body take 9990 bits,
  // the total is 10002, and keeping tables at 10000 bits wins.
  uint64_t newCost = NewTablesCost(h, lengths, complete) + (blockOpen_ ? kSwitchOverhead : 0);
  if (keepCost <= newCost) {
    // The plan for new tables, which started from digit 0, has overwritten lowSymbols_, so the
    // plan for the kept state is made again before writing.
    state_.prevLowDigit = PlanLowDigits(first, last, state_.prevLowDigit);
    ++stats_.keptTables;
  } else {
    StartNewTables(lengths, out);
    state_.prevLowDigit = newPrevDigit;
  }
  uint16_t codes[lz::kTableLengths];
  // Built after the choice, because StartNewTables may just have replaced state_.lengths.
  BuildAllCodes(state_.lengths, codes);
  WriteItems(first, last, codes, out);
}

void LzBlockCoder::StartNewTables(const uint8_t* lengths, BitWriter& out) {
  // The open block has to be ended with the old codes, so this comes before the new lengths are
  // copied into state_.
  if (blockOpen_) {
    uint16_t codes[lz::kTableLengths];
    BuildAllCodes(state_.lengths, codes);
    out.Put(codes[lz::kEndOfBlock], state_.lengths[lz::kEndOfBlock]);
    out.Put(1, 1);  // new tables follow in this file
  }
  out.AlignToByte();
  // Plans again because the coder may hold another plan or, when called from EndFile, possibly
  // none for these lengths. It needs the previous lengths, hence its place before the copy.
  tableCoder_.Plan(lengths, state_.lengths);
  tableCoder_.Write(out);
  ++stats_.headers;
  if (tableCoder_.Relative()) ++stats_.relativeHeaders;
  std::memcpy(state_.lengths, lengths, sizeof(state_.lengths));
  state_.tablesValid = true;
  blockOpen_ = true;
  prices_.SetFromLengths(lengths);
}

void LzBlockCoder::WriteItems(size_t first, size_t last, const uint16_t* codes,
                              BitWriter& out) {
  const uint8_t* lengths = state_.lengths;
  for (size_t i = first; i < last; ++i) {
    const Item& item = items_[i];
    ++stats_.mainSymbols[item.main];
    out.Put(codes[kMainOffset + item.main], lengths[kMainOffset + item.main]);
    // Literals and the repeated last match are complete with their main symbol.
    if (item.main < lz::kEndOfBlock || item.main == lz::kRepeatLastMatch) continue;
    if (item.main == lz::kFilterDefinition) {
      const FilterRecord& record = filterRecords_[item.extra1];
      PutLzFilterRecord(out, record.first, record.bytes);
      continue;
    }
    if (item.main < lz::kFirstShortDistance) {
      int sym = kRepLengthOffset + item.aux;
      out.Put(codes[sym], lengths[sym]);
      out.Put(item.extra1, item.extraBits1);
    } else if (item.main < lz::kFirstNewLength) {
      out.Put(item.extra1, item.extraBits1);
    } else {
      // The reading order is fixed: length bits, distance slot, upper distance bits, low digit.
      // kNoLow marks both short-slot distances and matches covered by an earlier repeat code.
      out.Put(item.extra1, item.extraBits1);
      int sym = kDistanceOffset + item.aux;
      out.Put(codes[sym], lengths[sym]);
      out.Put(item.extra2, item.extraBits2);
      uint8_t low = lowSymbols_[i];
      if (low != kNoLow) out.Put(codes[kLowOffset + low], lengths[kLowOffset + low]);
      if (low == lz::kLowDigitRepeat) ++stats_.lowDigitRepeats;
    }
  }
}

void LzBlockCoder::EndFile(BitWriter& out) {
  if (!blockOpen_) {
    // Nothing coded yet in a stream without tables: the end marker needs a table of its own.
    uint8_t lengths[lz::kTableLengths] = {};
    // A single one-bit code, whose canonical value is 0. An empty file in a fresh stream is thus a
    // header, this bit, the two zero flags below and padding.
    lengths[kMainOffset + lz::kEndOfBlock] = 1;
    StartNewTables(lengths, out);
  }
  uint16_t codes[lz::kTableLengths];
  BuildAllCodes(state_.lengths, codes);
  out.Put(codes[lz::kEndOfBlock], state_.lengths[lz::kEndOfBlock]);
  out.Put(0, 1);  // the file ends here
  out.Put(0, 1);  // and the tables stay in force for a following solid file
  out.AlignToByte();
  state_.tablesValid = true;
  // Closes the file but leaves tablesValid set, from which the next BeginFile reopens the block if
  // the file is solid.
  blockOpen_ = false;
}
