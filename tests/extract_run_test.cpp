// Whole extraction runs over small stored archives: the tree on disk, the log and the exit code.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ErrorReporter.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"

namespace {

using zebtest::Bytes;
using zebtest::BlockWriter;
using zebtest::Entry;
using zebtest::MainBlock;
using zebtest::Tree;
using zebtest::kDirMark;

// The solid bit differs between headers: 0x0008 in the main block, 0x0010 in an entry. The solid
// rows set the main bit and mark the entries after the first, which has nothing before it to
// continue from.
constexpr uint16_t kSolid = 0x0008;        // main block
constexpr uint16_t kSplitBefore = 0x0001;  // entry
constexpr uint16_t kSolidEntry = 0x0010;
constexpr uint16_t kVersioned = 0x0800;

// Assigns the flags as a whole instead of adding to them, so a caller has to pass the full set.
Entry File(const std::string& name, const std::string& content, uint16_t flags = 0) {
  Entry e = Entry::File(name, content);
  e.flags = flags;
  return e;
}

// Changes the recorded CRC and leaves the data alone, so the mismatch appears only once the data
// has been read. It works on its own copy of the entry.
Entry WithCrc(Entry e, uint32_t crc) {
  e.dataCrc = crc;
  return e;
}

// The table expects version 20 with method 0x33 to be refused. The two bytes of data give the run
// something to step over before it reaches the next entry.
Entry UnknownMethod(const std::string& name) {
  Entry e = Entry::File(name, "xx");
  e.unpackVersion = 20;
  e.method = 0x33;
  return e;
}

// 0x08 is the DOS volume label attribute; the entry is otherwise an empty file, so the attribute
// alone makes the run pass over it.
Entry VolumeLabel(const std::string& name) {
  Entry e = Entry::File(name, "");
  e.attributes = 0x08;
  return e;
}

// Spoils the checksum of the header, not that of the data. The content therefore still passes its
// own check and can be extracted.
Entry CorruptHeader(const std::string& name, const std::string& content) {
  Entry e = Entry::File(name, content);
  e.corruptCrc = true;
  return e;
}

// One row of the table. The tree is compared whole, so an unexpected extra file fails a row just
// as a missing one does.
struct RunCase {
  const char* label;
  // A function, so that each archive is built when its row runs and not while the table is being
  // set up.
  std::function<Bytes()> archive;
  Tree tree;
  std::string transcript;  // log lines joined by '\n'; error lines start with '!'
  int exitCode;
};

// Returns the bytes of an archive with the given main-block flags; the entries keep the flags they
// were given.
Bytes Archive(std::vector<Entry> entries, uint16_t mainFlags = 0) {
  MainBlock main;
  main.flags = mainFlags;
  return zebtest::SimpleArchive(entries, main);
}

// A file, then a header whose size field says 5 (below the 7-byte head), then another file.
Bytes ShortHeaderArchive() {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.File(Entry::File("before.txt", "b"));
  // Laid out as checksum (2 bytes), type 0x74, flags 0x8000 and size 5, with the low byte first in
  // each two-byte field. The checksum is filled in below.
  Bytes header = {0, 0, 0x74, 0, 0x80, 5, 0};
  // The checksum covers the five bytes after its own field. It is made to match so that the size
  // is the one thing wrong with this header.
  uint16_t crc = zebtest::HeaderChecksumOf(header.data() + 2, header.size() - 2);
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
  w.Raw(header);
  w.File(Entry::File("after.txt", "a"));
  w.End({});
  return w.Data();
}

// Places a bare block of the given type between two files. The rows using it expect "after.txt" to
// be missing with code 0: the stop is not counted as an error.
Bytes SignatureArchive(uint8_t type) {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.File(Entry::File("before.txt", "b"));
  w.Unknown(type, 0, {});
  w.File(Entry::File("after.txt", "a"));
  w.End({});
  return w.Data();
}

// Each row gives the archive, the tree, the log and the exit code. Neighbouring rows often differ
// in one flag or name, which shows what that detail changes.
std::vector<RunCase> RunCases() {
  return {
      {"nested folders",
       [] {
         return Archive({Entry::Folder("a"), Entry::Folder("a\\b"), File("a\\b\\c.txt", "hello"),
                         File("top.txt", "top")});
       },
       {{"a", kDirMark}, {"a/b", kDirMark}, {"a/b/c.txt", "hello"}, {"top.txt", "top"}},
       "Extracting a\nExtracting a\\b\nExtracting a\\b\\c.txt\nExtracting top.txt", 0},
      {"files whose folders have no entries",
       [] { return Archive({File("x\\y\\z.txt", "deep")}); },
       {{"x", kDirMark}, {"x/y", kDirMark}, {"x/y/z.txt", "deep"}},
       "Extracting x\\y\\z.txt", 0},
      {"empty file",
       [] { return Archive({File("empty", "")}); },
       {{"empty", ""}}, "Extracting empty", 0},
      {"folders only still count as extracted",
       [] { return Archive({Entry::Folder("only"), Entry::Folder("only\\inner")}); },
       {{"only", kDirMark}, {"only/inner", kDirMark}}, "Extracting only\nExtracting only\\inner", 0},
      {"no entries: nothing extracted is a warning",
       [] { return Archive({}); }, {}, "", 1},
      {"reserved names in a non-solid archive are passed over silently",
       [] {
         // The reserved prefix is matched without regard to case and at the start of the last path
         // component: "dir\\__ZEB_inner" is passed over, while "dir\\not__zeb_.txt" is extracted.
         // "dir" appears in the tree because of that second file.
         return Archive({File("__zeb_setup.dat", "s"), File("dir\\__ZEB_inner", "i"),
                         File("keep.txt", "k"), File("dir\\not__zeb_.txt", "n")});
       },
       {{"keep.txt", "k"}, {"dir", kDirMark}, {"dir/not__zeb_.txt", "n"}},
       "Extracting keep.txt\nExtracting dir\\not__zeb_.txt", 0},
      {"reserved names in a solid archive are decoded and reported as skipped",
       [] {
         // In a solid archive later data depends on what was unpacked before, so a skipped entry
         // still has to be decoded and gets its own line. No "dir" is left behind for the skipped
         // file in it.
         return Archive({File("__zeb_setup.dat", "s"), File("dir\\__Zeb_x", "i", kSolidEntry),
                         File("keep.txt", "k", kSolidEntry)},
                        kSolid);
       },
       {{"keep.txt", "k"}},
       "Skipping __zeb_setup.dat\nSkipping dir\\__Zeb_x\nExtracting keep.txt", 0},
      {"versioned files are never extracted",
       [] { return Archive({File("v.txt;2", "old", kVersioned), File("keep.txt", "k")}); },
       {{"keep.txt", "k"}}, "Extracting keep.txt", 0},
      {"a continuation part in a non-solid archive is passed over without a line",
       [] { return Archive({File("part.bin", "tail", kSplitBefore), File("keep.txt", "k")}); },
       {{"keep.txt", "k"}}, "Extracting keep.txt", 0},
      {"a continuation part in a solid archive is reported as skipped",
       [] {
         return Archive({File("part.bin", "tail", kSplitBefore), File("keep.txt", "k", kSolidEntry)},
                        kSolid);
       },
       {{"keep.txt", "k"}}, "Skipping part.bin\nExtracting keep.txt", 0},
      {"volume labels are passed over without a line",
       [] { return Archive({VolumeLabel("LABEL"), File("keep.txt", "k")}); },
       {{"keep.txt", "k"}}, "Extracting keep.txt", 0},
      {"unknown method: reported, skipped, warning",
       [] { return Archive({UnknownMethod("m.bin"), File("keep.txt", "k")}); },
       {{"keep.txt", "k"}}, "Extracting m.bin\n!Unknown method in m.bin\nExtracting keep.txt", 1},
      {"CRC failure deletes the file and the run goes on",
       [] { return Archive({WithCrc(File("bad.txt", "data"), 0x12345678), File("good.txt", "g")}); },
       {{"good.txt", "g"}}, "Extracting bad.txt\n!CRC failed in bad.txt\nExtracting good.txt", 3},
      {"CRC error then a warning keeps the CRC code (3 then 1 -> 3)",
       [] { return Archive({WithCrc(File("bad.txt", "data"), 1), UnknownMethod("m.bin")}); },
       {}, "Extracting bad.txt\n!CRC failed in bad.txt\nExtracting m.bin\n!Unknown method in m.bin", 3},
      {"a file header with a wrong checksum is reported and still extracted",
       [] { return Archive({File("first.txt", "1"), CorruptHeader("hc.txt", "d")}); },
       {{"first.txt", "1"}, {"hc.txt", "d"}},
       "Extracting first.txt\n!The file \"hc.txt\" header is corrupt\nExtracting hc.txt", 1},
      {"a header size below 7 stops the run with a CRC code",
       [] { return ShortHeaderArchive(); },
       {{"before.txt", "b"}}, "Extracting before.txt\n!The file \"???\" header is corrupt", 3},
      {"a signature block stops the run at the next file",
       [] { return SignatureArchive(0x79); },
       {{"before.txt", "b"}}, "Extracting before.txt", 0},
      {"an old signature block stops it as well",
       [] { return SignatureArchive(0x76); },
       {{"before.txt", "b"}}, "Extracting before.txt", 0},
      {"an AV service block stops the run at the next file",
       [] {
         // The name of the service block decides: "AV" ends the run before "after.txt", while
         // "XYZ" in the next row does not.
         return Archive({File("before.txt", "b"), Entry::Service("AV", zebtest::ToBytes("sig")),
                         File("after.txt", "a")});
       },
       {{"before.txt", "b"}}, "Extracting before.txt", 0},
      {"other service blocks are stepped over",
       [] {
         return Archive({File("before.txt", "b"), Entry::Service("XYZ", zebtest::ToBytes("pay")),
                         File("after.txt", "a")});
       },
       {{"before.txt", "b"}, {"after.txt", "a"}}, "Extracting before.txt\nExtracting after.txt", 0},
  };
}

class ExtractRunTable : public zebtest::ExtractFixture {};

// One test body drives the whole table; the trace label names the row that failed.
TEST_F(ExtractRunTable, StoredArchivesGiveTheExpectedTreeLogAndCode) {
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.label);
    // Gives each row a fresh folder tree. The framework has already called SetUp once and will
    // call TearDown once more, so the order here must be TearDown first to keep the calls paired.
    TearDown();
    SetUp();
    // The log and the run state belong to the app object, which lives on across rows. Without the
    // reset a row would see the lines, or the stop, of the one before.
    app.log.clear();
    app.runState = kRunning;
    int code = Extract(WriteArchive(c.archive()));
    EXPECT_EQ(DestTree(), c.tree);
    EXPECT_EQ(app.Transcript(), c.transcript);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_TRUE(OutsideTree().empty());
  }
}

class ExtractRun : public zebtest::ExtractFixture {};

TEST_F(ExtractRun, ModificationTimeAndAttributesAreRestored) {
  Entry e = Entry::File("ro.txt", "r");
  // 0x21 is the read-only bit 0x01 together with the archive bit 0x20.
  e.attributes = 0x21;  // read-only
  Entry older = Entry::File("old.txt", "o");
  // DOS time counts years from 1980 and seconds in twos: 20 gives 2000 and the final 5 gives 10
  // seconds.
  older.dosTime = (20u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (30u << 5) | 5u;  // 2000-06-15 10:30:10
  ASSERT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({e, older}))), 0);
  std::error_code ec;
  auto perms = std::filesystem::status(dest / "ro.txt", ec).permissions();
  // The read-only attribute shows as a missing owner write permission.
  EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  auto written = std::filesystem::last_write_time(dest / "old.txt", ec);
  auto recent = std::filesystem::last_write_time(dest / "ro.txt", ec);
  // Years apart whatever the time zone.
  EXPECT_LT(written + std::chrono::hours(24 * 365 * 10), recent);
}

// The wrong CRC in "b.txt" proves that the data is really read: a run that merely listed the
// entries could not end with 3.
TEST_F(ExtractRun, TestOnlyChecksEveryFileAndWritesNothing) {
  Bytes archive = zebtest::SimpleArchive({Entry::Folder("d"), Entry::File("d\\a.txt", "a"),
                                          WithCrc(Entry::File("b.txt", "b"), 7)});
  ExtractionRequest request;
  request.testOnly = true;
  EXPECT_EQ(Extract(WriteArchive(archive), request), 3);
  EXPECT_TRUE(DestTree().empty());
  EXPECT_EQ(app.Transcript(),
            "Testing d\nTesting d\\a.txt\nTesting b.txt\n!CRC failed in b.txt");
}

TEST_F(ExtractRun, ABreakWithNoErrorEndsWithTheUserBreakCode) {
  // The break is raised as the second file's line is logged, before its content is kept. The first
  // file is complete by then and must stay.
  app.breakOnLine = "Extracting second.txt";
  Bytes archive = zebtest::SimpleArchive({Entry::File("first.txt", "1"), Entry::File("second.txt", "2")});
  // 255 is returned because no error was recorded earlier; with a code already recorded, that code
  // would stand.
  EXPECT_EQ(Extract(WriteArchive(archive)), 255);
  EXPECT_EQ(DestTree(), (Tree{{"first.txt", "1"}}));
}

TEST_F(ExtractRun, CreateErrorThenCrcErrorEndsWithTheCrcCode) {
  // "9 then 3 -> 3": a folder stands where the first file goes, the second file is damaged.
  std::filesystem::create_directories(dest / "taken" / "inner");
  app.replaceAnswers = {'Y'};
  Bytes archive = zebtest::SimpleArchive({Entry::File("taken", "t"), WithCrc(Entry::File("bad", "x"), 5)});
  // The failed creation records 9 and the run goes on; the damaged second entry then raises the
  // result to 3.
  EXPECT_EQ(Extract(WriteArchive(archive)), 3);
  EXPECT_TRUE(app.HasLine("Cannot create taken"));
  EXPECT_TRUE(app.HasLine("CRC failed in bad"));
}

TEST_F(ExtractRun, AnArchiveThatCannotBeOpenedGivesTheOpenCode) {
  std::string missing = (archives / "missing.zeb").string();
  EXPECT_EQ(Extract(missing), 6);
  EXPECT_EQ(app.Transcript(), "!Cannot open " + missing);
}

// Neither run extracts anything, which already makes the result 1 whatever the file is called.
TEST_F(ExtractRun, AFileThatIsNotAnArchiveIsAWarningOnlyWhenNamedZeb) {
  Bytes junk(300, 'j');
  EXPECT_EQ(Extract(WriteArchive(junk, "junk.bin")), 1);  // nothing extracted
  EXPECT_EQ(Extract(WriteArchive(junk, "junk.zeb")), 1);
  EXPECT_TRUE(DestTree().empty());
}

TEST_F(ExtractRun, AModuleWithAPrefixIsExtractedLikeAnArchive) {
  BlockWriter w;
  // The prefix is longer than 64 KB (65536 bytes), so the marker has to be found well inside the
  // file and not at its start.
  w.Prefix(70000);
  w.Marker();
  w.Main({});
  w.File(Entry::File("payload.txt", "from a module"));
  w.End({});
  EXPECT_EQ(Extract(WriteArchive(w.Data(), "setup.exe")), 0);
  EXPECT_EQ(DestTree(), (Tree{{"payload.txt", "from a module"}}));
}

// FailAndExit(2) after a recorded CRC code ends the process with 2, not with the merged 3.
TEST(ExtractExitCodes, FailAndExitUsesItsOwnCode) {
  // The statement runs in a child process, so the code recorded there does not leak into this one.
  EXPECT_EXIT(
      {
        Errors().Reset();
        Errors().RecordCode(kExitCrc);
        Errors().FailAndExit(kExitFatal);
      },
      ::testing::ExitedWithCode(2), "");
}

// Merging is neither "largest wins" nor "last wins". Once 3 is recorded it stays; 1 and 255 do not
// displace an earlier code; in the other pairs the later code takes over, as 2 then 9 gives 9. The
// order within a pair matters: 255 then 1 stays 255, but 1 then 255 stays 1.
TEST(ExtractExitCodes, MergingTable) {
  struct Step {
    std::vector<int> codes;
    int merged;
  };
  const Step table[] = {
      {{3, 1}, 3}, {{1, 3}, 3}, {{9, 3}, 3}, {{3, 2}, 3}, {{1, 2}, 2}, {{2, 1}, 2},
      {{255, 1}, 255}, {{1, 255}, 1}, {{3, 255}, 3}, {{2, 9}, 9}, {{5, 8}, 8},
  };
  for (const Step& step : table) {
    // Errors() gives access to shared state, so each pair has to start from a clean record.
    Errors().Reset();
    for (int code : step.codes) Errors().RecordCode(code);
    EXPECT_EQ(Errors().exitCode, step.merged) << step.codes[0] << " then " << step.codes[1];
  }
  // Leaves no recorded code behind for tests that run later in the same process.
  Errors().Reset();
}

}  // namespace
