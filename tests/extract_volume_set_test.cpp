// Volume sets as the extraction walks them: a file split over three volumes, both namings and
// the self-extracting first volume, the old-naming fallback, a missing middle volume (Cancel or
// a path typed at the question), a split service payload, and a damaged part.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/BlockFormat.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/HostKind.h"

namespace {

namespace fs = std::filesystem;
using zebtest::BlockWriter;
using zebtest::Bytes;
using zebtest::Entry;
using zebtest::MainBlock;
using zebtest::Tree;

struct SetShape {
  std::vector<std::string> parts;  // the packed bytes of each volume's part (stored method)
  uint16_t mainFlags = kMainVolume;
  size_t prefix = 0;               // module bytes before the first volume's archive
  std::string name = "big.bin";
  int damagedPart = -1;            // this part's packed-CRC field is off by one
  std::vector<Entry> after;        // entries in the last volume after the split file
};

std::string Joined(const SetShape& s) {
  std::string all;
  for (const std::string& p : s.parts) all += p;
  return all;
}

// One volume of a stored file split over every volume of the set. The CRC field of each part
// but the last holds the CRC of that part's packed bytes; the last holds the whole file's.
Bytes VolumeOf(const SetShape& s, size_t index) {
  const bool first = index == 0;
  const bool last = index + 1 == s.parts.size();
  BlockWriter w;
  if (first && s.prefix > 0) w.Prefix(s.prefix);
  w.Marker();
  MainBlock main;
  main.flags = s.mainFlags | (first ? kMainFirstVolume : 0);
  w.Main(main);
  Entry part = Entry::File(s.name, s.parts[index]);
  part.flags = (first ? 0 : kFileSplitBefore) | (last ? 0 : kFileSplitAfter);
  part.unpackedSize = Joined(s).size();
  const std::string& crcOf = last ? Joined(s) : s.parts[index];
  part.dataCrc = zebtest::Crc32Of(zebtest::ToBytes(crcOf)) ^ (static_cast<int>(index) == s.damagedPart ? 1u : 0u);
  w.File(part);
  if (last) {
    for (const Entry& e : s.after) w.File(e);
  }
  zebtest::EndBlock end;
  end.flags = last ? 0 : kEndNextVolume;
  w.End(end);
  return w.Data();
}

class ExtractVolumeSet : public zebtest::ExtractFixture {
 protected:
  // Writes the volumes under the given names; returns the first one's path.
  std::string WriteSet(const SetShape& s, const std::vector<std::string>& names) {
    for (size_t i = 0; i < s.parts.size(); ++i) {
      if (!names[i].empty()) WriteArchive(VolumeOf(s, i), names[i]);
    }
    return (archives / names[0]).string();
  }
};

SetShape ThreeParts() {
  SetShape s;
  s.parts = {"one-one-one ", "two-two-two ", "three"};
  return s;
}

struct NamingCase {
  const char* label;
  uint16_t extraFlags;
  size_t prefix;
  std::vector<std::string> names;
};

class ExtractVolumeNaming : public ExtractVolumeSet,
                            public ::testing::WithParamInterface<NamingCase> {};

TEST_P(ExtractVolumeNaming, AFileSplitOverThreeVolumesComesBackWhole) {
  const NamingCase& c = GetParam();
  SetShape s = ThreeParts();
  s.mainFlags |= c.extraFlags;
  s.prefix = c.prefix;
  EXPECT_EQ(Extract(WriteSet(s, c.names)), 0) << app.Transcript();
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", Joined(s)}}));
  EXPECT_EQ(app.Transcript(), "Extracting big.bin\nExtracting from " + c.names[1] +
                                  "\nExtracting from " + c.names[2]);
  EXPECT_TRUE(app.volumePrompts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Namings, ExtractVolumeNaming,
    ::testing::Values(NamingCase{"old", 0, 0, {"set.zeb", "set.z00", "set.z01"}},
                      NamingCase{"new", kMainNewNumbering, 0, {"set.part1.zeb", "set.part2.zeb", "set.part3.zeb"}},
                      // A self-extracting first volume continues with the archive names.
                      NamingCase{"sfx_old", 0, 3000, {"setup.exe", "setup.z00", "setup.z01"}},
                      NamingCase{"sfx_new", kMainNewNumbering, 3000,
                                 {"setup.part1.exe", "setup.part2.zeb", "setup.part3.zeb"}},
                      // A new-naming set renamed to the old naming is still found, unasked.
                      NamingCase{"renamed_to_old", kMainNewNumbering, 0, {"set.zeb", "set.z00", "set.z01"}}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.label); });

TEST_F(ExtractVolumeSet, CancelAtAMissingMiddleVolumeFailsTheFileAndStopsTheRun) {
  SetShape s = ThreeParts();
  s.after = {Entry::File("later.txt", "never reached")};
  std::string first = WriteSet(s, {"set.zeb", "", "set.z01"});
  EXPECT_EQ(Extract(first), 3);
  ASSERT_EQ(app.volumePrompts.size(), 1u);
  EXPECT_EQ(app.volumePrompts[0], (archives / "set.z00").string());
  // The incomplete file fails its check and is deleted; the run does not go on after it.
  EXPECT_EQ(app.Transcript(), "Extracting big.bin\n!The required volume is absent: " +
                                  (archives / "set.z00").string() + "\n!CRC failed in big.bin");
  EXPECT_TRUE(DestTree().empty());
}

TEST_F(ExtractVolumeSet, APathTypedAtTheQuestionContinuesTheSetFromThere) {
  SetShape s = ThreeParts();
  s.after = {Entry::File("later.txt", "after the split file")};
  // The rest of the set was moved to another folder; the user points at its first file, and
  // the volume after it is then found beside it without another question.
  fs::create_directories(archives / "moved");
  std::string first = WriteSet(s, {"set.zeb", "moved/set.z00", "moved/set.z01"});
  app.nextVolumes = {(archives / "moved" / "set.z00").string()};
  EXPECT_EQ(Extract(first), 0) << app.Transcript();
  EXPECT_EQ(app.volumePrompts.size(), 1u);
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", Joined(s)}, {"later.txt", "after the split file"}}));
  EXPECT_EQ(app.Transcript(),
            "Extracting big.bin\nExtracting from set.z00\nExtracting from set.z01\nExtracting later.txt");
}

TEST_F(ExtractVolumeSet, AWrongTypedPathIsAskedAgain) {
  SetShape s = ThreeParts();
  // The volume after a typed name follows from that name: set.renamed continues as set.r00.
  std::string first = WriteSet(s, {"set.zeb", "set.renamed", "set.r00"});
  app.nextVolumes = {(archives / "nothing.here").string(), (archives / "set.renamed").string()};
  EXPECT_EQ(Extract(first), 0) << app.Transcript();
  EXPECT_EQ(app.volumePrompts.size(), 2u);
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", Joined(s)}}));
}

// Each part's packed CRC is its own: damage in the middle part is named once, when the reader
// leaves that volume, and the file's own CRC still decides (here the data itself is intact).
TEST_F(ExtractVolumeSet, AWrongPartCrcInTheMiddleIsReportedOnce) {
  SetShape s = ThreeParts();
  s.damagedPart = 1;
  EXPECT_EQ(Extract(WriteSet(s, {"set.zeb", "set.z00", "set.z01"})), 0);
  EXPECT_EQ(app.Transcript(),
            "Extracting big.bin\nExtracting from set.z00\n!Packed data CRC failed in big.bin\n"
            "Extracting from set.z01");
  EXPECT_EQ(DestTree(), (Tree{{"big.bin", Joined(s)}}));
}

// A part whose bytes were damaged: the packed CRC names the part and the file's CRC fails.
TEST_F(ExtractVolumeSet, DamagedPartDataIsReportedTwice) {
  SetShape s = ThreeParts();
  std::string first = WriteSet(s, {"set.zeb", "set.z00", "set.z01"});
  Bytes middle = VolumeOf(s, 1);
  std::string needle = s.parts[1];
  auto at = std::search(middle.begin(), middle.end(), needle.begin(), needle.end());
  ASSERT_NE(at, middle.end());
  *at ^= 0x20;
  WriteArchive(middle, "set.z00");
  EXPECT_EQ(Extract(first), 3);
  EXPECT_EQ(app.Transcript(),
            "Extracting big.bin\nExtracting from set.z00\n!Packed data CRC failed in big.bin\n"
            "Extracting from set.z01\n!CRC failed in big.bin");
  EXPECT_TRUE(DestTree().empty());
}

// A split service payload is read across the volume boundary like file data. Without NTFS
// services it is stepped over in both volumes; with them the stream gets both halves (on Wine
// as a file named like the stream, its file system having no streams). Either way the file
// after it still comes.
TEST_F(ExtractVolumeSet, ASplitServiceBlockIsFollowedIntoTheNextVolume) {
  const std::string payload1 = "stream bytes, first half; ";
  const std::string payload2 = "second half";
  Bytes streamName = {':', 0, 'm', 0};

  BlockWriter a;
  a.Marker();
  MainBlock main;
  main.flags = kMainVolume | kMainFirstVolume;
  a.Main(main);
  a.File(Entry::File("a.txt", "a"));
  Entry head = Entry::Service("STM", zebtest::ToBytes(payload1));
  head.serviceData = streamName;
  head.flags = kFileSplitAfter;
  head.unpackedSize = payload1.size() + payload2.size();
  head.dataCrc = zebtest::Crc32Of(zebtest::ToBytes(payload1));
  a.Service(head);
  zebtest::EndBlock end;
  end.flags = kEndNextVolume;
  a.End(end);

  BlockWriter b;
  b.Marker();
  main.flags = kMainVolume;
  b.Main(main);
  Entry tail = Entry::Service("STM", zebtest::ToBytes(payload2));
  tail.serviceData = streamName;
  tail.flags = kFileSplitBefore;
  tail.unpackedSize = payload1.size() + payload2.size();
  tail.dataCrc = zebtest::Crc32Of(zebtest::ToBytes(payload1 + payload2));
  b.Service(tail);
  b.File(Entry::File("b.txt", "b"));
  b.End({});

  std::string first = WriteArchive(a.Data(), "svc.zeb");
  WriteArchive(b.Data(), "svc.z00");
  EXPECT_EQ(Extract(first), 0) << app.Transcript();
  Tree expected{{"a.txt", "a"}, {"b.txt", "b"}};
  if (zebtest::ThisHost() == zebtest::Host::Wine) expected["a.txt:m"] = payload1 + payload2;
  EXPECT_EQ(DestTree(), expected);
  if (zebtest::ThisHost() != zebtest::Host::Posix) {
    EXPECT_EQ(ReadFile(dest / "a.txt:m"), payload1 + payload2);
  }
  EXPECT_TRUE(app.HasLine("Extracting from svc.z00"));
  EXPECT_FALSE(app.HasLine("Packed data CRC failed in STM"));
}

TEST_F(ExtractVolumeSet, TestModeWalksTheWholeSet) {
  SetShape s = ThreeParts();
  s.after = {Entry::File("later.txt", "tested")};
  ExtractionRequest request;
  request.testOnly = true;
  EXPECT_EQ(Extract(WriteSet(s, {"set.zeb", "set.z00", "set.z01"}), request), 0) << app.Transcript();
  EXPECT_TRUE(DestTree().empty());
  EXPECT_EQ(app.Transcript(),
            "Testing big.bin\nExtracting from set.z00\nExtracting from set.z01\nTesting later.txt");
}

}  // namespace
