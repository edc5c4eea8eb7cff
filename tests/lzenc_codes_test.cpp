// Data shaped to need each coding the unpacker knows (repeat of the last match, repeated
// distances, short distances, low-digit repeats, relative table headers), so a coding that the
// unpacker reads differently shows up as a failed round trip.
#include <gtest/gtest.h>

#include <string>

#include "encode/LzSymbols.h"
#include "support/LzEncoderHarness.h"

namespace {

uint64_t Range(const LzCodingStats& s, int first, int last) {
  uint64_t n = 0;
  for (int i = first; i <= last; ++i) n += s.mainSymbols[i];
  return n;
}

struct Shaped {
  const char* name;
  Bytes data;
};

std::vector<Shaped> ShapedInputs() {
  std::vector<Shaped> inputs;
  // Records that alternate between a few field layouts: matches come back at the same few
  // distances, often with the same length as the match before.
  Bytes records;
  Bytes noise = RandomBytes(400000, 50);
  size_t n = 0;
  for (int r = 0; r < 8000; ++r) {
    const char* tag = (r % 3 == 0) ? "name=" : (r % 3 == 1) ? "size=" : "date=";
    records.insert(records.end(), tag, tag + 5);
    for (int k = 0; k < 3 + r % 4; ++k) records.push_back(noise[n++]);
    records.insert(records.end(), {';', ' ', '\t'});
  }
  inputs.push_back({"records", records});

  // Two-byte repeats close by and nothing longer.
  Bytes pairs = RandomBytes(100000, 51);
  for (size_t i = 256; i + 1 < pairs.size(); i += 5) {
    size_t from = i - 2 - (pairs[i - 1] % 200);
    pairs[i] = pairs[from];
    pairs[i + 1] = pairs[from + 1];
    pairs[i + 2] ^= 0x55;  // stop the match at two bytes
  }
  inputs.push_back({"pairs", pairs});

  // 32-byte records that copy 24 bytes from a 16-byte aligned place far back: every long
  // match has the same low distance digit.
  Bytes table = RandomBytes(1 << 16, 52);
  Bytes aligned = table;
  for (int r = 0; r < 8000; ++r) {
    size_t src = 16 * ((r * 2654435761u) % ((1 << 16) / 16 - 2));
    aligned.insert(aligned.end(), table.begin() + src, table.begin() + src + 24);
    Bytes tail = RandomBytes(8, 1000 + r);
    aligned.insert(aligned.end(), tail.begin(), tail.end());
  }
  inputs.push_back({"aligned records", aligned});

  // Text whose statistics drift slowly: consecutive blocks have similar tables.
  Bytes drift;
  for (int part = 0; part < 8; ++part) {
    Bytes t = EnglishLikeText(50000, 60 + part);
    for (uint8_t& c : t) {
      if (c == 'e' && part % 2) c = 'E';
    }
    drift.insert(drift.end(), t.begin(), t.end());
  }
  inputs.push_back({"drifting text", drift});
  return inputs;
}

}  // namespace

TEST(LzEncCodes, EveryCodingIsUsedAndDecodes) {
  LzCodingStats total;
  for (int level = 1; level <= 5; ++level) {
    for (const Shaped& s : ShapedInputs()) {
      SCOPED_TRACE(std::string(s.name) + " at level " + std::to_string(level));
      LzEncoderCore core(LevelConfig(level));
      std::vector<Bytes> packed = PackSequence(core, {s.data}, {false});
      ASSERT_EQ(packed.size(), 1u);
      Bytes unpacked = UnpackOne(packed[0], s.data.size());
      ASSERT_EQ(unpacked.size(), s.data.size());
      ASSERT_TRUE(unpacked == s.data);
      const LzCodingStats& st = core.Stats();
      for (int i = 0; i < lz::kMainSymbols; ++i) total.mainSymbols[i] += st.mainSymbols[i];
      total.lowDigitRepeats += st.lowDigitRepeats;
      total.headers += st.headers;
      total.relativeHeaders += st.relativeHeaders;
      EXPECT_EQ(st.mainSymbols[257], 0u) << "no filters are ever written";
    }
  }
  EXPECT_GT(total.mainSymbols[lz::kRepeatLastMatch], 0u);
  for (int k = 0; k < lz::kRepDistances; ++k) {
    EXPECT_GT(total.mainSymbols[lz::kFirstRepDistance + k], 0u) << "repeat distance " << k;
  }
  EXPECT_GT(Range(total, lz::kFirstShortDistance, lz::kFirstNewLength - 1), 0u);
  EXPECT_GT(Range(total, lz::kFirstNewLength, lz::kMainSymbols - 1), 0u);
  EXPECT_GT(total.lowDigitRepeats, 0u);
  EXPECT_GT(total.headers, 5u);
  EXPECT_GT(total.relativeHeaders, 0u);
}

// Every short-distance slot, every length slot and the distance slots around the length
// bonuses, through matches planted at exact distances and lengths.
TEST(LzEncCodes, PlantedMatchesAtSlotBoundaries) {
  const uint32_t kDistances[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 192,
                                 193, 256, 257, 0x1FFF, 0x2000, 0x2001, 0x3FFFF, 0x40000,
                                 0x40001, 0x100000, 0x3FFFFF, 0x400000};
  const uint32_t kLengths[] = {2, 3, 4, 5, 10, 11, 12, 18, 19, 34, 35, 66, 67, 130, 131, 200,
                               255, 256, 257, 258};
  Bytes data = RandomBytes((4u << 20) + 70000, 70);
  size_t at = (4u << 20) + 100;
  for (uint32_t d : kDistances) {
    for (uint32_t len : kLengths) {
      if (at + len + 3 > data.size()) break;
      for (uint32_t i = 0; i < len; ++i) data[at + i] = data[at + i - d];
      at += len + 3;
    }
  }
  for (int level : {1, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    LzEncoderCore core(LevelConfig(level));
    std::vector<Bytes> packed = PackSequence(core, {data}, {false});
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_TRUE(UnpackOne(packed[0], data.size()) == data);
  }
}
