// Filter definitions in LZ streams: the reader runs each filter once its block is complete,
// chained filters one after the other, blocks across the window end and in the window's next
// lap, and writes filtered and plain bytes in stream order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "encode/FilterBytecode.h"
#include "encode/FilterTransforms.h"
#include "support/FilterRunner.h"
#include "support/LzStreamBuilder.h"
#include "unpack/StandardFilters.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Random(std::mt19937& random, size_t size, bool calls) {
  Bytes data(size);
  for (uint8_t& b : data) b = uint8_t(random() % 7 == 0 ? 0xE8 : random());
  if (calls) {
    for (size_t i = 0; i + 5 <= size; i += 5 + random() % 20) {
      data[i] = 0xE8;
      uint32_t target = uint32_t(i) + random() % 0x10000;
      for (int k = 0; k < 4; k++) data[i + 1 + k] = uint8_t(target >> (8 * k));
    }
  }
  return data;
}

// One entry under construction: the packed side through the builder, the output the reader
// should give beside it.
struct Entry {
  LzStreamBuilder builder;
  Bytes expected;
  size_t fileStart = 0;  // expected.size() when the current entry began

  void Begin(bool solid) {
    builder.BeginFile(solid);
    fileStart = expected.size();
  }
  void Plain(const Bytes& data) {
    builder.Literals(data.data(), data.size());
    expected.insert(expected.end(), data.begin(), data.end());
  }
  // `count` copies of `value`, cheaply through matches.
  void Fill(size_t count, uint8_t value) {
    expected.resize(expected.size() + count, value);
    builder.Literal(value);
    count--;
    for (; count >= 258; count -= 258) builder.Match(258, 1);
    for (; count > 0; count--) builder.Literal(value);
  }
  void Define(const FilterRecordFields& fields) {
    uint8_t first;
    Bytes record;
    WriteFilterRecord(fields, first, record);
    builder.FilterDefinition(first, record);
  }
  // Bytes the reader must pass through as they are.
  void Raw(const Bytes& data) { Plain(data); }
  // The packed form of `data` under `kind` (a record right at its start unless `define` is
  // false), with `data` as the expected output.
  void Filtered(StandardFilterKind kind, const Bytes& data, uint32_t number, bool isNew,
                uint32_t channels = 0, bool define = true) {
    Bytes packed = Transform(kind, data, channels);
    if (define) Define(Fields(kind, uint32_t(data.size()), number, isNew, channels));
    builder.Literals(packed.data(), packed.size());
    expected.insert(expected.end(), data.begin(), data.end());
  }
  Bytes Transform(StandardFilterKind kind, const Bytes& data, uint32_t channels) {
    if (kind == kFilterDelta) return ForwardDelta(data.data(), uint32_t(data.size()), channels);
    Bytes packed = data;
    uint32_t at = uint32_t(expected.size() - fileStart);
    EXPECT_TRUE(ForwardE8(packed.data(), uint32_t(packed.size()), at, kind == kFilterE8E9));
    return packed;
  }
  static FilterRecordFields Fields(StandardFilterKind kind, uint32_t length, uint32_t number,
                                   bool isNew, uint32_t channels = 0) {
    FilterRecordFields f;
    f.number = number;
    f.blockLength = length;
    f.registers = FilterRegistersFor(kind, length, channels);
    if (isNew) f.code = &FilterBytecode(kind);
    return f;
  }
};

// Unpacks with the standard filters recognised and with their bytecode interpreted; both must
// give `expected`.
void ExpectBothWays(const Bytes& expected, const std::vector<LzStreamBuilder::File>& files,
                    size_t chunk = SIZE_MAX);

void ExpectSame(const Bytes& expected, const Bytes& got) {
  ASSERT_EQ(got.size(), expected.size());
  size_t i = 0;
  while (i < got.size() && got[i] == expected[i]) i++;
  EXPECT_EQ(i, got.size()) << "first difference at " << i;
}

void ExpectBothWays(const Bytes& expected, const std::vector<LzStreamBuilder::File>& files,
                    size_t chunk) {
  for (bool recognise : {true, false}) {
    SetStandardFilterRecognition(recognise);
    Bytes got = UnpackEntries(files, 29, chunk)[0];
    SetStandardFilterRecognition(true);
    SCOPED_TRACE(recognise ? "native" : "interpreted");
    ExpectSame(expected, got);
  }
}

TEST(FilterScheduling, SeveralFiltersInOneEntryComeOutInOrder) {
  std::mt19937 random(1);
  Entry e;
  e.Begin(false);
  e.Plain(Random(random, 1000, false));
  e.Filtered(kFilterE8E9, Random(random, 70000, true), 0, true);
  e.Plain(Random(random, 500, false));
  e.Filtered(kFilterDelta, Random(random, 30000, false), 1, true, 3);
  e.Filtered(kFilterE8E9, Random(random, 20000, true), 0, false);
  e.Plain(Random(random, 100, false));
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  files[0].expected = e.expected;
  for (size_t chunk : {size_t(SIZE_MAX), size_t(1000)}) ExpectBothWays(e.expected, files, chunk);
}

TEST(FilterScheduling, ARecordAheadOfItsBlockWaitsForIt) {
  std::mt19937 random(2);
  Entry e;
  e.Begin(false);
  Bytes block = Random(random, 4000, true);
  FilterRecordFields f = Entry::Fields(kFilterE8E9, 4000, 0, true);
  f.offset = 300;  // the block starts 300 + 258 bytes on
  f.add258 = true;
  e.Define(f);
  e.Plain(Random(random, 558, false));
  e.Filtered(kFilterE8E9, block, 0, false, 0, false);
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectSame(e.expected, UnpackEntries({{files[0].packed, e.expected, false}})[0]);
}

TEST(FilterScheduling, ChainedFiltersOnOneBlockRunInTurn) {
  std::mt19937 random(3);
  Bytes original = Random(random, 9000, false);
  Bytes inner = ForwardDelta(original.data(), 9000, 2);
  Bytes packed = ForwardDelta(inner.data(), 9000, 1);
  Entry e;
  e.Begin(false);
  e.Plain(Random(random, 10, false));
  e.Define(Entry::Fields(kFilterDelta, 9000, 0, true, 1));
  e.Define(Entry::Fields(kFilterDelta, 9000, 0, false, 2));
  e.builder.Literals(packed.data(), packed.size());
  e.expected.insert(e.expected.end(), original.begin(), original.end());
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectSame(e.expected, UnpackEntries({{files[0].packed, e.expected, false}})[0]);
}

TEST(FilterScheduling, ABlockAcrossTheWindowEnd) {
  std::mt19937 random(4);
  Entry e;
  e.Begin(false);
  e.Fill(0x400000 - 3000, 0x5A);
  e.Filtered(kFilterE8E9, Random(random, 10000, true), 0, true);
  e.Filtered(kFilterDelta, Random(random, 0x1D000, false), 1, true, 3);
  e.Plain(Random(random, 50, false));
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectBothWays(e.expected, {{files[0].packed, e.expected, false}});
}

// The block starts where unwritten bytes of this lap still lie: the flush that writes them
// must not run the filter on them, and a later one runs it on the next lap's bytes.
TEST(FilterScheduling, ABlockInTheNextLapWaitsForThatLap) {
  std::mt19937 random(5);
  const uint32_t produced = 100000, start = 5000, length = 20000;
  Entry e;
  e.Begin(false);
  e.Plain(Random(random, produced, true));
  FilterRecordFields f = Entry::Fields(kFilterE8E9, length, 0, true);
  f.offset = 0x400000 - produced + start;
  e.Define(f);
  e.Fill(0x400000 + start - produced, 0x33);
  e.Filtered(kFilterE8E9, Random(random, length, true), 0, false, 0, false);
  e.Plain(Random(random, 100, false));
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectSame(e.expected, UnpackEntries({{files[0].packed, e.expected, false}})[0]);
}

TEST(FilterScheduling, FilterNumberZeroDropsEverythingBefore) {
  std::mt19937 random(6);
  Entry e;
  e.Begin(false);
  // Two E8E9 blocks whose filters still wait when the reset comes (the first is complete but
  // not yet flushed, the second not even complete): their bytes come out as they were packed.
  Bytes packedDone = e.Transform(kFilterE8E9, Random(random, 3000, true), 0);
  e.Define(Entry::Fields(kFilterE8E9, 3000, 0, true));
  e.Raw(packedDone);
  Bytes waiting = Random(random, 6000, true);
  Bytes packedWaiting = e.Transform(kFilterE8E9, waiting, 0);
  e.Define(Entry::Fields(kFilterE8E9, 6000, 0, false));
  e.Raw(Bytes(packedWaiting.begin(), packedWaiting.begin() + 2000));
  FilterRecordFields reset = Entry::Fields(kFilterDelta, 4000, 0, true, 2);
  reset.resetFilters = true;
  reset.offset = 4000;
  e.Define(reset);
  e.Raw(Bytes(packedWaiting.begin() + 2000, packedWaiting.end()));
  e.Filtered(kFilterDelta, Random(random, 4000, false), 0, false, 2, false);
  // Without a number the last one is used again: now the Delta program.
  FilterRecordFields again = Entry::Fields(kFilterDelta, 500, 0, false, 2);
  again.sendNumber = false;
  e.Define(again);
  e.Filtered(kFilterDelta, Random(random, 500, false), 0, false, 2, false);
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectSame(e.expected, UnpackEntries({{files[0].packed, e.expected, false}})[0]);
}

TEST(FilterScheduling, ABadCheckByteGivesTheBlockUnchanged) {
  std::mt19937 random(7);
  Bytes code = FilterBytecode(kFilterE8E9);
  code[0] ^= 1;
  Entry e;
  e.Begin(false);
  e.Plain(Random(random, 100, false));
  FilterRecordFields f = Entry::Fields(kFilterE8E9, 5000, 0, true);
  f.code = &code;
  e.Define(f);
  e.Raw(Random(random, 5000, true));
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  ExpectSame(e.expected, UnpackEntries({{files[0].packed, e.expected, false}})[0]);
}

TEST(FilterScheduling, ADamagedRecordEndsTheEntry) {
  Bytes empty;
  struct Case {
    const char* name;
    FilterRecordFields fields;
  } cases[3];
  cases[0].name = "code size 0";
  cases[0].fields = Entry::Fields(kFilterE8E9, 100, 0, true);
  cases[0].fields.code = &empty;
  cases[1].name = "number beyond the definitions";
  cases[1].fields = Entry::Fields(kFilterE8E9, 100, 1, true);
  cases[2].name = "user data past the record";
  cases[2].fields = Entry::Fields(kFilterE8E9, 100, 0, true);
  Bytes user(3, 1);
  cases[2].fields.userData = &user;
  for (Case& c : cases) {
    std::mt19937 random(8);
    Entry e;
    e.Begin(false);
    e.Plain(Random(random, 300, false));
    uint8_t first;
    Bytes record;
    WriteFilterRecord(c.fields, first, record);
    if (c.fields.userData != nullptr) record.resize(record.size() - 2);
    first = uint8_t((first & ~7) | (record.size() <= 6 ? record.size() - 1 : 6));
    e.builder.FilterDefinition(first, record);
    e.builder.Literals(Bytes(100, 1).data(), 100);
    e.builder.EndFile();
    std::vector<LzStreamBuilder::File> files = e.builder.Finish();
    Bytes expectedFull = e.expected;
    expectedFull.resize(400, 1);
    Bytes got = UnpackEntries({{files[0].packed, expectedFull, false}})[0];
    ExpectSame(e.expected, got);
  }
}

TEST(FilterScheduling, PlainBytesAfterAFilterAreClippedAtTheExpectedSize) {
  std::mt19937 random(9);
  Entry e;
  e.Begin(false);
  e.Filtered(kFilterE8E9, Random(random, 5000, true), 0, true);
  e.Plain(Random(random, 3000, false));
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  Bytes clipped(e.expected.begin(), e.expected.begin() + 6000);
  ExpectBothWays(clipped, {{files[0].packed, clipped, false}});
}

TEST(FilterScheduling, DefinitionsCarryIntoTheNextSolidEntry) {
  std::mt19937 random(10);
  Entry e;
  e.Begin(false);
  e.Filtered(kFilterE8E9, Random(random, 3000, true), 0, true);
  e.builder.EndFile();
  size_t firstSize = e.expected.size();
  e.Begin(true);
  e.Filtered(kFilterE8E9, Random(random, 4000, true), 0, false);
  e.builder.EndFile();
  std::vector<LzStreamBuilder::File> files = e.builder.Finish();
  files[0].expected.assign(e.expected.begin(), e.expected.begin() + firstSize);
  files[1].expected.assign(e.expected.begin() + firstSize, e.expected.end());
  std::vector<Bytes> got = UnpackEntries(files);
  ExpectSame(files[0].expected, got[0]);
  ExpectSame(files[1].expected, got[1]);
}

}  // namespace

// Every kind's bytecode, interpreted, gives what the native filter gives on a block across the
// window end, also when the expected size ends inside the block: the filter still runs on the
// whole block and its output is written whole, while the plain bytes after it are cut.
TEST(FilterScheduling, EveryKindAcrossTheWindowEndAndClipped) {
  struct Case {
    StandardFilterKind kind;
    uint32_t length;
    uint32_t channels;  // or RGB's row width
  } cases[] = {
      {kFilterE8, 9000, 0},     {kFilterE8E9, 9000, 0}, {kFilterItanium, 9008, 0},
      {kFilterRgb, 9000, 300},  {kFilterAudio, 9000, 4}, {kFilterDelta, 9000, 3},
      {kFilterCaseEscape, 9000, 0},
  };
  std::mt19937 random(12);
  for (const Case& c : cases) {
    {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind);
      Entry e;
      e.Begin(false);
      e.Fill(0x400000 - 2000, 0x11);
      Bytes packed = Random(random, c.length, true);
      for (size_t i = 0; i < packed.size(); i += 7) packed[i] = 2;  // case escapes
      FilterRecordFields f = Entry::Fields(c.kind, c.length, 0, true, c.channels);
      LoadedFilter native(FilterBytecode(c.kind), false);
      Bytes output = native.Run(packed, f.registers, e.expected.size());
      e.Define(f);
      e.builder.Literals(packed.data(), packed.size());
      e.expected.insert(e.expected.end(), output.begin(), output.end());
      e.Plain(Random(random, 100, false));
      e.builder.EndFile();
      std::vector<LzStreamBuilder::File> files = e.builder.Finish();
      Bytes expected(e.expected.begin(), e.expected.end() - 100);
      Bytes expectedSize(expected.begin(), expected.end() - output.size() / 2);
      ExpectBothWays(expected, {{files[0].packed, expectedSize, false}});
    }
  }
}
