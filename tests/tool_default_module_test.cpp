// `zeb a -sfx` without a module, run from an installation laid out as `cmake --install` lays it
// out: the module installed with zeb comes first, then the one beside it, and -v says which.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH) && defined(ZEB_MODULE_FOLDER)

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

class DefaultModule : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    bin = root / "prefix" / "bin";
    fs::create_directories(bin);
    tool = bin / fs::path(ToolPath()).filename();
    fs::copy_file(ToolPath(), tool);
    installed = (bin / fs::u8path(ZEB_MODULE_FOLDER)).lexically_normal() / "zebsfx.exe";
    fs::create_directories(installed.parent_path());
    beside = bin / "zebsfx.exe";
    MakeSource({{"readme.txt", "read me"}});
  }

  ToolRun MakeInstaller(const std::vector<std::string>& switches) {
    std::vector<std::string> arguments = {"a", "-ow"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back(ArchivePath("setup.exe"));
    arguments.push_back("readme.txt");
    return RunToolAt(tool.string(), arguments, source);
  }

  bool InstallerStartsWith(const std::string& module) {
    return ReadWide(ArchivePath("setup.exe")).compare(0, module.size(), module) == 0;
  }

  // The module and the place that "Module: PATH (PLACE)" names.
  static void ExpectModuleLine(const ToolRun& run, const fs::path& module, const std::string& place) {
    const std::string prefix = "Module: ";
    ASSERT_EQ(run.out.compare(0, prefix.size(), prefix), 0) << run.out;
    const size_t open = run.out.find(" (");
    const size_t close = run.out.find(")\n", open);
    ASSERT_NE(close, std::string::npos) << run.out;
    const std::string path = run.out.substr(prefix.size(), open - prefix.size());
    EXPECT_TRUE(fs::equivalent(fs::u8path(path), module)) << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << "a plain path: " << path;
    EXPECT_EQ(run.out.substr(open + 2, close - open - 2), place);
  }

  fs::path bin, tool, installed, beside;
  const std::string installedImage = ModuleImage(4000, 'i');
  const std::string besideImage = ModuleImage(4000, 'b');
};

TEST_F(DefaultModule, TheInstalledOneFirstThenTheOneBesideZeb) {
  WriteWide(installed, installedImage);
  WriteWide(beside, besideImage);
  ToolRun run = MakeInstaller({"-v", "-sfx"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectModuleLine(run, installed, "installed with zeb");
  EXPECT_TRUE(InstallerStartsWith(installedImage));

  fs::remove(installed);
  run = MakeInstaller({"-sfx", "-v"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectModuleLine(run, beside, "beside zeb");
  EXPECT_TRUE(InstallerStartsWith(besideImage));

  // Without -v the run says nothing of it.
  run = MakeInstaller({"-sfx"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("Module:"), std::string::npos) << run.out;
}

TEST_F(DefaultModule, ANamedModuleIsTakenAndNamed) {
  WriteWide(installed, installedImage);
  const fs::path named = root / "other.exe";
  WriteWide(named, besideImage);
  ToolRun run = MakeInstaller({"-v", "-sfx", named.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectModuleLine(run, named, "named with -sfx");
  EXPECT_TRUE(InstallerStartsWith(besideImage));
}

TEST_F(DefaultModule, NoneThereNamesBothPlacesAndWritesNothing) {
  // A folder under the module's name is no module.
  fs::create_directories(beside);
  ToolRun run = MakeInstaller({"-sfx"});
  // The code of a module that cannot be opened, wherever it was looked for.
  EXPECT_EQ(run.exitCode, 6);
  EXPECT_NE(run.err.find("zebsfx.exe"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("share"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("-sfx MODULE"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(ArchivePath("setup.exe")));
}

// A bare -v is no volume size, and a size after it still makes volumes.
TEST_F(DefaultModule, VerboseBesideVolumes) {
  WriteWide(installed, installedImage);
  MakeSource({{"big.bin", RandomBytes(40000, 7)}});
  ToolRun run = RunToolAt(tool.string(), {"a", "-v", "-v", "16k", "-sfx", ArchivePath("set.exe"), "big.bin"},
                          source);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ExpectModuleLine(run, installed, "installed with zeb");
  EXPECT_NE(run.out.find(" volumes"), std::string::npos) << run.out;
}

}  // namespace

#endif  // ZEB_TOOL_PATH && ZEB_MODULE_FOLDER
