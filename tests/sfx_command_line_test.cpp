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
