// The operating-system backend at its boundary: file pointers, name pairs, directory searches,
// times, folders and attributes on real files in a temporary folder. The same expectations hold
// for the POSIX backend natively and for the Win32 backend under Windows or wine; the few that
// only the Win32 API can show (share modes, string sort) are marked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

#ifdef _WIN32
#include <windows.h>
// The API's A/W macros would rename the backend's functions of the same names.
#undef CreateFile
#undef CreateDirectory
#undef MoveFile
#undef ReplaceFile
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class BackendFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / (std::string("zebbackend-") + info->name());
    std::error_code ignored;
    // A folder left by an aborted run must go first: create_directories returns false for a folder
    // that already exists, and the assertion below would then fail.
    fs::remove_all(root_, ignored);
    ASSERT_TRUE(fs::create_directories(root_));
    folder_ = root_.string();
    ASSERT_TRUE(ToWide(folder_.c_str(), folder16_, kNameSize));
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner full rights again, since a folder without them could not be emptied. Both
    // calls take an error code, so a failed cleanup does not throw out of TearDown.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // A name inside the folder, joined with the platform's own separator.
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  std::u16string Path16(const std::u16string& name) const {
    return std::u16string(reinterpret_cast<const char16_t*>(folder16_)) + kSeparator16 + name;
  }
  // The pointer is valid only as long as the string it came from. W(Path16(x)) may therefore be
  // passed straight to a call, but must not be kept in a variable.
  static const wchar16* W(const std::u16string& s) { return s.c_str(); }

  void MakeFile(const std::string& name, const std::string& content) {
    intptr_t handle = os::CreateFile(Path(name).c_str(), nullptr);
    ASSERT_NE(handle, os::kInvalid);
    uint32_t written = 0;
    ASSERT_TRUE(os::WriteFile(handle, content.data(), static_cast<uint32_t>(content.size()),
                              &written));
    ASSERT_TRUE(os::CloseFile(handle));
  }

  std::string ReadBack(const std::string& name) const {
    std::string bytes;
    FILE* file = std::fopen(Path(name).c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }

#ifdef _WIN32
  static constexpr char16_t kSeparator16 = u'\\';
#else
  static constexpr char16_t kSeparator16 = u'/';
#endif
  fs::path root_;
  std::string folder_;
  wchar16 folder16_[kNameSize];
};

// All ones is a legal low half of a position: the seek must not take it for the failure value.
TEST_F(BackendFolder, SeekKeepsBothHalvesOfLargePositions) {
  // The cases share this handle and run in order, because each FromCurrent case starts where the
  // one before ended: 0xFFFFFFFF plus 1 carries into the high half and gives 0x100000000, and
  // 0x100000005 minus itself gives 0. Nothing is ever written, so the file stays empty and the
  // seek from its end gives 0 even after positions far beyond it.
  intptr_t handle = os::CreateFile(Path("sparse.bin").c_str(), nullptr);
  ASSERT_NE(handle, os::kInvalid);
  struct Case {
    int64_t offset;
    int origin;
    int64_t expected;
  } cases[] = {
      {0xFFFFFFFFll, FromStart, 0xFFFFFFFFll},
      {0, FromCurrent, 0xFFFFFFFFll},
      {1, FromCurrent, 0x100000000ll},
      {0x100000005ll, FromStart, 0x100000005ll},
      {-0x100000005ll, FromCurrent, 0},
      {0x7FFFFFFFll, FromStart, 0x7FFFFFFFll},
      {0, FromEnd, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a seek that reports success without storing a position is caught.
    int64_t position = -1;
    EXPECT_TRUE(os::SeekFile(handle, c.offset, c.origin, &position)) << c.offset;
    EXPECT_EQ(position, c.expected) << c.offset;
  }
  int64_t position = 12345;
  // A negative absolute position has to be refused, although -1 has the same all-ones low half
  // that the first case accepts.
  EXPECT_FALSE(os::SeekFile(handle, -1, FromStart, &position));
  EXPECT_TRUE(os::CloseFile(handle));
}

TEST_F(BackendFolder, DiskFilePositionReportsAllOnesLowHalf) {
  DiskFile file;
  ASSERT_TRUE(file.Create(Path("position.bin").c_str(), nullptr));
  ASSERT_TRUE(file.Seek(0xFFFFFFFFll, FromStart));
  EXPECT_EQ(file.Position(), 0xFFFFFFFFll);
  // Steps back by 0xFFFFFFFE from 0xFFFFFFFF, which leaves 1. An offset cut to 32 bits on the way
  // would end up somewhere else.
  ASSERT_TRUE(file.Seek(-0xFFFFFFFEll, FromCurrent));
  EXPECT_EQ(file.Position(), 1);
  EXPECT_TRUE(file.Close());
}

TEST_F(BackendFolder, NonEmptyWideNameWinsOverNarrowName) {
  std::u16string wide = Path16(u"wide.txt");
  // Both names are valid but differ, so the file that appears shows which one was used.
  intptr_t handle = os::CreateFile(Path("narrow.txt").c_str(), W(wide));
  ASSERT_NE(handle, os::kInvalid);
  os::CloseFile(handle);
  EXPECT_TRUE(fs::exists(root_ / "wide.txt"));
  EXPECT_FALSE(fs::exists(root_ / "narrow.txt"));

  // An empty wide name falls back to the narrow one, for every operation on name pairs.
  const wchar16 empty[1] = {0};
  handle = os::CreateFile(Path("narrow.txt").c_str(), empty);
  ASSERT_NE(handle, os::kInvalid);
  os::CloseFile(handle);
  EXPECT_TRUE(fs::exists(root_ / "narrow.txt"));
  EXPECT_NE(os::ReadAttributes(Path("narrow.txt").c_str(), empty), kNoAttributes);
  // Here the narrow name leads nowhere and the wide one exists, so success proves that the wide
  // name was followed. The removal below uses the same pairing.
  EXPECT_NE(os::ReadAttributes(Path("missing.txt").c_str(), W(wide)), kNoAttributes);
  EXPECT_TRUE(os::RemoveFile(Path("missing.txt").c_str(), W(wide)));
  EXPECT_FALSE(fs::exists(root_ / "wide.txt"));
}

TEST_F(BackendFolder, CreateReplacesAnExistingFile) {
  MakeFile("again.txt", "a longer first content");
  MakeFile("again.txt", "short");
  // The first content has 22 bytes, so a size of 5 shows that the old file was cut and not just
  // overwritten at its start.
  EXPECT_EQ(fs::file_size(root_ / "again.txt"), 5u);
  // The first flag asks for write access, the second lets other handles write to the file
  // meanwhile.
  intptr_t handle = os::OpenFile(Path("again.txt").c_str(), nullptr, false, false);
  ASSERT_NE(handle, os::kInvalid);
  char buffer[64];
  EXPECT_EQ(os::ReadFile(handle, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "short");
  EXPECT_EQ(os::ReadFile(handle, buffer, sizeof buffer), 0);  // end of file is not a failure
  os::CloseFile(handle);
  EXPECT_EQ(os::OpenFile(Path("missing.txt").c_str(), nullptr, false, false), os::kInvalid);
}

// The scan keeps a wide name only for names that plain ASCII cannot carry, and builds every
// found name from the pattern's folder part.
TEST_F(BackendFolder, ScanFillsNamesSizesAndFolders) {
  // Mixes accented Latin letters with Japanese characters whose codes do not fit in 8 bits.
  const std::u16string unusual = u"Gr\u00FC\u00DFe-\u65E5\u672C.txt";
  intptr_t handle = os::CreateFile(nullptr, W(Path16(unusual)));
  ASSERT_NE(handle, os::kInvalid);
  uint32_t written = 0;
  ASSERT_TRUE(os::WriteFile(handle, "12345678", 8, &written));
  os::CloseFile(handle);
  MakeFile("plain.txt", "abc");
  ASSERT_EQ(os::CreateDirectory(Path("sub").c_str(), nullptr), 0);

  DirectoryScan scan;
  scan.SetPattern(Path("*").c_str());
  FoundEntry entry;
  // Directory order is not fixed, so the entries are collected in a set and compared after the
  // loop.
  std::set<std::string> seen;
  while (scan.Next(&entry)) {
    std::string name = entry.name;
    std::string expectedPrefix = folder_ + static_cast<char>(kSeparator16);
    ASSERT_EQ(name.compare(0, expectedPrefix.size(), expectedPrefix), 0) << name;
    std::string leaf = name.substr(expectedPrefix.size());
    if (leaf == "plain.txt") {
      EXPECT_EQ(entry.wideName[0], 0);
      EXPECT_EQ(entry.size, 3u);
      EXPECT_FALSE(entry.isDirectory);
      seen.insert("plain");
    } else if (leaf == "sub") {
      EXPECT_TRUE(entry.isDirectory);
      // Everything that is neither plain.txt nor this folder lands in the branch below and must be
      // the unusual name. The scan therefore has to leave out "." and "..", which a bare
      // os::SearchStep may return.
      seen.insert("sub");
    } else {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry.wideName)),
                Path16(unusual));
      char narrow[kNameSize];
      // The narrow form may lose characters, so it is compared with what ToNarrow makes of the
      // wide name and not with a fixed text.
      ASSERT_TRUE(ToNarrow(entry.wideName, narrow, sizeof narrow));
      EXPECT_STREQ(entry.name, narrow);
      EXPECT_EQ(entry.size, 8u);
      seen.insert("unusual");
    }
    EXPECT_EQ(entry.dosTime, entry.mtime.ToDosTime());
    EXPECT_TRUE(entry.mtime.IsSet());
  }
  // Next returns false both at the end and on failure; this flag tells the two apart.
  EXPECT_FALSE(entry.error);
  EXPECT_EQ(seen, (std::set<std::string>{"plain", "sub", "unusual"}));
}

TEST_F(BackendFolder, MissingEntriesAreNotErrors) {
  FoundEntry entry;
  // Set beforehand to show that LookUp clears the flag itself when the name is simply missing.
  entry.error = true;
  EXPECT_FALSE(LookUp(Path("missing.txt").c_str(), nullptr, &entry));
  EXPECT_FALSE(entry.error);
  // A missing parent folder counts as a missing entry too, not as an error.
  EXPECT_FALSE(LookUp(Path("missing-folder\\x.txt").c_str(), nullptr, &entry));
  EXPECT_FALSE(entry.error);

  DirectoryScan scan;
  scan.SetPattern((Path("missing-folder") + static_cast<char>(kSeparator16) + "*").c_str());
  EXPECT_FALSE(scan.Next(&entry));
  EXPECT_FALSE(entry.error);

  // A search that ran out leaves a handle that the caller can still close exactly once.
  intptr_t handle = os::SearchStep(os::kInvalid, Path("*").c_str(), nullptr, &entry);
  ASSERT_NE(handle, os::kInvalid);  // "." at least
  intptr_t next = handle;
  // The folder is empty, so the search runs out within a few steps. The limit of 10 turns a search
  // that never ends into a failed check instead of a hang.
  int steps = 0;
  while (next != os::kInvalid && steps < 10) {
    // The first call passed kInvalid to start a search; passing the handle continues it. The
    // result goes into a separate variable because the end is reported as kInvalid, and
    // overwriting the handle would lose what CloseSearch needs.
    next = os::SearchStep(handle, Path("*").c_str(), nullptr, &entry);
    ++steps;
  }
  EXPECT_EQ(next, os::kInvalid);
  EXPECT_FALSE(entry.error);
  os::CloseSearch(handle);
}

// Times travel in 100 ns units; the file system of the test machine keeps at least that.
TEST_F(BackendFolder, FileTimesKeepHundredNanosecondUnits) {
  const FileTime write = 132000000001234567ull;  // 2019, with a 0.1234567 s remainder
  // Differs from the write time, so swapped arguments would show.
  const FileTime access = 132100000007654321ull;
  intptr_t handle = os::CreateFile(Path("timed.txt").c_str(), nullptr);
  ASSERT_NE(handle, os::kInvalid);
  // The order is creation, access, write. The null creation time is not set.
  ASSERT_TRUE(os::SetFileTimes(handle, nullptr, &access, &write));
  os::CloseFile(handle);

  FoundEntry entry;
  ASSERT_TRUE(LookUp(Path("timed.txt").c_str(), nullptr, &entry));
  EXPECT_EQ(entry.rawWrite, write);
  EXPECT_EQ(entry.rawAccess, access);
  // The last seven decimal digits of the write time: one second has 10,000,000 units, so the
  // remainder of 132000000001234567 is 1234567.
  EXPECT_EQ(entry.mtime.remainder, 1234567u);
  EXPECT_EQ(entry.mtime.ToFileTime(), write);

  // A null time leaves that time alone.
  handle = os::OpenFile(Path("timed.txt").c_str(), nullptr, true, false);
  ASSERT_NE(handle, os::kInvalid);
  // One hour later, as 3600 seconds of 10,000,000 units.
  const FileTime later = write + 10000000ull * 3600;
  ASSERT_TRUE(os::SetFileTimes(handle, nullptr, nullptr, &later));
  os::CloseFile(handle);
  ASSERT_TRUE(LookUp(Path("timed.txt").c_str(), nullptr, &entry));
  EXPECT_EQ(entry.rawWrite, later);
  EXPECT_EQ(entry.rawAccess, access);
}

TEST_F(BackendFolder, TimesByNameReachFoldersAndReadOnlyFiles) {
  ASSERT_EQ(os::CreateDirectory(Path("dated").c_str(), nullptr), 0);
  MakeFile("locked.txt", "x");
  // Must come after MakeFile has closed the file, and makes the later time change meet a file that
  // refuses ordinary writing.
  ASSERT_TRUE(os::WriteAttributes(Path("locked.txt").c_str(), nullptr, kAttrReadOnly));

  TimeRecord when;
  // Packs 15 June 2019, 12:30:20. DOS years count from 1980, so 39 is 2019, and seconds are stored
  // halved, so 10 means 20.
  when.FromDosTime((39u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 10u);
  SetTimesByName(Path("dated").c_str(), &when, nullptr, nullptr);
  SetTimesByName(Path("locked.txt").c_str(), &when, nullptr, nullptr);

  FoundEntry entry;
  ASSERT_TRUE(LookUp(Path("dated").c_str(), nullptr, &entry));
  EXPECT_TRUE(entry.isDirectory);
  EXPECT_EQ(entry.dosTime, when.ToDosTime());
  ASSERT_TRUE(LookUp(Path("locked.txt").c_str(), nullptr, &entry));
  EXPECT_EQ(entry.dosTime, when.ToDosTime());
  EXPECT_NE(entry.attributes & kAttrReadOnly, 0u);  // restored after the change
  // Windows does not delete read-only files, so the attribute is cleared before TearDown removes
  // the folder.
  EXPECT_TRUE(os::WriteAttributes(Path("locked.txt").c_str(), nullptr, 0));
}

TEST_F(BackendFolder, CreateDirectoryTellsMissingParentsApart) {
  EXPECT_EQ(os::CreateDirectory(Path("made").c_str(), nullptr), 0);
  EXPECT_EQ(os::CreateDirectory(Path("made").c_str(), nullptr), 1);  // exists already
  // The parent "absent" is never created. Result 2 lets a caller tell this case from 1, a folder
  // that is already there, and create the parents first.
  std::string deep = Path("absent") + static_cast<char>(kSeparator16) + "child";
  EXPECT_EQ(os::CreateDirectory(deep.c_str(), nullptr), 2);
  EXPECT_TRUE(IsDirectoryAttr(os::ReadAttributes(Path("made").c_str(), nullptr)));
  EXPECT_EQ(os::ReadAttributes(Path("absent").c_str(), nullptr), kNoAttributes);
}

TEST_F(BackendFolder, ReadOnlyAttributeRoundTrips) {
  MakeFile("ro.txt", "x");
  uint32_t before = os::ReadAttributes(Path("ro.txt").c_str(), nullptr);
  ASSERT_NE(before, kNoAttributes);
  // Only these two bits are tested, since a new file may carry others, such as the archive bit on
  // Windows.
  EXPECT_EQ(before & (kAttrReadOnly | kAttrDirectory), 0u);
  ASSERT_TRUE(os::WriteAttributes(Path("ro.txt").c_str(), nullptr, kAttrReadOnly));
  EXPECT_NE(os::ReadAttributes(Path("ro.txt").c_str(), nullptr) & kAttrReadOnly, 0u);
  ASSERT_TRUE(os::WriteAttributes(Path("ro.txt").c_str(), nullptr, 0));
  EXPECT_EQ(os::ReadAttributes(Path("ro.txt").c_str(), nullptr) & kAttrReadOnly, 0u);
  EXPECT_FALSE(os::WriteAttributes(Path("missing.txt").c_str(), nullptr, 0));
}

TEST_F(BackendFolder, RenameAndCurrentFolder) {
  MakeFile("old.txt", "x");
  EXPECT_TRUE(os::MoveFile(Path("old.txt").c_str(), Path("new.txt").c_str()));
  EXPECT_TRUE(fs::exists(root_ / "new.txt"));
  EXPECT_FALSE(fs::exists(root_ / "old.txt"));

  fs::path saved = fs::current_path();
  ASSERT_TRUE(os::SetCurrentFolder(nullptr, folder16_));
  char full[kNameSize];
  bool resolved = os::FullPath("new.txt", full, sizeof full);
  // The current folder belongs to the whole process, so it is put back before the assertion below
  // can leave the test. Otherwise later tests would run in a folder that TearDown removes.
  fs::current_path(saved);
  ASSERT_TRUE(resolved);
  // FullPath answers with backslashes on POSIX too, so each slash of the expected path is turned
  // round: "/tmp/a" becomes "\tmp\a".
  std::string expected = folder_ + "\\new.txt";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(full), expected);
  EXPECT_FALSE(os::FullPath("new.txt", full, 4));  // does not fit
  EXPECT_FALSE(os::SetCurrentFolder(Path("missing").c_str(), nullptr));
}

TEST_F(BackendFolder, PipesAreCharOrPipeAndFilesAreNot) {
  intptr_t readEnd, writeEnd;
#ifdef _WIN32
  HANDLE r, w;
  ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 0));
  // The backend's handle is the system's own value cast to an integer, so pipe ends made outside
  // the backend can be passed to it directly.
  readEnd = reinterpret_cast<intptr_t>(r);
  writeEnd = reinterpret_cast<intptr_t>(w);
#else
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  readEnd = ends[0];
  writeEnd = ends[1];
#endif
  EXPECT_TRUE(os::IsCharOrPipe(readEnd));
  uint32_t written = 0;
  // Written before the read, because reading an empty pipe would wait forever. Four bytes fit into
  // the pipe's buffer, so this write does not block either.
  ASSERT_TRUE(os::WriteFile(writeEnd, "pipe", 4, &written));
  EXPECT_EQ(written, 4u);
  char buffer[16];
  // The buffer holds 16 bytes, but the read returns with the 4 that are there and does not wait
  // for more.
  EXPECT_EQ(os::ReadFile(readEnd, buffer, sizeof buffer), 4);
  os::CloseFile(readEnd);
  os::CloseFile(writeEnd);

  intptr_t file = os::CreateFile(Path("regular.bin").c_str(), nullptr);
  ASSERT_NE(file, os::kInvalid);
  EXPECT_FALSE(os::IsCharOrPipe(file));
  os::CloseFile(file);
  EXPECT_FALSE(os::IsCharOrPipe(os::kInvalid));
}

// What replacing an archive is built from: a rename that takes a name in one step whether or
// not a file is under it, creation that never opens what is there, the flush before a rename.
TEST_F(BackendFolder, ReplacingRenameAndCreationOfNewFiles) {
  MakeFile("arc.zeb", "old archive");
  MakeFile("arc.zeb.tmp", "new archive");
  EXPECT_TRUE(os::ReplaceFile(Path("arc.zeb.tmp").c_str(), Path("arc.zeb").c_str()));
  EXPECT_EQ(ReadBack("arc.zeb"), "new archive");
  EXPECT_FALSE(fs::exists(root_ / "arc.zeb.tmp"));
  MakeFile("fresh.tmp", "fresh");
  EXPECT_TRUE(os::ReplaceFile(Path("fresh.tmp").c_str(), Path("fresh.zeb").c_str()));
  EXPECT_EQ(ReadBack("fresh.zeb"), "fresh");
  // A failed replacement leaves the old file.
  EXPECT_FALSE(os::ReplaceFile(Path("missing.tmp").c_str(), Path("arc.zeb").c_str()));
  EXPECT_EQ(ReadBack("arc.zeb"), "new archive");
  EXPECT_TRUE(os::FlushFolderOf(Path("arc.zeb").c_str()));

  EXPECT_EQ(os::CreateNewFile(Path("arc.zeb").c_str()), os::kInvalid);
  EXPECT_EQ(ReadBack("arc.zeb"), "new archive");
  intptr_t made = os::CreateNewFile(Path("made.bin").c_str());
  ASSERT_NE(made, os::kInvalid);
  uint32_t written = 0;
  EXPECT_TRUE(os::WriteFile(made, "data", 4, &written));
  EXPECT_TRUE(os::FlushFile(made));
  EXPECT_TRUE(os::CloseFile(made));
  EXPECT_EQ(ReadBack("made.bin"), "data");
}

// A lock file is locked by one open of it at a time, in this process as between processes,
// without keeping anyone from reading what it holds; closing it ends the lock.
TEST_F(BackendFolder, ALockFileIsHeldByOneOpenAtATime) {
  const std::string name = Path("arc.zeblock");
  intptr_t first = os::OpenLockFile(name.c_str());
  intptr_t second = os::OpenLockFile(name.c_str());
  ASSERT_NE(first, os::kInvalid);
  ASSERT_NE(second, os::kInvalid);
  EXPECT_EQ(os::TryLockFile(first), 1);
  EXPECT_EQ(os::TryLockFile(second), 0);
  uint32_t written = 0;
  ASSERT_TRUE(os::WriteFile(first, "record", 6, &written));
  EXPECT_EQ(ReadBack("arc.zeblock"), "record");
  os::CloseLockFile(first, name.c_str(), false);
  EXPECT_EQ(os::TryLockFile(second), 1);
  os::CloseLockFile(second, name.c_str(), true);
  EXPECT_FALSE(fs::exists(root_ / "arc.zeblock"));
}

TEST_F(BackendFolder, FinalPathAndPermissionsOfAnArchive) {
  MakeFile("real.zeb", "x");
  MakeFile("copy.zeb", "y");
  char final[kNameSize], full[kNameSize];
  ASSERT_TRUE(os::FinalPathOf(Path("real.zeb").c_str(), final, sizeof final));
  ASSERT_TRUE(os::FullPath(Path("real.zeb").c_str(), full, sizeof full));
  EXPECT_EQ(CompareNoCase(final, full), 0) << final << " " << full;
  EXPECT_FALSE(os::FinalPathOf(Path("missing.zeb").c_str(), final, sizeof final));
#ifdef _WIN32
  ASSERT_TRUE(::SetFileAttributesA(Path("real.zeb").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(os::CopyPermissions(Path("real.zeb").c_str(), Path("copy.zeb").c_str()));
  EXPECT_NE(::GetFileAttributesA(Path("copy.zeb").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  ASSERT_EQ(::symlink("real.zeb", Path("link.zeb").c_str()), 0);
  ASSERT_TRUE(os::FinalPathOf(Path("link.zeb").c_str(), final, sizeof final));
  EXPECT_STREQ(final, full);
  fs::permissions(root_ / "real.zeb", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
  EXPECT_TRUE(os::CopyPermissions(Path("real.zeb").c_str(), Path("copy.zeb").c_str()));
  EXPECT_EQ(fs::status(root_ / "copy.zeb").permissions(),
            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
  // A link is neither the source nor the target of the bits.
  EXPECT_FALSE(os::CopyPermissions(Path("link.zeb").c_str(), Path("copy.zeb").c_str()));
#endif
}

#ifdef _WIN32
// A file another program holds open (a scanner, an indexer) cannot be replaced: the rename fails
// and both files stay as they were.
TEST_F(BackendFolder, Win32AFileHeldOpenIsNotReplaced) {
  MakeFile("arc.zeb", "old archive");
  MakeFile("arc.zeb.tmp", "new archive");
  intptr_t reader = os::OpenFile(Path("arc.zeb").c_str(), nullptr, false, true);
  ASSERT_NE(reader, os::kInvalid);
  EXPECT_FALSE(os::ReplaceFile(Path("arc.zeb.tmp").c_str(), Path("arc.zeb").c_str()));
  os::CloseFile(reader);
  EXPECT_EQ(ReadBack("arc.zeb"), "old archive");
  EXPECT_EQ(ReadBack("arc.zeb.tmp"), "new archive");
}
#endif

TEST(PlatformBackendTime, LocalFieldsRoundTripThroughUtc) {
  // The first value is the start of 1970 in UTC, the last lies in 2076, beyond what signed 32-bit
  // seconds since 1970 can hold.
  for (FileTime utc : {116444736000000000ull, 132000000000000000ull, 150000000000000000ull}) {
    TimeRecord local;
    FileTime localFileTime = 0;
    ASSERT_TRUE(os::UtcToLocalFields(utc, &local, &localFileTime));
    // Zones west of Greenwich still show 31 December 1969 for the first value.
    EXPECT_GE(local.year, 1969u);
    EXPECT_LE(local.weekday, 6u);
    FileTime back = 0;
    ASSERT_TRUE(os::LocalFieldsToUtc(local, &back));
    EXPECT_EQ(back, utc) << utc;  // whole seconds: nothing lost either way
  }
}

#ifdef _WIN32
// Only the Win32 API enforces share modes: an output file being written is shared for reading
// only, so a reader must allow writers to open it, and nobody else may write it.
TEST_F(BackendFolder, Win32OpenFollowsShareModes) {
  intptr_t writer = os::CreateFile(Path("shared.bin").c_str(), nullptr);
  ASSERT_NE(writer, os::kInvalid);
  EXPECT_EQ(os::OpenFile(Path("shared.bin").c_str(), nullptr, false, false), os::kInvalid);
  // Read straight after the failed open: the backend must leave the system's error code intact for
  // its caller.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  intptr_t reader = os::OpenFile(Path("shared.bin").c_str(), nullptr, false, true);
  EXPECT_NE(reader, os::kInvalid);
  // The reader above lets others write, so it is the first handle's share mode that refuses this
  // second writer.
  EXPECT_EQ(os::OpenFile(Path("shared.bin").c_str(), nullptr, true, true), os::kInvalid);
  os::CloseFile(reader);
  os::CloseFile(writer);
}

TEST(PlatformBackendWin32, ComparisonUsesStringSort) {
  EXPECT_EQ(os::CompareNoCase("EXE", 3, "exe", 3), 0);
  // Compared by character code, "B" (66) would come before "a" (97), so this order also shows that
  // case is ignored.
  EXPECT_EQ(os::CompareNoCase("a", 1, "B", 1), -1);
  EXPECT_EQ(os::CompareNoCase("b", 1, "A", 1), 1);
  // Word sort would ignore the hyphen and call these equal.
  EXPECT_NE(os::CompareNoCase("co-op", 5, "coop", 4), 0);
  EXPECT_EQ(os::CompareNoCase("abc", 2, "abd", 2), 0);  // lengths bound the comparison
}

TEST(PlatformBackendWin32, FailedConversionsLeaveAnEmptyDestination) {
  // Filled with letters, so that the zero checked below can only come from the failed call.
  char narrow[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(os::WideToAnsi(u"longer", narrow, sizeof narrow));
  EXPECT_EQ(narrow[0], 0);
  wchar16 wide[4] = {1, 1, 1, 1};
  EXPECT_FALSE(os::AnsiToWide("longer", wide, 4));
  EXPECT_EQ(wide[0], 0);
  // Three letters and the terminator fill the four places exactly, the largest text that fits.
  EXPECT_TRUE(os::AnsiToWide("abc", wide, 4));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"abc");
}

TEST(PlatformBackendWin32, NtFamilyAndUpperCase) {
  EXPECT_NE(os::NtVersion(), 0u);
  EXPECT_EQ(os::UpperWide(u'a'), u'A');
  // A letter outside ASCII, which adding or clearing a fixed bit for a to z only would miss.
  EXPECT_EQ(os::UpperWide(u'\u00E4'), u'\u00C4');
  EXPECT_EQ(os::UpperWide(u'1'), u'1');
}
#endif

}  // namespace
