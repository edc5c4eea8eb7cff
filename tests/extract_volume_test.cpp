// The volume switch as the extraction meets it: a split file read across two volumes, a missing
// next volume, an end block that continues in the next volume, and a skipped split file.
#include <string>

#include <gtest/gtest.h>

#include "archive/BlockFormat.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"

namespace {

using zebtest::BlockWriter;
using zebtest::Bytes;
using zebtest::Entry;
using zebtest::MainBlock;
using zebtest::Tree;

const std::string kFirst = "first part of the data, ";
const std::string kSecond = "and the rest in the next volume";

struct VolumeOptions {
  uint16_t mainFlags = kMainVolume;
  bool endBlock = true;
  bool wrongPartCrc = false;
  std::string name = "big.bin";
};

Bytes Volume(uint16_t mainFlags, const Entry& entry, bool endBlock, uint16_t endFlags) {
  BlockWriter w;
  w.Marker();
  MainBlock main;
  main.flags = mainFlags;
  w.Main(main);
  w.File(entry);
  if (endBlock) {
    zebtest::EndBlock end;
    end.flags = endFlags;
    w.End(end);
  }
  return w.Data();
}

// A stored file split over two volumes: each part's CRC field holds the CRC of its packed bytes,
// except the last part's, which holds the CRC of the whole file.
Bytes FirstVolume(const VolumeOptions& o) {
  Entry part = Entry::File(o.name, kFirst);
  part.flags = kFileSplitAfter;
  part.unpackedSize = kFirst.size() + kSecond.size();
  part.dataCrc = zebtest::Crc32Of(zebtest::ToBytes(kFirst)) ^ (o.wrongPartCrc ? 1u : 0u);
  return Volume(o.mainFlags | kMainFirstVolume, part, o.endBlock, kEndNextVolume);
}

Bytes SecondVolume(const VolumeOptions& o, const Entry* extra = nullptr) {
  Entry part = Entry::File(o.name, kSecond);
  part.flags = kFileSplitBefore;
  part.unpackedSize = kFirst.size() + kSecond.size();
  part.dataCrc = zebtest::Crc32Of(zebtest::ToBytes(kFirst + kSecond));
  BlockWriter w;
  w.Marker();
  MainBlock main;
  main.flags = o.mainFlags;
  w.Main(main);
  w.File(part);
  if (extra != nullptr) w.File(*extra);
  w.End({});
  return w.Data();
}

class ExtractVolumes : public zebtest::ExtractFixture {};

TEST_F(ExtractVolumes, ASplitFileContinuesInTheNextVolume) {
  VolumeOptions o;
  std::string first = WriteArchive(FirstVolume(o), "multi.zeb");
  WriteArchive(SecondVolume(o), "multi.z00");
  EXPECT_EQ(Extract(first), 0);
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", kFirst + kSecond}}));
  EXPECT_EQ(app.Transcript(), "Extracting big.bin\nExtracting from multi.z00");
  EXPECT_TRUE(app.volumePrompts.empty());
}

TEST_F(ExtractVolumes, NewNumberingFindsTheNextPartByItsNumber) {
  VolumeOptions o;
  o.mainFlags = kMainVolume | kMainNewNumbering;
  std::string first = WriteArchive(FirstVolume(o), "set.part1.zeb");
  WriteArchive(SecondVolume(o), "set.part2.zeb");
  EXPECT_EQ(Extract(first), 0);
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", kFirst + kSecond}}));
  EXPECT_TRUE(app.HasLine("Extracting from set.part2.zeb"));
}

TEST_F(ExtractVolumes, AWrongPartCrcIsReportedAndTheFileIsStillChecked) {
  VolumeOptions o;
  o.wrongPartCrc = true;
  std::string first = WriteArchive(FirstVolume(o), "multi.zeb");
  WriteArchive(SecondVolume(o), "multi.z00");
  EXPECT_EQ(Extract(first), 0);
  EXPECT_EQ(app.Transcript(),
            "Extracting big.bin\n!Packed data CRC failed in big.bin\nExtracting from multi.z00");
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", kFirst + kSecond}}));
}

TEST_F(ExtractVolumes, AMissingVolumeFailsTheFileAndStopsTheRun) {
  VolumeOptions o;
  std::string first = WriteArchive(FirstVolume(o), "multi.zeb");
  EXPECT_EQ(Extract(first), 3);
  ASSERT_EQ(app.volumePrompts.size(), 1u);
  EXPECT_EQ(app.volumePrompts[0], (archives / "multi.z00").string());
  EXPECT_EQ(app.Transcript(), "Extracting big.bin\n!The required volume is absent: " +
                                  (archives / "multi.z00").string() + "\n!CRC failed in big.bin");
  EXPECT_TRUE(DestTree().empty());
}

TEST_F(ExtractVolumes, TheUserCanPointAtTheNextVolume) {
  VolumeOptions o;
  std::string first = WriteArchive(FirstVolume(o), "multi.zeb");
  std::string renamed = WriteArchive(SecondVolume(o), "elsewhere.bin");
  app.nextVolumes = {renamed};
  EXPECT_EQ(Extract(first), 0);
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", kFirst + kSecond}}));
}

TEST_F(ExtractVolumes, AnEndBlockWithTheNextVolumeFlagSwitchesWithoutASplitFile) {
  WriteArchive(Volume(kMainVolume | kMainFirstVolume, Entry::File("a.txt", "a"), true, kEndNextVolume), "v.zeb");
  WriteArchive(Volume(kMainVolume, Entry::File("b.txt", "b"), true, 0), "v.z00");
  EXPECT_EQ(Extract((archives / "v.zeb").string()), 0);
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
  EXPECT_EQ(app.Transcript(), "Extracting a.txt\nExtracting from v.z00\nExtracting b.txt");
}

// A split file that is not extracted is passed over in both volumes; the run follows it into
// the next volume even though the first one ends without an end block.
TEST_F(ExtractVolumes, ASkippedSplitFileIsFollowedIntoTheNextVolume) {
  VolumeOptions o;
  o.endBlock = false;
  o.name = "__zeb_internal";
  std::string first = WriteArchive(FirstVolume(o), "skip.zeb");
  Entry after = Entry::File("after.txt", "after");
  WriteArchive(SecondVolume(o, &after), "skip.z00");
  EXPECT_EQ(Extract(first), 0);
  EXPECT_EQ(DestTree(), (Tree{{"after.txt", "after"}}));
  EXPECT_EQ(app.Transcript(), "Extracting from skip.z00\nExtracting after.txt");
}

// A death test's child may run the whole test again: its sandbox must be the parent's, which the
// parent then removes.
class ExtractVolumesDeath : public zebtest::ExtractFixture {
 protected:
  ExtractVolumesDeath() { stableRoot = true; }
};

TEST_F(ExtractVolumesDeath, ANextVolumeThatIsNotAnArchiveEndsTheProcess) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  VolumeOptions o;
  std::string first = WriteArchive(FirstVolume(o), "multi.zeb");
  WriteArchive(Bytes(64, 'x'), "multi.z00");
  EXPECT_EXIT(Extract(first), ::testing::ExitedWithCode(2), "");
}

}  // namespace
