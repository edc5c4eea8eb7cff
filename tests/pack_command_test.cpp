// `zeb a` run as a process, its archives checked with `zeb x` and `zeb t` from the same build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

// Drives the packing command from outside, as a user would: each test fills a source folder, runs
// the tool there with relative file names, and writes archives to a separate folder. Results are
// judged by exit code, by the text printed and, where files are unpacked, by comparing the
// extracted tree with the one packed. The remaining tests cover what must be refused or left
// untouched.
class PackCommand : public PackFixture {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments) { return RunTool(arguments, source); }

  // Mixes text that packs well, noise that does not, a folder with files in it and a name outside
  // ASCII, so one tree exercises several paths.
  Tree Sample() const {
    return {{"readme.txt", CompressibleText(40000, 3)},
            {"noise.bin", RandomBytes(20000, 4)},
            {"docs", kDirMark},
            {"docs/guide.txt", CompressibleText(5000, 5)},
            {u8"docs/Übersicht.txt", "u"}};
  }
};

TEST_F(PackCommand, AddThenExtractAndTest) {
  Tree tree = Sample();
  MakeSource(tree);
  std::string archive = ArchivePath("out.zeb");
  ToolRun add = Run({"a", "-m3", "-s", "-r", archive, "readme.txt", "noise.bin", "docs"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  // The total is 40000 + 20000 + 5000 + 1 = 65001, and the four files include the two inside docs,
  // which only the folder's name brought in. Searching backwards from position 0 makes this a test
  // of how the line starts; the packed size after it is not pinned.
  EXPECT_EQ(add.out.rfind("4 files, 1 folders, 65001 bytes in, ", 0), 0u) << add.out;
  EXPECT_NE(add.out.find(" bytes out, ratio "), std::string::npos) << add.out;
  EXPECT_EQ(add.err, "");  // no progress when stderr is not a terminal

  ToolRun test = Run({"t", archive});
  EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
  ToolRun extract = Run({"x", archive, dest.string()});
  EXPECT_EQ(extract.exitCode, 0) << extract.out << extract.err;
  EXPECT_EQ(Extracted(), tree);
}

// A file under the archive's name is replaced only when it is an archive: with the arguments in
// the wrong order, the user's file must survive. An archive made before is replaced.
TEST_F(PackCommand, AnExistingFileThatIsNoArchiveIsNeverReplaced) {
  MakeSource({{"notes.txt", "my notes"}, {"other.txt", "other"}});
  // The archive name was forgotten, so notes.txt stands in its place and other.txt is the only
  // input.
  ToolRun add = Run({"a", "notes.txt", "other.txt"});
  EXPECT_EQ(add.exitCode, 2);
  EXPECT_NE(add.err.find("notes.txt exists and is not an archive"), std::string::npos) << add.err;
  EXPECT_EQ(ReadFile(source / "notes.txt"), "my notes");

  std::string archive = ArchivePath("again.zeb");
  ASSERT_EQ(Run({"a", archive, "other.txt"}).exitCode, 0);
  ToolRun again = Run({"a", archive, "notes.txt"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST_F(PackCommand, ContextModelSwitchesPackAndExtract) {
  Tree tree = Sample();
  MakeSource(tree);
  int n = 0;
  // 2 and 64 are the edges of the first number: the bad command lines below show 1 and 65 refused.
  for (const char* method : {"-mp", "-mp2:1", "-mp64", "-m5", "-mp-"}) {
    std::string name = ArchivePath("m" + std::to_string(n++) + ".zeb");
    ToolRun add = Run({"a", method, "-s", "-r", name, "readme.txt", "noise.bin", "docs"});
    ASSERT_EQ(add.exitCode, 0) << method << add.err;
    EXPECT_EQ(Run({"t", name}).exitCode, 0) << method;
    // Emptied for each method, so files left by the previous one cannot make the comparison pass.
    fs::remove_all(dest);
    fs::create_directories(dest);
    EXPECT_EQ(Run({"x", name, dest.string()}).exitCode, 0) << method;
    EXPECT_EQ(Extracted(), tree) << method;
  }
}

TEST_F(PackCommand, PasswordsEncryptAndAreNeverEchoed) {
  Tree tree = Sample();
  MakeSource(tree);
  std::string archive = ArchivePath("locked.zeb");
  // The noise alone is 20000 bytes and does not shrink, so volumes of 16k cannot hold everything
  // and at least two are written.
  ToolRun add = Run(
      {"a", "-hp", "Geheimnis", "-v", "16k", "-vo", "-r", archive, "readme.txt", "noise.bin", "docs"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out.find("Geheimnis"), std::string::npos);
  EXPECT_EQ(add.err.find("Geheimnis"), std::string::npos);
  EXPECT_NE(add.out.find(" volumes"), std::string::npos) << add.out;
  // With -vo, the volume after locked.zeb is named by changing the extension to z00.
  EXPECT_TRUE(fs::exists(archives / "locked.z00"));

  EXPECT_NE(Run({"t", archive}).exitCode, 0);  // no password, no entry
  ToolRun extract = Run({"x", "-p", "Geheimnis", archive, dest.string()});
  EXPECT_EQ(extract.exitCode, 0) << extract.out << extract.err;
  EXPECT_EQ(Extracted(), tree);
}

TEST_F(PackCommand, SelfExtractingFileWithScript) {
  MakeSource({{"setup.txt", "install me"}, {"script.txt", "Path=Kolbix Demo\nSetup=setup.txt\n"}});
  std::string module = (root / "module.bin").string();
  {
    FILE* f = std::fopen(module.c_str(), "wb");
    std::string image = ModuleImage(4000);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  // The archive is named without an extension, and the result is expected as setup.exe.
  ToolRun add = Run({"a", "-sfx", module, "-z", "script.txt", ArchivePath("setup"), "setup.txt"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  std::string exe = ArchivePath("setup.exe");
  EXPECT_EQ(ReadWide(exe).substr(0, 2), "MZ");
  // The script given with -z is stored as the archive's comment, so the comment command can print
  // it back.
  ToolRun comment = Run({"c", exe});
  EXPECT_EQ(comment.exitCode, 0) << comment.err;
  EXPECT_NE(comment.out.find("Setup=setup.txt"), std::string::npos) << comment.out;
  EXPECT_EQ(Run({"x", exe, dest.string()}).exitCode, 0);
  // script.txt was passed only to -z, so it must not appear among the extracted files.
  EXPECT_EQ(Extracted(), (Tree{{"setup.txt", "install me"}}));
}

TEST_F(PackCommand, BadCommandLinesAndInputs) {
  MakeSource({{"a.txt", "a"}});
  const std::string archive = ArchivePath("x.zeb");
  // Each line has one fault, such as a missing name, a volume size of 0, -vo without -v, or a
  // number out of range. 17 is refused although it lies between the accepted 2 and 64, so the
  // first number is not a plain range.
  const std::vector<std::vector<std::string>> badLines = {
      {"a"}, {"a", archive}, {"a", "-m9", archive, "a.txt"}, {"a", "-v", "0", archive, "a.txt"},
      {"a", "-vo", archive, "a.txt"}, {"a", "-k", archive, "a.txt"}, {"a", "-p", archive},
      {"a", "-mp1", archive, "a.txt"}, {"a", "-mp17", archive, "a.txt"},
      {"a", "-mp65", archive, "a.txt"}, {"a", "-mp6:0", archive, "a.txt"},
      {"a", "-mp6:257", archive, "a.txt"}, {"a", "-mp6:", archive, "a.txt"},
      {"a", "-mpx", archive, "a.txt"}};
  for (const std::vector<std::string>& bad : badLines) {
    EXPECT_EQ(Run(bad).exitCode, 7) << ::testing::PrintToString(bad);
  }
  // A refused command line must not leave even an empty archive behind.
  EXPECT_TRUE(ArchiveFolder().empty());

  // One missing input is only a warning: exit code 1, the name in the error text, and an archive
  // with the rest that still tests well.
  ToolRun partly = Run({"a", archive, "a.txt", "missing.txt"});
  EXPECT_EQ(partly.exitCode, 1);
  EXPECT_NE(partly.err.find("missing.txt"), std::string::npos) << partly.err;
  EXPECT_EQ(Run({"t", archive}).exitCode, 0);

  // With no input found at all, the run fails with 2 and no archive may remain.
  ToolRun nothing = Run({"a", ArchivePath("none.zeb"), "missing.txt"});
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_FALSE(fs::exists(archives / "none.zeb"));
}

}  // namespace

#endif
