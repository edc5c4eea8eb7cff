// `zeb a` as people expect it: adding to an archive that is there, names that differ only in case,
// POSIX modes, links and folder times, reproducible output, module checks and volume names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "crypt/Password.h"
#include "extract/RunPasswords.h"
#include "platform/FileSystem.h"
#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

// Where one entry lies in an archive file, and its bytes there.
struct EntryBytes {
  // The name as the header stores it, with '\\' between folders.
  std::string name;
  std::string bytes;
};

class ToolAdd : public PackFixture {
 protected:
  // The tool's current folder is `source`, so the tests name their inputs relative to it.
  ToolRun Run(const std::vector<std::string>& arguments) { return RunTool(arguments, source); }

  // Every file block of the archive with its raw bytes (header and packed data).
  std::vector<EntryBytes> Entries(const std::string& path) {
    std::vector<EntryBytes> entries;
    std::string file = ReadWide(path);
    Archive archive;
    if (!archive.Open(path.c_str())) {
      ADD_FAILURE() << "cannot open " << path;
      return entries;
    }
    while (archive.ReadBlock() > 0 && archive.BlockType() != kBlockEnd) {
      if (archive.BlockType() == kBlockFile) {
        entries.push_back({archive.FileBlock().name,
                           file.substr(static_cast<size_t>(archive.BlockStart()),
                                       static_cast<size_t>(archive.NextBlockStart() - archive.BlockStart()))});
      }
      archive.SkipToNextBlock();
    }
    archive.Close();
    return entries;
  }

  std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    for (const EntryBytes& e : Entries(path)) names.push_back(e.name);
    return names;
  }

  // Sets a file's modification time some days back, so that a rewrite within the same second
  // still counts as a change.
  void Age(const std::string& relative, int days) {
    // The shift is relative to the file's present time, so ageing a file twice adds up.
    fs::last_write_time(source / relative, fs::last_write_time(source / relative) - std::chrono::hours(24 * days));
  }
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Adding to an archive ---------------------------------------------------------------------

TEST_F(ToolAdd, AddsNewReplacesChangedAndCopiesTheRest) {
  MakeSource({{"keep.txt", CompressibleText(5000, 1)}, {"change.txt", "old text"}, {"gone.txt", "g"}});
  // Both files are aged, but only change.txt is written again. keep.txt keeps the time its entry
  // was made with and so counts as unchanged.
  Age("keep.txt", 3);
  Age("change.txt", 3);
  const std::string archive = ArchivePath("arc.zeb");
  ASSERT_EQ(Run({"a", "-m3", archive, "keep.txt", "change.txt", "gone.txt"}).exitCode, 0);
  const std::vector<EntryBytes> before = Entries(archive);
  ASSERT_EQ(before.size(), 3u);

  WriteWide(source / "change.txt", "new and longer text");
  fs::remove(source / "gone.txt");
  MakeSource({{"new.txt", "n"}});
  // gone.txt is not named and is no longer on disk: its entry stays, as with zip.
  ToolRun add = Run({"a", "-m3", archive, "keep.txt", "change.txt", "new.txt"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  // The two kept entries are keep.txt, named but unchanged, and gone.txt, not named at all.
  // new.txt is in neither count.
  EXPECT_TRUE(Contains(add.out, ", 2 kept, 1 replaced")) << add.out;

  const std::vector<EntryBytes> after = Entries(archive);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].name, "keep.txt");
  EXPECT_EQ(after[0].bytes, before[0].bytes);  // copied, not packed again
  EXPECT_EQ(after[1].name, "change.txt");
  // The replaced entry keeps its place in the order, but its block differs.
  EXPECT_NE(after[1].bytes, before[1].bytes);
  EXPECT_EQ(after[2].bytes, before[2].bytes);
  EXPECT_EQ(after[3].name, "new.txt");
  ASSERT_EQ(Run({"x", archive, dest.string()}).exitCode, 0);
  EXPECT_EQ(Extracted(), (Tree{{"keep.txt", CompressibleText(5000, 1)},
                               {"change.txt", "new and longer text"},
                               {"gone.txt", "g"},
                               {"new.txt", "n"}}));

  // -ow makes it anew from the inputs alone.
  ToolRun anew = Run({"a", "-ow", archive, "new.txt"});
  ASSERT_EQ(anew.exitCode, 0) << anew.err;
  // None of the four earlier entries survives, not even those whose files are still on disk.
  EXPECT_EQ(Names(archive), std::vector<std::string>{"new.txt"});
}

TEST_F(ToolAdd, TheCommentAndEncryptedEntriesStayWithTheirPassword) {
  MakeSource({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"script.txt", "Setup=a.txt\n"}});
  const std::string archive = ArchivePath("arc.zeb");
  // script.txt is given only as the comment, not as an input, so it must not turn up among the
  // extracted files.
  ASSERT_EQ(Run({"a", "-psecret", "-z", "script.txt", archive, "a.txt"}).exitCode, 0);
  // Without a password the run would leave an archive with one encrypted and one plain entry, so
  // it is expected to refuse with code 2.
  ToolRun refused = Run({"a", archive, "b.txt"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(Contains(refused.err, "holds encrypted entries: give its password with -p")) << refused.err;

  ASSERT_EQ(Run({"a", "-psecret", archive, "b.txt"}).exitCode, 0);
  // The second run did not repeat -z, so this text can only come from the existing archive.
  ToolRun comment = Run({"c", archive});
  EXPECT_TRUE(Contains(comment.out, "Setup=a.txt")) << comment.out;
  ToolRun extract = Run({"x", "-psecret", archive, dest.string()});
  EXPECT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(Extracted(), (Tree{{"a.txt", "alpha"}, {"b.txt", "beta"}}));
}

// Archives that cannot be added to are left byte for byte as they were, with the reason; -ow
// still makes each anew.
TEST_F(ToolAdd, ArchivesThatCannotBeAddedToAreLeftAlone) {
  MakeSource({{"a.txt", RandomBytes(3000, 7)}, {"b.txt", "b"}, {"module.exe", ModuleImage(2000)}});
  struct Case {
    const char* what;
    std::vector<std::string> make;  // switches of the first run
    std::string name;               // the file the first run writes
    std::vector<std::string> add;   // switches of the second run
    const char* message;
  } cases[] = {
      {"headers", {"-hpsecret"}, "h.zeb", {}, "has encrypted headers: give its password with -hp"},
      {"headers", {"-hpsecret"}, "h.zeb", {"-hpwrong"}, "Wrong password for"},
      {"plain headers", {}, "p.zeb", {"-hpsecret"}, "has plain headers"},
      {"one archive into volumes", {}, "o.zeb", {"-vo", "-v", "2k"}, "adding to it cannot make volumes"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty archive folder, or the first run would add to what an earlier
    // case left.
    for (const std::string& name : ArchiveFolder()) fs::remove(archives / name);
    const std::string archive = ArchivePath(c.name);
    std::vector<std::string> first = {"a"};
    // The switches go between the command and the archive name; those of the second run are placed
    // the same way.
    first.insert(first.end(), c.make.begin(), c.make.end());
    first.insert(first.end(), {archive, "a.txt"});
    ToolRun made = Run(first);
    ASSERT_EQ(made.exitCode, 0) << c.what << ": " << made.err;
    const std::string before = ReadWide(archive);

    std::vector<std::string> second = {"a"};
    second.insert(second.end(), c.add.begin(), c.add.end());
    second.insert(second.end(), {archive, "b.txt"});
    ToolRun add = Run(second);
    EXPECT_EQ(add.exitCode, 2) << c.what;
    EXPECT_TRUE(Contains(add.err, c.message)) << c.what << ": " << add.err;
    // Compares the whole file, so even a changed header or a time stamp would be noticed.
    EXPECT_EQ(ReadWide(archive), before) << c.what;

    // Puts -ow directly after the command and repeats the refused run otherwise unchanged: {"a",
    // "-hpwrong", ...} becomes {"a", "-ow", "-hpwrong", ...}. Success shows that the refusal was
    // about the existing archive, not about the switches.
    second.insert(second.begin() + 1, "-ow");
    ToolRun anew = Run(second);
    EXPECT_EQ(anew.exitCode, 0) << c.what << ": " << anew.err;
  }
  // Adding with the right header password works.
  ToolRun add = Run({"a", "-hpsecret", ArchivePath("h2.zeb"), "a.txt"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  add = Run({"a", "-hpsecret", ArchivePath("h2.zeb"), "b.txt"});
  EXPECT_EQ(add.exitCode, 0) << add.err;
  // The header password is given through -p here, and it opens the headers as well as the data.
  ToolRun extract = Run({"x", "-psecret", ArchivePath("h2.zeb"), dest.string()});
  EXPECT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(Extracted().size(), 2u);
}

// Without -m an archive added to keeps the level its files were packed with, solid or not (a
// -m5 archive packed again at the default level grew to twice its size); -m still wins, and an
// archive whose files are all stored stays stored.
TEST_F(ToolAdd, AnArchiveAddedToKeepsItsLevel) {
  MakeSource({{"a.txt", CompressibleText(30000, 1)}, {"b.txt", CompressibleText(20000, 2)},
              {"c.txt", CompressibleText(20000, 3)}});
  struct Case {
    std::vector<std::string> make;
    std::vector<std::string> add;
    uint8_t method;  // of every file in the archive afterwards
  } cases[] = {
      {{"-m5", "-s"}, {}, 0x35},
      {{"-m5"}, {}, 0x35},
      {{"-m1", "-s", "-v", "20k"}, {}, 0x31},
      {{"-m0"}, {}, 0x30},
      {{"-m5", "-s"}, {"-m2"}, 0x32},
  };
  for (const Case& c : cases) {
    for (const std::string& name : ArchiveFolder()) fs::remove(archives / name);
    std::string what;
    for (const std::string& s : c.make) what += s + " ";
    for (const std::string& s : c.add) what += "then " + s;
    const bool volumes = c.make.size() > 2;
    const std::string archive = ArchivePath(volumes ? "arc.part1.zeb" : "arc.zeb");
    std::vector<std::string> make = {"a"};
    make.insert(make.end(), c.make.begin(), c.make.end());
    make.insert(make.end(), {ArchivePath("arc.zeb"), "a.txt", "b.txt"});
    ASSERT_EQ(Run(make).exitCode, 0) << what;
    std::vector<std::string> add = {"a"};
    add.insert(add.end(), c.add.begin(), c.add.end());
    add.insert(add.end(), {archive, "c.txt"});
    ToolRun added = Run(add);
    ASSERT_EQ(added.exitCode, 0) << what << ": " << added.err;
    std::vector<FileHeader> headers = ReadHeaders(archive);
    ASSERT_FALSE(headers.empty()) << what;
    for (const FileHeader& h : headers) EXPECT_EQ(h.method, c.method) << what << " " << h.name;
  }
}

// Entries copied as they are from an archive that is not solid are checked on the way: a
// mistyped password is refused as it is for solid archives, and entries damaged before the add
// are named and copied as they were, with the exit code of data that fails its check.
TEST_F(ToolAdd, EntriesCopiedAsTheyAreAreChecked) {
  MakeSource({{"a.txt", CompressibleText(20000, 1)}, {"b.txt", CompressibleText(20000, 2)},
              {"c.txt", "c"}, {"d.txt", "d"}});
  const std::string locked = ArchivePath("locked.zeb");
  ASSERT_EQ(Run({"a", "-psecret", locked, "a.txt", "b.txt"}).exitCode, 0);
  const std::string before = ReadWide(locked);
  ToolRun wrong = Run({"a", "-pwrong", locked, "c.txt"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_TRUE(Contains(wrong.err, "Wrong password for")) << wrong.err;
  EXPECT_EQ(ReadWide(locked), before);
  EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"locked.zeb"});
  ToolRun right = Run({"a", "-psecret", locked, "c.txt"});
  EXPECT_EQ(right.exitCode, 0) << right.err;

  // One byte changed in the middle of b.txt's packed data.
  const std::string plain = ArchivePath("plain.zeb");
  ASSERT_EQ(Run({"a", "-m3", plain, "a.txt", "b.txt"}).exitCode, 0);
  std::string bytes = ReadWide(plain);
  const std::vector<EntryBytes> entries = Entries(plain);
  ASSERT_EQ(entries.size(), 2u);
  const size_t b = bytes.find(entries[1].bytes);
  ASSERT_NE(b, std::string::npos);
  bytes[b + entries[1].bytes.size() - 100] ^= 0x5A;
  WriteWide(plain, bytes);
  const std::string damaged = Entries(plain)[1].bytes;
  ToolRun add = Run({"a", plain, "d.txt"});
  EXPECT_EQ(add.exitCode, 3) << add.err;
  EXPECT_TRUE(Contains(add.err, "b.txt in " + plain + " fails its check")) << add.err;
  EXPECT_FALSE(Contains(add.err, "a.txt")) << add.err;
  const std::vector<EntryBytes> after = Entries(plain);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].bytes, damaged);
  EXPECT_EQ(after[2].name, "d.txt");
  EXPECT_EQ(Run({"t", plain}).exitCode, 3);
}

// A solid archive is added to by packing its entries again into one stream with the new files:
// every entry keeps its name, order, time and attributes, and the archive its comment.
TEST_F(ToolAdd, ASolidArchiveIsPackedAgainWithTheNewFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> switches;  // of both runs
  } cases[] = {
      {"plain", {"-m3"}},
      {"encrypted", {"-m3", "-psecret"}},
      {"encrypted headers", {"-m2", "-hpsecret"}},
      {"stored", {"-m0"}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : ArchiveFolder()) fs::remove(archives / name);
    fs::remove_all(dest);
    fs::create_directories(dest);
    // The source folder itself may be in use (the current folder); its contents go.
    for (const auto& item : fs::directory_iterator(source)) fs::remove_all(item.path());
    MakeSource({{"keep.txt", CompressibleText(40000, 1)}, {"keep.bin", RandomBytes(3000, 2)},
                {"change.txt", CompressibleText(9000, 3)}, {"docs", kDirMark},
                {"docs/last.txt", CompressibleText(7000, 4)}, {"script.txt", "Setup=keep.txt\n"}});
    for (const char* name : {"keep.txt", "keep.bin", "change.txt", "docs/last.txt"}) Age(name, 3);
    const std::string archive = ArchivePath("solid.zeb");
    // One stream from the start, so the entries keep their name order and flags to compare.
    std::vector<std::string> make = {"a", "-s=1", "-r", "-z", "script.txt"};
    make.insert(make.end(), c.switches.begin(), c.switches.end());
    make.insert(make.end(), {archive, "keep.txt", "keep.bin", "change.txt", "docs"});
    ToolRun made = Run(make);
    ASSERT_EQ(made.exitCode, 0) << c.what << ": " << made.err;
    const std::vector<FileHeader> before = ReadHeaders(archive, "secret");
    ASSERT_EQ(before.size(), 5u) << c.what;

    WriteWide(source / "change.txt", CompressibleText(9500, 5));
    MakeSource({{"new.txt", CompressibleText(6000, 6)}});
    // -s is not given again: the archive stays solid because it is.
    std::vector<std::string> add = {"a"};
    add.insert(add.end(), c.switches.begin(), c.switches.end());
    add.insert(add.end(), {archive, "change.txt", "new.txt"});
    ToolRun added = Run(add);
    ASSERT_EQ(added.exitCode, 0) << c.what << ": " << added.err;
    EXPECT_TRUE(Contains(added.out, ", 4 kept, 1 replaced")) << c.what << ": " << added.out;

    const std::vector<FileHeader> after = ReadHeaders(archive, "secret");
    ASSERT_EQ(after.size(), 6u) << c.what;
    const char* order[] = {"keep.txt", "keep.bin", "change.txt", "docs", "docs\\last.txt", "new.txt"};
    for (size_t i = 0; i < after.size(); ++i) EXPECT_STREQ(after[i].name, order[i]) << c.what;
    for (size_t i : {0, 1, 3, 4}) {
      EXPECT_EQ(after[i].hostSystem, before[i].hostSystem) << c.what << " " << order[i];
      EXPECT_EQ(after[i].attributes, before[i].attributes) << c.what << " " << order[i];
      EXPECT_EQ(after[i].mtime.ToUtcValue(), before[i].mtime.ToUtcValue()) << c.what << " " << order[i];
    }
    // One stream: every packed entry after the first continues it.
    Password known;
    known.Set("secret");
    RunPasswords passwords(known);
    Archive reader(&passwords);
    ASSERT_TRUE(reader.Open(archive.c_str())) << c.what;
    EXPECT_TRUE(reader.IsSolid()) << c.what;
    reader.Close();
    if (c.switches[0] != "-m0") {
      EXPECT_FALSE(after[0].flags & kFileSolid) << c.what;
      EXPECT_TRUE(after[2].flags & kFileSolid) << c.what;
      EXPECT_TRUE(after[5].flags & kFileSolid) << c.what;
    }
    EXPECT_EQ(after[4].flags & kFileEncrypted, before[4].flags & kFileEncrypted) << c.what;

    ToolRun comment = Run({"c", "-psecret", archive});
    EXPECT_TRUE(Contains(comment.out, "Setup=keep.txt")) << c.what << ": " << comment.out;
    ToolRun extract = Run({"x", "-psecret", archive, dest.string()});
    ASSERT_EQ(extract.exitCode, 0) << c.what << ": " << extract.err;
    EXPECT_EQ(Extracted(), (Tree{{"keep.txt", CompressibleText(40000, 1)},
                                 {"keep.bin", RandomBytes(3000, 2)},
                                 {"change.txt", CompressibleText(9500, 5)},
                                 {"docs", kDirMark},
                                 {"docs/last.txt", CompressibleText(7000, 4)},
                                 {"new.txt", CompressibleText(6000, 6)}}))
        << c.what;
    // Nothing of the run is left beside the archive.
    EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"solid.zeb"}) << c.what;
  }
}

// A solid archive that cannot be read through is left byte for byte as it was, with the reason.
TEST_F(ToolAdd, ASolidArchiveThatCannotBeReadThroughIsLeftAlone) {
  MakeSource({{"a.txt", CompressibleText(20000, 1)}, {"b.txt", CompressibleText(20000, 2)},
              {"c.txt", "c"}});
  const std::string plain = ArchivePath("plain.zeb");
  const std::string locked = ArchivePath("locked.zeb");
  ASSERT_EQ(Run({"a", "-s", "-m3", plain, "a.txt", "b.txt"}).exitCode, 0);
  ASSERT_EQ(Run({"a", "-s", "-m3", "-psecret", locked, "a.txt", "b.txt"}).exitCode, 0);
  // One byte changed in the middle of the second entry's packed data.
  {
    std::string bytes = ReadWide(plain);
    Archive archive;
    ASSERT_TRUE(archive.Open(plain.c_str()));
    int64_t dataAt = -1, dataEnd = -1;
    while (size_t header = archive.ReadBlock()) {
      if (archive.BlockType() == kBlockFile && std::string(archive.FileBlock().name) == "b.txt") {
        dataAt = archive.BlockStart() + static_cast<int64_t>(header);
        dataEnd = archive.NextBlockStart();
      }
      if (archive.BlockType() == kBlockEnd) break;
      archive.SkipToNextBlock();
    }
    archive.Close();
    ASSERT_GT(dataEnd, dataAt + 16);
    bytes[static_cast<size_t>((dataAt + dataEnd) / 2)] ^= 0x5A;
    WriteWide(plain, bytes);
  }
  struct Case {
    std::string archive;
    std::vector<std::string> switches;
    const char* message;
  } cases[] = {
      {plain, {}, "plain.zeb is damaged: nothing added"},
      {locked, {"-pwrong"}, "Wrong password for"},
      {locked, {}, "holds encrypted entries: give its password with -p"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadWide(c.archive);
    std::vector<std::string> add = {"a"};
    add.insert(add.end(), c.switches.begin(), c.switches.end());
    add.insert(add.end(), {c.archive, "c.txt"});
    ToolRun run = Run(add);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(ReadWide(c.archive), before) << c.message;
    EXPECT_EQ(ArchiveFolder(), (std::vector<std::string>{"locked.zeb", "plain.zeb"})) << c.message;
  }
}

// An installer is added to behind its module, which stays byte for byte; the result still lists
// and extracts as an archive, solid or not.
TEST_F(ToolAdd, AnInstallerIsAddedToBehindItsModule) {
  MakeSource({{"a.txt", CompressibleText(5000, 1)}, {"b.txt", "b"}, {"module.exe", ModuleImage(3000)}});
  std::vector<std::string> modules = {"module.exe"};
#if defined(ZEBSFX_MODULE_PATH)
  modules.push_back(ZEBSFX_MODULE_PATH);
#endif
  for (const std::string& module : modules) {
    for (bool solid : {false, true}) {
      const std::string what = module + (solid ? " solid" : "");
      for (const std::string& name : ArchiveFolder()) fs::remove(archives / name);
      fs::remove_all(dest);
      fs::create_directories(dest);
      const std::string installer = ArchivePath("setup.exe");
      std::vector<std::string> make = {"a", "-m3", "-sfx=" + module, installer, "a.txt"};
      if (solid) make.insert(make.begin() + 1, "-s");
      ToolRun made = Run(make);
      ASSERT_EQ(made.exitCode, 0) << what << ": " << made.err;
      Archive reader;
      ASSERT_TRUE(reader.Open(installer.c_str())) << what;
      const size_t prefix = reader.ArchiveStart();
      reader.Close();
      ASSERT_GT(prefix, 0u) << what;
      const std::string front = ReadWide(installer).substr(0, prefix);

      ToolRun added = Run({"a", "-m3", installer, "b.txt"});
      ASSERT_EQ(added.exitCode, 0) << what << ": " << added.err;
      EXPECT_EQ(ReadWide(installer).substr(0, prefix), front) << what;
      ToolRun list = Run({"l", installer});
      EXPECT_TRUE(Contains(list.out, "a.txt") && Contains(list.out, "b.txt")) << what << ": " << list.out;
      ToolRun extract = Run({"x", installer, dest.string()});
      ASSERT_EQ(extract.exitCode, 0) << what << ": " << extract.err;
      EXPECT_EQ(Extracted(), (Tree{{"a.txt", CompressibleText(5000, 1)}, {"b.txt", "b"}})) << what;
    }
  }
}

// ---- Names -------------------------------------------------------------------------------------

#ifndef _WIN32
TEST_F(ToolAdd, NamesThatDifferOnlyInCaseAreAllStoredWithOneWarning) {
  MakeSource({{"Read.me", "1"}, {"read.me", "2"}, {"READ.ME", "3"}, {"dir", kDirMark}, {"Dir", kDirMark},
              {"dir/x", "x"}, {"Dir/x", "X"}});
  const std::string archive = ArchivePath("case.zeb");
  // read.me named twice is one input: stored once, as before.
  ToolRun add = Run({"a", "-r", archive, "Read.me", "read.me", "READ.ME", "dir", "Dir", "read.me"});
  ASSERT_EQ(add.exitCode, 1) << add.err;
  EXPECT_TRUE(Contains(add.err, "read.me has the same name in the archive as an earlier input")) << add.err;
  size_t warning = add.err.find("differ only in case");
  ASSERT_NE(warning, std::string::npos) << add.err;
  EXPECT_EQ(add.err.find("differ only in case", warning + 1), std::string::npos) << add.err;
  EXPECT_TRUE(Contains(add.err, "Windows will see them as one name")) << add.err;
  ASSERT_EQ(Run({"x", archive, dest.string()}).exitCode, 0);
  EXPECT_EQ(Extracted(), (Tree{{"Read.me", "1"}, {"read.me", "2"}, {"READ.ME", "3"}, {"dir", kDirMark},
                               {"Dir", kDirMark}, {"dir/x", "x"}, {"Dir/x", "X"}}));
}

TEST_F(ToolAdd, ANameWithABackslashIsLeftOutWithItsReason) {
  MakeSource({{"plain.txt", "p"}, {"dir", kDirMark}});
  // On POSIX the backslash is an ordinary character, so this makes one file named a\b.txt in dir.
  WriteWide(source / "dir" / "a\\b.txt", "odd");
  const std::string archive = ArchivePath("slash.zeb");
  ToolRun add = Run({"a", "-r", archive, "plain.txt", "dir"});
  EXPECT_EQ(add.exitCode, 1) << add.err;
  EXPECT_TRUE(Contains(add.err, "a\\b.txt: its name holds '\\', which archives take for a folder separator"))
      << add.err;
  // The file is left out because of its name, so it must not be reported as one that failed to
  // open.
  EXPECT_FALSE(Contains(add.err, "Cannot open")) << add.err;
  // The folder is stored although its only file was left out.
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"plain.txt", "dir"}));
}

// ---- POSIX metadata ----------------------------------------------------------------------------

class ToolAddModes : public ToolAdd {
 protected:
  void SetUp() override {
    ToolAdd::SetUp();
    // The mask is process-wide and passed on to the tool, so a fixed value makes the extracted
    // modes independent of whoever runs the tests. The old one is put back in TearDown.
    savedMask_ = umask(022);
  }
  void TearDown() override {
    umask(savedMask_);
    ToolAdd::TearDown();
  }
  static unsigned ModeOf(const fs::path& path) {
    struct stat info;
    // lstat looks at a link itself and not at its target. ~0u is no possible mode, as real ones
    // are at most 07777, so a missing file cannot match by chance.
    return lstat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : ~0u;
  }
  // chmod is not subject to the umask, so 0666 is really set on the source file.
  static void SetMode(const fs::path& path, unsigned mode) { chmod(path.c_str(), mode); }

 private:
  mode_t savedMask_ = 0;
};

TEST_F(ToolAddModes, ModesLinksAndFolderTimesRoundTrip) {
  MakeSource({{"tree", kDirMark}, {"tree/run.sh", "#!/bin/sh\n"}, {"tree/secret", "s"},
              {"tree/fixed.txt", "f"}, {"tree/private", kDirMark}, {"tree/private/note", "n"},
              {"tree/target.txt", "the target"}});
  // The target is relative to the folder that holds the link, so it names tree/target.txt.
  fs::create_symlink("target.txt", source / "tree" / "link.txt");
  struct {
    const char* name;
    unsigned mode;
    // Only the last row changes: 0666 without the bits of 022 is 0644. The other modes have no
    // write bit for group or others.
    unsigned extracted;  // through the umask 022
  } modes[] = {{"tree/run.sh", 0755, 0755},   {"tree/secret", 0600, 0600},
               {"tree/fixed.txt", 0444, 0444}, {"tree/private", 0750, 0750},
               {"tree/target.txt", 0666, 0644}};
  for (const auto& m : modes) SetMode(source / m.name, m.mode);
  const auto folderTime = fs::last_write_time(source / "tree" / "private") - std::chrono::hours(24 * 30);
  // Set after all files exist, because creating an entry in a folder renews that folder's time.
  // The outer folder is dated a day earlier still, so a mix-up of the two would be seen.
  fs::last_write_time(source / "tree" / "private", folderTime);
  fs::last_write_time(source / "tree", folderTime - std::chrono::hours(24));

  const std::string archive = ArchivePath("modes.zeb");
  ToolRun add = Run({"a", "-r", archive, "tree"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  ToolRun extract = Run({"x", archive, dest.string()});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;

  for (const auto& m : modes) EXPECT_EQ(ModeOf(dest / m.name), m.extracted) << m.name;
  // A link to a file comes back as the file's content.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest / "tree" / "link.txt")));
  EXPECT_EQ(ReadFile(dest / "tree" / "link.txt"), "the target");
  // Folder times survive the files written into them afterwards (to the archive's precision).
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // duration_cast drops the fraction, so a difference of less than a second in either direction
  // counts as 0.
  EXPECT_EQ(duration_cast<seconds>(fs::last_write_time(dest / "tree" / "private") - folderTime).count(), 0);
  // tree was set 24 hours before folderTime, and adding them back brings the expected difference
  // to 0.
  EXPECT_EQ(duration_cast<seconds>(fs::last_write_time(dest / "tree") - folderTime + std::chrono::hours(24)).count(),
            0);
}
#endif

// ---- Reproducible archives ----------------------------------------------------------------------

TEST_F(ToolAdd, TheSameInputsGiveTheSameBytes) {
  MakeSource({{"z.txt", "z"}, {"a.txt", CompressibleText(3000, 2)}, {"m", kDirMark}, {"m/k.txt", "k"},
              {"script.txt", "Setup=a.txt\n"}});
  Age("script.txt", 3);
  // Wildcards list in the system's order; the archive lists in name order.
  ToolRun first = Run({"a", "-r", "-z", "script.txt", ArchivePath("one.zeb"), "*.txt", "m"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ToolRun second = Run({"a", "-r", "-z", "script.txt", ArchivePath("two.zeb"), "*.txt", "m"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadWide(ArchivePath("one.zeb")), ReadWide(ArchivePath("two.zeb")));
  EXPECT_EQ(Names(ArchivePath("one.zeb")),
            (std::vector<std::string>{"a.txt", "script.txt", "z.txt", "m", "m\\k.txt"}));

  // The comment block the maker makes carries the comment file's time, not the run's.
  {
    Archive archive;
    ASSERT_TRUE(archive.Open(ArchivePath("one.zeb").c_str()));
    ASSERT_TRUE(archive.FindComment());
    FoundEntry script;
    ASSERT_TRUE(LookUp((source / "script.txt").string().c_str(), nullptr, &script));
    const FileTime twoSeconds = 20000000;
    const FileTime stored = archive.ServiceBlock().mtime.ToUtcValue();
    EXPECT_LE(stored, script.rawWrite);
    EXPECT_LT(script.rawWrite - stored, twoSeconds);
    archive.Close();
  }

  // SOURCE_DATE_EPOCH dates it instead; 2021-01-01 00:00:00 UTC.
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", "1609459200");
#else
  setenv("SOURCE_DATE_EPOCH", "1609459200", 1);
#endif
  ToolRun dated = Run({"a", "-z", "script.txt", ArchivePath("dated.zeb"), "a.txt"});
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", "");
#else
  unsetenv("SOURCE_DATE_EPOCH");
#endif
  ASSERT_EQ(dated.exitCode, 0) << dated.err;
  Archive archive;
  ASSERT_TRUE(archive.Open(ArchivePath("dated.zeb").c_str()));
  ASSERT_TRUE(archive.FindComment());
  EXPECT_EQ(archive.ServiceBlock().mtime.ToUtcValue(), (1609459200ull + 11644473600ull) * 10000000ull);
  archive.Close();
}

// ---- Modules and volumes ------------------------------------------------------------------------

TEST_F(ToolAdd, OnlyTheModuleIsTakenAsAModule) {
  // other.exe begins with "MZ" like a Windows program but is no module, so the first two bytes
  // alone must not be enough. notes.txt lacks even those.
  MakeSource({{"a.txt", "a"}, {"notes.txt", "my notes"}, {"other.exe", "MZ" + std::string(3000, 'x')},
              {"module.exe", ModuleImage(3000)}});
  for (const char* bad : {"-sfx=notes.txt", "-sfx=other.exe"}) {
    ToolRun add = Run({"a", bad, ArchivePath("setup.exe"), "a.txt"});
    EXPECT_EQ(add.exitCode, 2) << bad;
    EXPECT_TRUE(Contains(add.err, "is not a self-extracting module")) << bad << ": " << add.err;
    // The refusal has to come before the output is created, so nothing may be left in the folder.
    EXPECT_TRUE(ArchiveFolder().empty()) << bad;
  }
  ToolRun good = Run({"a", "-sfx=module.exe", ArchivePath("setup.exe"), "a.txt"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
#if defined(ZEBSFX_MODULE_PATH)
  ToolRun real = Run({"a", std::string("-sfx=") + ZEBSFX_MODULE_PATH, ArchivePath("real.exe"), "a.txt"});
  EXPECT_EQ(real.exitCode, 0) << real.err;
#endif
}

TEST_F(ToolAdd, TenVolumesOrMoreAreNumberedWithLeadingZeros) {
  // Random data stored with -m0 does not shrink, so the volume size alone decides the number of
  // parts: a few at 4k and more than ten at 1k.
  MakeSource({{"data.bin", RandomBytes(12000, 9)}});
  struct {
    const char* size;
    const char* stem;
    bool padded;
  } cases[] = {{"4k", "few", false}, {"1k", "many", true}};
  for (const auto& c : cases) {
    ToolRun add = Run({"a", "-m0", "-v", c.size, ArchivePath(std::string(c.stem) + ".zeb"), "data.bin"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    std::vector<std::string> names = ArchiveFolder();
    // Both sides are truth values: ten parts or more in the padded case, fewer in the other. It
    // keeps the test honest if the size of the headers ever changes.
    ASSERT_EQ(names.size() >= 10, c.padded) << names.size();
    // Listed in name order, the parts are in their own order.
    for (size_t i = 0; i < names.size(); ++i) {
      // Parts count from 1, so index 0 is "1", or "01" where padded.
      std::string number = std::to_string(i + 1);
      if (c.padded && number.size() < 2) number = "0" + number;
      EXPECT_EQ(names[i], std::string(c.stem) + ".part" + number + ".zeb");
    }
    ToolRun extract = Run({"x", ArchivePath(names[0]), dest.string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(Extracted(), (Tree{{"data.bin", RandomBytes(12000, 9)}}));
    // Both folders are cleared for the next case, whose name list and extracted tree are compared
    // whole.
    for (const std::string& name : names) fs::remove(archives / name);
    fs::remove_all(dest);
    fs::create_directories(dest);
  }
}

// A volume set is written anew with the new files, in volumes of its first volume's size; parts
// the new set does not write over are removed, and a later volume is not taken for the set.
TEST_F(ToolAdd, AVolumeSetIsWrittenAnewInVolumesOfItsSize) {
  MakeSource({{"data.bin", RandomBytes(12000, 9)}, {"small.txt", CompressibleText(3000, 1)}});
  ASSERT_EQ(Run({"a", "-m0", "-v", "1k", ArchivePath("set.zeb"), "data.bin"}).exitCode, 0);
  const std::vector<std::string> old = ArchiveFolder();
  // At least ten parts are needed for the padded names that the rest of the test depends on.
  ASSERT_GE(old.size(), 10u);
  ASSERT_EQ(old[0], "set.part01.zeb");
  // Measured before anything is added, as the limit that the rewritten parts are held to.
  const uintmax_t firstSize = fs::file_size(archives / old[0]);

  std::vector<std::string> before;
  for (const std::string& name : old) before.push_back(ReadWide(archives / name));
  // old[1] is the second part. The run must refuse it and point to the first one, leaving all
  // parts untouched.
  ToolRun middle = Run({"a", "-m0", ArchivePath(old[1]), "small.txt"});
  EXPECT_EQ(middle.exitCode, 2);
  EXPECT_TRUE(Contains(middle.err, "set.part02.zeb is not the first volume of its set: add to " +
                                            ArchivePath(old[0]))) << middle.err;
  // Fatal, because the loop after it reads each part by its old name.
  ASSERT_EQ(ArchiveFolder(), old);
  for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(ReadWide(archives / old[i]), before[i]) << old[i];

  // Without -v: the first volume's size, and its names.
  ToolRun added = Run({"a", "-m0", ArchivePath(old[0]), "small.txt"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  // data.bin is spread over all the parts but counts as one kept entry.
  EXPECT_TRUE(Contains(added.out, ", 1 kept, 0 replaced")) << added.out;
  const std::vector<std::string> grown = ArchiveFolder();
  // Some 3000 more stored bytes at the same part size must need more parts.
  ASSERT_GT(grown.size(), old.size());
  for (size_t i = 0; i < grown.size(); ++i) {
    std::string number = std::to_string(i + 1);
    if (number.size() < 2) number = "0" + number;
    EXPECT_EQ(grown[i], "set.part" + number + ".zeb");
    // Not larger rather than equal, since the last part holds only what is left.
    EXPECT_LE(fs::file_size(archives / grown[i]), firstSize) << grown[i];
  }
  ToolRun extract = Run({"x", ArchivePath(grown[0]), dest.string()});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  // Compared whole, not printed: the data is random.
  EXPECT_TRUE(Extracted() == (Tree{{"data.bin", RandomBytes(12000, 9)}, {"small.txt", CompressibleText(3000, 1)}}));

  // Fewer than ten parts are numbered without zeros: every padded part of the old set goes.
  MakeSource({{"more.txt", "more"}});
  // An explicit -v overrides the size taken from the first volume. The two kept files make 15000
  // stored bytes, too many for one part of 8k but few enough for two.
  ToolRun shrunk = Run({"a", "-m3", "-v", "8k", ArchivePath(grown[0]), "more.txt"});
  ASSERT_EQ(shrunk.exitCode, 0) << shrunk.err;
  // New names such as set.part1.zeb do not overwrite set.part01.zeb, so the old parts must have
  // been removed on purpose.
  EXPECT_EQ(ArchiveFolder(), (std::vector<std::string>{"set.part1.zeb", "set.part2.zeb"}));
  fs::remove_all(dest);
  fs::create_directories(dest);
  extract = Run({"x", ArchivePath("set.part1.zeb"), dest.string()});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  // After two rewrites of the set, data.bin and small.txt must still come out whole beside the
  // newest file.
  EXPECT_TRUE(Extracted() == (Tree{{"data.bin", RandomBytes(12000, 9)},
                                  {"small.txt", CompressibleText(3000, 1)},
                                  {"more.txt", "more"}}));
}

}  // namespace

#endif  // ZEB_TOOL_PATH
