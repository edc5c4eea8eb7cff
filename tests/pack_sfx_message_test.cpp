// `zeb a -sfx MODULE -sfxmsg FILE`: the message block sits between module and archive, marked and
// ended, so that the module finds it before the archive and the archive still opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/MessageBlock.h"
#include "platform/Crc32.h"
#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

namespace {

using namespace zebtest;

class PackSfxMessages : public PackFixture {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments) { return RunTool(arguments, source); }

  // A block entry's key: the complemented CRC-32 of kind, section and text, in lowercase hex.
  static std::string KeyOf(char kind, const std::string& section, const std::string& text) {
    InitCrc32Table();
    std::string keyed = kind + section + text;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", ~Crc32(0xFFFFFFFFu, keyed.data(), keyed.size()));
    return hex;
  }

  std::string Marker() const {
    uint8_t marker[kMessageMarkerSize];
    GetMessageMarker(marker);
    return std::string(reinterpret_cast<const char*>(marker), kMessageMarkerSize);
  }

  void SetUp() override {
    PackFixture::SetUp();
    module = ModuleImage(3000);
    MakeSource({{"module.exe", module}, {"setup.txt", "install me"}});
  }

  std::string module;
};

TEST_F(PackSfxMessages, BlockLiesBetweenModuleAndArchive) {
  struct Case {
    const char* name;
    std::string block;     // the file given to -sfxmsg
    std::string expected;  // what follows the module
  };
  // The entry that translates the string "Done" of section "X".
  const std::string entry = KeyOf('S', "X", "Done") + "=\"Fertig\"\n";
  const Case cases[] = {
      {"plain text gets the marker on a line of its own", entry,
       Marker() + "\r\n" + entry + std::string(1, '\0')},
      {"a marked file is taken as it is", Marker() + "\n" + entry,
       Marker() + "\n" + entry + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWide(source / "messages.txt", c.block);
    std::string installer = ArchivePath("setup.exe");
    // -ow: the installer of the case before is made anew, not added to.
    ToolRun add = Run({"a", "-ow", "-sfx", "module.exe", "-sfxmsg", "messages.txt", installer, "setup.txt"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    std::string made = ReadWide(installer);
    EXPECT_EQ(made.substr(0, module.size()), module);
    EXPECT_EQ(made.substr(module.size(), c.expected.size()), c.expected);
    // The module reads the block from its marker on: the first entry must take effect.
    std::string stored = made.substr(module.size(), c.expected.size() - 1);
    LoadMessageBlockFrom(stored.data(), stored.size());
    char translated[64];
    Localize('S', "X", "Done", translated, sizeof translated);
    UnloadMessageBlock();
    EXPECT_STREQ(translated, "Fertig");
    EXPECT_EQ(Run({"x", installer, dest.string()}).exitCode, 0);
    EXPECT_EQ(Extracted(), (Tree{{"setup.txt", "install me"}}));
    std::filesystem::remove_all(dest);
  }
}

TEST_F(PackSfxMessages, UnfitBlocksAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string block;
  };
  const Case cases[] = {
      {"larger than 64 KiB with its marker", std::string(65536 - 12, 'x')},
      {"holding an archive marker", std::string("Zeb!\x1a\x07\x00", 7) + "rest"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWide(source / "messages.txt", c.block);
    std::string installer = ArchivePath("refused.exe");
    ToolRun add = Run({"a", "-sfx", "module.exe", "-sfxmsg", "messages.txt", installer, "setup.txt"});
    EXPECT_NE(add.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(installer));
  }
  EXPECT_NE(Run({"a", "-sfxmsg", "messages.txt", ArchivePath("plain.zeb"), "setup.txt"}).exitCode, 0);
}

}  // namespace

#endif
