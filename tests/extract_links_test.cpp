// Links already in the destination must never carry an extraction outside it, and the archive
// being read must never be written over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>


#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/Links.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using zebtest::Entry;
using zebtest::Tree;
using zebtest::kDirMark;

// Chooses how MakeLink builds the link and, in the tests, what to expect. File means the link
// stands exactly where an output file goes; Folder and Junction stand where a folder of the output
// path is needed.
enum class LinkKind { Folder, File, Junction };

// One link planted in the destination, and the archive that would write through it. linkAt uses
// '/', while the entry names use the stored form with '\\', so "sub/mid" and
// "sub\\mid\\deeper\\evil.txt" meet at the same folder.
struct Layout {
  const char* what;
  const char* linkAt;      // inside the destination ('/'-separated)
  const char* pointsTo;    // inside the outside folder; empty: the outside folder itself
  LinkKind kind;
  std::vector<Entry> entries;
};

// The replies are fed to the replace question. The first one also selects the branch of
// expectations, so a new answer needs a branch of its own there.
struct Answer {
  const char* what;
  std::vector<char> replies;
};

class ExtractLinks : public zebtest::ExtractFixture {
 protected:
  // The base set-up comes first because the outside folder is built from the fixture's root. Its
  // folder and its file are the targets the links aim at.
  void SetUp() override {
    ExtractFixture::SetUp();
    outside = root / "outside";
    fs::create_directories(outside / "folder");
    WriteText(outside / "victim.txt", "precious");
  }

  // Binary mode keeps the bytes as given. A failed ASSERT leaves just this helper, and the calling
  // set-up carries on.
  static void WriteText(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // False (with the reason) when this system will not make the link.
  static bool MakeLink(const fs::path& at, const fs::path& target, LinkKind kind, std::string* why) {
    // The parent must exist before a link can be put in it: for "sub/mid" this makes a real "sub",
    // so the link is the middle component. The error is not examined here; a missing parent then
    // shows as a link that cannot be made.
    std::error_code error;
    fs::create_directories(at.parent_path(), error);
    if (kind == LinkKind::Junction) {
#ifdef _WIN32
      // mklink is built into cmd, not a program of its own, hence "cmd /c". The quotes keep paths
      // with spaces whole.
      std::string command = "cmd /c mklink /J \"" + at.string() + "\" \"" + target.string() + "\" >NUL 2>NUL";
      if (std::system(command.c_str()) == 0 && fs::exists(at)) return true;
      *why = "this system does not make junctions (mklink /J)";
#else
      *why = "junctions exist only on Windows";
#endif
      return false;
    }
    // Windows tells folder links from file links when they are made, so the kind has to be passed
    // on even for a target that does not exist.
    return zebtest::MakeSymbolicLink(at, target, kind == LinkKind::Folder, why);
  }

  fs::path outside;
};

// Runs each layout with each answer. The outside must stay the same in every round, while the
// expected code and the fate of the link depend on the kind of link and the reply.
TEST_F(ExtractLinks, NothingOutsideTheDestinationChangesWhateverTheAnswer) {
  const Layout layouts[] = {
      {"folder link", "a", "folder", LinkKind::Folder, {Entry::File("a\\evil.txt", "pwned")}},
      {"folder link as a folder entry", "a", "folder", LinkKind::Folder,
       {Entry::Folder("a"), Entry::File("a\\evil.txt", "pwned")}},
      {"link in a middle component", "sub/mid", "folder", LinkKind::Folder,
       {Entry::File("sub\\mid\\deeper\\evil.txt", "pwned")}},
      {"file link", "victim.txt", "victim.txt", LinkKind::File,
       {Entry::File("victim.txt", "pwned")}},
      {"dangling link", "d.txt", "created.txt", LinkKind::File, {Entry::File("d.txt", "pwned")}},
      {"junction", "j", "folder", LinkKind::Junction, {Entry::File("j\\evil.txt", "pwned")}},
  };
  const Answer answers[] = {{"yes", {'Y'}}, {"no", {'N'}}, {"rename", {'R'}}};
  std::string unavailable;
  // Counts the rounds really run, so that a system that can make no link at all reports a skip
  // instead of an empty pass.
  int tried = 0;
  for (const Layout& layout : layouts) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(layout.what) + " / " + answer.what);
      // Removing the tree deletes a symbolic link itself and does not follow it, so the outside
      // folder survives from round to round.
      fs::remove_all(dest);
      fs::create_directories(dest);
      const fs::path link = dest / layout.linkAt;
      std::string why;
      // The answer plays no part in making the link, so the remaining answers are dropped too and
      // the reason is noted once per layout.
      if (!MakeLink(link, outside / layout.pointsTo, layout.kind, &why)) {
        unavailable += std::string(layout.what) + ": " + why + "\n";
        break;
      }
      ++tried;
      const Tree before = TreeOf(outside);
      // A Tree holds names and contents but no permissions, so a change of mode made through the
      // link needs its own check.
      const auto modeBefore = fs::status(outside / "victim.txt").permissions();

      app.replaceAnswers.assign(answer.replies.begin(), answer.replies.end());
      app.renames.assign({"renamed.txt"});
      // The app object is shared by the rounds, so the state left by the previous run must not
      // reach this one.
      app.runState = kRunning;
      int code = Extract(WriteArchive(zebtest::SimpleArchive(layout.entries)));

      EXPECT_EQ(TreeOf(outside), before);
      // This is the target of the dangling link. Opening "d.txt" for writing through the link
      // would create it.
      EXPECT_FALSE(fs::exists(outside / "created.txt"));
      EXPECT_EQ(fs::status(outside / "victim.txt").permissions(), modeBefore);
      const bool fileInPlace = layout.kind == LinkKind::File;
      if (!fileInPlace) {
        // A link where a folder is needed is that entry's error, asked about or not.
        EXPECT_EQ(code, 9) << app.Transcript();
        // is_symlink need not report a junction as a link, so that kind is let through here.
        EXPECT_TRUE(fs::is_symlink(link) || layout.kind == LinkKind::Junction);
      } else if (answer.replies[0] == 'N') {
        // The refused file was the single entry, so nothing was extracted and the run ends with
        // the warning code.
        EXPECT_EQ(code, 1) << app.Transcript();
        EXPECT_TRUE(fs::is_symlink(link));
      } else if (answer.replies[0] == 'Y') {
        // The link itself is replaced by the archived file.
        EXPECT_EQ(code, 0) << app.Transcript();
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile(link), "pwned");
      } else {
        EXPECT_EQ(code, 0) << app.Transcript();
        // The new name takes the output, and the link that raised the question stays as it was.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile(dest / "renamed.txt"), "pwned");
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << unavailable;
  if (!unavailable.empty()) std::printf("[   NOTE   ] not tried here:\n%s", unavailable.c_str());
}

#if defined(ZEB_TOOL_PATH)
// The same layouts through the tool, where "no answer" is a run without a terminal.
TEST_F(ExtractLinks, TheToolLeavesTheOutsideAloneWithOrWithoutAnAnswer) {
  const Layout layouts[] = {
      {"folder link", "a", "folder", LinkKind::Folder, {Entry::File("a\\evil.txt", "pwned")}},
      {"file link", "victim.txt", "victim.txt", LinkKind::File, {Entry::File("victim.txt", "pwned")}},
      {"dangling link", "d.txt", "created.txt", LinkKind::File, {Entry::File("d.txt", "pwned")}},
  };
  for (const Layout& layout : layouts) {
    for (const char* answer : {"-y", ""}) {
      SCOPED_TRACE(std::string(layout.what) + " / " + (answer[0] != 0 ? answer : "no answer"));
      fs::remove_all(dest);
      fs::create_directories(dest);
      std::string why;
      // Unlike the test above, the first link that cannot be made skips the whole test.
      if (!MakeLink(dest / layout.linkAt, outside / layout.pointsTo, layout.kind, &why)) GTEST_SKIP() << why;
      const Tree before = TreeOf(outside);
      std::vector<std::string> arguments = {"x", WriteArchive(zebtest::SimpleArchive(layout.entries)),
                                            dest.string()};
      // The switch goes between the command and the archive: "x -y archive dest". With an empty
      // answer the list stays "x archive dest".
      if (answer[0] != 0) arguments.insert(arguments.begin() + 1, answer);
      zebtest::ToolRun run = zebtest::RunTool(arguments, root);
      EXPECT_EQ(TreeOf(outside), before);
      EXPECT_FALSE(fs::exists(outside / "created.txt"));
      const bool fileInPlace = layout.kind == LinkKind::File;
      // Without an answer and without a terminal the replace question ends the run as a usage error.
      EXPECT_EQ(run.exitCode, !fileInPlace ? 9 : answer[0] != 0 ? 0 : 7) << run.err;
    }
  }
}
#endif

// An entry carrying the archive's own name (or a volume's), extracted into the archive's folder
// with every replace answered yes: the entry fails, the archive stays whole.
class ExtractOverItself : public zebtest::PackFixture {};

// The source files carry the names the archive files will have, so extracting beside the archive
// aims each such entry at a file being read.
TEST_F(ExtractOverItself, TheArchiveIsNeverWrittenOver) {
  struct Case {
    const char* what;
    int level;
    uint64_t volumeSize;
    std::vector<std::string> entries;  // the first is the archive opened
  };
  // The volume row needs at least two parts to exist. Three stored files of 6000 bytes make 18000
  // bytes, which at 4000 per volume take five or more.
  const Case cases[] = {
      {"stored", 0, 0, {"self.zeb", "after.txt"}},
      {"packed", 3, 0, {"self.zeb", "after.txt"}},
      {"volumes", 0, 4000, {"self.part1.zeb", "self.part2.zeb", "after.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source);
    fs::remove_all(archives);
    fs::remove_all(dest);
    fs::create_directories(archives);
    fs::create_directories(dest);
    zebtest::Tree tree;
    for (const std::string& name : c.entries) tree[name] = zebtest::CompressibleText(6000, 7);
    MakeSource(tree);
    zebtest::PackSettings settings;
    settings.level = c.level;
    settings.volumeSize = c.volumeSize;
    std::vector<std::string> inputs(c.entries.begin(), c.entries.end());
    ASSERT_EQ(Pack(settings, "self.zeb", inputs), 0) << (packLog.errors.empty() ? "" : packLog.errors[0]);
    // Moving the finished archive into the destination is what makes the entry names collide with
    // it.
    for (const std::string& made : ArchiveFolder()) fs::rename(archives / made, dest / made);
    const Tree before = TreeOf(dest);
    // Confirms that the packer produced the very name about to be opened; otherwise the run would
    // fail for an unrelated reason.
    ASSERT_EQ(before.count(c.entries[0]), 1u);

    // More replies than there are entries, so a refusal cannot come from running out of answers.
    app.replaceAnswers.assign(8, 'Y');
    int code = Extract((dest / c.entries[0]).string());

    EXPECT_EQ(code, 9) << app.Transcript();
    Tree after = TreeOf(dest);
    // Erasing the one expected newcomer lets the rest be compared whole with the earlier state:
    // erase returns 1 only if it was there.
    EXPECT_EQ(after.erase("after.txt"), 1u) << "the entries after it are still read";
    EXPECT_EQ(after, before);
    // The entry is refused before the replace question is put, so the prepared replies are not
    // what protects the archive.
    EXPECT_TRUE(app.replacePrompts.empty());
  }
}

}  // namespace
