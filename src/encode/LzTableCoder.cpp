/*
 * Turns a block's code lengths into a list of run and value symbols, builds a small Huffman code
 * for those symbols and sums the exact bit cost. Plan does this once with plain values and once
 * with differences, and keeps the cheaper result in best_. Write only replays that stored plan, so
 * Plan must run first.
 */
#include "encode/LzTableCoder.h"

#include "encode/HuffmanBuilder.h"

namespace {

constexpr int kLevelCopy3 = 16;    // repeat the previous length 3..10 times
constexpr int kLevelCopy11 = 17;   // repeat it 11..138 times
constexpr int kLevelZeros3 = 18;   // 3..10 zero lengths
constexpr int kLevelZeros11 = 19;  // 11..138 zero lengths
constexpr int kMaxRun = 138;
constexpr int kLevelEscape = 15;   // in the 4-bit fields: 15 then 0 = length 15, else a zero run

// Bits of the 20 four-bit fields that carry the length-code table's lengths.
uint32_t LevelFieldBits(const uint8_t* levelLengths) {
  uint32_t bits = 0;
  for (int i = 0; i < lz::kLevelSymbols;) {
    if (levelLengths[i] == 0) {
      // A run stops at 17 zeros because its second field holds run - 2, at most 15. Five zeros
      // cost 8 bits here instead of 20.
      int run = 1;
      while (i + run < lz::kLevelSymbols && levelLengths[i + run] == 0 && run < 17) ++run;
      if (run >= 3) {
        bits += 8;
        i += run;
        continue;
      }
    }
    bits += levelLengths[i] == kLevelEscape ? 8 : 4;
    ++i;
  }
  return bits;
}

}  // namespace

void LzTableCoder::PlanOne(const uint8_t* lengths, const uint8_t* previous, bool relative,
                           Coding& c) {
  c.relative = relative;
  c.itemCount = 0;
  // All tables form one sequence, so a run may cross from one table into the next. Each item
  // covers at least one length, so items cannot overflow.
  for (int i = 0; i < lz::kTableLengths;) {
    uint8_t len = lengths[i];
    int run = 1;
    if (len == 0) {
      while (i + run < lz::kTableLengths && lengths[i + run] == 0 && run < kMaxRun) ++run;
      if (run >= 3) {
        // Twelve zeros become symbol 19 with extra value 1; seven extra bits reach 127, hence the
        // limit of 138.
        c.items[c.itemCount++] = run <= 10
            ? LevelItem{kLevelZeros3, 3, static_cast<uint8_t>(run - 3)}
            : LevelItem{kLevelZeros11, 7, static_cast<uint8_t>(run - 11)};
        i += run;
        continue;
      }
    } else if (i > 0 && lengths[i - 1] == len) {
      // A copy repeats the new length before it, so it pays only from three equal lengths.
      while (i + run < lz::kTableLengths && lengths[i + run] == len && run < kMaxRun) ++run;
      if (run >= 3) {
        c.items[c.itemCount++] = run <= 10
            ? LevelItem{kLevelCopy3, 3, static_cast<uint8_t>(run - 3)}
            : LevelItem{kLevelCopy11, 7, static_cast<uint8_t>(run - 11)};
        i += run;
        continue;
      }
    }
    // Differences wrap modulo 16: length 3 after a previous 5 gives 14, and 5 + 14 is 3 again
    // modulo 16. Runs stand for the lengths themselves in both modes.
    uint8_t base = relative ? previous[i] : 0;
    c.items[c.itemCount++] = LevelItem{static_cast<uint8_t>((len - base) & 15), 0, 0};
    ++i;
  }

  uint32_t frequencies[lz::kLevelSymbols] = {};
  for (int k = 0; k < c.itemCount; ++k) ++frequencies[c.items[k].symbol];
  BuildCodeLengths(frequencies, lz::kLevelSymbols, lz::kMaxCodeLength, c.levelLengths);
  BuildCanonicalCodes(c.levelLengths, lz::kLevelSymbols, c.levelCodes);
  c.bits = 2 + LevelFieldBits(c.levelLengths);
  for (int k = 0; k < c.itemCount; ++k) {
    c.bits += c.levelLengths[c.items[k].symbol] + c.items[k].extraBits;
  }
}

void LzTableCoder::Plan(const uint8_t* lengths, const uint8_t* previous) {
  PlanOne(lengths, previous, false, best_);
  PlanOne(lengths, previous, true, candidate_);
  // A tie keeps the plain coding.
  if (candidate_.bits < best_.bits) best_ = candidate_;
}

void LzTableCoder::Write(BitWriter& out) const {
  const Coding& c = best_;
  out.Put(0, 1);  // an LZ block, not PPM
  out.Put(c.relative ? 1 : 0, 1);
  // This loop must split runs exactly as LevelFieldBits does, or Bits() no longer matches what is
  // written.
  for (int i = 0; i < lz::kLevelSymbols;) {
    if (c.levelLengths[i] == 0) {
      int run = 1;
      while (i + run < lz::kLevelSymbols && c.levelLengths[i + run] == 0 && run < 17) ++run;
      if (run >= 3) {
        out.Put(kLevelEscape, 4);
        // Never 0 here, since run is at least 3; a 0 after the escape means length 15.
        out.Put(static_cast<uint32_t>(run - 2), 4);
        i += run;
        continue;
      }
    }
    out.Put(c.levelLengths[i], 4);
    if (c.levelLengths[i] == kLevelEscape) out.Put(0, 4);
    ++i;
  }
  for (int k = 0; k < c.itemCount; ++k) {
    const LevelItem& item = c.items[k];
    out.Put(c.levelCodes[item.symbol], c.levelLengths[item.symbol]);
    if (item.extraBits != 0) out.Put(item.extra, item.extraBits);
  }
}
