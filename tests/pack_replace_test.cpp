// How the maker puts a new archive in the place of the old one: a rename that fails and a run
// that ends between two steps leave an archive (or volume set) that reads, the old one or the
// new one; a break at any write leaves the old one; the new files keep the old one's permission
// bits; the run holds the archive's lock; files the run did not create are never removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pack/ArchiveLock.h"
#include "platform/FaultInjection.h"
#include "support/Links.h"
#include "support/ModuleImage.h"
#include "support/PackFixture.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace zebtest;

namespace {

// Every file of a folder with its bytes.
using Files = std::map<std::string, std::string>;

Files FilesIn(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().u8string()] = PackFixture::ReadWide(entry.path());
  }
  return files;
}

void PutFiles(const fs::path& folder, const Files& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) PackFixture::WriteWide(folder / fs::u8path(name), bytes);
}

bool HasTemporaryOrLock(const Files& files) {
  for (const auto& item : files) {
    const std::string& name = item.first;
    if (name.find(".zebtmp") != std::string::npos || name.find(".zeblock") != std::string::npos) return true;
  }
  return false;
}

// One archive made, then added to: the second run is the one under test.
struct AddCase {
  const char* label;
  PackSettings first;
  std::vector<std::string> firstInputs;
  PackSettings second;
  std::vector<std::string> secondInputs;
  std::string archive;   // as the first run names it
  std::string oldFirst;  // the old first volume (which the second run names), and the new one
  std::string newFirst;
  bool pastFirstVolume = false;  // the new set takes names of later old parts
};

PackSettings Stored(uint64_t volumeSize = 0, bool oldNaming = false) {
  PackSettings settings;
  settings.volumeSize = volumeSize;
  settings.oldNaming = oldNaming;
  return settings;
}

PackSettings Level(int level, bool solid) {
  PackSettings settings;
  settings.level = level;
  settings.solid = solid;
  return settings;
}

std::vector<AddCase> VolumeSetCases() {
  return {
      {"set grows", Stored(4000), {"data.bin"}, Stored(), {"more.bin"}, "set.zeb", "set.part1.zeb",
       "set.part1.zeb", true},
      {"set shrinks", Stored(4000), {"data.bin", "big.bin"}, Stored(12000), {"more.bin"}, "set.zeb",
       "set.part1.zeb", "set.part1.zeb", true},
      {"set to one volume", Stored(4000), {"data.bin"}, Stored(100000), {"more.bin"}, "set.zeb",
       "set.part1.zeb", "set.part1.zeb"},
      {"numbers get wider", Stored(4000), {"data.bin", "big.bin"}, Stored(), {"more.bin"}, "set.zeb",
       "set.part1.zeb", "set.part01.zeb"},
      {"old naming", Stored(4000, true), {"data.bin"}, Stored(), {"more.bin"}, "set.zeb", "set.zeb",
       "set.zeb", true},
  };
}

class PackReplace : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    current = this;
    MakeSource({{"data.bin", RandomBytes(9000, 1)},
                {"big.bin", RandomBytes(22000, 2)},
                {"more.bin", RandomBytes(6000, 3)},
                {"text.txt", CompressibleText(20000, 4)},
                {"note.txt", CompressibleText(3000, 5)},
                {"large.bin", RandomBytes(300000, 6)},
                {"module.exe", ModuleImage(3000)}});
  }
  void TearDown() override {
    FailFileOperation(FileOperation::Rename, 0);
    CallBeforeNameChange(nullptr);
    CallAfterWrite(0, nullptr);
    CallInsteadOfPause(nullptr);
    current = nullptr;
    PackFixture::TearDown();
  }

  // Makes the case's archive afresh; returns the files of the archives folder.
  Files MakeFirst(const AddCase& c) {
    PutFiles(archives, {});
    EXPECT_EQ(Pack(c.first, c.archive, c.firstInputs), kPackOk) << c.label;
    return FilesIn(archives);
  }

  static const std::string& AddedTo(const AddCase& c) { return c.oldFirst.empty() ? c.archive : c.oldFirst; }

  int Add(const AddCase& c) {
    packLog.Clear();
    return Pack(c.second, AddedTo(c), c.secondInputs);
  }

  // What extraction from `first` in a folder holding `files` gives, or "" when it fails.
  std::string ReadSet(const Files& files, const std::string& first) {
    const fs::path probe = root / "probe";
    PutFiles(probe, files);
    fs::remove_all(dest);
    fs::create_directories(dest);
    if (Extract((probe / first).string()) != 0) return "";
    std::string all;
    for (const auto& [name, content] : Extracted()) all += name + "=" + content + ";";
    return all;
  }

  bool LogHas(const std::vector<std::string>& lines, const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  static void Snapshot() { current->snapshots.push_back(FilesIn(current->archives)); }
  static void RequestBreak() { current->packLog.stopRequested = true; }
  // A break request at this write; every write after it is counted.
  static void BreakHere() {
    RequestBreak();
    CallAfterWrite(1, CountWrite);
  }
  static void CountWrite() {
    ++current->writesAfter;
    CallAfterWrite(1, CountWrite);
  }

  static PackReplace* current;
  std::vector<Files> snapshots;
  int writesAfter = 0;
};

PackReplace* PackReplace::current = nullptr;

// A rename that fails at any step leaves every old file byte for byte and nothing of the run:
// a plain, a solid, an installer and an archive made anew, and volume sets of every shape.
TEST_F(PackReplace, AFailedRenameAtAnyStepLeavesTheOldArchive) {
  PackSettings installer = Level(3, false);
  installer.module = (source / "module.exe").string();
  PackSettings anew = Level(3, false);
  anew.overwrite = true;
  std::vector<AddCase> cases = {
      {"plain", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"},
      {"solid", Level(3, true), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"},
      {"installer", installer, {"text.txt"}, Level(3, false), {"note.txt"}, "setup.exe"},
      {"made anew", Level(3, false), {"text.txt"}, anew, {"note.txt"}, "arc.zeb"},
  };
  for (const AddCase& c : VolumeSetCases()) cases.push_back(c);
  for (const AddCase& c : cases) {
    const Files before = MakeFirst(c);
    int renames = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.label) + ", rename " + std::to_string(n) + " fails");
      FailFileOperation(FileOperation::Rename, n);
      const int code = Add(c);
      FailFileOperation(FileOperation::Rename, 0);
      if (code == kPackOk) break;  // the run had fewer renames
      ++renames;
      EXPECT_EQ(code, kPackFailed);
      EXPECT_TRUE(LogHas(packLog.errors, "Cannot replace")) << (packLog.errors.empty() ? "" : packLog.errors[0]);
      EXPECT_TRUE(FilesIn(archives) == before);
      if (n > 20) break;
    }
    EXPECT_GE(renames, c.pastFirstVolume ? 3 : 1) << c.label;
  }
#ifdef _WIN32
  // Windows refuses the rename itself while another program (a scanner, an indexer) holds the
  // archive open without letting it be deleted.
  const Files before = MakeFirst(cases[0]);
  int holder = -1;
  ASSERT_EQ(_wsopen_s(&holder, (archives / "arc.zeb").wstring().c_str(), _O_RDONLY, _SH_DENYNO, 0), 0);
  EXPECT_EQ(Add(cases[0]), kPackFailed);
  _close(holder);
  EXPECT_TRUE(LogHas(packLog.errors, "Cannot replace"));
  EXPECT_TRUE(FilesIn(archives) == before);
#endif
}

// A run that ends between any two steps of swapping a volume set (the state is taken before
// each rename and removal, as a crash there would leave it) leaves no mixture: a first volume
// under either name reads as the whole old set or the whole new one; only while the new set
// takes names of the old one's later parts is there no first volume at all. The next run
// finishes the swap.
TEST_F(PackReplace, ARunEndedAtAnyStepOfASetSwapLeavesOneWholeSet) {
  for (const AddCase& c : VolumeSetCases()) {
    SCOPED_TRACE(c.label);
    const Files before = MakeFirst(c);
    const std::string oldSet = ReadSet(before, c.oldFirst);
    ASSERT_NE(oldSet, "");
    snapshots.clear();
    CallBeforeNameChange(Snapshot);
    ASSERT_EQ(Add(c), kPackOk);
    CallBeforeNameChange(nullptr);
    const Files after = FilesIn(archives);
    const std::string newSet = ReadSet(after, c.newFirst);
    ASSERT_NE(newSet, "");
    ASSERT_NE(newSet, oldSet);
    EXPECT_FALSE(HasTemporaryOrLock(after));
    ASSERT_GE(snapshots.size(), 2u);

    int withoutFirst = 0;
    for (size_t k = 0; k < snapshots.size(); ++k) {
      SCOPED_TRACE("before step " + std::to_string(k + 1));
      const Files& state = snapshots[k];
      bool readable = false;
      for (const std::string& first : {c.oldFirst, c.newFirst}) {
        if (state.count(first) == 0) continue;
        const std::string read = ReadSet(state, first);
        EXPECT_TRUE(read == oldSet || read == newSet) << first << " reads as neither set";
        readable = true;
      }
      if (!readable) ++withoutFirst;
      // The next run on the archive finishes the swap, then adds as asked.
      PutFiles(archives, state);
      ASSERT_EQ(Add(c), kPackOk);
      EXPECT_TRUE(LogHas(packLog.notes, "An earlier zeb a ended while it replaced"));
      const Files finished = FilesIn(archives);
      EXPECT_FALSE(HasTemporaryOrLock(finished));
      EXPECT_EQ(ReadSet(finished, c.newFirst), newSet);
    }
    if (!c.pastFirstVolume) EXPECT_EQ(withoutFirst, 0);
  }
}

// A rename that fails and cannot be undone either leaves the record: the next run finishes
// the new set from it instead of leaving half of each.
TEST_F(PackReplace, ASwapThatCannotBeUndoneIsFinishedByTheNextRun) {
  const AddCase c = VolumeSetCases()[0];
  MakeFirst(c);
  // The first volume goes aside (step 1); putting the second part aside fails (step 2), and so
  // does putting the first volume back (step 3).
  static int steps;
  steps = 0;
  CallBeforeNameChange([] {
    if (++steps == 3) FailFileOperation(FileOperation::Rename, 1);
  });
  FailFileOperation(FileOperation::Rename, 2);
  EXPECT_EQ(Add(c), kPackFailed);
  CallBeforeNameChange(nullptr);
  EXPECT_TRUE(LogHas(packLog.errors, "the next zeb a on this archive finishes replacing it"));
  const Files left = FilesIn(archives);
  EXPECT_EQ(left.count(c.oldFirst), 0u);
  EXPECT_TRUE(HasTemporaryOrLock(left));

  ASSERT_EQ(Add(c), kPackOk);
  EXPECT_TRUE(LogHas(packLog.notes, "An earlier zeb a ended while it replaced"));
  const Files finished = FilesIn(archives);
  EXPECT_FALSE(HasTemporaryOrLock(finished));
  EXPECT_NE(ReadSet(finished, c.newFirst).find("more.bin="), std::string::npos);
}

// A break at any write of the run, the last ones too, is acted on at once (no write reaches
// the new archive after it), leaves the old archive byte for byte and nothing of the run, and
// the run ends as interrupted.
TEST_F(PackReplace, ABreakAtAnyWriteLeavesTheOldArchive) {
  std::vector<AddCase> cases = {
      {"plain", Level(3, false), {"large.bin", "text.txt"}, Level(3, false), {"note.txt", "more.bin"},
       "arc.zeb"},
      {"solid", Level(3, true), {"text.txt"}, Level(3, false), {"note.txt", "more.bin"}, "arc.zeb"},
      VolumeSetCases()[0],
  };
  for (const AddCase& c : cases) {
    const Files before = MakeFirst(c);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.label) + ", break after write " + std::to_string(n));
      packLog.Clear();
      writesAfter = 0;
      CallAfterWrite(n, BreakHere);
      const int code = Pack(c.second, AddedTo(c), c.secondInputs);
      CallAfterWrite(0, nullptr);
      if (!packLog.stopRequested) {
        EXPECT_EQ(code, kPackOk);
        EXPECT_GT(n, 3);
        break;
      }
      EXPECT_EQ(writesAfter, 0);
      EXPECT_EQ(code, kPackCancelled);
      EXPECT_EQ(packLog.errors, std::vector<std::string>{"Interrupted: no archive written"});
      EXPECT_TRUE(FilesIn(archives) == before);
    }
  }
}

// Only files this run created go: a user's files named like the run's temporary files stay,
// whether the run succeeds, fails or makes the archive anew.
TEST_F(PackReplace, FilesTheRunDidNotCreateAreNeverRemoved) {
  const AddCase solid = {"solid", Level(3, true), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"};
  const Files mine = {{"arc.zeb.kept.zebtmp", "my notes"},
                      {"arc.zeb.spool.zebtmp", "my spool"},
                      {"arc.zeb.0000abcd.zebtmp", "my copy"},
                      {"arc.part1.zeb.zebtmp", "another"}};
  MakeFirst(solid);
  for (const auto& [name, bytes] : mine) WriteWide(archives / name, bytes);
  auto keptMine = [&](const char* when) {
    Files now = FilesIn(archives);
    for (const auto& [name, bytes] : mine) EXPECT_EQ(now[name], bytes) << name << " " << when;
  };
  ASSERT_EQ(Add(solid), kPackOk);
  keptMine("after an add");
  FailFileOperation(FileOperation::Rename, 1);
  EXPECT_EQ(Add(solid), kPackFailed);
  FailFileOperation(FileOperation::Rename, 0);
  keptMine("after a failed add");
  AddCase anew = solid;
  anew.second.overwrite = true;
  ASSERT_EQ(Add(anew), kPackOk);
  keptMine("after -ow");
  EXPECT_EQ(FilesIn(archives).size(), mine.size() + 1);
}

// A second run waits while another holds the archive's lock (here the test holds it, and lets
// go when the run first pauses), and then adds to what the first left.
TEST_F(PackReplace, ARunWaitsWhileAnotherHoldsTheLock) {
  const AddCase c = {"plain", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"};
  MakeFirst(c);
  char lockName[1024];
  ASSERT_TRUE(ArchiveLock::NameFor(ArchivePath("arc.zeb").c_str(), lockName, sizeof lockName));
  static std::unique_ptr<ArchiveLock> held;
  static int pauses;
  pauses = 0;
  held = std::make_unique<ArchiveLock>();
  CapturedPackLog holder;
  ASSERT_EQ(held->Acquire(lockName, holder), ArchiveLock::Result::kLocked);
  CallInsteadOfPause([] {
    ++pauses;
    held.reset();
  });
  ASSERT_EQ(Add(c), kPackOk);
  CallInsteadOfPause(nullptr);
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(LogHas(packLog.notes, "Waiting for another zeb a to finish with this archive"));
  EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"arc.zeb"});
  std::vector<std::string> names;
  for (const FileHeader& h : ReadHeaders(ArchivePath("arc.zeb"))) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"text.txt", "note.txt"}));

  // A break while waiting ends the run at once.
  const Files before = FilesIn(archives);
  held = std::make_unique<ArchiveLock>();
  ASSERT_EQ(held->Acquire(lockName, holder), ArchiveLock::Result::kLocked);
  packLog.Clear();
  CallInsteadOfPause(RequestBreak);
  EXPECT_EQ(Pack(c.second, c.archive, {"more.bin"}), kPackCancelled);
  CallInsteadOfPause(nullptr);
  held.reset();
  EXPECT_TRUE(FilesIn(archives) == before);
}

// A lock file left by a run that was killed holds no lock and is taken over; a file of that
// name that is not ours is left alone, and so is the archive.
TEST_F(PackReplace, LockFilesLeftBehind) {
  const AddCase c = {"plain", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"};
  struct Case {
    const char* what;
    std::string content;
    int code;
  } cases[] = {
      {"empty, of a killed run", "", kPackOk},
      {"a record cut short", "ZEBLOCK1\x05", kPackOk},
      {"somebody's file", "my own notes", kPackFailed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Files before = MakeFirst(c);
    WriteWide(archives / "arc.zeblock", k.content);
    EXPECT_EQ(Add(c), k.code);
    EXPECT_FALSE(LogHas(packLog.notes, "Waiting"));
    if (k.code == kPackOk) {
      EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"arc.zeb"});
    } else {
      EXPECT_TRUE(LogHas(packLog.errors, "arc.zeblock is not a lock file of zeb")) << packLog.errors[0];
      Files expected = before;
      expected["arc.zeblock"] = k.content;
      EXPECT_TRUE(FilesIn(archives) == expected);
    }
  }
}

// The new archive keeps the old one's permission bits (a private archive stays private, an
// installer stays executable, every part of a set keeps them); a link named as the archive
// stays a link, and the archive it points to is the one that changes.
TEST_F(PackReplace, PermissionBitsAndLinksAreKept) {
#ifdef _WIN32
  // Windows keeps who may use a file in its security descriptor, which the folder's inherited
  // entries give the new file as they gave the old; what the file itself carries is kept.
  const AddCase hidden = {"hidden", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"};
  MakeFirst(hidden);
  const std::wstring name = (archives / "arc.zeb").wstring();
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(Add(hidden), kPackOk);
  EXPECT_NE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  const fs::perms privateBits = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  const fs::perms group = privateBits | fs::perms::group_read;
  PackSettings installer = Level(3, false);
  installer.module = (source / "module.exe").string();
  struct Case {
    AddCase add;
    fs::perms bits;
  } cases[] = {
      {{"private", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "arc.zeb"}, privateBits},
      {{"installer", installer, {"text.txt"}, Level(3, false), {"note.txt"}, "setup.exe"}, program},
      {VolumeSetCases()[0], group},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add.label);
    MakeFirst(c.add);
    for (const auto& entry : fs::directory_iterator(archives)) fs::permissions(entry.path(), c.bits);
    ASSERT_EQ(Add(c.add), kPackOk);
    for (const auto& entry : fs::directory_iterator(archives)) {
      EXPECT_EQ(fs::status(entry.path()).permissions(), c.bits) << entry.path().filename();
    }
  }
#endif
  const AddCase c = {"plain", Level(3, false), {"text.txt"}, Level(3, false), {"note.txt"}, "link.zeb"};
  PutFiles(archives, {});
  const fs::path real = root / "real";
  fs::create_directories(real);
  std::string why;
  if (!MakeSymbolicLink(archives / "link.zeb", real / "arc.zeb", false, &why)) {
    GTEST_SKIP() << "no symbolic links here: " << why;
  }
  // The link points to no archive yet: that is refused, not made through it.
  EXPECT_EQ(Add(c), kPackFailed);
  EXPECT_TRUE(LogHas(packLog.errors, "link.zeb is a link to no archive"));
  EXPECT_EQ(Pack(c.first, "../real/arc.zeb", c.firstInputs), kPackOk);
  ASSERT_EQ(Add(c), kPackOk);
  EXPECT_TRUE(fs::is_symlink(archives / "link.zeb"));
  EXPECT_EQ(FilesIn(real).size(), 1u);
  std::vector<std::string> names;
  for (const FileHeader& h : ReadHeaders((real / "arc.zeb").string())) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"text.txt", "note.txt"}));
}

}  // namespace
