// Solid streams: one encoder and one unpacker carry window, tables and distances from file to
// file, and the encoder must never rely on state the unpacker does not have.
#include <gtest/gtest.h>

#include <string>

#include "support/LzEncoderHarness.h"

namespace {

std::vector<Bytes> MixedFiles() {
  std::vector<Bytes> files;
  files.push_back(EnglishLikeText(50000, 20));
  files.push_back({});                            // empty file in the middle
  files.push_back(EnglishLikeText(30000, 21));
  files.push_back(RandomBytes(20000, 22));        // statistics change sharply
  files.push_back(Bytes(files[0].begin(), files[0].begin() + 40000));  // repeats file 0
  files.push_back({'x'});
  files.push_back(EnglishLikeText(70000, 23));
  return files;
}

std::vector<size_t> Sizes(const std::vector<Bytes>& files) {
  std::vector<size_t> sizes;
  for (const Bytes& f : files) sizes.push_back(f.size());
  return sizes;
}

}  // namespace

class LzEncSolid : public ::testing::TestWithParam<int> {};

TEST_P(LzEncSolid, FilesDecodeInSequenceAndReferToEarlierFiles) {
  std::vector<Bytes> files = MixedFiles();
  std::vector<bool> solid(files.size(), true);
  solid[0] = false;
  LzEncoderCore core(LevelConfig(GetParam()));
  std::vector<Bytes> packed = PackSequence(core, files, solid);
  ASSERT_EQ(packed.size(), files.size());
  std::vector<Bytes> unpacked = UnpackSequence(packed, Sizes(files), solid);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(unpacked[i] == files[i]) << "file " << i;
  }
  // The copy of file 0 is a handful of long matches into the first file.
  EXPECT_LT(packed[4].size(), 400u);
  // Files after the first continue with the tables in force where they fit.
  EXPECT_GT(core.Stats().keptTables, 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, LzEncSolid, ::testing::Range(1, 6));

TEST(LzEncSolid, NonSolidFileInTheMiddleStartsAfresh) {
  std::vector<Bytes> files = MixedFiles();
  std::vector<bool> solid = {false, true, true, false, true, true, false};
  LzEncoderCore core(LevelConfig(3));
  std::vector<Bytes> packed = PackSequence(core, files, solid);
  std::vector<Bytes> unpacked = UnpackSequence(packed, Sizes(files), solid);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(unpacked[i] == files[i]) << "file " << i;
  }
  // A non-solid stream decodes on its own, whatever the unpacker did before.
  EXPECT_TRUE(UnpackOne(packed[3], files[3].size()) == files[3]);
  EXPECT_TRUE(UnpackOne(packed[6], files[6].size()) == files[6]);
  // File 4 repeats file 0, but file 3 cut the history: it cannot be small.
  EXPECT_GT(packed[4].size(), 4000u);
}

// The container stores a file when packing does not pay; the unpacker then never sees it, so
// the next solid file must not refer to it nor to the tables and distances it produced.
TEST(LzEncSolid, DiscardedFileLeavesNoTraceInTheStream) {
  Bytes first = EnglishLikeText(60000, 30);
  Bytes stored = EnglishLikeText(60000, 31);
  Bytes third = stored;  // would be all matches into the stored file
  third.insert(third.end(), first.begin(), first.begin() + 20000);
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    LzEncoderCore core(LevelConfig(level));
    Bytes p1, p2, p3;
    LzVectorOutput o1(p1), o2(p2), o3(p3);
    ASSERT_TRUE(core.BeginFile(false, o1));
    ASSERT_TRUE(core.Write(first.data(), first.size()));
    ASSERT_TRUE(core.EndFile());
    ASSERT_TRUE(core.BeginFile(true, o2));
    ASSERT_TRUE(core.Write(stored.data(), stored.size()));
    ASSERT_TRUE(core.EndFile());
    core.DiscardFile();
    ASSERT_TRUE(core.BeginFile(true, o3));
    ASSERT_TRUE(core.Write(third.data(), third.size()));
    ASSERT_TRUE(core.EndFile());
    std::vector<Bytes> unpacked =
        UnpackSequence({p1, p3}, {first.size(), third.size()}, {false, true});
    EXPECT_TRUE(unpacked[0] == first);
    EXPECT_TRUE(unpacked[1] == third);
  }
}

TEST(LzEncSolid, ManyTinyFilesShareTables) {
  std::vector<Bytes> files;
  for (int i = 0; i < 200; ++i) files.push_back(EnglishLikeText(30 + i % 50, 40 + i));
  std::vector<bool> solid(files.size(), true);
  solid[0] = false;
  LzEncoderCore core(LevelConfig(5));
  std::vector<Bytes> packed = PackSequence(core, files, solid);
  std::vector<Bytes> unpacked = UnpackSequence(packed, Sizes(files), solid);
  size_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(unpacked[i] == files[i]) << "file " << i;
    total += packed[i].size();
  }
  // Repeating the tables in every file would cost far more than this.
  EXPECT_LT(core.Stats().headers, 40u);
  EXPECT_LT(total, 200u * 40u);
}
