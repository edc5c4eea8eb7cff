// The script check on the command line: `zeb a -z` warns before it writes an installer (and
// refuses with --strict), `zeb c --check` checks an installer's script, and a plain archive's
// comment is no script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

class ToolScriptCheck : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    MakeSource({{"a.txt", "a"}});
    WriteWide(source / "module.exe", ModuleImage(400));
    WriteWide(source / "bad.txt", "Path=C:\\Tools\\Demo\r\nTitel=Demo\r\nSilent = 1\r\n");
    WriteWide(source / "good.txt", "Path=C:\\Tools\\Demo\r\nTitle=Demo\r\n");
  }
  ToolRun Run(const std::vector<std::string>& arguments) { return RunTool(arguments, source); }
};

TEST_F(ToolScriptCheck, MakerWarnsWithFileAndLineAndStrictRefuses) {
  const std::string installer = ArchivePath("setup.exe");
  ToolRun warned = Run({"a", "-zbad.txt", "-sfx", "module.exe", installer, "a.txt"});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("bad.txt:2: unknown command \"Titel\" (did you mean \"Title\"?)"), std::string::npos)
      << warned.err;
  EXPECT_NE(warned.err.find("bad.txt:3: blanks around \"=\""), std::string::npos) << warned.err;
  EXPECT_TRUE(fs::exists(installer));

  // The installer's script, checked again from the installer.
  ToolRun checked = Run({"c", "--check", installer});
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_NE(checked.err.find("setup.exe:2: unknown command \"Titel\""), std::string::npos) << checked.err;
  EXPECT_NE(checked.out.find("2 warnings"), std::string::npos) << checked.out;

  const std::string strict = ArchivePath("strict.exe");
  ToolRun refused = Run({"a", "--strict", "-zbad.txt", "-sfx", "module.exe", strict, "a.txt"});
  EXPECT_EQ(refused.exitCode, 7);
  EXPECT_NE(refused.err.find("2 warnings in the script bad.txt: nothing written (--strict)"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(strict));

  // A script without warnings passes --strict and the check.
  ToolRun good = Run({"a", "--strict", "-zgood.txt", "-sfx", "module.exe", strict, "a.txt"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.err, "");
  ToolRun clean = Run({"c", "--check", strict});
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_NE(clean.out.find("the script reads as written"), std::string::npos) << clean.out;
}

TEST_F(ToolScriptCheck, PlainArchiveCommentIsNoScript) {
  ToolRun plain = Run({"a", "--strict", "-zbad.txt", ArchivePath("notes.zeb"), "a.txt"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

}  // namespace

#endif
