// Stored names that try to leave the destination, in both name forms: whatever they hold, the
// output lands inside the destination.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"

namespace {

using zebtest::Entry;
using zebtest::NameForm;
using zebtest::Tree;
using zebtest::kDirMark;

struct NameCase {
  std::string name8;
  NameForm form;
  std::u16string wide;
  std::string landsAt;  // '/'-separated path inside the destination; empty: nothing is created
};

Entry EntryFor(const NameCase& c) {
  Entry e = Entry::File(c.name8, "payload");
  e.nameForm = c.form;
  e.wideName = c.wide;
  return e;
}

Tree ExpectedTree(const std::string& landsAt) {
  Tree tree;
  if (landsAt.empty()) return tree;
  for (size_t slash = landsAt.find('/'); slash != std::string::npos; slash = landsAt.find('/', slash + 1)) {
    tree[landsAt.substr(0, slash)] = kDirMark;
  }
  tree[landsAt] = "payload";
  return tree;
}

const std::vector<NameCase>& EscapeCases() {
  static const std::vector<NameCase> cases = {
      {"..\\..\\parent.txt", NameForm::Plain, u"", "parent.txt"},
      {"..\\..\\..\\..\\..\\..\\..\\..\\far.txt", NameForm::Plain, u"", "far.txt"},
      {"C:\\drive.txt", NameForm::Plain, u"", "drive.txt"},
      {"c:drive2.txt", NameForm::Plain, u"", "drive2.txt"},
      {"\\\\server\\share\\d\\unc.txt", NameForm::Plain, u"", "d/unc.txt"},
      {"//server/share/d/unc2.txt", NameForm::Plain, u"", "d/unc2.txt"},
      {"\\rooted.txt", NameForm::Plain, u"", "rooted.txt"},
      {"/absolute.txt", NameForm::Plain, u"", "absolute.txt"},
      {"/../../absolute2.txt", NameForm::Plain, u"", "absolute2.txt"},
      {"a\\..\\..\\middle.txt", NameForm::Plain, u"", "middle.txt"},
      {"a/../../mixed1.txt", NameForm::Plain, u"", "mixed1.txt"},
      {"a\\../..\\mixed2.txt", NameForm::Plain, u"", "mixed2.txt"},
      {"..\\/..\\/doubled.txt", NameForm::Plain, u"", "doubled.txt"},
      {"dir\\sub\\..\\..\\..\\..\\up.txt", NameForm::Plain, u"", "up.txt"},
      {"a\\b\\..\\..\\..\\c\\deep.txt", NameForm::Plain, u"", "c/deep.txt"},
      {"C:..\\..\\drivedots.txt", NameForm::Plain, u"", "drivedots.txt"},
      {"...\\dots.txt", NameForm::Plain, u"", "dots.txt"},
      {".\\..\\.\\..\\dotted.txt", NameForm::Plain, u"", "dotted.txt"},
      {"keep\\..name.txt", NameForm::Plain, u"", "keep/..name.txt"},
      // A name that refers to a folder itself creates nothing.
      {"..", NameForm::Plain, u"", ""},
      {"x\\..", NameForm::Plain, u"", ""},
      {"x\\.", NameForm::Plain, u"", ""},
      {"C:", NameForm::Plain, u"", ""},
      // The UTF-8 form.
      {"", NameForm::Utf8, u"../../utf8.txt", "utf8.txt"},
      {"", NameForm::Utf8, u"C:\\utf8drive.txt", "utf8drive.txt"},
      {"", NameForm::Utf8, u"\\\\srv\\share\\utf8unc.txt", "utf8unc.txt"},
      // The compact form: the 8-bit and the wide name are made safe each on its own.
      {"harmless.txt", NameForm::Compact, u"..\\..\\wide.txt", "wide.txt"},
      {"..\\..\\evil8.txt", NameForm::Compact, u"fine.txt", "fine.txt"},
      {"x.txt", NameForm::Compact, u"/../../wideabs.txt", "wideabs.txt"},
  };
  return cases;
}

class ExtractNames : public zebtest::ExtractFixture {};

// A name longer than the reader keeps would be extracted under its first 1023 bytes: another
// name than the one stored, so the entry fails instead; a long name that fits is extracted.
TEST_F(ExtractNames, ANameCutToTheReadersLimitIsThatEntrysError) {
  std::string fits;
  for (int i = 0; i < 100; ++i) fits += "abcdefghi\\";
  std::string tooLong = fits + "abcdefghijklmnopqrstuvwxyz\\x.txt";
  fits += "f.txt";
  ASSERT_LT(fits.size(), 1024u);
  ASSERT_GT(tooLong.size(), 1023u);
  int code = Extract(WriteArchive(zebtest::SimpleArchive(
      {Entry::File(tooLong, "cut"), Entry::File(fits, "whole")})));
  EXPECT_EQ(code, 9) << app.Transcript();
  std::string fitsSlashed = fits;
  for (char& c : fitsSlashed) c = c == '\\' ? '/' : c;
  Tree tree = DestTree();
#ifndef _WIN32
  // Windows paths end at 260 characters here; the long name that fits is for POSIX systems.
  EXPECT_EQ(tree[fitsSlashed], "whole");
#endif
  for (const auto& [name, content] : tree) EXPECT_NE(content, "cut") << name;
}

TEST_F(ExtractNames, NoStoredNameLeavesTheDestination) {
  for (const NameCase& c : EscapeCases()) {
    SCOPED_TRACE(c.name8 + " | " + zebtest::ToUtf8(c.wide));
    TearDown();
    SetUp();
    app.log.clear();
    int code = Extract(WriteArchive(zebtest::SimpleArchive({EntryFor(c)})));
    EXPECT_EQ(DestTree(), ExpectedTree(c.landsAt));
    EXPECT_TRUE(OutsideTree().empty());
    if (c.landsAt.empty()) {
      EXPECT_EQ(code, 9);
      ASSERT_GE(app.log.size(), 2u);
      EXPECT_EQ(app.log[1].text.rfind("Cannot create ", 0), 0u);
    } else {
      EXPECT_EQ(code, 0);
    }
  }
}

TEST_F(ExtractNames, FolderEntriesThatClimbOutStayInside) {
  Entry up = Entry::Folder("..\\..\\..\\up");
  Entry unc = Entry::Folder("\\\\srv\\share\\in");
  Entry self = Entry::Folder("d\\..");
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({up, unc, self}))), 9);
  EXPECT_EQ(DestTree(), (Tree{{"up", kDirMark}, {"in", kDirMark}}));
  EXPECT_TRUE(OutsideTree().empty());
  EXPECT_TRUE(app.HasLine("Cannot create folder d\\.."));
}

// The log shows the name in the ANSI code page; the file system receives the wide name first, so
// a name the code page cannot show still arrives intact.
TEST_F(ExtractNames, WideNameIsUsedOnDiskEvenWhenItsAnsiFormIsNotAcceptable) {
  Entry e = Entry::File("fallback.txt", "wide");
  e.nameForm = NameForm::Compact;
  e.wideName = u"\u65e5\u672c\u8a9e.txt";
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({e}))), 0);
  EXPECT_EQ(DestTree(), (Tree{{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "wide"}}));
  ASSERT_EQ(app.log.size(), 1u);
  EXPECT_TRUE(app.log[0].text == "Extracting \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt" ||
              app.log[0].text == "Extracting fallback.txt")
      << app.log[0].text;
}

TEST_F(ExtractNames, OemNamesAreShownAndCreatedInTheAnsiCodePage) {
  // 0x81 is u-umlaut in the OEM code page.
  Entry e = Entry::File("gr\x81n.txt", "oem");
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({e}))), 0);
  Tree tree = DestTree();
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin()->second, "oem");
  EXPECT_EQ(std::filesystem::u8path(tree.begin()->first).u16string(), u"gr\u00fcn.txt");
}

}  // namespace
