// `zeb a` run as a process, its archives checked with `zeb x` and `zeb t` from the same build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/PackFixture.h"

#if defined(ZEB_TOOL_PATH)
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// Under wine the tool path is a Unix path; the drive Z: maps the Unix root.
std::string ToolPath() {
  std::string path = ZEB_TOOL_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
#else
std::string ToolPath() { return ZEB_TOOL_PATH; }
std::string Quoted(const std::string& s) { return "'" + s + "'"; }
#endif

class PackCommand : public PackFixture {
 protected:
  ToolRun Run(const std::string& arguments, const fs::path& folder) {
    const std::string errPath = (root / "stderr.txt").string();
#ifdef _WIN32
    const std::string command = "cd /d " + Quoted(folder.string()) + " && " + Quoted(ToolPath()) +
                                " " + arguments + " <NUL 2>" + Quoted(errPath);
    std::FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
    const std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(ToolPath()) + " " +
                                arguments + " </dev/null 2>" + Quoted(errPath);
    std::FILE* pipe = popen(command.c_str(), "r");
#endif
    ToolRun run{-1, "", ""};
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
#ifdef _WIN32
    run.exitCode = _pclose(pipe);
#else
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.err = ReadFile(errPath);
    fs::remove(errPath);
    return run;
  }
  ToolRun Run(const std::string& arguments) { return Run(arguments, source); }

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
  ToolRun add = Run("a -m3 -s -r " + Quoted(archive) + " readme.txt noise.bin docs");
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out.rfind("4 files, 1 folders, 65001 bytes in, ", 0), 0u) << add.out;
  EXPECT_NE(add.out.find(" bytes out, ratio "), std::string::npos) << add.out;
  EXPECT_EQ(add.err, "");  // no progress when stderr is not a terminal

  ToolRun test = Run("t " + Quoted(archive));
  EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
  ToolRun extract = Run("x " + Quoted(archive) + " " + Quoted(dest.string()));
  EXPECT_EQ(extract.exitCode, 0) << extract.out << extract.err;
  EXPECT_EQ(Extracted(), tree);
}

TEST_F(PackCommand, PasswordsEncryptAndAreNeverEchoed) {
  Tree tree = Sample();
  MakeSource(tree);
  std::string archive = ArchivePath("locked.zeb");
  ToolRun add = Run("a -hp Geheimnis -v 16k -vo -r " + Quoted(archive) + " readme.txt noise.bin docs");
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out.find("Geheimnis"), std::string::npos);
  EXPECT_EQ(add.err.find("Geheimnis"), std::string::npos);
  EXPECT_NE(add.out.find(" volumes"), std::string::npos) << add.out;
  EXPECT_TRUE(fs::exists(archives / "locked.z00"));

  EXPECT_NE(Run("t " + Quoted(archive)).exitCode, 0);  // no password, no entry
  ToolRun extract = Run("x -p Geheimnis " + Quoted(archive) + " " + Quoted(dest.string()));
  EXPECT_EQ(extract.exitCode, 0) << extract.out << extract.err;
  EXPECT_EQ(Extracted(), tree);
}

TEST_F(PackCommand, SelfExtractingFileWithScript) {
  MakeSource({{"setup.txt", "install me"}, {"script.txt", "Path=Kolbix Demo\nSetup=setup.txt\n"}});
  std::string module = (root / "module.bin").string();
  {
    FILE* f = std::fopen(module.c_str(), "wb");
    std::string image = "MZ" + std::string(4000, 'm');
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  ToolRun add = Run("a -sfx " + Quoted(module) + " -z script.txt " + Quoted(ArchivePath("setup")) +
                    " setup.txt");
  ASSERT_EQ(add.exitCode, 0) << add.err;
  std::string exe = ArchivePath("setup.exe");
  EXPECT_EQ(ReadWide(exe).substr(0, 2), "MZ");
  ToolRun comment = Run("c " + Quoted(exe));
  EXPECT_EQ(comment.exitCode, 0) << comment.err;
  EXPECT_NE(comment.out.find("Setup=setup.txt"), std::string::npos) << comment.out;
  EXPECT_EQ(Run("x " + Quoted(exe) + " " + Quoted(dest.string())).exitCode, 0);
  EXPECT_EQ(Extracted(), (Tree{{"setup.txt", "install me"}}));
}

TEST_F(PackCommand, BadCommandLinesAndInputs) {
  MakeSource({{"a.txt", "a"}});
  const std::string archive = Quoted(ArchivePath("x.zeb"));
  for (const std::string& bad : {std::string("a"), "a " + archive, "a -m9 " + archive + " a.txt",
                                 "a -v 0 " + archive + " a.txt", "a -vo " + archive + " a.txt",
                                 "a -q " + archive + " a.txt", "a -p " + archive}) {
    EXPECT_EQ(Run(bad).exitCode, 7) << bad;
  }
  EXPECT_TRUE(ArchiveFolder().empty());

  ToolRun partly = Run("a " + archive + " a.txt missing.txt");
  EXPECT_EQ(partly.exitCode, 1);
  EXPECT_NE(partly.err.find("missing.txt"), std::string::npos) << partly.err;
  EXPECT_EQ(Run("t " + archive).exitCode, 0);

  ToolRun nothing = Run("a " + Quoted(ArchivePath("none.zeb")) + " missing.txt");
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_FALSE(fs::exists(archives / "none.zeb"));
}

}  // namespace

#endif
