// The module's command line: the tail handed to started programs and the silent switch.
#include <gtest/gtest.h>

#include <string>

#include "sfx/CommandLine.h"

namespace {

TEST(CommandLineTest, TailAndSilentSwitch) {
  struct {
    const char* commandLine;
    const char* tail;
    bool silent;
  } const cases[] = {
      {"setup.exe", "", false},
      {"setup.exe /s", " /s", true},
      {"setup.exe /S x", " /S x", true},
      {"setup.exe /sx", " /sx", false},
      {"setup.exe \"/s\"", " \"/s\"", false},
      {"setup.exe \"a b\" /s", " \"a b\" /s", true},
      {"setup.exe -s", " -s", true},
      {"setup.exe -S", " -S", true},
      {"setup.exe x-s", " x-s", false},          // "-" only after a blank
      {"setup.exe x/s", " x/s", true},           // "/" anywhere
      {"setup.exe/s", "/s", true},                // the tail may start with the slash
      {"setup.exe    ", "", false},              // only blanks
      {"\"C:\\My Files\\setup.exe\" /s", " /s", true},
      {"\"C:\\My Files\\setup.exe\"", "", false},
      {"\"C:\\My Files\\setup.exe", "", false},  // no closing quote: no tail
      {"\"C:\\a/b\\setup.exe\" -x", " -x", false},  // slashes inside the quoted name
      {"setup.exe /a /s /b", " /a /s /b", true},
      {"setup.exe /s\t", " /s\t", false},        // only a blank ends the switch
  };
  for (const auto& c : cases) {
    CommandLineSwitches parsed;
    ParseCommandLine(c.commandLine, &parsed);
    EXPECT_STREQ(parsed.tail, c.tail) << c.commandLine;
    EXPECT_EQ(parsed.silent, c.silent) << c.commandLine;
  }
}

TEST(CommandLineTest, SwitchesOfAnUnattendedInstall) {
  struct {
    const char* commandLine;
    bool silent, quiet, help;
    const char* destination;
    const char* logFile;
  } const cases[] = {
      {"setup.exe /quiet", false, true, false, "", ""},
      {"setup.exe -QUIET /s", true, true, false, "", ""},
      {"setup.exe /quietly", false, false, false, "", ""},
      {"setup.exe x-quiet", false, false, false, "", ""},  // "-" only after a blank
      {"setup.exe /?", false, false, true, "", ""},
      {"setup.exe -h", false, false, true, "", ""},
      {"setup.exe /H /help", false, false, true, "", ""},  // /help is no switch, /H is
      {"setup.exe /d=C:\\Tools\\Demo", false, false, false, "C:\\Tools\\Demo", ""},
      {"setup.exe /D=\"C:\\My Tools\\Demo\" /quiet", false, true, false, "C:\\My Tools\\Demo", ""},
      {"setup.exe -d=rel\\dir -log=C:\\Temp\\a.log", false, false, false, "rel\\dir",
       "C:\\Temp\\a.log"},
      {"setup.exe /LOG=\"C:\\Temp Files\\a.log\"", false, false, false, "",
       "C:\\Temp Files\\a.log"},
      // A slash inside a value starts no switch; a quoted value may hold one too.
      {"setup.exe /d=C:/s /log=\"x /s\"", false, false, false, "C:/s", "x /s"},
      {"setup.exe /d=\"open to the end", false, false, false, "open to the end", ""},
      {"setup.exe /d=a /d=b", false, false, false, "b", ""},  // the last one wins
      {"setup.exe /d= /s", true, false, false, "", ""},       // an empty value gives none
      {"setup.exe \"/quiet /d=x\"", false, false, false, "", ""},  // inside quotes: no switches
      // A switch with a value whole in quotes, as programs that quote each argument write it.
      {"setup.exe \"/d=C:\\My Tools\" \"-log=a b.log\" /s", true, false, false, "C:\\My Tools",
       "a b.log"},
      {"setup.exe x\"/d=C:\\x\"", false, false, false, "", ""},  // not at the start of a word
      {"setup.exe /d", false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    CommandLineSwitches parsed;
    ParseCommandLine(c.commandLine, &parsed);
    EXPECT_EQ(parsed.silent, c.silent) << c.commandLine;
    EXPECT_EQ(parsed.quiet, c.quiet) << c.commandLine;
    EXPECT_EQ(parsed.help, c.help) << c.commandLine;
    EXPECT_STREQ(parsed.destination, c.destination) << c.commandLine;
    EXPECT_STREQ(parsed.logFile, c.logFile) << c.commandLine;
    // Every switch stays in the tail that the script's programs get.
    EXPECT_STREQ(parsed.tail, c.commandLine + 9) << c.commandLine;
  }
}

TEST(CommandLineTest, OverlongTailIsCut) {
  std::string line = "setup.exe /s " + std::string(3000, 'a');
  CommandLineSwitches parsed;
  ParseCommandLine(line.c_str(), &parsed);
  EXPECT_EQ(std::string(parsed.tail), line.substr(9, kCommandLineTailSize - 1));
  EXPECT_TRUE(parsed.silent);
}

TEST(CommandLineTest, TailAppendedToProgramCommands) {
  struct {
    const char* command;
    const char* tail;
    size_t size;
    const char* expected;
  } const cases[] = {
      {"setup.exe", " /s", 64, "setup.exe /s"},
      {"setup.exe", "/s", 64, "setup.exe /s"},  // a blank between them when the tail lacks one
      {"setup.exe", "", 64, "setup.exe"},
      {"setup.exe", " /s", 11, "setup.exe "},   // cut to the buffer
  };
  for (const auto& c : cases) {
    char command[64];
    std::snprintf(command, sizeof command, "%s", c.command);
    AppendCommandLineTail(command, c.size, c.tail);
    EXPECT_STREQ(command, c.expected) << c.tail << " " << c.size;
  }
}

}  // namespace
