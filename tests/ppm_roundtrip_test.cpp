// Context-model blocks written by the maker's encoder and read back by the real unpacker: every
// order class, arenas small enough to force restarts mid-file, solid sequences, the escape byte
// across files, every escape action, and switches between LZ and context-model blocks.
#include <gtest/gtest.h>

#include "encode/FilterBytecode.h"
#include "encode/FilterTransforms.h"
#include "encode/PpmBlockCoder.h"
#include "encode/PpmEncoder.h"
#include "platform/Crc32.h"
#include "support/LzEncoderHarness.h"
#include "support/LzStreamBuilder.h"

namespace {

Bytes Pack(PpmEncoder& encoder, const Bytes& data, bool solid) {
  Bytes packed;
  EXPECT_TRUE(encoder.Encode(data.data(), data.size(), solid, packed));
  return packed;
}

struct OrderCase {
  int order;
  uint32_t megabytes;
  size_t size;
  bool noisy;  // every third 4 KiB piece random: many more contexts, so a small arena fills
  bool restarts;
};

Bytes CaseData(const OrderCase& c) {
  Bytes data = EnglishLikeText(c.size, uint32_t(c.order));
  if (c.noisy) {
    Bytes noise = RandomBytes(c.size, 77);
    for (size_t i = 0; i < data.size(); i++) {
      if ((i / 4096) % 3 == 2) data[i] = noise[i];
    }
  }
  return data;
}

class PpmRoundTrip : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PpmRoundTrip, TextComesBackExactly) {
  const OrderCase& c = GetParam();
  PpmOptions options;
  options.order = c.order;
  options.megabytes = c.megabytes;
  PpmEncoder encoder(options);
  Bytes data = CaseData(c);
  Bytes packed = Pack(encoder, data, false);
  EXPECT_EQ(encoder.Restarts() > 0, c.restarts);
  EXPECT_LT(packed.size(), c.noisy ? data.size() / 2 : data.size() / 3);
  EXPECT_EQ(UnpackOne(packed, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Orders, PpmRoundTrip,
                         ::testing::Values(OrderCase{2, 1, 1500000, true, true},
                                           OrderCase{2, 8, 200000, false, false},
                                           OrderCase{16, 1, 1200000, false, true},
                                           OrderCase{16, 32, 300000, true, false},
                                           OrderCase{19, 1, 1000000, false, true},
                                           OrderCase{64, 1, 900000, true, true},
                                           OrderCase{64, 64, 200000, false, false}));

// The arena runs full, and the model restarts, at the same symbol in every build: 32-bit and
// 64-bit, native and Windows. Pinned by the packed bytes of a stream that restarts often (the
// same data and model agree with the outside library in the oracle test).
TEST(PpmRoundTripData, RestartsFallOnTheSameSymbolInEveryBuild) {
  Bytes data = EnglishLikeText(1200000, 31), noise = RandomBytes(1200000, 32);
  for (size_t i = 0; i < data.size(); i++) {
    if ((i / 4096) % 3 == 2) data[i] = noise[i];
  }
  PpmOptions options;
  options.order = 16;
  options.megabytes = 1;
  PpmEncoder encoder(options);
  Bytes packed = Pack(encoder, data, false);
  EXPECT_EQ(encoder.Restarts(), 21u);
  EXPECT_EQ(packed.size(), 596654u);
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, packed.data(), packed.size()), 0x366F12FDu);
}

TEST(PpmRoundTripData, BinaryAndRandomDataComeBackExactly) {
  PpmOptions options;
  options.megabytes = 1;
  PpmEncoder encoder(options);
  for (const Bytes& data : {RandomBytes(1, 1), RandomBytes(300000, 2), Bytes(70000, 0),
                            Bytes()}) {
    EXPECT_EQ(UnpackOne(Pack(encoder, data, false), data.size()), data) << data.size();
  }
}

// The first bytes of a packed file: the block start's flags.
constexpr uint8_t kReset = 0x20, kNewEscape = 0x40;

TEST(PpmSolid, LaterFilesContinueTheModelWithoutReset) {
  PpmEncoder encoder(PpmOptions{});
  std::vector<Bytes> files = {EnglishLikeText(50000, 1), EnglishLikeText(50000, 2),
                              EnglishLikeText(50000, 3)};
  std::vector<Bytes> packed;
  for (size_t i = 0; i < files.size(); i++) packed.push_back(Pack(encoder, files[i], i > 0));
  EXPECT_TRUE(packed[0][0] & kReset);
  EXPECT_FALSE(packed[1][0] & kReset);
  EXPECT_FALSE(packed[2][0] & kReset);
  // A continued model has learnt from the files before.
  PpmEncoder fresh(PpmOptions{});
  EXPECT_LT(packed[2].size(), Pack(fresh, files[2], false).size());
  std::vector<Bytes> out = UnpackSequence(packed, {50000, 50000, 50000}, {false, true, true});
  EXPECT_EQ(out, files);
  // Without the first file the second cannot be read.
  EXPECT_NE(UnpackSequence({packed[1]}, {50000}, {true})[0], files[1]);
}

TEST(PpmSolid, AnEscapeByteChosenInOneFileStaysForTheNext) {
  // Both files lack 0x7F and hold plenty of 2s, the escape byte of a fresh stream: the second
  // file reads right only if the unpacker kept the first file's escape byte.
  Bytes first = RandomBytes(80000, 4), second = RandomBytes(80000, 5);
  for (Bytes* f : {&first, &second}) {
    for (uint8_t& b : *f) {
      if (b == 0x7F) b = 2;
    }
  }
  PpmEncoder encoder(PpmOptions{});
  Bytes p1 = Pack(encoder, first, false), p2 = Pack(encoder, second, true);
  ASSERT_TRUE(p1[0] & kNewEscape);
  EXPECT_EQ(p1[2], 0x7F);  // after the flags and the memory byte
  EXPECT_FALSE(p2[0] & kNewEscape);
  EXPECT_EQ(UnpackSequence({p1, p2}, {80000, 80000}, {false, true}), (std::vector<Bytes>{first, second}));
}

TEST(PpmSolid, ADiscardedFileMakesTheNextStartAFreshModel) {
  PpmEncoder encoder(PpmOptions{});
  Bytes a = EnglishLikeText(30000, 1), dropped = RandomBytes(30000, 9), b = EnglishLikeText(30000, 2);
  Bytes pa = Pack(encoder, a, false);
  Pack(encoder, dropped, true);
  encoder.DiscardFile();
  Bytes pb = Pack(encoder, b, true);
  EXPECT_TRUE(pb[0] & kReset);
  EXPECT_EQ(UnpackSequence({pa, pb}, {30000, 30000}, {false, true}), (std::vector<Bytes>{a, b}));
}

// Data shaped to make the encoder use one escape action, and the packed size it must beat.
struct EscapeCase {
  const char* name;
  Bytes data;
};

Bytes WithLongRepeats() {
  Bytes noise = RandomBytes(4000, 21), out;
  for (int i = 0; i < 6; i++) out.insert(out.end(), noise.begin(), noise.end());
  return out;
}

Bytes WithRuns() {
  Bytes out = RandomBytes(3000, 22);
  for (int i = 0; i < 40; i++) {
    out.insert(out.end(), size_t(100 + i * 7), uint8_t(i * 5));
    Bytes gap = RandomBytes(50, uint32_t(i));
    out.insert(out.end(), gap.begin(), gap.end());
  }
  return out;
}

TEST(PpmEscapes, MatchesRunsAndLiteralEscapeBytesComeBackExactly) {
  PpmOptions options;
  options.minMatch = 32;
  options.minRun = 4;
  std::vector<EscapeCase> cases = {{"repeats", WithLongRepeats()},
                                   {"runs", WithRuns()},
                                   {"every byte value", RandomBytes(20000, 23)}};
  for (const EscapeCase& c : cases) {
    PpmEncoder encoder(options);
    Bytes packed = Pack(encoder, c.data, false);
    EXPECT_EQ(UnpackOne(packed, c.data.size()), c.data) << c.name;
    PpmOptions plain = options;
    plain.minMatch = plain.minRun = 0;
    PpmEncoder without(plain);
    Bytes unescaped = Pack(without, c.data, false);
    EXPECT_EQ(UnpackOne(unescaped, c.data.size()), c.data) << c.name;
  }
  // Copies through escapes make repeated noise far cheaper than modelling it.
  PpmEncoder encoder(options);
  EXPECT_LT(Pack(encoder, WithLongRepeats(), false).size(), 6000u);
}

// Writes one file by hand through the block coder.
struct HandStream {
  Bytes packed;
  PpmBlockCoder coder{packed};
};

TEST(PpmEscapes, EachActionDoesWhatItSays) {
  struct Action {
    const char* name;
    void (*send)(PpmBlockCoder&);
    Bytes expected;
  };
  auto text = [](PpmBlockCoder& c) {
    for (char ch : std::string("abcdefgh")) c.Literal(uint8_t(ch));
  };
  std::vector<Action> actions = {
      {"literal escape 1", [](PpmBlockCoder& c) { c.Symbol(c.EscapeByte()), c.Symbol(1); },
       Bytes{'e'}},
      {"literal escape 6", [](PpmBlockCoder& c) { c.Symbol(c.EscapeByte()), c.Symbol(6); },
       Bytes{'e'}},
      {"literal escape 255", [](PpmBlockCoder& c) { c.Symbol(c.EscapeByte()), c.Symbol(255); },
       Bytes{'e'}},
      {"run of 4", [](PpmBlockCoder& c) { c.Run(4); }, Bytes(4, 'h')},
      {"run of 259", [](PpmBlockCoder& c) { c.Run(259); }, Bytes(259, 'h')},
      {"match at distance 8", [](PpmBlockCoder& c) { c.Match(8, 32); },
       [] {
         Bytes b;
         for (int i = 0; i < 32; i++) b.push_back(uint8_t('a' + i % 8));
         return b;
       }()},
      {"match at distance 2 of 287", [](PpmBlockCoder& c) { c.Match(2, 287); },
       [] {
         Bytes b;
         for (int i = 0; i < 287; i++) b.push_back(i % 2 ? 'h' : 'g');
         return b;
       }()},
      {"end of file", [](PpmBlockCoder& c) {}, Bytes{}},
      // A definition that cannot be parsed ends the file, as a damaged stream would.
      {"damaged filter definition", [](PpmBlockCoder& c) {
         uint8_t record[3] = {1, 2, 3};
         c.Filter(0x02, record, 3);
         for (char ch : std::string("never")) c.Literal(uint8_t(ch));
       }, Bytes{}},
  };
  for (const Action& a : actions) {
    HandStream s;
    ASSERT_TRUE(s.coder.StartBlock(true, 4, 1, 'e'));
    text(s.coder);
    a.send(s.coder);
    s.coder.EndFile();
    Bytes expected;
    for (char ch : std::string("abcdefgh")) expected.push_back(uint8_t(ch));
    for (uint8_t b : a.expected) expected.push_back(b);
    EXPECT_EQ(UnpackOne(s.packed, 100000), expected) << a.name;
  }
}

// A filter defined inside a model block runs on the bytes decoded after it, as one defined in an
// LZ block does.
TEST(PpmEscapes, AFilterDefinitionFromTheModelIsApplied) {
  Bytes original;
  for (int i = 0; i < 64; i++) original.push_back(uint8_t(100 + i * 3));
  std::vector<uint8_t> filtered = ForwardDelta(original.data(), uint32_t(original.size()), 1);
  FilterRecordFields fields;
  fields.number = 0;
  fields.blockLength = uint32_t(original.size());
  fields.registers = FilterRegistersFor(kFilterDelta, fields.blockLength, 1);
  fields.code = &FilterBytecode(kFilterDelta);
  uint8_t first = 0;
  std::vector<uint8_t> record;
  WriteFilterRecord(fields, first, record);

  HandStream s;
  ASSERT_TRUE(s.coder.StartBlock(true, 4, 1, 'e'));
  for (char ch : std::string("head")) s.coder.Literal(uint8_t(ch));
  s.coder.Filter(first, record.data(), uint32_t(record.size()));
  for (uint8_t b : filtered) s.coder.Literal(b);
  s.coder.EndFile();
  Bytes expected = {'h', 'e', 'a', 'd'};
  expected.insert(expected.end(), original.begin(), original.end());
  EXPECT_EQ(UnpackOne(s.packed, 100000), expected);
}

TEST(PpmBlocks, AFileSwitchesFromContextModelToLzAndBack) {
  Bytes part1 = EnglishLikeText(3000, 1), lzPart = RandomBytes(500, 2), part3 = EnglishLikeText(3000, 3);
  Bytes ppm1, ppm3;
  // Restarts would hide a model that failed to continue; 2 MiB is plenty for these few bytes.
  PpmBlockCoder first(ppm1);
  ASSERT_TRUE(first.StartBlock(true, 6, 2, 2));
  for (uint8_t b : part1) first.Literal(b);
  first.EndBlockForNewHeader();
  LzStreamBuilder lz;
  lz.BeginFile(false);
  lz.Literals(lzPart.data(), lzPart.size());
  lz.RawSymbol(256);
  lz.RawBits(1, 1);  // another block header follows in this file
  // The block after the LZ one continues the same model without a reset; the coder appends it to
  // ppm1, from where it moves into the LZ stream's bytes.
  size_t mark = ppm1.size();
  ASSERT_TRUE(first.StartBlock(false, 6, 2, 2));
  for (uint8_t b : part3) first.Literal(b);
  first.EndFile();
  ppm3.assign(ppm1.begin() + std::ptrdiff_t(mark), ppm1.end());
  ppm1.resize(mark);
  for (size_t i = 0; i < ppm3.size(); i++) lz.RawBits(ppm3[i], 8, i == 0);
  lz.EndFile();
  Bytes lzBytes = lz.Finish()[0].packed;

  Bytes packed = ppm1;
  packed.insert(packed.end(), lzBytes.begin(), lzBytes.end());
  Bytes expected = part1;
  expected.insert(expected.end(), lzPart.begin(), lzPart.end());
  expected.insert(expected.end(), part3.begin(), part3.end());
  EXPECT_EQ(UnpackOne(packed, expected.size()), expected);
}

}  // namespace
