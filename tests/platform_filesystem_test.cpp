// File-system operations on a real temporary folder: scans, look-ups, folders, attributes and
// times. Names are given in the engine's form ('\' separators) on every system.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "support/PlatformSandbox.h"

namespace {

using zebtest::PlatformSandbox;

// Runs one scan to its end and returns the name parts it found. A set is used because the order in
// which a file system lists a folder is not fixed, so the tests compare contents only.
std::set<std::string> ScanNames(const std::string& pattern, bool* error = nullptr) {
  DirectoryScan scan;
  scan.SetPattern(pattern.c_str());
  std::set<std::string> names;
  FoundEntry entry;
  while (scan.Next(&entry)) names.insert(NamePart(entry.name));
  // The flag is read after the loop, so it is what the last Next left behind when it returned
  // false. That call ends the loop both for a normal end and for a failed scan, and only this flag
  // tells them apart.
  if (error != nullptr) *error = entry.error;
  return names;
}

TEST(PlatformFileSystem, ScanOfAnEmptyFolderFindsNothing) {
  PlatformSandbox box;
  DirectoryScan scan;
  scan.SetPattern(box.Path("*").c_str());
  FoundEntry entry;
  // Set to true beforehand, so the check below proves that Next itself cleared the flag even
  // though it found nothing.
  entry.error = true;
  EXPECT_FALSE(scan.Next(&entry)) << "the dot entries are never returned";
  EXPECT_FALSE(entry.error);

  // A scan that was never given a pattern answers like one that has ended.
  DirectoryScan unset;
  EXPECT_FALSE(unset.Next(&entry));
}

TEST(PlatformFileSystem, ScanMatchesWildcardsAndFillsEntries) {
  PlatformSandbox box;
  box.WriteText("a.txt", "12345");
  box.WriteText("b.dat", "");
  box.WriteText("c.txt.bak", "x");
  ASSERT_EQ(MakeDirectory(box.Path("sub").c_str(), nullptr, 0), 0);

  EXPECT_EQ(ScanNames(box.Path("*")), (std::set<std::string>{"a.txt", "b.dat", "c.txt.bak", "sub"}));
  // "*.*" has the DOS meaning of every name, so it also finds "sub", which has no dot.
  EXPECT_EQ(ScanNames(box.Path("*.*")), (std::set<std::string>{"a.txt", "b.dat", "c.txt.bak", "sub"}));
  // The pattern has to match up to the end of the name: "c.txt.bak" contains ".txt" but is not
  // found.
  EXPECT_EQ(ScanNames(box.Path("*.txt")), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(ScanNames(box.Path("?.dat")), (std::set<std::string>{"b.dat"}));
  EXPECT_EQ(ScanNames(box.Path("*.none")), (std::set<std::string>{}));

  DirectoryScan scan;
  scan.SetPattern(box.Path("*").c_str());
  FoundEntry entry;
  int seen = 0;
  while (scan.Next(&entry)) {
    ++seen;
    std::string name = NamePart(entry.name);
    // The full name is the pattern's folder part followed by the found name.
    EXPECT_EQ(std::string(entry.name), box.Path(name));
    EXPECT_EQ(entry.wideName[0], 0) << "plain ASCII names keep no wide form";
    // An 8.3 name has at most 8 + 1 + 3 = 12 characters. It may also be empty, since not every
    // file system supplies one.
    EXPECT_EQ(entry.shortName[0] == 0 || StrLen(entry.shortName) <= 12, true);
    EXPECT_EQ(entry.isDirectory, name == "sub") << name;
    // Both fields must give the same moment; dosTime is the packed form of mtime.
    EXPECT_EQ(entry.dosTime, entry.mtime.ToDosTime());
    EXPECT_TRUE(entry.mtime.IsSet());
    if (name == "a.txt") {
      EXPECT_EQ(entry.size, 5u);
    }
    if (name == "sub") {
      // Tested as a bit, because a folder can carry other attributes at the same time.
      EXPECT_TRUE(entry.attributes & kAttrDirectory);
    }
  }
  // The checks in the loop would also pass if it never ran, so the count confirms that all four
  // entries came by.
  EXPECT_EQ(seen, 4);
  EXPECT_FALSE(entry.error);
  // Asking again after the end stays at the end.
  EXPECT_FALSE(scan.Next(&entry));
  EXPECT_FALSE(entry.error);
}

// The object keeps a position between calls. SetPattern has to drop it, here in the middle of a
// scan that has not reached its end.
TEST(PlatformFileSystem, AReusedScanSearchesItsNewPattern) {
  PlatformSandbox box;
  box.WriteText("one.txt", "");
  box.WriteText("two.dat", "");
  DirectoryScan scan;
  FoundEntry entry;
  scan.SetPattern(box.Path("*.txt").c_str());
  ASSERT_TRUE(scan.Next(&entry));
  EXPECT_STREQ(NamePart(entry.name), "one.txt");
  scan.SetPattern(box.Path("*.dat").c_str());
  ASSERT_TRUE(scan.Next(&entry));
  EXPECT_STREQ(NamePart(entry.name), "two.dat");
  // Only the new pattern's single match is returned; nothing of the first search is left over.
  EXPECT_FALSE(scan.Next(&entry));

  // A wide pattern given explicitly stays in charge of the next SetPattern.
  DirectoryScan wide;
  std::u16string widePattern = zebtest::Wide(box.Path("*.txt"));
  wide.SetWidePattern(widePattern.c_str());
  // The two patterns match different files, so the name that comes back tells which one drove the
  // search: "one.txt" belongs to the wide one.
  wide.SetPattern(box.Path("*.dat").c_str());
  ASSERT_TRUE(wide.Next(&entry));
  EXPECT_STREQ(NamePart(entry.name), "one.txt");
}

// A folder that does not exist counts as "no match" for both the scan and the look-up. Both flags
// start as true, so a function that left them alone would fail here.
TEST(PlatformFileSystem, ScanOfAMissingFolderIsNoError) {
  PlatformSandbox box;
  bool error = true;
  EXPECT_TRUE(ScanNames(box.Path("missing\\*"), &error).empty());
  EXPECT_FALSE(error);
  FoundEntry entry;
  entry.error = true;
  EXPECT_FALSE(LookUp(box.Path("missing\\x").c_str(), nullptr, &entry));
  EXPECT_FALSE(entry.error);
}

TEST(PlatformFileSystem, NonAsciiNamesKeepTheirWideForm) {
  PlatformSandbox box;
  std::u16string wideName = zebtest::Wide(box.Path("caf\xC3\xA9.txt"));
  DiskFile file;
  // Only the 16-bit name is passed; the 8-bit one may be null when a wide name is given.
  ASSERT_TRUE(file.Create(nullptr, wideName.c_str()));
  file.Close();
  // The scan is driven by the wide pattern, as it is for archive names.
  DirectoryScan scan;
  std::u16string widePattern = zebtest::Wide(box.Path("*.txt"));
  scan.SetWidePattern(widePattern.c_str());
  scan.SetPattern(box.Path("*.txt").c_str());
  FoundEntry entry;
  ASSERT_TRUE(scan.Next(&entry));
  // wideName holds the whole path, folder part included, just as name does.
  EXPECT_EQ(std::u16string(entry.wideName), wideName);
  wchar16 fromNarrow[kNameSize];
  // The 8-bit name has to lead back to the same file, so converting it must give the wide name
  // again without loss.
  ASSERT_TRUE(ToWide(entry.name, fromNarrow, kNameSize));
  EXPECT_EQ(std::u16string(fromNarrow), wideName);
  EXPECT_FALSE(scan.Next(&entry));
}

TEST(PlatformFileSystem, LookUpRefusesWildcardsAndFindsEntries) {
  PlatformSandbox box;
  box.WriteText("a.txt", "abc");
  FoundEntry entry;
  // As a pattern "a.t?t" would match the existing a.txt, so the false result shows that the name
  // was refused and not just searched for in vain.
  EXPECT_FALSE(LookUp(box.Path("a.t?t").c_str(), nullptr, &entry));
  EXPECT_FALSE(LookUp(box.Path("*").c_str(), nullptr, &entry));
  EXPECT_FALSE(entry.error);

  ASSERT_TRUE(LookUp(box.Path("a.txt").c_str(), nullptr, &entry));
  EXPECT_EQ(entry.size, 3u);
  EXPECT_FALSE(entry.isDirectory);
  EXPECT_EQ(std::string(entry.name), box.Path("a.txt"));

  // With a null 8-bit name the wide one is used. The path names the folder itself, so the entry
  // describes the folder and not its contents.
  ASSERT_TRUE(LookUp(nullptr, zebtest::Wide(box.Root()).c_str(), &entry));
  EXPECT_TRUE(entry.isDirectory);
}

// Callers tell three results apart: 0 for a folder that was created, 1 for one that already exists
// and 2 when the parent folder is missing. Only the last level is created; MakePath does the
// levels above it.
TEST(PlatformFileSystem, MakeDirectoryResults) {
  PlatformSandbox box;
  EXPECT_EQ(MakeDirectory(box.Path("x").c_str(), nullptr, 0), 0);
  EXPECT_TRUE(box.IsFolderNative("x"));
  EXPECT_EQ(MakeDirectory(box.Path("x").c_str(), nullptr, 0), 1) << "an existing folder";
  EXPECT_EQ(MakeDirectory(box.Path("no\\such").c_str(), nullptr, 0), 2);
}

TEST(PlatformFileSystem, MakePathCreatesEveryFolderOnTheWay) {
  PlatformSandbox box;
  std::string file = box.Path("a\\b\\c.txt");
  MakePath(file.c_str(), nullptr, true);
  EXPECT_TRUE(box.IsFolderNative("a"));
  EXPECT_TRUE(box.IsFolderNative("a\\b"));
  EXPECT_FALSE(box.ExistsNative("a\\b\\c.txt")) << "skipLast leaves the file name alone";

  // Without skipLast the last part becomes a folder too, even one that looks like a file name. The
  // folders "a" and "a\b" left by the first call do not stop it.
  MakePath(file.c_str(), nullptr, false);
  EXPECT_TRUE(box.IsFolderNative("a\\b\\c.txt"));

  std::u16string wide = zebtest::Wide(box.Path("w1\\w2\\w3"));
  // The 8-bit path is empty here, so the folders can only come from the wide one.
  MakePath("", wide.c_str(), false);
  EXPECT_TRUE(box.IsFolderNative("w1\\w2\\w3"));

  // A path that ends in a separator creates its last named folder and needs no further part behind
  // it.
  std::string trailing = box.Path("t1\\t2\\");
  MakePath(trailing.c_str(), nullptr, false);
  EXPECT_TRUE(box.IsFolderNative("t1\\t2"));

  // Only '\' separates folders here.
  std::string slashed = box.Path("s1/s2");
  // "s1/s2" counts as one single part. With skipLast that part is the last one and is left out, so
  // nothing is created at all.
  MakePath(slashed.c_str(), nullptr, true);
  EXPECT_FALSE(box.ExistsNative("s1"));
}

TEST(PlatformFileSystem, AttributesAndExistence) {
  PlatformSandbox box;
  box.WriteText("f", "data");
  std::string file = box.Path("f");
  EXPECT_TRUE(Exists(file.c_str(), nullptr));
  EXPECT_FALSE(Exists(box.Path("nothing").c_str(), nullptr));
  EXPECT_EQ(ReadAttributes(box.Path("nothing").c_str(), nullptr), kNoAttributes);
  // The failure value of ReadAttributes may be passed straight on: IsDirectoryAttr answers false
  // for it, so a missing name is never taken for a folder.
  EXPECT_FALSE(IsDirectoryAttr(kNoAttributes));
  EXPECT_TRUE(IsDirectoryAttr(ReadAttributes(box.Root().c_str(), nullptr)));
  EXPECT_FALSE(IsDirectoryAttr(ReadAttributes(file.c_str(), nullptr)));

  ASSERT_TRUE(WriteAttributes(file.c_str(), nullptr, kAttrReadOnly));
  EXPECT_TRUE(ReadAttributes(file.c_str(), nullptr) & kAttrReadOnly);
  // The attribute has to go before the removal below, because Windows does not delete a read-only
  // file.
  ASSERT_TRUE(ClearAttributes(file.c_str(), nullptr));
  EXPECT_FALSE(ReadAttributes(file.c_str(), nullptr) & kAttrReadOnly);
  EXPECT_FALSE(WriteAttributes(box.Path("nothing").c_str(), nullptr, 0));

  EXPECT_TRUE(RemoveFile(file.c_str(), nullptr));
  EXPECT_FALSE(Exists(file.c_str(), nullptr));
  EXPECT_FALSE(RemoveFile(file.c_str(), nullptr));
}

// A taken target makes the move fail and leaves both files as they were; the second move still
// finds "from" in place.
TEST(PlatformFileSystem, MoveFileNameNeverReplaces) {
  PlatformSandbox box;
  box.WriteText("from", "1");
  box.WriteText("taken", "2");
  EXPECT_FALSE(MoveFileName(box.Path("from").c_str(), box.Path("taken").c_str()));
  EXPECT_EQ(box.ReadText("taken"), "2");
  EXPECT_TRUE(MoveFileName(box.Path("from").c_str(), box.Path("to").c_str()));
  EXPECT_EQ(box.ReadText("to"), "1");
  EXPECT_FALSE(box.ExistsNative("from"));
}

TEST(PlatformFileSystem, SetTimesByNameOnFoldersAndReadOnlyFiles) {
  PlatformSandbox box;
  ASSERT_EQ(MakeDirectory(box.Path("d").c_str(), nullptr, 0), 0);
  box.WriteText("ro", "x");
  ASSERT_TRUE(WriteAttributes(box.Path("ro").c_str(), nullptr, kAttrReadOnly));

  TimeRecord when;
  // Packed DOS time: year 1980 + 30, month 7, day 4, 09:15 and 10 two-second steps, which is
  // 2010-07-04 09:15:20.
  when.FromDosTime((30u << 25) | (7u << 21) | (4u << 16) | (9u << 11) | (15u << 5) | 10u);
  // Assigned after FromDosTime, so the conversion cannot overwrite it.
  when.remainder = 1234500;
  for (const char* name : {"d", "ro"}) {
    SetTimesByName(box.Path(name).c_str(), &when, nullptr, nullptr);
    FoundEntry entry;
    // SetTimesByName is called without looking at a result; the time read back here is the proof
    // that it worked.
    ASSERT_TRUE(LookUp(box.Path(name).c_str(), nullptr, &entry));
    EXPECT_TRUE(SameAs(entry.mtime, when)) << name;
  }
  EXPECT_TRUE(ReadAttributes(box.Path("ro").c_str(), nullptr) & kAttrReadOnly)
      << "a read-only file gets its attribute back";
}

}  // namespace
