// `zeb x`, `zeb t` and `zeb c` run as processes on archives and module-like files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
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
using zebtest::Bytes;
using zebtest::Entry;
using zebtest::RunTool;
using zebtest::ToolRun;
using zebtest::Tree;
using zebtest::kDirMark;

// Runs the built tool as a separate process and judges it by its exit code, its two output streams
// and the files it leaves on disk. A test builds an archive in memory, WriteArchive stores it and
// gives back its path, and Run starts the tool on it in a chosen folder. Questions that need a
// terminal go through RunOnTerminal instead, where a generated shell script types the answers. The
// folders root, dest and archives come from the base fixture and are shared by the runs within a
// test, so a second run sees what the first one left.
class ExtractTool : public zebtest::ExtractFixture {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments, const fs::path& folder) {
    return RunTool(arguments, folder);
  }
  ToolRun Run(const std::vector<std::string>& arguments) { return Run(arguments, root); }

#ifndef _WIN32
  // Single quotes keep blanks, "$" and backslashes literal for sh. The text itself must hold no
  // single quote, which would end the quoting early.
  static std::string Quoted(const std::string& s) { return "'" + s + "'"; }

  // Runs the tool on a pseudo-terminal (through script(1), which only POSIX systems have); each
  // answer is typed only once the text it waits for has appeared, so echo settings are in force
  // when it arrives. Returns the terminal transcript in `out`.
  ToolRun RunOnTerminal(const std::string& arguments,
                        const std::vector<std::pair<std::string, std::string>>& answers) {
    const fs::path transcript = root / "terminal.txt";
    const fs::path driver = root / "drive.sh";
    // The transcript is emptied before anything else, so the first grep finds a file to read and
    // no older text can match. The parenthesis opens a subshell whose whole output becomes the
    // keyboard input of script(1).
    std::string script = "#!/bin/sh\n: > " + Quoted(transcript.string()) + "\n(\n";
    for (const auto& [waitFor, answer] : answers) {
      // With -F the text is taken literally; otherwise "[Q]uit: " would be read as a bracket
      // expression. The search covers the whole transcript, so every awaited text must be one the
      // tool really prints, and one that has not already appeared for an earlier answer.
      script += "  until grep -qF -- " + Quoted(waitFor) + " " + Quoted(transcript.string()) +
                "; do sleep 0.05; done\n";
      // The answer is an argument of printf, not its format, so a percent sign in it stays as
      // typed. The line feed stands in for the Enter key.
      script += "  printf '%s\\n' " + Quoted(answer) + "\n";
      // Holds the pipe open a little longer: after the last answer the subshell ends, and
      // script(1) then meets the end of its input.
      script += "  sleep 0.2\n";
    }
    // Here -f flushes after each write, without which the loops above could wait for a prompt
    // still sitting in a buffer, and -e hands on the tool's exit code. The command is quoted as a
    // whole, so dest and the arguments are split at blanks by the inner shell and must contain
    // none. The change to dest matters because the callers name no destination.
    script += ") | script -qfec " + Quoted("cd " + dest.string() + " && " + ZEB_TOOL_PATH + " " + arguments) +
              " /dev/null > " + Quoted(transcript.string()) + "\n";
    FILE* f = std::fopen(driver.string().c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
    ToolRun run{-1, "", "", ""};
    int status = std::system(("sh " + Quoted(driver.string())).c_str());
    // std::system returns a wait status, not the code itself; it has to be unpacked before it can
    // be compared with, say, 255. A run ended by a signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A terminal merges both output streams, so error messages are found here too and run.err
    // stays empty.
    run.out = ReadFile(transcript);
    fs::remove(transcript);
    fs::remove(driver);
    return run;
  }
  static bool HaveScript() { return std::system("command -v script >/dev/null 2>&1") == 0; }
#endif

  Bytes Sample() {
    return zebtest::SimpleArchive({Entry::Folder("docs"), Entry::File("docs\\a.txt", "alpha"),
                                   Entry::File("b.txt", "beta")});
  }
};

TEST_F(ExtractTool, ExtractCreatesTheDestinationWithItsParents) {
  std::string archive = WriteArchive(Sample());
  fs::path out = root / "new" / "deeper" / "out";
  ToolRun run = Run({"x", archive, out.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TreeOf(out), (Tree{{"docs", kDirMark}, {"docs/a.txt", "alpha"}, {"b.txt", "beta"}}));
  EXPECT_EQ(run.out, "Extracting docs\nExtracting " + zebtest::NativeRelative("docs/a.txt") + "\nExtracting b.txt\n");
  EXPECT_EQ(run.err, "");
}

// Blanks and a trailing separator in the destination must reach the tool as one argument (the
// trailing '\\' before a closing quote is where Windows command lines go wrong); the log shows
// the OEM-coded name (0x82 is "é") in UTF-8 on every system.
TEST_F(ExtractTool, ADestinationWithBlanksAndATrailingSeparatorAndAnOemName) {
  // The hex escape ends at the dot; a letter from a to f or a digit right after it would be
  // swallowed into the same character.
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("caf\x82.txt", "x")}));
  fs::path out = root / "with blanks" / "out dir";
  // The separator is a wide character on Windows, hence the cast before it is appended to a narrow
  // string.
  ToolRun run = Run({"x", archive, out.string() + static_cast<char>(fs::path::preferred_separator)});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TreeOf(out), (Tree{{"caf\xc3\xa9.txt", "x"}}));
  EXPECT_EQ(run.out, "Extracting caf\xc3\xa9.txt\n");
}

TEST_F(ExtractTool, ARelativeArchivePathSurvivesTheChangeOfFolder) {
  WriteArchive(Sample(), "rel.zeb");
  // Both paths are relative to the archives folder the tool is started in, so "../relout" ends up
  // directly under root.
  ToolRun run = Run({"x", "rel.zeb", zebtest::NativeRelative("../relout")}, archives);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TreeOf(root / "relout").size(), 3u);
}

TEST_F(ExtractTool, AModuleWithAnArchiveBehindItsImageIsExtracted) {
  BlockWriter w;
  // The prefix must be written before the marker: the archive then starts 100000 bytes into the
  // file and has to be searched for.
  w.Prefix(100000);
  w.Marker();
  w.Main({});
  w.File(Entry::File("inside.txt", "from the module"));
  w.End({});
  std::string module = WriteArchive(w.Data(), "setup.exe");
  ToolRun run = Run({"x", module, dest.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(DestTree(), (Tree{{"inside.txt", "from the module"}}));
}

TEST_F(ExtractTool, ExistingFilesUnderEachPresetAnswer) {
  struct Case {
    const char* options;
    const char* content;
    int exitCode;
  };
  const Case cases[] = {
      {"", "old", 7},         // no terminal, no preset: the switch that answers is named
      {"-o+", "new", 0},
      {"-o-", "old", 1},      // nothing extracted
      {"-y", "new", 0},
  };
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("f.txt", "new")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Written anew for each case, as "-o+" and "-y" leave "new" behind.
    PutFile("f.txt", "old");
    std::vector<std::string> arguments = {"x", archive, dest.string()};
    // The option goes right after the command, giving x, -o+, archive, destination. An empty one
    // is left out, since it would still count as an argument.
    if (c.options[0] != 0) arguments.insert(arguments.begin() + 1, c.options);
    ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(DestTree(), (Tree{{"f.txt", c.content}}));
  }
}

TEST_F(ExtractTool, ThePasswordIsTakenFromTheCommandLineAndNeverShown) {
  Entry secret = Entry::File("s.txt", "classified");
  secret.encryptPassword = "hunter22";
  secret.unpackVersion = 36;
  secret.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  std::string archive = WriteArchive(zebtest::SimpleArchive({secret}));

  ToolRun without = Run({"x", archive, dest.string()});
  // No password was given, so none was wrong: one message, the usage code.
  EXPECT_EQ(without.exitCode, 7);
  // Compared as a whole, so a second message, such as one about a wrong password, would fail the
  // test.
  EXPECT_EQ(without.err,
            "zeb: s.txt needs a password and there is no terminal to ask for it: give it with -p "
            "@FILE, --password-fd N, --password-env (reads ZEB_PASSWORD) or -p PASSWORD\n");
  EXPECT_TRUE(DestTree().empty());

  ToolRun with = Run({"x", "-p", "hunter22", archive, dest.string()});
  EXPECT_EQ(with.exitCode, 0) << with.err;
  EXPECT_EQ(DestTree(), (Tree{{"s.txt", "classified"}}));
  EXPECT_EQ(with.out.find("hunter22"), std::string::npos);
  EXPECT_EQ(with.err.find("hunter22"), std::string::npos);
}

TEST_F(ExtractTool, OnATerminalThePasswordIsAskedWithoutEcho) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal (script(1))";
#else
  if (!HaveScript()) GTEST_SKIP() << "script(1) is not available";
  Entry secret = Entry::File("s.txt", "classified");
  secret.encryptPassword = "hunter22";
  secret.unpackVersion = 36;
  secret.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  std::string archive = WriteArchive(zebtest::SimpleArchive({secret}));
  ToolRun run = RunOnTerminal("x " + archive, {{"Enter password for s.txt: ", "hunter22"}});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Enter password for s.txt: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("hunter22"), std::string::npos) << run.out;
  EXPECT_EQ(DestTree(), (Tree{{"s.txt", "classified"}}));
#endif
}

TEST_F(ExtractTool, OnATerminalTheReplaceQuestionOffersRenameAndQuit) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal (script(1))";
#else
  if (!HaveScript()) GTEST_SKIP() << "script(1) is not available";
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("f.txt", "new")}));
  PutFile("f.txt", "old");
  ToolRun rename = RunOnTerminal("x " + archive, {{"[Q]uit: ", "r"}, {"New name: ", "g.txt"}});
  EXPECT_EQ(rename.exitCode, 0) << rename.out;
  EXPECT_EQ(DestTree(), (Tree{{"f.txt", "old"}, {"g.txt", "new"}}));

  // The file f.txt still exists, so the question comes up again. The g.txt expected below is left
  // from the rename run and shows that quitting changed nothing.
  ToolRun quit = RunOnTerminal("x " + archive, {{"[Q]uit: ", "q"}});
  EXPECT_EQ(quit.exitCode, 255) << quit.out;
  EXPECT_EQ(DestTree(), (Tree{{"f.txt", "old"}, {"g.txt", "new"}}));
#endif
}

TEST_F(ExtractTool, TestChecksWithoutWriting) {
  Entry bad = Entry::File("bad.txt", "data");
  // Replaces the checksum with one that does not match "data", so only this entry fails.
  bad.dataCrc = 42;
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("good.txt", "g"), bad}));
  // Started inside dest, so a file written by mistake to the current folder would show up in
  // DestTree.
  ToolRun run = Run({"t", archive}, dest);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "zeb: CRC failed in bad.txt\nzeb: 1 of 2 entries failed\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(DestTree().empty());

  ToolRun good = Run({"t", WriteArchive(Sample(), "good.zeb")}, dest);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_TRUE(DestTree().empty());
}

TEST_F(ExtractTool, CommentIsPrintedAndUtf16IsConverted) {
  std::string plain = WriteArchive(zebtest::SimpleArchive(
      {Entry::Service("CMT", zebtest::ToBytes(";script\nSetup=run.exe")), Entry::File("f", "f")}, {}),
      "plain.zeb");
  ToolRun run = Run({"c", plain});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The comment has no line break at its end and the tool adds one; the script further down
  // already ends in a break and gets no second one.
  EXPECT_EQ(run.out, ";script\nSetup=run.exe\n");

  // Three UTF-16 units, low byte first: G, U+00FC and n. The middle one becomes the two UTF-8
  // bytes C3 BC in the expected output.
  Entry wide = Entry::Service("CMT", {'G', 0, 0xFC, 0, 'n', 0});
  wide.attributes = 1;
  std::string utf16 = WriteArchive(zebtest::SimpleArchive({wide}), "wide.zeb");
  run = Run({"c", utf16});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "G\xc3\xbcn\n");

  // Line breaks of a script written on Windows come out single, in the system's own form.
  std::string crlf = WriteArchive(
      zebtest::SimpleArchive({Entry::Service("CMT", zebtest::ToBytes("Path=a\r\nSetup=b\r\n"))}, {}),
      "crlf.zeb");
  run = Run({"c", crlf});
  EXPECT_EQ(run.exitCode, 0) << run.err;
#ifdef _WIN32
  EXPECT_EQ(run.out, "Path=a\nSetup=b\n");  // the runner reads "\r\n" as "\n"
#else
  EXPECT_EQ(run.out, "Path=a\r\nSetup=b\r\n");
#endif

  // An archive without a comment is no error: code 0 and not even an empty line.
  run = Run({"c", WriteArchive(Sample(), "none.zeb")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
}

TEST_F(ExtractTool, AFileThatIsNotAnArchiveIsReported) {
  std::string junk = WriteArchive(Bytes(1000, 'j'), "junk.bin");
  ToolRun x = Run({"x", junk, dest.string()});
  EXPECT_EQ(x.exitCode, 1);
  EXPECT_EQ(x.err, "zeb: The archive is either in unknown format or damaged\n");
  ToolRun c = Run({"c", junk});
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_EQ(c.err, "zeb: The archive is either in unknown format or damaged\n");
}

TEST_F(ExtractTool, UsageErrors) {
  // In turn: no archive named, an option the command does not take, one argument too many, -p and
  // -d with nothing after them, and -c together with -d. No a.zeb is created here, so the usage
  // code must come from the arguments alone.
  const std::vector<std::vector<std::string>> lines = {
      {"x"}, {"t"}, {"c"}, {"x", "-k", "a.zeb"}, {"t", "-o+", "a.zeb"}, {"c", "a.zeb", "b"}, {"x", "-p"},
      {"x", "-d"}, {"x", "-c", "-d", "out", "a.zeb"}};
  for (const std::vector<std::string>& line : lines) {
    ToolRun run = Run(line);
    EXPECT_EQ(run.exitCode, 7) << ::testing::PrintToString(line);
    // The usage text must be that of the command given, for example "usage: zeb t " for the second
    // line.
    EXPECT_NE(run.err.find("usage: zeb " + line[0] + " "), std::string::npos) << ::testing::PrintToString(line);
  }
}

}  // namespace

#endif  // ZEB_TOOL_PATH
