// Existing files under each answer of the replace question, folders in the way, and Cancel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"

namespace {

using zebtest::Entry;
using zebtest::Tree;
using zebtest::kDirMark;

// One scripted dialogue about a single archive entry, sub\f.txt. Answers and renames are used up
// in order, one answer for each prompt and one rename for each 'R'.
struct ReplaceCase {
  const char* label;
  std::vector<char> answers;
  std::vector<std::string> renames;
  Tree existing;  // besides sub/f.txt = "old"
  Tree tree;
  // Names as the question shows them, with backslashes, while the tree keys use '/'.
  std::vector<std::string> prompts;
  int exitCode;
};

std::vector<ReplaceCase> ReplaceCases() {
  // A rename is made safe before it is joined to the folder: "..\..\..\escape.txt" shrinks to
  // "escape.txt", which has no folder part, so it lands in sub. The row with 'R' and 'Y' is asked
  // about f.txt, then about taken.txt, because the new name is checked for an existing file as
  // well.
  return {
      {"Yes overwrites", {'Y'}, {}, {}, {{"sub", kDirMark}, {"sub/f.txt", "new"}}, {"sub\\f.txt"}, 0},
      {"No keeps the old file; nothing extracted is a warning", {'N'}, {}, {},
       {{"sub", kDirMark}, {"sub/f.txt", "old"}}, {"sub\\f.txt"}, 1},
      {"Rename without a folder part keeps the folder", {'R'}, {"g.txt"}, {},
       {{"sub", kDirMark}, {"sub/f.txt", "old"}, {"sub/g.txt", "new"}}, {"sub\\f.txt"}, 0},
      {"Rename with a folder part replaces the whole path", {'R'}, {"other\\g.txt"}, {},
       {{"sub", kDirMark}, {"sub/f.txt", "old"}, {"other", kDirMark}, {"other/g.txt", "new"}},
       {"sub\\f.txt"}, 0},
      {"Rename cannot climb out of the destination", {'R'}, {"..\\..\\..\\escape.txt"}, {},
       {{"sub", kDirMark}, {"sub/f.txt", "old"}, {"sub/escape.txt", "new"}}, {"sub\\f.txt"}, 0},
      {"Rename to an existing name asks again", {'R', 'Y'}, {"taken.txt"}, {{"sub/taken.txt", "t"}},
       {{"sub", kDirMark}, {"sub/f.txt", "old"}, {"sub/taken.txt", "new"}},
       {"sub\\f.txt", "sub\\taken.txt"}, 0},
      {"An answer the policy does not know asks again", {'?', 'Y'}, {}, {},
       {{"sub", kDirMark}, {"sub/f.txt", "new"}}, {"sub\\f.txt", "sub\\f.txt"}, 0},
  };
}

class ExtractOverwrite : public zebtest::ExtractFixture {};

TEST_F(ExtractOverwrite, EachAnswerOfTheReplaceQuestion) {
  for (const ReplaceCase& c : ReplaceCases()) {
    SCOPED_TRACE(c.label);
    // gtest calls these two once per test, so the loop calls them itself to give each row a fresh
    // destination. The first TearDown pairs with gtest's own SetUp, and gtest's last TearDown with
    // the final SetUp here.
    TearDown();
    SetUp();
    app.log.clear();
    app.replacePrompts.clear();
    // Assigning instead of appending drops answers a former row left unused, which would otherwise
    // shift the script of this row.
    app.replaceAnswers.assign(c.answers.begin(), c.answers.end());
    app.renames.assign(c.renames.begin(), c.renames.end());
    PutFile("sub/f.txt", "old");
    for (const auto& [path, content] : c.existing) PutFile(path, content);
    int code = Extract(WriteArchive(zebtest::SimpleArchive({Entry::File("sub\\f.txt", "new")})));
    EXPECT_EQ(DestTree(), c.tree);
    EXPECT_EQ(app.replacePrompts, c.prompts);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_TRUE(OutsideTree().empty());
  }
}

TEST_F(ExtractOverwrite, AReadOnlyFileIsOverwrittenAfterYes) {
  PutFile("ro.txt", "old");
  // Takes away only the owner's write permission; the remove option leaves the other bits as they
  // are.
  std::filesystem::permissions(dest / "ro.txt", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  app.replaceAnswers = {'Y'};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({Entry::File("ro.txt", "new")}))), 0);
  EXPECT_EQ(DestTree(), (Tree{{"ro.txt", "new"}}));
}

// Data in a solid archive builds on the entries before it, so the refused a.txt must still be
// decoded or b.txt could not be. The code is 0 because one file came out, unlike a lone refused
// file, which ends with 1.
TEST_F(ExtractOverwrite, InASolidArchiveARejectedFileIsDecodedAndTheNextOneStillComesOut) {
  PutFile("a.txt", "old");
  app.replaceAnswers = {'N'};
  Entry a = Entry::File("a.txt", "first");
  Entry b = Entry::File("b.txt", "second");
  // Marks b as continuing the solid stream; the main block's 0x0008 below marks the archive itself
  // as solid.
  b.flags = 0x0010;
  zebtest::MainBlock main;
  main.flags = 0x0008;
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({a, b}, main))), 0);
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "old"}, {"b.txt", "second"}}));
  EXPECT_EQ(app.Transcript(), "Extracting a.txt\nExtracting b.txt");
}

TEST_F(ExtractOverwrite, AFileWhereAFolderGoesIsReplacedAfterYes) {
  PutFile("d", "a file");
  app.replaceAnswers = {'Y'};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({Entry::Folder("d")}))), 0);
  EXPECT_EQ(DestTree(), (Tree{{"d", kDirMark}}));
}

// Refusing to replace a file by a folder leaves the folder uncreated, so this is a create error
// with code 9, not the warning code 1 that a refused file gives.
TEST_F(ExtractOverwrite, AFileWhereAFolderGoesStaysAfterNoAndTheFolderFails) {
  PutFile("d", "a file");
  app.replaceAnswers = {'N'};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({Entry::Folder("d")}))), 9);
  EXPECT_EQ(DestTree(), (Tree{{"d", "a file"}}));
  EXPECT_EQ(app.Transcript(), "Extracting d\n!Cannot create folder d");
}

// If the folder were not counted, the run would end with 1 for nothing extracted. A folder meeting
// a folder asks no question either.
TEST_F(ExtractOverwrite, AnExistingFolderCountsAsExtracted) {
  std::filesystem::create_directories(dest / "d");
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({Entry::Folder("d")}))), 0);
  EXPECT_TRUE(app.replacePrompts.empty());
}

class ExtractOverwriteDeath : public zebtest::ExtractFixture {
 protected:
  // The threadsafe style runs the test again from its start in a child process, and the parent
  // then inspects the folder the child wrote to, so both must use the same root. The constructor
  // sets this because gtest calls SetUp after it.
  ExtractOverwriteDeath() { stableRoot = true; }
};

TEST_F(ExtractOverwriteDeath, CancelEndsTheProcessWithTheUserBreakCode) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  PutFile("b.txt", "old");
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("a.txt", "done"), Entry::File("b.txt", "new"), Entry::File("c.txt", "never")}));
  app.replaceAnswers = {'C'};
  // The extraction runs only in the child, so the parent's app records nothing and the result can
  // be checked only through the exit code and the disk. The empty pattern accepts whatever the
  // child prints.
  EXPECT_EXIT(Extract(archive), ::testing::ExitedWithCode(255), "");
  // Finished files stay, the file in question is untouched, nothing after it is made.
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "done"}, {"b.txt", "old"}}));
}

}  // namespace
