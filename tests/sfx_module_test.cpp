// The built module as a process: installers made by `zeb a -sfx`, run silently and through the
// start dialog by a driver that reads and presses the controls as a user would.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "sfx/win32/ResourceIds.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

const char kStartCaption[] = "Kolbix self-extracting archive";
const char kPasswordCaption[] = "Enter password";

// Every file of the sample gets this modification time, far from the time of the test run.
const fs::file_time_type kSampleTime =
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

// A cross-built module has a Unix path; under wine the drive Z: maps the Unix root.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string ModulePath() { return WindowsPath(ZEBSFX_MODULE_PATH); }

class ModuleRun : public PackFixture {
 protected:
  Tree Sample() const {
    return {{"readme.txt", CompressibleText(30000, 7)},
            {"noise.bin", RandomBytes(40000, 8)},
            {"docs", kDirMark},
            {"docs/guide.txt", CompressibleText(9000, 9)}};
  }

  void MakeSample() {
    MakeSource(Sample());
    for (const char* name : {"readme.txt", "noise.bin", "docs/guide.txt"}) {
      fs::last_write_time(source / fs::u8path(name), kSampleTime);
    }
  }

  // `zeb a` with `options`, the module and the sample; the installer's path.
  std::string MakeInstaller(const std::vector<std::string>& options,
                            const std::string& name = "setup.exe") {
    std::vector<std::string> arguments = {"a", "-r"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string installer = ArchivePath(name);
    for (const std::string& item : {std::string("-sfx"), ModulePath(), installer,
                                    std::string("readme.txt"), std::string("noise.bin"),
                                    std::string("docs")}) {
      arguments.push_back(item);
    }
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return installer;
  }

  // The times of the extracted files equal the sample's (to the stored precision).
  void ExpectSampleTimes(const fs::path& folder) {
    for (const char* name : {"readme.txt", "noise.bin", "docs/guide.txt"}) {
      auto difference = fs::last_write_time(folder / fs::u8path(name)) - kSampleTime;
      EXPECT_LT(std::chrono::abs(difference), std::chrono::seconds(2)) << name;
    }
  }

  fs::path Folder(const std::string& name) {
    fs::path folder = root / name;
    fs::create_directories(folder);
    return folder;
  }
};

struct SilentCase {
  const char* name;
  std::vector<std::string> options;
  const char* password;  // typed into the password dialog when not null
  const char* started;   // the file the user starts
};

TEST_F(ModuleRun, SilentSwitchInstallsIntoTheCurrentFolder) {
  const SilentCase cases[] = {
      {"stored", {"-m0"}, nullptr, "setup.exe"},
      {"packed", {"-m3"}, nullptr, "setup.exe"},
      {"solid", {"-m5", "-s"}, nullptr, "setup.exe"},
      {"volumes", {"-m0", "-v", "24k"}, nullptr, "setup.part1.exe"},
      {"volumes in the old naming", {"-m3", "-v", "16k", "-vo"}, nullptr, "setup.exe"},
      {"encrypted headers", {"-m3", "-hp", "Sesam"}, "Sesam", "setup.exe"},
  };
  MakeSample();
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archives);
    fs::create_directories(archives);
    MakeInstaller(c.options);
    std::string installer = ArchivePath(c.started);
    fs::path target = Folder(std::string("target-") + c.name);
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /s", target.string()));
    if (c.password != nullptr) {
      HWND ask = module.WaitForDialog(kPasswordCaption);
      ASSERT_NE(ask, nullptr);
      SetControlText(ask, IDC_PASSWORD, c.password);
      PressButton(ask, IDOK);
    }
    EXPECT_EQ(module.Wait(), 0);
    EXPECT_EQ(TreeAt(target), Sample());
    ExpectSampleTimes(target);
  }
}

TEST_F(ModuleRun, ScriptWithPathSilentAndOverwriteInstallsWithoutTheSwitch) {
  MakeSample();
  fs::path scripted = root / "chosen by script";
  fs::create_directories(scripted);
  PackFixture::WriteWide(scripted / "readme.txt", "an older readme");
  std::ofstream(source / "script.txt")
      << "Path=" << scripted.string() << "\nSilent=1\nOverwrite=1\nText\n{\n<b>Hello</b>\n}\n";
  std::string installer = MakeInstaller({"-m3", "-zscript.txt"});
  fs::path elsewhere = Folder("started here");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", elsewhere.string()));
  EXPECT_EQ(module.Wait(), 0);
  EXPECT_EQ(TreeAt(scripted), Sample());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace

#endif
