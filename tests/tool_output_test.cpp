// What the tool tells its user when things are not as they should be: output it could not write,
// names that would steer the terminal, archives without an end block, questions it cannot ask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using zebtest::BlockWriter;
using zebtest::Entry;
using zebtest::RunTool;
using zebtest::ToolRun;
using zebtest::Tree;

// Runs the built tool on small archives that the tests write themselves and checks its exit code,
// what it prints and what lands in the destination folder. The tests that go through RunTool keep
// a table of command lines with the text or warning expected of each, and look at the destination
// tree once after the loop, because only their `x` case names that folder. The full device test
// goes through a shell instead, as it needs the tool's standard output redirected.
class ToolOutput : public zebtest::ExtractFixture {};

TEST_F(ToolOutput, AFullDeviceOnStandardOutputIsAWriteError) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::Service("CMT", zebtest::ToBytes("Title=x\n")), Entry::File("a.txt", "alpha"),
       Entry::Folder("docs")}));
  const fs::path errors = root / "errors.txt";
  const std::vector<std::string> commands = {"l", "l -j", "t", "c"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // The command stays outside the quotes so that the shell splits "l -j" into two arguments,
    // while the quoted paths may hold spaces but no single quote. `2>` empties the errors file on
    // each pass, so a message found there belongs to the current command.
    std::string line = std::string(ZEB_TOOL_PATH) + " " + command + " '" + archive +
                       "' > /dev/full 2> '" + errors.string() + "'";
    // On POSIX this is a wait status, not an exit code, so it has to be unpacked; the shell passes
    // on the code of the tool, its last command.
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_NE(ReadFile(errors).find("cannot write the output"), std::string::npos) << ReadFile(errors);
  }
#endif
}

// An ESC sequence that sets the window title and rings, a CR, and a LF that would forge a line.
TEST_F(ToolOutput, ControlCharactersInNamesAreShownEscapedAndNeverCreated) {
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("t\x1b]0;owned\x07.txt", "1"), Entry::File("x\nExtracting innocent.txt", "2"),
       Entry::File("c\r.txt", "3")}));
  struct Case {
    std::vector<std::string> arguments;
    const char* shows;  // one of the escaped names
  };
  const Case cases[] = {
      {{"l", archive}, "t\\x1B]0;owned\\x07.txt"},
      {{"t", "-v", archive}, "Testing x\\x0AExtracting innocent.txt"},
      {{"x", archive, dest.string()}, "Extracting c\\x0D.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ToolRun run = RunTool(c.arguments, root);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string all = run.out + run.err;
    // LF can't be in this set because ordinary output has line ends; the next check looks for the
    // forged line itself.
    EXPECT_EQ(all.find_first_of("\x1b\x07\r"), std::string::npos) << all;
    EXPECT_EQ(all.find("\nExtracting innocent.txt"), std::string::npos) << all;
    EXPECT_NE(all.find(c.shows), std::string::npos) << all;
  }
  // Each control character becomes one underscore while `]` and `;` stay, so `x\nExtracting` turns
  // into `x_Extracting`.
  EXPECT_EQ(DestTree(), (Tree{{"t_]0;owned_.txt", "1"}, {"x_Extracting innocent.txt", "2"}, {"c_.txt", "3"}}));
}

TEST_F(ToolOutput, AnArchiveWithoutItsEndBlockIsFlaggedByListAndTestOnly) {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.File(Entry::File("a.txt", "alpha"));
  // No End call comes before this, so the archive stops right after its file block.
  std::string cut = WriteArchive(w.Data(), "cut.zeb");
  std::string whole = WriteArchive(zebtest::SimpleArchive({Entry::File("a.txt", "alpha")}), "whole.zeb");
  const std::string warning = "zeb: warning: the archive has no end block and may be incomplete\n";
  struct Case {
    std::vector<std::string> arguments;
    bool warns;
  };
  const Case cases[] = {
      {{"l", cut}, true},        {{"l", "-j", cut}, true},  {{"t", cut}, true},
      {{"x", cut, dest.string()}, false},                   {{"l", whole}, false},
      {{"t", whole}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    ToolRun run = RunTool(c.arguments, root);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An exact match, so any other text on standard error fails the case too.
    EXPECT_EQ(run.err, c.warns ? warning : "");
  }
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "alpha"}}));
}

TEST_F(ToolOutput, AQuestionWithoutATerminalSaysWhatAnswersIt) {
  std::string plain = WriteArchive(zebtest::SimpleArchive({Entry::File("f.txt", "new")}), "plain.zeb");
  BlockWriter w;
  w.Marker();
  zebtest::MainBlock main;
  main.flags = 0x0080;  // encrypted headers
  main.cryptVersion = 36;
  w.Main(main);
  // Comes after the main block that announces the encryption and before the file block whose name
  // it must hide.
  w.EncryptHeaders("secret");
  w.File(Entry::File("hidden.txt", "x"));
  w.End({});
  std::string locked = WriteArchive(w.Data(), "locked.zeb");
  // Takes the name of the entry in plain.zeb, so that extracting has to ask about replacing it.
  PutFile("f.txt", "old");
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Case cases[] = {
      {{"x", plain, dest.string()}, "-y or -o+ replaces existing files, -o- keeps them"},
      {{"l", locked}, "needs a password and there is no terminal to ask for it: give it with -p @FILE"},
      {{"t", locked}, "--password-fd N, --password-env (reads ZEB_PASSWORD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ToolRun run = RunTool(c.arguments, root);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // The unanswered question left the old bytes in place.
  EXPECT_EQ(DestTree(), (Tree{{"f.txt", "old"}}));
}

}  // namespace

#endif  // ZEB_TOOL_PATH
