// What an installer does after extracting: the names and commands its script hands to the
// actions (on every system), and the actions themselves on Windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Strings.h"
#include "sfx/DeleteMask.h"
#include "sfx/ProgramCommand.h"
#include "sfx/RememberedPath.h"
#include "sfx/ShortcutPaths.h"

namespace {

TEST(ProgramCommandTest, SplitsProgramAndParameters) {
  struct {
    const char* command;
    const char* file;
    const char* parameters;
    const char* bufferAfter;  // what a second attempt reads: up to the first terminator
  } const cases[] = {
      {"setup.exe /s", "setup.exe", "/s", "setup.exe"},
      {"setup.exe", "setup.exe", "", "setup.exe"},
      {"\"C:\\My Files\\setup.exe\" /x", "C:\\My Files\\setup.exe", " /x",
       "\"C:\\My Files\\setup.exe"},
      {"\"C:\\My Files\\setup.exe\"", "C:\\My Files\\setup.exe", "", "\"C:\\My Files\\setup.exe"},
      {"\"C:\\My Files\\setup.exe", "C:\\My Files\\setup.exe", "", "\"C:\\My Files\\setup.exe"},
      {"\"a b\"/x", "a b", "/x", "\"a b"},
      // A bare name with a slash behind it is cut there; a path keeps its slashes.
      {"setup/s", "setup", "/s", "setup/s"},
      {"C:/Tools/x.exe /s", "C:/Tools/x.exe /s", "/Tools/x.exe /s", "C:/Tools/x.exe /s"},
      {"readme.txt  two", "readme.txt", " two", "readme.txt"},
  };
  for (const auto& c : cases) {
    char command[4096];
    StrCopy(command, c.command);
    char file[4096], parameters[4096];
    SplitProgramCommand(command, file, sizeof file, parameters, sizeof parameters);
    EXPECT_STREQ(file, c.file) << c.command;
    EXPECT_STREQ(parameters, c.parameters) << c.command;
    EXPECT_STREQ(command, c.bufferAfter) << c.command;
  }
}

TEST(ProgramCommandTest, CutsToTheGivenSizes) {
  char command[] = "abcdefgh ijklmnop";
  char file[5], parameters[4];
  SplitProgramCommand(command, file, sizeof file, parameters, sizeof parameters);
  EXPECT_STREQ(file, "abcd");
  EXPECT_STREQ(parameters, "ijk");
}

// What exists in the current folder of the shortcut cases.
const std::set<std::string> kExisting = {"tool.exe", "My Tool", "My Tool\\run.exe", "a"};
bool InExisting(const char* name) { return kExisting.count(name) != 0; }

TEST(ShortcutPathsTest, SplitsTargetAndArguments) {
  struct {
    const char* source;
    const char* target;
    const char* arguments;
  } const cases[] = {
      {"tool.exe", "tool.exe", ""},
      {"tool.exe -x", "tool.exe", "-x"},
      {"tool.exe    -x -y", "tool.exe", "-x -y"},
      {"tool.exe/x", "tool.exe", "/x"},
      {"\"Program.exe\"", "Program.exe", ""},
      {"\"My Tool\\run.exe\" -a b", "My Tool\\run.exe", " -a b"},
      {"\"unclosed -x", "unclosed -x", ""},
      // The last position whose prefix exists wins.
      {"My Tool\\run.exe now", "My Tool\\run.exe", "now"},
      {"a b c", "a", "b c"},
      {"missing.exe -x", "missing.exe -x", ""},
  };
  for (const auto& c : cases) {
    char target[1024], arguments[1024];
    SplitShortcutSource(c.source, InExisting, target, arguments, sizeof target);
    EXPECT_STREQ(target, c.target) << c.source;
    EXPECT_STREQ(arguments, c.arguments) << c.source;
  }
}

TEST(ShortcutPathsTest, LinkStaysUnderItsSpecialFolder) {
  struct {
    const char* folder;
    const char* name;
    const char* source;
    const char* link;  // null: no link is made
  } const cases[] = {
      {"", "My Program", "\"Program.exe\"", "D:\\Desk\\My Program.lnk"},
      {"", "", "setup.exe", "D:\\Desk\\setup.exe.lnk"},
      {"", "", "tool.exe -x", "D:\\Desk\\tool.exe -x.lnk"},
      {"", "", "\"Program.exe\"", "D:\\Desk\\Program.exe.lnk"},
      {"", "Name.LNK", "x", "D:\\Desk\\Name.LNK"},
      {"Apps", "", "tool.exe", "D:\\Desk\\Apps\\tool.exe.lnk"},
      {"Apps\\", "", "tool.exe", "D:\\Desk\\Apps\\tool.exe.lnk"},
      {"..\\..\\Windows", "x", "y", "D:\\Desk\\Windows\\x.lnk"},
      {"C:\\Windows\\System32", "x", "y", "D:\\Desk\\Windows\\System32\\x.lnk"},
      {"\\\\server\\share\\in", "x", "y", "D:\\Desk\\in\\x.lnk"},
      {"", "..\\..\\evil", "y", "D:\\Desk\\evil.lnk"},
      {"", "..", "y", nullptr},
      {"", "a:stream", "y", "D:\\Desk\\stream.lnk"},
      {"", "ab:stream", "y", nullptr},
      {"", "", "", nullptr},
  };
  for (const auto& c : cases) {
    char link[1024];
    bool made = MakeLinkPath("D:\\Desk", c.folder, c.name, c.source, link, sizeof link);
    if (c.link == nullptr) {
      EXPECT_FALSE(made) << c.folder << " | " << c.name << " -> " << link;
    } else {
      EXPECT_TRUE(made) << c.folder << " | " << c.name;
      EXPECT_STREQ(link, c.link) << c.folder << " | " << c.name;
    }
  }
  char small[16];
  EXPECT_FALSE(MakeLinkPath("D:\\Desk", "", "a long link name", "", small, sizeof small));
}

TEST(DeleteMaskTest, OnlyMasksInsideTheFolderAreCarriedOut) {
  struct {
    const char* mask;
    bool inside;
  } const cases[] = {
      {"*.log", true},        {"*.*", true},          {"sub\\*.tmp", true},
      {"sub/old.txt", true},  {".\\*.log", true},     {"a..b.log", true},
      {"..\\*.log", false},   {"sub\\..\\..\\x", false}, {"../x", false},
      {"\\Windows\\*", false}, {"/etc/x", false},      {"C:\\x", false},
      {"C:x", false},          {"\\\\server\\share\\x", false}, {"file.txt:stream", false},
      {"...\\x", false},       {"sub\\. .\\x", false},  {"..", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMaskInsideFolder(c.mask), c.inside) << c.mask;
}

TEST(RememberedPathTest, ValueNameReplacesDriveAndSeparators) {
  struct {
    const char* path;
    size_t size;
    const char* name;
  } const cases[] = {
      {"C:\\Apps\\Tool", 64, "C%%Apps%Tool"},
      {"\\\\srv\\share/x", 64, "%%srv%share%x"},
      {"plain", 64, "plain"},
      {"C:\\Apps", 5, "C%%A"},
  };
  for (const auto& c : cases) {
    char name[64];
    RememberedPathValueName(c.path, name, c.size);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

}  // namespace
