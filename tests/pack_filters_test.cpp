// Standard filters in the maker: which blocks get which filter, and filtered streams that come
// back byte for byte through the unpacker, smaller than without filters where filters pay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "encode/CodeSections.h"
#include "encode/FilterStage.h"
#include "encode/MediaDetection.h"
#include "unpack/StandardFilters.h"
#include "support/LzEncoderHarness.h"

namespace {

// Code-like bytes: short instructions mixed with near calls and jumps to nearby targets.
Bytes X86Like(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out;
  static const uint8_t kOps[][3] = {{0x48, 0x89, 0xC7}, {0x48, 0x8B, 0x45}, {0x31, 0xC0, 0x90},
                                    {0x48, 0x83, 0xEC}, {0x5D, 0xC3, 0x90}, {0x89, 0x45, 0xFC}};
  while (out.size() < size) {
    if (random() % 3 == 0) {
      uint32_t target = uint32_t(random() % 40) * 0x40;  // a few popular functions
      int32_t relative = int32_t(target) - int32_t(out.size() + 5);
      out.push_back(random() % 4 == 0 ? 0xE9 : 0xE8);
      for (int k = 0; k < 4; k++) out.push_back(uint8_t(uint32_t(relative) >> (8 * k)));
    } else {
      const uint8_t* op = kOps[random() % 6];
      out.insert(out.end(), op, op + 3);
    }
  }
  out.resize(size);
  return out;
}

// 16-byte records: a counter, a slowly rising value and two small fields.
Bytes Records(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out;
  uint32_t level = 100000;
  for (uint32_t i = 0; i < count; i++) {
    level += random() % 50;
    uint32_t fields[4] = {i * 3, level, uint32_t(random() % 4), 7};
    for (uint32_t f : fields) {
      for (int k = 0; k < 4; k++) out.push_back(uint8_t(f >> (8 * k)));
    }
  }
  return out;
}

Bytes ToolExecutable() {
#if defined(ZEB_TOOL_PATH)
  Bytes data;
  if (FILE* f = std::fopen(ZEB_TOOL_PATH, "rb")) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.insert(data.end(), buffer, buffer + got);
    std::fclose(f);
  }
  return data;
#else
  return {};
#endif
}

TEST(FilterChoice, EachDetectorTakesItsDataAndLeavesTheRest) {
  Bytes elf(64, 0);
  std::memcpy(elf.data(), "\x7F" "ELF", 4);
  elf[5] = 1;
  elf[18] = 62;
  EXPECT_TRUE(LooksLikeX86Executable(elf.data(), elf.size()));
  elf[18] = 40;  // ARM
  EXPECT_FALSE(LooksLikeX86Executable(elf.data(), elf.size()));

  struct Case {
    const char* name;
    Bytes data;
    StandardFilterKind kind;
  } cases[] = {
      {"random", RandomBytes(100000, 1), kFilterNone},
      {"text", EnglishLikeText(100000, 2), kFilterNone},
      {"code", X86Like(100000, 3), kFilterE8E9},
      {"records", Records(6000, 4), kFilterDelta},
      {"too small to pay", X86Like(500, 5), kFilterNone},
  };
  for (const Case& c : cases) {
    FilterChoice choice = ChooseFilter(c.data.data(), uint32_t(c.data.size()), false);
    EXPECT_EQ(choice.kind, c.kind) << c.name;
  }
  Bytes records = Records(6000, 4);
  EXPECT_EQ(ChooseFilter(records.data(), uint32_t(records.size()), false).channels % 4, 0u);
}

// Packs with and without filters at `level`; both must unpack exactly. Returns the two sizes.
std::pair<size_t, size_t> PackBothWays(const Bytes& data, int level) {
  size_t sizes[2];
  for (int filters = 0; filters < 2; filters++) {
    LzEncoder encoder(level);
    encoder.SetFilters(filters == 1);
    Bytes packed;
    EXPECT_TRUE(encoder.Encode(data.data(), data.size(), false, packed));
    EXPECT_TRUE(UnpackOne(packed, data.size()) == data) << "filters " << filters;
    sizes[filters] = packed.size();
  }
  return {sizes[1], sizes[0]};
}

TEST(PackFilters, FilteredDataComesBackAndPacksSmaller) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"code", X86Like(250000, 6)},
      {"records", Records(30000, 7)},
  };
  for (const Case& c : cases) {
    std::pair<size_t, size_t> sizes = PackBothWays(c.data, 3);
    EXPECT_LT(sizes.first * 100, sizes.second * 97) << c.name << ": " << sizes.first << " vs "
                                                    << sizes.second;
  }
}

TEST(PackFilters, ARealExecutableComesBackAndPacksSmaller) {
  Bytes exe = ToolExecutable();
  if (exe.empty()) GTEST_SKIP() << "no tool executable in this build";
  std::pair<size_t, size_t> sizes = PackBothWays(exe, 3);
  EXPECT_LT(sizes.first * 100, sizes.second * 99) << sizes.first << " vs " << sizes.second;
}

void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 24-bit picture of soft colour gradients with a little noise; rows padded to 4 bytes.
Bytes Bitmap(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t stride = (width * 3 + 3) & ~3u;
  Bytes out = {'B', 'M'};
  Put32(out, 54 + stride * height);
  Put32(out, 0);
  Put32(out, 54);  // pixel data
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);
  Put16(out, 24);
  for (int k = 0; k < 6; k++) Put32(out, 0);  // no compression, sizes and palette left out
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      double fx = double(x) / width, fy = double(y) / height;
      out.push_back(uint8_t(120 + 100 * std::sin(3 * fx + fy) + random() % 5));
      out.push_back(uint8_t(128 + 90 * std::cos(2 * fy - fx) + random() % 5));
      out.push_back(uint8_t(60 + 150 * fx * fy + random() % 5));
    }
    out.resize(out.size() + stride - width * 3, 0);
  }
  return out;
}

// 16-bit PCM sound: two voices of mixed tones with a little noise.
Bytes Wave(uint32_t channels, uint32_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out = {'R', 'I', 'F', 'F'};
  Put32(out, 36 + frames * channels * 2);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, 44100);
  Put32(out, 44100 * channels * 2);
  Put16(out, channels * 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, frames * channels * 2);
  for (uint32_t t = 0; t < frames; t++) {
    for (uint32_t c = 0; c < channels; c++) {
      double v = 9000 * std::sin(t * (0.031 + 0.007 * c)) + 4000 * std::sin(t * 0.0021) +
                 int(random() % 64) - 32;
      Put16(out, uint32_t(int32_t(v)) & 0xFFFF);
    }
  }
  return out;
}

TEST(PackFilters, PicturesAndSoundGetTheirFiltersAndPackSmaller) {
  struct Case {
    const char* name;
    Bytes data;
    StandardFilterKind kind;
    uint32_t parameter;  // row stride or frame size
  } cases[] = {
      {"picture", Bitmap(300, 400, 12), kFilterRgb, 900},
      {"sound", Wave(2, 90000, 13), kFilterAudio, 4},
  };
  for (const Case& c : cases) {
    MediaLayout layout = DetectMediaLayout(c.data.data(), c.data.size());
    EXPECT_EQ(layout.kind, c.kind) << c.name;
    EXPECT_EQ(layout.kind == kFilterRgb ? layout.stride : layout.channels, c.parameter) << c.name;
    EXPECT_EQ(layout.dataEnd, c.data.size()) << c.name;
    std::pair<size_t, size_t> sizes = PackBothWays(c.data, 3);
    EXPECT_LT(sizes.first * 100, sizes.second * 90) << c.name << ": " << sizes.first << " vs "
                                                    << sizes.second;
    // The same stream through the filters' bytecode.
    LzEncoder encoder(3);
    encoder.SetFilters(true);
    Bytes packed;
    ASSERT_TRUE(encoder.Encode(c.data.data(), c.data.size(), false, packed));
    SetStandardFilterRecognition(false);
    Bytes interpreted = UnpackOne(packed, c.data.size());
    SetStandardFilterRecognition(true);
    EXPECT_TRUE(interpreted == c.data) << c.name;
  }
  // Headers that do not fit the filters: a compressed picture, rows padded to a length that is
  // no multiple of 3, and floating-point sound.
  Bytes rle = Bitmap(40, 40, 14);
  rle[30] = 1;
  EXPECT_EQ(DetectMediaLayout(rle.data(), rle.size()).kind, kFilterNone);
  Bytes padded = Bitmap(301, 4, 14);
  EXPECT_EQ(DetectMediaLayout(padded.data(), padded.size()).kind, kFilterNone);
  Bytes floats = Wave(2, 100, 15);
  floats[20] = 3;
  EXPECT_EQ(DetectMediaLayout(floats.data(), floats.size()).kind, kFilterNone);
}

// A PE image of x86-64 code between two data sections: the section table gives the code's
// file range, and the image, filtered by sections, comes back byte for byte and smaller.
TEST(PackFilters, CodeSectionsOfAPeImageAreFilteredAlone) {
  Bytes image(0x400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x80;
  std::memcpy(image.data() + 0x80, "PE\0\0", 4);
  image[0x84] = 0x64;  // x86-64
  image[0x85] = 0x86;
  image[0x86] = 3;     // sections
  image[0x94] = 0xF0;  // optional header size
  struct Section {
    const char* name;
    uint32_t start, size, flags;
  } sections[] = {{".rdata", 0x400, 0x21000, 0x40000040},
                  {".text", 0x21400, 0x30000, 0x60000020},
                  {".data", 0x51400, 0x8000, 0xC0000040}};
  for (int i = 0; i < 3; i++) {
    uint8_t* entry = image.data() + 0x80 + 24 + 0xF0 + 40 * i;
    std::memcpy(entry, sections[i].name, std::strlen(sections[i].name));
    Bytes fields;
    Put32(fields, sections[i].size);
    Put32(fields, sections[i].start);
    std::memcpy(entry + 16, fields.data(), 8);
    fields.clear();
    Put32(fields, sections[i].flags);
    std::memcpy(entry + 36, fields.data(), 4);
  }
  std::vector<FileRange> code = FindCodeSections(image.data(), image.size());
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].start, 0x21400u);
  EXPECT_EQ(code[0].end, 0x51400u);
  Bytes records = Records(0x21000 / 16, 16);
  image.insert(image.end(), records.begin(), records.end());
  Bytes text = X86Like(0x30000, 17);
  image.insert(image.end(), text.begin(), text.end());
  Bytes data = RandomBytes(0x8000, 18);
  image.insert(image.end(), data.begin(), data.end());
  std::pair<size_t, size_t> sizes = PackBothWays(image, 3);
  EXPECT_LT(sizes.first * 100, sizes.second * 97) << sizes.first << " vs " << sizes.second;
  image[0x84] = 0xAA;  // another machine: no code sections
  EXPECT_TRUE(FindCodeSections(image.data(), image.size()).empty());
}

// Definitions carry through a solid stream; a discarded file's definitions never reach the
// unpacker, so the next file must define its filter afresh.
TEST(PackFilters, SolidFilesShareDefinitionsExceptDiscardedOnes) {
  std::vector<Bytes> files = {X86Like(200000, 8), Records(8000, 9), X86Like(150000, 10),
                              Records(5000, 11)};
  LzEncoder encoder(3);
  encoder.SetFilters(true);
  std::vector<Bytes> packed(files.size());
  Bytes dropped;
  for (size_t i = 0; i < files.size(); i++) {
    if (i == 1) {
      // A file the container stores instead: its Delta definition is forgotten.
      LzVectorOutput out(dropped);
      ASSERT_TRUE(encoder.BeginFile(true, out));
      ASSERT_TRUE(encoder.Write(files[1].data(), files[1].size()));
      ASSERT_TRUE(encoder.EndFile());
      encoder.DiscardFile();
    }
    LzVectorOutput out(packed[i]);
    ASSERT_TRUE(encoder.BeginFile(i > 0, out));
    // Written in odd pieces: blocks are cut by the filter stage, not by the caller.
    for (size_t at = 0; at < files[i].size(); at += 77777) {
      size_t n = std::min<size_t>(77777, files[i].size() - at);
      ASSERT_TRUE(encoder.Write(files[i].data() + at, n));
    }
    ASSERT_TRUE(encoder.EndFile());
  }
  std::vector<size_t> sizes;
  for (const Bytes& f : files) sizes.push_back(f.size());
  std::vector<Bytes> out = UnpackSequence(packed, sizes, {false, true, true, true});
  for (size_t i = 0; i < files.size(); i++) EXPECT_TRUE(out[i] == files[i]) << "file " << i;
}

// Stream positions move down before they pass 32 bits, while up to a chunk of parsed tokens
// (many megabytes of long matches) waits to be coded with the filters queued among them. A
// lowered limit makes the moves happen inside both files of a solid pair; every block of
// 8-byte records gets a Delta filter, so a filter record placed from a wrong position shows.
TEST(PackFilters, FilterRecordsKeepTheirPlaceAcrossAPositionRebase) {
  // The first file is long enough for the move to come while most of it waits uncoded.
  std::vector<Bytes> files(2);
  for (size_t i = 0; i < files.size(); i++) {
    for (uint64_t block = 0; block < (i == 0 ? 16u : 8u); block++) {
      uint64_t value = (i * 16 + block + 1) * 0x9E3779B97F4A7C15ull;
      for (size_t k = 0; k < (1u << 20) / 8; k++) {
        for (int b = 0; b < 8; b++) files[i].push_back(uint8_t(value >> (8 * b)));
      }
    }
  }
  LzEncoderCore core(LevelConfig(3), 24u << 20);
  FilterStage stage(core);
  std::vector<Bytes> packed(files.size());
  for (size_t i = 0; i < files.size(); i++) {
    LzVectorOutput out(packed[i]);
    ASSERT_TRUE(core.BeginFile(i > 0, out));
    stage.BeginFile(i > 0);
    for (size_t at = 0; at < files[i].size(); at += 1u << 20) {
      ASSERT_TRUE(stage.Write(files[i].data() + at, 1u << 20));
    }
    ASSERT_TRUE(stage.EndFile());
    ASSERT_TRUE(core.EndFile());
  }
  // The positions were moved down (else this test shows nothing).
  ASSERT_LT(core.EndPosition(), MatchFinder::kFirstPosition + files[0].size() + files[1].size());
  std::vector<Bytes> out =
      UnpackSequence(packed, {files[0].size(), files[1].size()}, {false, true});
  for (size_t i = 0; i < files.size(); i++) EXPECT_TRUE(out[i] == files[i]) << "file " << i;
}

}  // namespace
