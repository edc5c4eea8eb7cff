// Which entries a run takes: wildcard matching and the file masks with their folder rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/BlockFormat.h"
#include "extract/ExtractionRun.h"
#include "platform/Strings.h"

namespace {

// One row of the wildcard table: a mask, the name tried against it and the expected answer.
struct WildCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(WildcardMatch, Table) {
  // The dot rows hold the less obvious rules: "abc.*" and "*.*" also take a name without a dot,
  // while "*." takes "abc" and "abc." but refuses "a.b".
  const WildCase cases[] = {
      {"*", "abc", true},          {"*", "", true},
      {"", "", true},              {"", "a", false},
      {"a?c", "abc", true},        {"a?c", "ac", false},
      {"?", "", false},            {"abc", "ABC", true},
      {"abc.*", "abc", true},      {"abc.", "abc", true},
      {"*.", "abc", true},         {"*.", "abc.", true},
      {"*.", "a.b", false},        {"*.*", "noext", true},
      {"*.txt", "readme.txt", true}, {"*.txt", "README.TXT", true},
      {"*.txt", "a.b.txt", true},  {"*.txt", "readme.doc", false},
      {"*.txt", "txt", false},     {"*.t?t", "a.b.tat", true},
      {"a*b", "aXXb", true},       {"a*b", "aXXc", false},
      {"*b", "", false},           {"*b", "b", true},
      {"a*", "a", true},           {"*x*", "abxcd", true},
  };
  for (const WildCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

// Builds a header in memory, so mask rules can be tried without an archive. Without a wide name
// the flags stay 0 and only the narrow name is set.
FileHeader HeaderNamed(const char* name, const char16_t* wide = nullptr) {
  FileHeader h{};
  StrCopy(h.name, name);
  if (wide != nullptr) {
    h.flags = kFileUnicodeName;
    size_t i = 0;
    // The loop stops only at the terminating zero, so the wide name must fit the header's array
    // with its terminator.
    for (; wide[i] != 0; ++i) h.wideName[i] = wide[i];
    h.wideName[i] = 0;
  }
  return h;
}

struct MaskCase {
  std::vector<const char*> masks;
  const char* name;
  // One-based position of the mask that took the name, 0 for none: "a.txt" against "*.doc" and
  // "*.txt" gives 2.
  int number;
  // True only where a mask without wildcards equals the whole path, ignoring case; a folder mask
  // such as "docs" takes "docs\inner.txt" but is not exact.
  bool exact;
};

TEST(MatchesMasks, FolderRulesAndTheReservedPrefix) {
  const MaskCase cases[] = {
      {{"*"}, "a.txt", 1, false},
      {{"*"}, "dir\\sub\\a.txt", 1, false},
      {{"*"}, "__zeb_setup", 0, false},
      {{"*"}, "dir\\__ZEB_inner.txt", 0, false},
      {{"*"}, "dir\\x__zeb_", 1, false},
      {{"*"}, "__zeb_dir\\file.txt", 1, false},  // only the name part counts
      {{"docs\\*.txt"}, "docs\\a.txt", 1, false},
      {{"docs\\*.txt"}, "docs\\sub\\a.txt", 1, false},
      {{"docs\\*.txt"}, "other\\a.txt", 0, false},
      {{"docs\\*.txt"}, "docs\\a.doc", 0, false},
      {{"docs\\a.txt"}, "DOCS\\A.TXT", 1, true},
      {{"docs\\a.txt"}, "docs\\b.txt", 0, false},
      {{"docs"}, "docs\\inner.txt", 1, false},
      {{"docs\\"}, "docs\\inner.txt", 1, false},
      {{"*\\x.txt"}, "a\\x.txt", 1, false},
      {{"*.doc", "*.txt"}, "a.txt", 2, false},
  };
  for (const MaskCase& c : cases) {
    ExtractOptions options;
    for (const char* mask : c.masks) options.fileMasks.Add(mask);
    // Starts as true so that the rows expecting false prove that the call writes the flag, even
    // when it returns 0.
    bool exact = true;
    FileHeader header = HeaderNamed(c.name);
    EXPECT_EQ(MatchesMasks(options, header, &exact), c.number) << c.masks[0] << " vs " << c.name;
    EXPECT_EQ(exact, c.exact) << c.masks[0] << " vs " << c.name;
  }
}

TEST(MatchesMasks, AReservedWideNameIsNotTakenUnderAHarmlessNarrowOne) {
  ExtractOptions options;
  options.fileMasks.Add("*");
  bool exact = false;
  // The mask "*" would take the narrow name; the reserved prefix in the last part of the wide name
  // alone must bring the result to 0.
  FileHeader header = HeaderNamed("harmless.txt", u"dir\\__zeb_payload");
  EXPECT_EQ(MatchesMasks(options, header, &exact), 0);
}

TEST(MatchesMasks, ExclusionAndInclusionLists) {
  ExtractOptions options;
  options.fileMasks.Add("*");
  options.exclusionMasks.Add("*.tmp");
  bool exact = false;
  FileHeader tmp = HeaderNamed("a.tmp");
  FileHeader txt = HeaderNamed("a.txt");
  EXPECT_EQ(MatchesMasks(options, tmp, &exact), 0);
  EXPECT_EQ(MatchesMasks(options, txt, &exact), 1);
  // Once the inclusion list has an entry, a name must match it too: "a.txt" still passes "*" and
  // is not excluded, yet "*.doc" now turns it away.
  options.inclusionMasks.Add("*.doc");
  EXPECT_EQ(MatchesMasks(options, txt, &exact), 0);
}

}  // namespace
