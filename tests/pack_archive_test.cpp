// Whole archives from the maker, checked by the reader and the extraction engine: encryption of
// entries and headers, volume sets in both namings, self-extracting files, the comment, times
// and attributes, and what happens to bad inputs and failed runs.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

#include "archive/Archive.h"
#include "archive/MarkerSearch.h"
#include "extract/RunPasswords.h"
#include "extract/ServiceData.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "support/ModuleImage.h"
#include "support/PackFixture.h"

namespace fs = std::filesystem;
using namespace zebtest;

namespace {

std::string Slurp(const fs::path& path) { return PackFixture::ReadWide(path); }
void Spill(const fs::path& path, const std::string& bytes) { PackFixture::WriteWide(path, bytes); }

bool LogHas(const ScriptedApp& app, const std::string& start) {
  for (const auto& line : app.log) {
    if (line.text.rfind(start, 0) == 0) return true;
  }
  return false;
}

class PackArchive : public PackFixture {
 protected:
  Tree Small() const {
    return {{"one.txt", "the first file\n"},
            {"two.bin", RandomBytes(5000, 9)},
            {"sub", kDirMark},
            {"sub/three.txt", CompressibleText(7000, 5)}};
  }
  // Inputs that give exactly the Small() tree.
  std::vector<std::string> SmallInputs() const { return {"one.txt", "two.bin", "sub"}; }
};

// ---- Adding --------------------------------------------------------------------------------

// Entries of a solid archive are packed again from a temporary file; progress names the entry.
TEST_F(PackArchive, ProgressNamesTheEntriesPackedAgainNotTheirTemporaryFile) {
  MakeSource(Small());
  PackSettings settings;
  settings.level = 3;
  settings.solid = true;
  ASSERT_EQ(Pack(settings, "solid.zeb", SmallInputs()), 0);
  MakeSource({{"new.txt", "added later\n"}});
  packLog.progressNames.clear();
  ASSERT_EQ(Pack(settings, "solid.zeb", {"new.txt"}), 0);
  const std::vector<std::string>& names = packLog.progressNames;
  for (const std::string& name : names) EXPECT_EQ(name.find(".zebtmp"), std::string::npos) << name;
  EXPECT_NE(std::find(names.begin(), names.end(), "sub\\three.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "new.txt"), names.end());
}

// ---- Encryption ----------------------------------------------------------------------------

class PackEncrypted : public PackArchive, public ::testing::WithParamInterface<int> {};

TEST_P(PackEncrypted, EntriesNeedThePassword) {
  Tree tree = Small();
  MakeSource(tree);
  PackSettings settings;
  settings.password = "s3cret";
  settings.level = GetParam();
  settings.solid = GetParam() > 0;
  ASSERT_EQ(Pack(settings, "enc.zeb", SmallInputs()), kPackOk);

  std::string bytes = Slurp(ArchivePath("enc.zeb"));
  EXPECT_EQ(bytes.find("the first file"), std::string::npos);  // data is not readable
  EXPECT_NE(bytes.find("one.txt"), std::string::npos);         // names are
  std::vector<FileHeader> headers = ReadHeaders(ArchivePath("enc.zeb"));
  ASSERT_EQ(headers.size(), 4u);
  for (const FileHeader& h : headers) {
    bool folder = (h.flags & kFileDirectoryMask) == kFileDirectoryMask;
    EXPECT_EQ((h.flags & (kFileEncrypted | kFileSalt)) != 0, !folder) << h.name;
    if (!folder) {
      EXPECT_EQ(h.totalPackedSize % 16, 0u) << h.name;
      EXPECT_GE(h.unpackVersion, 29) << h.name;
    }
  }
  // The text is packed (then encrypted); the random bytes are stored (then encrypted). A solid
  // archive orders its entries by kind, so they are found by name.
  auto named = [&headers](const char* name) -> const FileHeader& {
    for (const FileHeader& h : headers) {
      if (std::string(h.name) == name) return h;
    }
    ADD_FAILURE() << name << " is missing";
    return headers[0];
  };
  EXPECT_EQ(named("sub\\three.txt").method, GetParam() == 0 ? kMethodStored : 0x30 + GetParam());
  EXPECT_EQ(named("two.bin").method, kMethodStored);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(named("one.txt").salt), 8),
            std::string(reinterpret_cast<const char*>(named("two.bin").salt), 8));

  Password password;
  password.Set("s3cret");
  ExtractionRequest request;
  request.password = &password;
  EXPECT_EQ(Extract(ArchivePath("enc.zeb"), request), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
}

INSTANTIATE_TEST_SUITE_P(Methods, PackEncrypted, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("stored") : std::string("solid_m3");
                         });

TEST_F(PackArchive, AWrongPasswordFailsTheCrcAndLeavesNoFile) {
  MakeSource({{"one.txt", "the first file\n"}});
  PackSettings settings;
  settings.password = "right";
  ASSERT_EQ(Pack(settings, "enc.zeb", {"one.txt"}), kPackOk);
  Password wrong;
  wrong.Set("wrong");
  ExtractionRequest request;
  request.password = &wrong;
  EXPECT_EQ(Extract(ArchivePath("enc.zeb"), request), 3);
  EXPECT_TRUE(Extracted().empty());
}

// A password of 40 characters makes the version-29 derivation rewrite its own input; maker and
// reader must agree on that as well.
TEST_F(PackArchive, EncryptedHeadersHideNamesAndReadWithThePassword) {
  const std::string password = "a long passphrase of forty characters ok";
  ASSERT_EQ(password.size(), 40u);
  Tree tree = Small();
  MakeSource(tree);
  PackSettings settings;
  settings.password = password;
  settings.encryptHeaders = true;
  ASSERT_EQ(Pack(settings, "hidden.zeb", SmallInputs()), kPackOk);

  std::string bytes = Slurp(ArchivePath("hidden.zeb"));
  EXPECT_EQ(bytes.find("three.txt"), std::string::npos);
  EXPECT_EQ(bytes.find("one.txt"), std::string::npos);
  bool broken = true;
  EXPECT_EQ(ReadHeaders(ArchivePath("hidden.zeb"), password, &broken).size(), 4u);
  EXPECT_FALSE(broken);

  // Without a password given, the reader asks for it when the archive is opened.
  app.passwords.push_back(password);
  EXPECT_EQ(Extract(ArchivePath("hidden.zeb")), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
}

// ---- Volumes -------------------------------------------------------------------------------

struct VolumeCase {
  const char* label;
  bool oldNaming;
  std::string password;
  bool encryptHeaders;
  std::vector<std::string> expected;  // the files in the archives folder, sorted
  std::string first;                  // the volume extraction starts from
  int level = 0;
  bool solid = false;
};

class PackVolumes : public PackArchive, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(PackVolumes, SplitFilesComeBackWhole) {
  const VolumeCase& c = GetParam();
  Tree tree = Small();
  tree["big.bin"] = RandomBytes(9000, 11);
  MakeSource(tree);
  PackSettings settings;
  settings.volumeSize = 4000;
  settings.oldNaming = c.oldNaming;
  settings.password = c.password;
  settings.encryptHeaders = c.encryptHeaders;
  settings.level = c.level;
  settings.solid = c.solid;
  PackSummary summary;
  ASSERT_EQ(Pack(settings, "set.zeb", {"one.txt", "two.bin", "sub", "big.bin"}, &summary), kPackOk)
      << (packLog.errors.empty() ? "" : packLog.errors[0]);
  EXPECT_EQ(ArchiveFolder(), c.expected);
  EXPECT_EQ(summary.volumes, c.expected.size());
  for (const std::string& name : c.expected) EXPECT_LE(fs::file_size(archives / name), 4000u) << name;

  Password password;
  password.Set(c.password.c_str());
  ExtractionRequest request;
  request.password = &password;
  EXPECT_EQ(Extract(ArchivePath(c.first), request), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
  // Every part's packed CRC matched; no volume had to be asked for.
  EXPECT_FALSE(LogHas(app, "Packed data CRC failed")) << app.Transcript();
  EXPECT_TRUE(app.volumePrompts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Namings, PackVolumes,
    ::testing::Values(
        VolumeCase{"new", false, "", false,
                   {"set.part1.zeb", "set.part2.zeb", "set.part3.zeb", "set.part4.zeb",
                    "set.part5.zeb", "set.part6.zeb"},
                   "set.part1.zeb"},
        VolumeCase{"old", true, "", false,
                   {"set.z00", "set.z01", "set.z02", "set.z03", "set.z04", "set.zeb"},
                   "set.zeb"},
        VolumeCase{"encrypted", false, "pw", true,
                   {"set.part1.zeb", "set.part2.zeb", "set.part3.zeb", "set.part4.zeb",
                    "set.part5.zeb", "set.part6.zeb"},
                   "set.part1.zeb"},
        VolumeCase{"solid_m3", false, "", false,
                   {"set.part1.zeb", "set.part2.zeb", "set.part3.zeb", "set.part4.zeb"},
                   "set.part1.zeb", 3, true}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.label; });

// The CRC of each part is of that part's own packed bytes: damage in one part is named when
// the reader leaves that volume.
TEST_F(PackArchive, DamageInsideAPartIsCaughtAtTheVolumeSwitch) {
  MakeSource({{"big.bin", RandomBytes(9000, 11)}});
  PackSettings settings;
  settings.volumeSize = 4000;
  ASSERT_EQ(Pack(settings, "set.zeb", {"big.bin"}), kPackOk);
  std::string part1 = Slurp(archives / "set.part1.zeb");
  part1[part1.size() - 100] ^= 0x01;  // inside the data, before the end block
  Spill(archives / "set.part1.zeb", part1);
  EXPECT_EQ(Extract(ArchivePath("set.part1.zeb")), 3);
  EXPECT_TRUE(LogHas(app, "Packed data CRC failed in big.bin")) << app.Transcript();
}

// ---- Self-extracting files -------------------------------------------------------------

class PackSfx : public PackArchive {
 protected:
  void SetUp() override {
    PackArchive::SetUp();
    module = ModuleImage(160) + CompressibleText(6000, 21);
    modulePath = (root / "module.bin").string();
    Spill(modulePath, module);
  }
  std::string module;
  std::string modulePath;
};

TEST_F(PackSfx, ModuleThenArchive) {
  Tree tree = Small();
  MakeSource(tree);
  PackSettings settings;
  settings.module = modulePath;
  PackSummary summary;
  ASSERT_EQ(Pack(settings, "setup", SmallInputs(), &summary), kPackOk);
  ASSERT_EQ(ArchiveFolder(), std::vector<std::string>{"setup.exe"});
  std::string bytes = Slurp(archives / "setup.exe");
  EXPECT_EQ(bytes.substr(0, module.size()), module);
  EXPECT_EQ(summary.bytesOut, bytes.size() - module.size());

  Archive archive;
  ASSERT_TRUE(archive.Open(ArchivePath("setup.exe").c_str()));
  EXPECT_EQ(archive.ArchiveStart(), module.size());
  archive.Close();
  EXPECT_EQ(Extract(ArchivePath("setup.exe")), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
}

TEST_F(PackSfx, FirstVolumeCarriesTheModule) {
  Tree tree = Small();
  MakeSource(tree);
  for (bool oldNaming : {false, true}) {
    PackSettings settings;
    settings.module = modulePath;
    settings.volumeSize = 5000;
    settings.oldNaming = oldNaming;
    ASSERT_EQ(Pack(settings, "setup.exe", SmallInputs()), kPackOk);
    std::vector<std::string> expected =
        oldNaming ? std::vector<std::string>{"setup.exe", "setup.z00", "setup.z01"}
                  : std::vector<std::string>{"setup.part1.exe", "setup.part2.zeb", "setup.part3.zeb"};
    EXPECT_EQ(ArchiveFolder(), expected);
    EXPECT_EQ(Slurp(archives / expected[0]).substr(0, module.size()), module);
    EXPECT_EQ(Extract(ArchivePath(expected[0])), 0) << app.Transcript();
    EXPECT_EQ(Extracted(), tree);
    for (const std::string& name : expected) fs::remove(archives / name);
    fs::remove_all(dest);
    fs::create_directories(dest);
  }
}

TEST_F(PackSfx, UnusableModulesAreRefusedAndNothingIsWritten) {
  MakeSource({{"one.txt", "x"}});
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  const std::string withMarker = ModuleImage(160) + std::string(reinterpret_cast<char*>(marker), kMarkerSize) + "tail";
  const std::string tooLarge = ModuleImage(kMarkerSearchWindow + 1, 'M');
  // Programs and files that are not the module: a bare "MZ", a program without its version
  // strings, the strings without a program.
  std::string notModule = ModuleImage(400);
  notModule.replace(notModule.find('O'), 1, "o");
  const std::string noProgram = "ZM" + ModuleImage(400).substr(2);
  for (const std::string& bad : {withMarker, tooLarge, std::string("MZ"), notModule, noProgram}) {
    Spill(modulePath, bad);
    PackSettings settings;
    settings.module = modulePath;
    EXPECT_EQ(Pack(settings, "setup.exe", {"one.txt"}), kPackFailed) << bad.size();
    EXPECT_TRUE(ArchiveFolder().empty());
  }
  // The largest module the reader still looks past.
  Spill(modulePath, ModuleImage(kMarkerSearchWindow, 'M'));
  PackSettings settings;
  settings.module = modulePath;
  ASSERT_EQ(Pack(settings, "setup.exe", {"one.txt"}), kPackOk);
  EXPECT_EQ(Extract(ArchivePath("setup.exe")), 0) << app.Transcript();
}

// ---- Comment, times, attributes -----------------------------------------------------------

// The comment is packed when that makes it smaller and stored otherwise; either way the reader
// gives back the script byte for byte, and the entries are unaffected.
TEST_F(PackArchive, TheCommentIsReadAsTheScript) {
  const std::string longScript =
      "Path=Kolbix Demo\nSetup=readme.txt\nText\n{\n<b>Kolbix demo</b>\n}\n" + CompressibleText(3000, 8);
  const std::string shortScript = "Setup=readme.txt\n";
  MakeSource({{"readme.txt", "read me"}, {"long.txt", longScript}, {"short.txt", shortScript}});
  struct Case {
    const char* file;
    const std::string& text;
    int level;
    uint8_t method;
    const char* password;  // with encrypted headers; the comment itself stays plain
  } cases[] = {{"long.txt", longScript, 0, kMethodStored, ""},
               {"long.txt", longScript, 3, 0x33, ""},
               {"short.txt", shortScript, 5, kMethodStored, ""},
               {"long.txt", longScript, 1, 0x31, "pw"}};
  int n = 0;
  for (const Case& c : cases) {
    PackSettings settings;
    settings.commentFile = c.file;
    settings.level = c.level;
    settings.password = c.password;
    settings.encryptHeaders = c.password[0] != 0;
    std::string name = "c" + std::to_string(n++) + ".zeb";
    ASSERT_EQ(Pack(settings, name, {"readme.txt"}), kPackOk);

    Password password;
    password.Set(c.password);
    RunPasswords passwords(password);
    Archive archive(&passwords);
    ASSERT_TRUE(archive.Open(ArchivePath(name).c_str()));
    EXPECT_TRUE(archive.HasComment());
    DynArray<char> text;
    ASSERT_TRUE(ReadComment(archive, password.Text(), text));
    EXPECT_EQ(std::string(text.Data(), text.Size()), c.text);
    ASSERT_TRUE(archive.FindComment());
    EXPECT_EQ(archive.ServiceBlock().method, c.method) << name;
    EXPECT_FALSE(archive.ServiceBlock().flags & kFileEncrypted);
    archive.Close();
    ExtractionRequest request;
    request.password = &password;
    EXPECT_EQ(Extract(ArchivePath(name), request), 0) << app.Transcript();
    EXPECT_EQ(Extracted(), (Tree{{"readme.txt", "read me"}}));
    fs::remove(dest / "readme.txt");
  }
}

TEST_F(PackArchive, TimesToTheTenthMicrosecondAndAttributes) {
  MakeSource({{"timed.txt", "t"}, {"locked.txt", "l"}, {"dir", kDirMark}, {"dir/x", "x"}});
  // An odd second and a remainder that needs all three bytes, some 400 days ago. Set and read
  // through the platform layer: the standard library rounds to seconds on some systems.
  const FileTime ticksPerSecond = 10000000;
  FileTime stamp = (static_cast<FileTime>(std::time(nullptr)) - 400 * 86400 + 11644473600ull) * ticksPerSecond;
  stamp = stamp / (2 * ticksPerSecond) * (2 * ticksPerSecond) + ticksPerSecond + 1234567;
  const std::string timed = (source / "timed.txt").string();
  ASSERT_TRUE(os::SetTimesByName(timed.c_str(), nullptr, nullptr, &stamp));
  fs::permissions(source / "locked.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  ASSERT_EQ(Pack(PackSettings(), "t.zeb", {"timed.txt", "locked.txt", "dir"}), kPackOk);
  std::vector<FileHeader> headers = ReadHeaders(ArchivePath("t.zeb"));
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0].mtime.remainder, 1234567u);
  EXPECT_EQ(headers[0].mtime.second % 2, 1u);
  // A POSIX maker stores modes as a Unix host; elsewhere Windows attributes.
  auto readOnly = [](const FileHeader& h) {
    return h.hostSystem == kHostUnix ? (h.attributes & 0222) == 0 : (h.attributes & 0x01) != 0;
  };
  auto folder = [](const FileHeader& h) {
    return h.hostSystem == kHostUnix ? (h.attributes & 0170000) == 0040000 : (h.attributes & 0x10) != 0;
  };
  EXPECT_FALSE(readOnly(headers[0]));
  EXPECT_FALSE(folder(headers[0]));
  EXPECT_TRUE(readOnly(headers[1]));
  EXPECT_FALSE(folder(headers[1]));
  EXPECT_FALSE(readOnly(headers[2]));
  EXPECT_TRUE(folder(headers[2]));

  ASSERT_EQ(Extract(ArchivePath("t.zeb")), 0) << app.Transcript();
  FoundEntry found;
  ASSERT_TRUE(LookUp((dest / "timed.txt").string().c_str(), nullptr, &found));
  EXPECT_EQ(found.rawWrite, stamp);
  EXPECT_EQ(fs::status(dest / "locked.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(fs::status(dest / "timed.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_TRUE(fs::is_directory(dest / "dir"));
}

// ---- Inputs --------------------------------------------------------------------------------

TEST_F(PackArchive, InputFormsGiveRelativeNames) {
  MakeSource({{"top.txt", "t"}, {"dir", kDirMark}, {"dir/a.txt", "a"}, {"dir/b.log", "b"},
              {"dir/inner", kDirMark}, {"dir/inner/c.txt", "c"}});
  struct Case {
    std::vector<std::string> inputs;
    bool recurse;
    std::vector<std::string> names;
    int code;
  } cases[] = {
      {{"dir"}, true, {"dir", "dir\\a.txt", "dir\\b.log", "dir\\inner", "dir\\inner\\c.txt"}, kPackOk},
      {{"dir/"}, true, {"a.txt", "b.log", "inner", "inner\\c.txt"}, kPackOk},
      {{"dir/"}, false, {"a.txt", "b.log"}, kPackOk},
      {{"dir/*.txt"}, false, {"a.txt"}, kPackOk},
      {{"./dir/inner/../a.txt"}, false, {"a.txt"}, kPackOk},
      {{"dir/inner/.."}, false, {"a.txt", "b.log"}, kPackOk},
      {{fs::absolute(source / "dir" / "inner").string()}, true, {"inner", "inner\\c.txt"}, kPackOk},
      {{"dir", "top.txt"}, false, {"top.txt"}, kPackInputsLeftOut},  // a folder needs -r
      {{"top.txt", "missing.txt"}, false, {"top.txt"}, kPackInputsLeftOut},
      {{"dir/a.txt", "dir/inner/../a.txt"}, false, {"a.txt"}, kPackInputsLeftOut},  // same name
  };
  int n = 0;
  for (const Case& c : cases) {
    PackSettings settings;
    settings.recurse = c.recurse;
    std::string name = "in" + std::to_string(n++) + ".zeb";
    EXPECT_EQ(Pack(settings, name, c.inputs), c.code) << c.inputs[0];
    std::vector<std::string> names;
    for (const FileHeader& h : ReadHeaders(ArchivePath(name))) names.push_back(h.name);
    EXPECT_EQ(names, c.names) << c.inputs[0];
  }
}

TEST_F(PackArchive, TheArchiveIsNotPackedIntoItself) {
  MakeSource({{"a.txt", "a"}, {"old.part1.zeb", "stale volume"}, {"old.part2.zeb", "stale"},
              {"keep.zeb", "someone else's"}});
  PackSettings settings;
  settings.volumeSize = 100000;
  // The archive is written into the folder being packed, over a stale set of the same name.
  fs::path saved = fs::current_path();
  fs::current_path(source);
  PackOptions options;
  options.recurse = true;
  options.volumeSize = 100000;
  const char* inputs[] = {"."};
  int code = CreateArchive(options, "old.zeb", inputs, 1, packLog, nullptr);
  fs::current_path(saved);
  EXPECT_EQ(code, kPackOk);
  EXPECT_EQ(packLog.notes.size(), 2u);
  std::vector<std::string> names;
  for (const FileHeader& h : ReadHeaders((source / "old.part1.zeb").string())) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "keep.zeb"}));
}

// A FIFO or socket would block or fail on open; a file another process holds without sharing
// cannot be read. Either way it is reported, left out, and the rest is archived.
TEST_F(PackArchive, UnreadableInputsAreReportedAndSkipped) {
  MakeSource({{"good.txt", "good"}, {"bad", ""}});
#ifndef _WIN32
  fs::remove(source / "bad");
  ASSERT_EQ(mkfifo((source / "bad").c_str(), 0644), 0);
#else
  int lock = -1;
  ASSERT_EQ(_wsopen_s(&lock, (source / "bad").wstring().c_str(), _O_RDONLY, _SH_DENYRW, 0), 0);
#endif
  EXPECT_EQ(Pack(PackSettings(), "u.zeb", {"good.txt", "bad"}), kPackInputsLeftOut);
#ifdef _WIN32
  _close(lock);
#endif
  ASSERT_EQ(packLog.errors.size(), 1u);
  EXPECT_NE(packLog.errors[0].find("bad"), std::string::npos);
  EXPECT_EQ(Extract(ArchivePath("u.zeb")), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), (Tree{{"good.txt", "good"}}));
}

// A run that fails leaves neither an archive nor a temporary file behind, even after volumes
// were already complete.
TEST_F(PackArchive, AFailedRunLeavesNothing) {
  std::string longName(200, 'n');
  MakeSource({{"a.bin", RandomBytes(3000, 1)}, {"b.bin", RandomBytes(3000, 2)}, {longName, "late"}});
  PackSettings settings;
  settings.volumeSize = 260;  // room for the short names, not for the long one's header
  EXPECT_EQ(Pack(settings, "f.zeb", {"a.bin", "b.bin", longName}), kPackFailed);
  EXPECT_TRUE(ArchiveFolder().empty());
  ASSERT_FALSE(packLog.errors.empty());

  // An existing archive of the same name survives a failed run untouched.
  Spill(archives / "f.part1.zeb", "previous");
  EXPECT_EQ(Pack(settings, "f.zeb", {"a.bin", "b.bin", longName}), kPackFailed);
  EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"f.part1.zeb"});
  EXPECT_EQ(Slurp(archives / "f.part1.zeb"), "previous");
}

}  // namespace
