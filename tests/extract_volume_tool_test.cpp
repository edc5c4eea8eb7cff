// Volume sets through the zeb tool as a process: made with `zeb a -v` (both namings), then
// listed, tested and extracted whole from the first volume; a missing volume and a next volume
// that is no archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ExtractFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using zebtest::RunTool;
using zebtest::ToolRun;
using zebtest::Tree;

// Fills the string from a xorshift generator, one step per byte, keeping the low byte of the
// 32-bit state. The start value is fixed, so each run gets the same bytes, and it must stay
// nonzero: from zero every step gives zero again.
std::string Noise(size_t size) {
  std::string out(size, 0);
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test starts from the two source files that SetUp writes. `files` keeps the same names and
// contents, so it doubles as the tree an extraction must give back. The volumes exist only once a
// test calls MakeSet.
class VolumeTool : public zebtest::ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    source = root / "src";
    fs::create_directories(source);
    files = {{"big.bin", Noise(10000)}, {"small.txt", "small file after the split one"}};
    for (const auto& [name, content] : files) {
      // Binary mode matters for the noise: in text mode Windows would write a 0x0A byte as two
      // bytes, and the file would no longer match its entry in `files`.
      FILE* f = std::fopen((source / name).string().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }

  // Stored, so that 10000 bytes need three volumes of 4000.
  void MakeSet(bool oldNaming) {
    std::vector<std::string> args = {"a", "-m0", "-v", "4000"};
    // The flag decides the names on disk: with it the set is set.zeb, set.z00, set.z01, without it
    // set.part1.zeb to set.part3.zeb. A test must open the first volume by the name that fits.
    if (oldNaming) args.push_back("-vo");
    args.insert(args.end(), {(archives / "set.zeb").string(), "big.bin", "small.txt"});
    ToolRun run = RunTool(args, source);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  fs::path source;
  Tree files;
};

TEST_F(VolumeTool, ListShowsEveryVolumeAndTheSplitParts) {
  MakeSet(false);
  const std::string first = (archives / "set.part1.zeb").string();
  ToolRun run = RunTool({"l", first});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Archive: " + first + " (volume)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Volume 1: " + first + " (first) (new naming)\n")) << run.out;
  // Here the naming note follows the path directly: "(first)" belongs to volume 1 alone.
  EXPECT_TRUE(Contains(run.out, "Volume 2: " + (archives / "set.part2.zeb").string() + " (new naming)\n"));
  EXPECT_TRUE(Contains(run.out, "Volume 3: " + (archives / "set.part3.zeb").string() + " (new naming)\n"));
  // The split file: first part, a middle part continued both ways, the last part.
  EXPECT_TRUE(Contains(run.out, "---->  big.bin\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "---<>  big.bin\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "---<-  big.bin\n")) << run.out;
  // Its parts count once, with the whole file's size.
  EXPECT_TRUE(Contains(run.out, "  2 files, 0 folders\n")) << run.out;
  // 10000 + 30 = 10030 bytes; adding the full size for each of the three parts would give 30030.
  EXPECT_TRUE(Contains(run.out, std::to_string(10000 + files["small.txt"].size()) + " ")) << run.out;
  EXPECT_FALSE(Contains(run.out, "Extracting from")) << run.out;
  EXPECT_EQ(run.err, "");

  ToolRun json = RunTool({"l", "-j", first});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  // The first part of big.bin fills volume 1, so that volume counts one entry.
  EXPECT_TRUE(Contains(json.out, "\"first\": true, \"newNaming\": true, \"entries\": 1}")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"splitBefore\": true, \"splitAfter\": true")) << json.out;
}

TEST_F(VolumeTool, ExtractAndTestWalkTheSetInBothNamings) {
  for (bool oldNaming : {false, true}) {
    MakeSet(oldNaming);
    const std::string first = (archives / (oldNaming ? "set.zeb" : "set.part1.zeb")).string();
    const std::string second = oldNaming ? "set.z00" : "set.part2.zeb";
    // Both rounds share the archive folder, where their names do not clash, but each extracts into
    // its own folder, so files left by the first round cannot satisfy the second.
    const fs::path out = root / (oldNaming ? "out-old" : "out-new");
    ToolRun run = RunTool({"x", first, out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TreeOf(out), files);
    // Matching both lines as one string pins the switch to the middle of big.bin, with nothing
    // printed between.
    EXPECT_TRUE(Contains(run.out, "Extracting big.bin\nExtracting from " + second + "\n")) << run.out;

    ToolRun test = RunTool({"t", first});
    EXPECT_EQ(test.exitCode, 0) << test.err;
    ToolRun list = RunTool({"l", first});
    // With the old naming the line ends right after the path; with the new one a note follows, so
    // that match stops at the path.
    EXPECT_TRUE(Contains(list.out, oldNaming ? "Volume 3: " + (archives / "set.z01").string() + "\n"
                                             : "Volume 3: " + (archives / "set.part3.zeb").string()))
        << list.out;
  }
}

// Without a terminal the next-volume question is answered as Cancel.
TEST_F(VolumeTool, AMissingVolumeIsReportedByEveryCommand) {
  MakeSet(false);
  // Volume 3 stays in place, yet the walk must stop at the gap and not jump over it.
  fs::remove(archives / "set.part2.zeb");
  const std::string first = (archives / "set.part1.zeb").string();

  ToolRun list = RunTool({"l", first});
  EXPECT_EQ(list.exitCode, 6);
  EXPECT_TRUE(Contains(list.err, "The required volume is absent: " + (archives / "set.part2.zeb").string()))
      << list.err;
  // Volume 1 is printed before the gap is met, so a failed listing still shows what it had read.
  EXPECT_TRUE(Contains(list.out, "Volume 1: ")) << list.out;
  EXPECT_FALSE(Contains(list.out, "Volume 2: ")) << list.out;

  const fs::path out = root / "out";
  ToolRun run = RunTool({"x", first, out.string()});
  EXPECT_EQ(run.exitCode, 6);
  // One string again, to fix the order: the absent volume, then the CRC failure of the file cut
  // short by it, then the entry left unextracted.
  EXPECT_TRUE(Contains(run.err, "The required volume is absent: " + (archives / "set.part2.zeb").string() +
                                    "\nzeb: CRC failed in big.bin\nzeb: " + (archives / "set.part2.zeb").string() +
                                    " is missing: the entry that continues in it was not extracted"))
      << run.err;
  // Empty means two things: the partial big.bin is gone, and small.txt, which comes after the
  // split file, was not reached.
  EXPECT_EQ(TreeOf(out), Tree{});
}

TEST_F(VolumeTool, ANextVolumeThatIsNoArchiveEndsWithCode2) {
  MakeSet(false);
  // Overwrites the volume under its expected name, so it is found and opened; the run ends with 2,
  // not with the 6 of an absent volume.
  FILE* f = std::fopen((archives / "set.part2.zeb").string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not an archive at all", f);
  std::fclose(f);
  const std::string first = (archives / "set.part1.zeb").string();
  for (const char* command : {"x", "l"}) {
    std::vector<std::string> args = {command, first};
    // Only the extraction takes a destination folder.
    if (command[0] == 'x') args.push_back((root / "out").string());
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 2) << command;
    EXPECT_TRUE(Contains(run.err, "The archive is either in unknown format or damaged")) << command << run.err;
  }
  // The first part of the split file is not left behind.
  EXPECT_EQ(TreeOf(root / "out"), Tree{});
}

}  // namespace

#endif
