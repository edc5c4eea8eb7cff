// Finding the archive inside a file: the marker bytes, the search routine and the window limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/Archive.h"
#include "archive/MarkerSearch.h"
#include "host/ErrorReporter.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"

using namespace zebtest;

namespace {

// Checks where an archive is taken to begin, first with the marker search on plain buffers, then
// with Archive::Open on files that carry an archive at a chosen offset. The marker is spelled out
// here so that the assembled one is compared with independent bytes, and the search cases are
// built from it. The position tests use ArchiveAt and read archiveStart back. A marker at offset 0
// counts at once; otherwise the search covers a limited window that begins at offset 7.
const Bytes kMarker = {'Z', 'e', 'b', '!', 0x1A, 0x07, 0x00};

// The filler repeats one byte, so it cannot form a marker itself, and the first one in the file
// lies exactly at `offset`.
Bytes ArchiveAt(size_t offset, uint8_t fill = 0x90) {
  BlockWriter w;
  w.Prefix(offset, fill);
  w.Marker();
  w.Main({});
  w.File(Entry::File("a.txt", "alpha"));
  w.End({});
  return w.Data();
}

}  // namespace

TEST(ArchiveMarker, AssembledMarkerHasTheFormatBytes) {
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  EXPECT_EQ(Bytes(marker, marker + kMarkerSize), kMarker);
}

TEST(ArchiveMarker, SearchTable) {
  struct Case {
    const char* what;
    Bytes data;
    int64_t expected;
  };
  Bytes almost = {'Z', 'e', 'b', '!', 0x1A, 0x07, 0x01};
  // Every Z could begin a marker, so the search has to recover from 300 false starts.
  Bytes manyFirstBytes(300, 'Z');
  Bytes late = manyFirstBytes;
  late.insert(late.end(), kMarker.begin(), kMarker.end());
  // 20 + 6 = 26 bytes: a match at 20 would need byte 26, one past the end.
  Bytes cutAtEnd = Bytes(20, 0);
  cutAtEnd.insert(cutAtEnd.end(), kMarker.begin(), kMarker.end() - 1);
  // With 27 bytes the last possible start is 27 - 7 = 20, which must still be tried.
  Bytes exactEnd = Bytes(20, 0);
  exactEnd.insert(exactEnd.end(), kMarker.begin(), kMarker.end());
  Bytes twice = exactEnd;
  twice.insert(twice.end(), kMarker.begin(), kMarker.end());
  const Case cases[] = {
      {"empty", {}, -1},
      {"shorter than a marker", Bytes(kMarker.begin(), kMarker.end() - 1), -1},
      {"at the start", kMarker, 0},
      {"last byte differs", almost, -1},
      {"after many first bytes", late, 300},
      {"cut by the end of the data", cutAtEnd, -1},
      {"ending exactly at the end", exactEnd, 20},
      {"the first of two", twice, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindArchiveMarker(c.data.data(), c.data.size()), c.expected) << c.what;
  }
}

#ifdef ZEB_TOOL_PATH
// The tool links the whole reader; a marker in its image would be found by a search of its file.
TEST(ArchiveMarker, ToolBinaryHoldsNoMarker) {
  // Binary mode matters on Windows: text mode would change line ends and could stop at 0x1A, a
  // byte of the marker itself.
  std::FILE* f = std::fopen(ZEB_TOOL_PATH, "rb");
  ASSERT_NE(f, nullptr);
  Bytes image;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + got);
  std::fclose(f);
  // An empty or barely read image would also give -1, so the size is checked first.
  ASSERT_GT(image.size(), 10000u);
  EXPECT_EQ(FindArchiveMarker(image.data(), image.size()), -1);
}
#endif

class ArchivePositionTest : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  ScriptedApp app;
  ArchiveFiles files;
};

TEST_F(ArchivePositionTest, MarkerAtStartIsTheArchive) {
  Archive archive;
  ASSERT_TRUE(archive.Open(files.Write("a.zeb", ArchiveAt(0)).c_str()));
  EXPECT_EQ(archive.ArchiveStart(), 0u);
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_STREQ(archive.FileBlock().name, "a.txt");
}

TEST_F(ArchivePositionTest, ModulePrefixIsSkipped) {
  Archive archive;
  ASSERT_TRUE(archive.Open(files.Write("sfx.exe", ArchiveAt(70000, 0x00)).c_str()));
  EXPECT_EQ(archive.ArchiveStart(), 70000u);
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_STREQ(archive.FileBlock().name, "a.txt");
  EXPECT_EQ(archive.FileBlock().totalPackedSize, 5u);
}

// The search starts after the first 7 bytes, so markers that overlap them are never seen.
TEST_F(ArchivePositionTest, MarkersOverlappingTheFirstBytesAreNotFound) {
  for (size_t offset = 1; offset <= 6; ++offset) {
    app.log.clear();
    Archive archive;
    EXPECT_FALSE(archive.Open(files.Write("p.exe", ArchiveAt(offset)).c_str())) << offset;
    EXPECT_TRUE(app.HasLine("The archive is either in unknown format or damaged")) << offset;
    EXPECT_FALSE(archive.IsOpen());
  }
  Archive archive;
  ASSERT_TRUE(archive.Open(files.Write("p.exe", ArchiveAt(7)).c_str()));
  EXPECT_EQ(archive.ArchiveStart(), 7u);
}

// The window holds 524272 bytes from offset 7: a marker fits when its last byte is inside it.
TEST_F(ArchivePositionTest, WindowBoundary) {
  const size_t lastFound = 7 + kMarkerSearchWindow - kMarkerSize;
  ASSERT_EQ(lastFound, 524272u);
  {
    Archive archive;
    ASSERT_TRUE(archive.Open(files.Write("in.exe", ArchiveAt(lastFound)).c_str()));
    EXPECT_EQ(archive.ArchiveStart(), lastFound);
    EXPECT_GT(archive.FindBlock(kBlockFile), 0u);
  }
  {
    Archive archive;
    EXPECT_FALSE(archive.Open(files.Write("out.exe", ArchiveAt(lastFound + 1)).c_str()));
  }
}

TEST_F(ArchivePositionTest, ShortOrEmptyFileIsNoArchive) {
  // Covers no data, less than a marker, exactly its length, and more with no marker in it.
  for (size_t size : {0, 3, 6, 7, 100}) {
    Archive archive;
    EXPECT_FALSE(archive.Open(files.Write("short.bin", Bytes(size, 0x41)).c_str())) << size;
  }
  // Open tells of the failure by its result and a message; the exit code is left alone.
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchivePositionTest, MissingFileReportsOpenFailure) {
  Archive archive;
  const std::string path = files.PathOf("absent.zeb");
  EXPECT_FALSE(archive.Open(path.c_str()));
  // The whole transcript is compared, so no message about an unknown format may follow.
  EXPECT_EQ(app.Transcript(), "!Cannot open " + path);
}
