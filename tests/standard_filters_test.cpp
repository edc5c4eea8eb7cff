// The native standard filters, and the maker's bytecode for them: interpreted and native runs
// agree, and the maker's forward transforms are undone exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "encode/FilterBytecode.h"
#include "encode/FilterTransforms.h"
#include "platform/Crc32.h"
#include "support/FilterRunner.h"
#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A program that is one STANDARD instruction of the given kind, whatever its signature.
struct NativeFilter {
  // The kind travels as the immediate operand of the first instruction, and a default-constructed
  // instruction follows it. The storage pointers are set after both pushes because they point into
  // the array's own elements and would go stale if a push moved them.
  explicit NativeFilter(int kind) {
    VmInstruction standard;
    standard.opcode = kVmStandard;
    standard.op1.kind = VmOperandKind::kImmediate;
    standard.op1.value = uint32_t(kind);
    program.code.Push(standard);
    program.code.Push(VmInstruction());
    for (size_t i = 0; i < 2; i++) program.code[i].op1.storage = &program.code[i].op1.value;
  }
  // Reloads the runner's program from the stored one before each run, so one filter can run
  // several blocks. What r0 and r1 mean depends on the kind: the channel count for delta and
  // audio, the row width plus 3 and the red position for RGB.
  Bytes Run(const Bytes& block, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t fileOffset = 0) {
    runner.program.code.Reset();
    for (size_t i = 0; i < program.code.Size(); i++) runner.program.code.Push(program.code[i]);
    // The copied instructions still point at the operands of the stored program, so the pointers
    // are aimed at the runner's own copies.
    for (size_t i = 0; i < 2; i++) {
      runner.program.code[i].op1.storage = &runner.program.code[i].op1.value;
    }
    FilterRegisters regs;
    // Bits 0 and 1 go with the two register values filled in below.
    regs.mask = 3;
    regs.values[0] = r0;
    regs.values[1] = r1;
    return runner.Run(block, regs, fileOffset);
  }
  FilterProgram program;
  // Starts from empty bytecode; Run supplies the instructions.
  LoadedFilter runner{Bytes(), false};
};

// Small blocks worked out by hand. Delta with two channels reads {1, 2, 3, 4} as 1, 2 for the
// first channel and 3, 4 for the second. Each byte is subtracted from the channel's running value:
// 0 - 1 = 0xFF and 0xFF - 2 = 0xFD go to positions 0 and 2, 0xFD and 0xF9 to positions 1 and 3.
// For E8E9 at file offset 0x100, the operand 0x1000 sits behind one byte, so 0x1000 - 0x101 =
// 0xEFF.
TEST(StandardFilters, NativeTransformsMeetTheirExamples) {
  struct Case {
    const char* name;
    int kind;
    Bytes input;
    uint32_t r0, fileOffset;
    Bytes expected;
  } cases[] = {
      {"E8 at address 0", kFilterE8,
       {0xE8, 0x10, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0,
       // o = 1: 0x10 - 1; the next byte examined is at 5, where o = 6 turns 0 into -6
       {0xE8, 0x0F, 0, 0, 0, 0xE8, 0xFA, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"E8 turns -1 into 0xFFFFFF and leaves 0x1000000", kFilterE8,
       {0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 0,
       {0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0xE8, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"E8 ignores E9 and the last four bytes", kFilterE8,
       {0xE9, 5, 0, 0, 0, 0, 0, 0xE8, 5, 0, 0}, 0, 0,
       {0xE9, 5, 0, 0, 0, 0, 0, 0xE8, 5, 0, 0}},
      {"E8E9 takes E9 and the file position", kFilterE8E9,
       {0xE9, 0x00, 0x10, 0, 0, 0, 0, 0, 0}, 0, 0x100,
       {0xE9, 0xFF, 0x0E, 0, 0, 0, 0, 0, 0}},
      {"E8 leaves a block of 4 bytes", kFilterE8, {0xE8, 1, 0, 0}, 0, 0, {0xE8, 1, 0, 0}},
      {"delta over two channels", kFilterDelta, {1, 2, 3, 4}, 2, 0, {0xFF, 0xFD, 0xFD, 0xF9}},
      {"delta with more channels than bytes", kFilterDelta, {1, 2}, 1000, 0, {0xFF, 0xFE}},
      {"case escape", kFilterCaseEscape, {'a', 2, 2, 'b', 2, 0x61, 'c'}, 0, 0,
       {'a', 2, 'b', 0x41, 'c'}},
      {"case escape without escapes", kFilterCaseEscape, {'x', 'y'}, 0, 0, {'x', 'y'}},
  };
  for (Case& c : cases) {
    NativeFilter filter(c.kind);
    EXPECT_EQ(filter.Run(c.input, c.r0, 0, c.fileOffset), c.expected) << c.name;
  }
}

TEST(StandardFilters, DeltaWithoutChannelsLeavesTheOutputUntouched) {
  NativeFilter filter(kFilterDelta);
  Bytes out = filter.Run({1, 2, 3}, 0);
  EXPECT_EQ(out.size(), 3u);  // address and length say where; nothing was written there
}

TEST(StandardFilters, ItaniumBitFields) {
  uint8_t data[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Writes 20 bits from bit 5, that is bits 5 to 24, so the field covers parts of four bytes and
  // both neighbours share a byte with it.
  SetBits(data, 0x12345, 5, 20);
  EXPECT_EQ(GetBits(data, 5, 20), 0x12345u);
  EXPECT_EQ(data[0] & 0x1F, 0x1F);  // bits below the field kept
  EXPECT_EQ(GetBits(data, 25, 7), 0x7Fu);  // bits above kept
  // A bundle with template 0x10 (mask 4: slot 2 only) whose slot-2 opcode field is 5: the
  // 20-bit target field loses the bundle number.
  Bytes bundle(32, 0);
  bundle[0] = 0x10;
  // Five template bits come first, then slots of 41 bits, so slot 2 starts at bit 87. Its opcode
  // field is at bits 124 to 127 and its target field at bits 100 to 119.
  uint32_t start = 2 * 41 + 5;
  SetBits(bundle.data(), 5, start + 37, 4);
  SetBits(bundle.data(), 0x100, start + 13, 20);
  NativeFilter filter(kFilterItanium);
  Bytes out = filter.Run(bundle, 0, 0, 0x30);  // file offset 0x30: F = 3
  // The bundle number is the file offset divided by 16, 0x30 / 16 = 3, and 0x100 - 3 = 0xFD.
  EXPECT_EQ(GetBits(out.data(), start + 13, 20), 0xFDu);
  EXPECT_EQ(GetBits(out.data(), start + 37, 4), 5u);
}

TEST(StandardFilters, RgbAndAudioUndoSimpleDifferences) {
  // A flat grey picture: after the first pixel every difference is 0 to the prediction.
  Bytes rgb(30, 0);
  // The filter subtracts each stored byte from its prediction, so a first value of 0x80 is stored
  // as 0 - 0x80. The 30 bytes hold the three channels one after another, ten bytes each, which
  // puts the first bytes at 0, 10 and 20.
  rgb[0] = uint8_t(0 - 0x80);   // channel 0, first byte: prediction 0
  rgb[10] = uint8_t(0 - 0x80);  // channel 1
  rgb[20] = uint8_t(0 - 0x80);  // channel 2
  NativeFilter rgbFilter(kFilterRgb);
  Bytes out = rgbFilter.Run(rgb, 9 + 3, 30);  // width 9 bytes; red position beyond the block
  EXPECT_EQ(out, Bytes(30, 0x80));
  // With the red position at 0, green is added back into red and blue.
  Bytes withGreen = rgbFilter.Run(rgb, 9 + 3, 0);
  // Red and blue become 0x80 + 0x80, which wraps to 0 in a byte; green itself stays 0x80.
  EXPECT_EQ(withGreen[0], 0x00);
  EXPECT_EQ(withGreen[1], 0x80);
  EXPECT_EQ(withGreen[2], 0x00);
  NativeFilter audio(kFilterAudio);
  EXPECT_EQ(audio.Run(Bytes(64, 0), 1), Bytes(64, 0));
}

// Recognition works on the bytes of the program, so a change to the maker's bytecode that alters
// its signature shows up here. The first byte must also equal the XOR of all the bytes after it.
TEST(MakerBytecode, HasTheSignatureOfItsKind) {
  for (StandardFilterKind kind : {kFilterE8, kFilterE8E9, kFilterItanium, kFilterRgb, kFilterAudio,
                                  kFilterDelta, kFilterCaseEscape}) {
    const Bytes& code = FilterBytecode(kind);
    ASSERT_FALSE(code.empty()) << kind;
    EXPECT_EQ(RecognizeStandardFilter(code.data(), uint32_t(code.size())), kind);
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++) check ^= code[i];
    EXPECT_EQ(check, code[0]);
  }
}

// With markerEvery 0 the block is plain random bytes. Otherwise markers follow each other at
// distances of 1 to markerEvery bytes, so a small value such as 3 makes later markers overwrite
// the operands of earlier ones.
Bytes RandomBlock(std::mt19937& random, size_t size, int markerEvery) {
  Bytes block(size);
  for (uint8_t& b : block) b = uint8_t(random());
  if (markerEvery > 0) {
    // The bound leaves room for the marker and its four operand bytes; a block shorter than five
    // bytes gets no markers.
    for (size_t i = 0; i + 5 <= size; i += 1 + random() % markerEvery) {
      block[i] = random() % 2 ? 0xE8 : 0xE9;
      // Near, far and negative targets.
      uint32_t v = random() % 3 == 0 ? uint32_t(random()) : random() % 2 ? random() % 0x1000000
                                                                           : 0u - random() % 0x10000;
      // Operands are stored with the low byte first.
      for (int k = 0; k < 4; k++) block[i + 1 + k] = uint8_t(v >> (8 * k));
    }
  }
  return block;
}

// Blocks that reach the branches of the less common kinds: escape bytes, smooth pictures and
// waves (whose predictors pick every neighbour and move every coefficient), and Itanium bundles
// with branch templates and opcode 5 in their slots.
enum class Shape { kRandom, kEscapes, kSmooth, kBundles };

Bytes ShapedBlock(std::mt19937& random, size_t size, Shape shape) {
  Bytes block(size);
  for (size_t i = 0; i < size; i++) {
    switch (shape) {
      case Shape::kRandom:
        block[i] = uint8_t(random());
        break;
      case Shape::kEscapes:
        block[i] = random() % 3 == 0 ? 2 : uint8_t(random());
        break;
      case Shape::kSmooth:
        block[i] = uint8_t(100 * std::sin(double(i) / (7 + i % 5)) + random() % 9);
        break;
      case Shape::kBundles:
        block[i] = uint8_t(random());
        // The first byte of each 16-byte bundle holds the template in its low five bits, here 16
        // to 31.
        if (i % 16 == 0) block[i] = uint8_t(0x10 + random() % 16);
        break;
    }
  }
  if (shape == Shape::kBundles) {
    // A second pass, since the fill above would overwrite fields set earlier. Bit slot * 41 + 42
    // is the opcode field: 5 template bits plus 37 into the slot, 124 for slot 2. About two slots
    // in three get opcode 5, and a partial bundle at the end is left alone.
    for (size_t pos = 0; pos + 16 <= size; pos += 16) {
      for (uint32_t slot = 0; slot < 3; slot++) {
        if (random() % 3 != 0) SetBits(block.data() + pos, 5, slot * 41 + 42, 4);
      }
    }
  }
  return block;
}

// Runs the same bytecode twice on the same block and registers, once instruction by instruction
// and once through the native filter, and compares the output. The sizes include very small
// blocks, and sizes that don't divide evenly by the channel count or by 16, where loop ends are
// most likely to differ.
TEST(MakerBytecode, InterpretedAndNativeRunsAgree) {
  std::mt19937 random(7);
  struct Case {
    StandardFilterKind kind;
    size_t size;
    // Channels, or RGB's row width; both within the ranges that FilterRegistersFor states.
    uint32_t channels;
    uint32_t fileOffset;
    uint32_t redPosition;
  } cases[] = {
      {kFilterE8, 5, 0, 0, 0},          {kFilterE8, 4096, 0, 0, 0},
      {kFilterE8E9, 6, 0, 0, 0},        {kFilterE8E9, 4096, 0, 12345, 0},
      {kFilterE8E9, 0x3BFFF, 0, 0xFFFFF000u, 0},
      {kFilterDelta, 1, 1, 0, 0},       {kFilterDelta, 1000, 3, 0, 0},
      {kFilterDelta, 0x1DFFF, 4, 0, 0}, {kFilterDelta, 7, 9, 0, 0},
      {kFilterDelta, 4096, 2, 99, 0},
      {kFilterItanium, 22, 0, 0, 0},    {kFilterItanium, 4099, 0, 0x12345, 0},
      {kFilterItanium, 0x3BFFF, 0, 0xFFFFFFF0u, 0},
      {kFilterCaseEscape, 1, 0, 0, 0},  {kFilterCaseEscape, 2, 0, 0, 0},
      {kFilterCaseEscape, 5000, 0, 0, 0}, {kFilterCaseEscape, 0x1DFFF, 0, 0, 0},
      {kFilterRgb, 3, 0, 0, 0},         {kFilterRgb, 5, 2, 0, 1},
      {kFilterRgb, 5, 0, 0, 2},         {kFilterRgb, 3000, 60, 0, 0},
      {kFilterRgb, 3001, 2998, 0, 1},   {kFilterRgb, 0x1DFFF, 1920 * 3, 0, 2},
      {kFilterRgb, 0x1DFFF, 4, 0, 0},
      {kFilterAudio, 1, 1, 0, 0},       {kFilterAudio, 3, 3, 0, 0},
      {kFilterAudio, 5000, 2, 0, 0},    {kFilterAudio, 4097, 3, 0, 0},
      {kFilterAudio, 0x1DFFF, 4, 0, 0}, {kFilterAudio, 100, 100, 0, 0},
  };
  for (const Case& c : cases) {
    LoadedFilter interpreted(FilterBytecode(c.kind), true);
    LoadedFilter native(FilterBytecode(c.kind), false);
    // Without these two checks both filters could take the same path and the comparison would
    // prove nothing.
    ASSERT_FALSE(interpreted.IsStandard());
    ASSERT_TRUE(native.IsStandard());
    for (int round = 0; round < 3; round++) {
      Bytes block;
      if (c.kind == kFilterE8 || c.kind == kFilterE8E9) {
        // Round 0 has no planted markers, round 1 has them at most 3 bytes apart, and round 2 at
        // most 40 apart.
        block = RandomBlock(random, c.size, round == 0 ? 0 : round == 1 ? 3 : 40);
      } else {
        Shape shapes[] = {Shape::kRandom, c.kind == kFilterCaseEscape ? Shape::kEscapes
                                          : c.kind == kFilterItanium  ? Shape::kBundles
                                                                      : Shape::kSmooth,
                          Shape::kSmooth};
        block = ShapedBlock(random, c.size, shapes[round]);
      }
      FilterRegisters regs =
          FilterRegistersFor(c.kind, uint32_t(c.size), c.channels, c.redPosition);
      // The last round runs the general handlers alone, as the module built for size does.
      FilterVm::UseSpecialisedHandlers(round != 2);
      Bytes a = interpreted.Run(block, regs, c.fileOffset);
      // The switch is static and outlives this run, so it is put back before anything else
      // executes.
      FilterVm::UseSpecialisedHandlers(true);
      Bytes b = native.Run(block, regs, c.fileOffset);
      // Case escape shortens its output whenever an escape pair becomes one byte, so only the
      // other kinds must keep the size.
      if (c.kind != kFilterCaseEscape) {
        EXPECT_EQ(a.size(), c.size);
      }
      EXPECT_TRUE(a == b) << "kind " << c.kind << " size " << c.size << " round " << round;
      // Two runs that both did nothing would agree as well. The kinds that change only what
      // follows a marker or escape byte are left out, as are small blocks and the first round.
      if (c.kind != kFilterE8 && c.kind != kFilterE8E9 && c.kind != kFilterCaseEscape &&
          c.size > 64 && round > 0) {
        EXPECT_NE(a, block) << "kind " << c.kind << " changed nothing";
      }
    }
  }
}

TEST(MakerBytecode, ForwardTransformsAreUndone) {
  std::mt19937 random(11);
  // The same offset must go to both directions, because the addresses depend on it. The last one
  // keeps the whole block just below 0x80000000: 0x7FFF0000 + 5000 = 0x7FFF1388.
  for (uint32_t fileOffset : {0u, 1000u, 0x7FFF0000u}) {
    for (bool withE9 : {false, true}) {
      Bytes original = RandomBlock(random, 5000, 6);
      Bytes packed = original;
      // Works in place, hence the copy that keeps the original for comparison.
      ASSERT_TRUE(ForwardE8(packed.data(), uint32_t(packed.size()), fileOffset, withE9));
      EXPECT_NE(packed, original);
      NativeFilter filter(withE9 ? kFilterE8E9 : kFilterE8);
      EXPECT_TRUE(filter.Run(packed, 0, 0, fileOffset) == original) << fileOffset;
    }
  }
  for (uint32_t redPosition : {0u, 1u, 2u}) {
    // The strides are multiples of 3 but the size 3001 is not, so the last pixel is incomplete.
    // The filter expects the row width plus 3 in r0, while the forward transform takes the stride
    // itself.
    for (uint32_t stride : {3u, 900u, 1002u}) {
      Bytes original = ShapedBlock(random, 3001, redPosition == 1 ? Shape::kRandom : Shape::kSmooth);
      Bytes packed = ForwardRgb(original.data(), uint32_t(original.size()), stride, redPosition);
      NativeFilter filter(kFilterRgb);
      EXPECT_TRUE(filter.Run(packed, stride + 3, redPosition) == original) << stride;
    }
  }
  // 5001 bytes don't divide evenly by 2, 4 or 7, so some channels hold one byte more than others
  // and both directions must agree on which.
  for (uint32_t channels : {1u, 2u, 4u, 7u}) {
    Bytes original = ShapedBlock(random, 5001, Shape::kSmooth);
    Bytes packed = ForwardAudio(original.data(), uint32_t(original.size()), channels);
    NativeFilter filter(kFilterAudio);
    EXPECT_TRUE(filter.Run(packed, channels) == original) << channels;
  }
  for (uint32_t channels : {1u, 2u, 3u, 7u}) {
    Bytes original = RandomBlock(random, 3001, 0);
    Bytes packed = ForwardDelta(original.data(), uint32_t(original.size()), channels);
    NativeFilter filter(kFilterDelta);
    EXPECT_TRUE(filter.Run(packed, channels) == original) << channels;
  }
}

}  // namespace
