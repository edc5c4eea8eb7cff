// The message block: its marker in a module file, its escapes, the keys texts are found by,
// the dialog direction it can turn, and the texts and numbers the user sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/MessageBlock.h"
#include "host/Messages.h"
#include "host/NumberFormat.h"
#include "platform/Environment.h"
#include "support/PlatformSandbox.h"

namespace {

std::string Marker() {
  uint8_t marker[kMessageMarkerSize];
  GetMessageMarker(marker);
  return std::string(reinterpret_cast<const char*>(marker), kMessageMarkerSize);
}

// The archive marker, assembled here so that the pieces stay apart in this file too.
std::string ArchiveMarker() { return std::string("Zeb") + "!" + std::string("\x1A\x07\x00", 3); }

void LoadBlock(const std::string& entries) {
  std::string stored = Marker() + "\r\n" + entries;
  LoadMessageBlockFrom(stored.data(), stored.size());
}

std::string Localized(char kind, const char* section, const char* text) {
  char out[1024];
  Localize(kind, section, text, out, sizeof out);
  return out;
}

class MessageBlockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UnloadMessageBlock();
    DecideRtlLayout(false);
  }
};

TEST_F(MessageBlockTest, MarkerIsThreeStarsMessagesTwoStars) {
  EXPECT_EQ(Marker(), "***messages**");
}

TEST_F(MessageBlockTest, KeysAreTheCrcOfKindSectionAndText) {
  // Keys computed outside this code base (zlib's crc32 of the concatenated bytes).
  LoadBlock(
      "28968711=\"Schliessen\"\r\n"       // "s" + "Close"
      "077e53df=\"Installieren\"\n"        // "$" + "STARTDLG" + "Install"
      "664ABAA4=\"upper-case key\"\r\n"    // "s" + "Error", but the key must be lowercase
      " c2f7663d=\"indented\"\r\n"         // "s" + "Extracting %s", but not at a line start
      "4ced06dc=unquoted\r\n");            // "s" + "Not in table", but without a quote
  struct {
    char kind;
    const char* section;
    const char* text;
    const char* expected;
  } const cases[] = {
      {'s', nullptr, "Close", "Schliessen"},
      {'$', "STARTDLG", "Install", "Installieren"},
      {'s', nullptr, "Install", "Install"},          // the section is part of the key
      {'$', nullptr, "Close", "Close"},               // and so is the kind
      {'s', nullptr, "Error", "Error"},
      {'s', nullptr, "Extracting %s", "Extracting %s"},
      {'s', nullptr, "Not in table", "Not in table"},
  };
  for (const auto& c : cases) EXPECT_EQ(Localized(c.kind, c.section, c.text), c.expected) << c.text;
}

TEST_F(MessageBlockTest, EscapesAndLineEnds) {
  struct {
    const char* stored;
    const char* expected;
  } const cases[] = {
      {"28968711=\"a\\\\b\\\"c\\rd\\ne\\tf\"", "a\\b\"c\rd\ne\tf"},
      {"28968711=\"keep \\x and \\\"", "keep \\x and "},  // an unknown escape stays; \" is a quote
      {"28968711=\"say \"hi\" now\"", "say \"hi\" now"},   // up to the last quote of the line
      {"28968711=\"first\nsecond\"", "first"},             // a raw line end ends the entry
      {"28968711=\"\"", ""},
  };
  for (const auto& c : cases) {
    LoadBlock(c.stored);
    EXPECT_EQ(Localized('s', nullptr, "Close"), c.expected) << c.stored;
  }
}

TEST_F(MessageBlockTest, ReplacementsAndOutputsAreCut) {
  LoadBlock("28968711=\"" + std::string(400, 'r') + "\"");
  EXPECT_EQ(Localized('s', nullptr, "Close"), std::string(kMessageReplacementMax, 'r'));
  char small[8];
  Localize('s', nullptr, "Close", small, sizeof small);
  EXPECT_STREQ(small, "rrrrrrr");
  UnloadMessageBlock();
  Localize('s', nullptr, "A text longer than eight", small, sizeof small);
  EXPECT_STREQ(small, "A text ");
}

TEST_F(MessageBlockTest, StoredBlockEndsAfter64KiB) {
  std::string filler(kMessageBlockMaxStored, '.');
  LoadBlock("664abaa4=\"Fehler\"\r\n" + filler + "\r\n28968711=\"beyond\"\r\n");
  EXPECT_EQ(Localized('s', nullptr, "Error"), "Fehler");
  EXPECT_EQ(Localized('s', nullptr, "Close"), "Close");
}

TEST_F(MessageBlockTest, GetStringGoesThroughTheBlockInEightBuffers) {
  EXPECT_STREQ(GetString(125), "Close");
  EXPECT_STREQ(GetString(9999), "");
  LoadBlock("28968711=\"Schliessen\"\r\n1b0ecf0b=\"no number\"\r\n");
  EXPECT_STREQ(GetString(125), "Schliessen");
  EXPECT_STREQ(GetString(126), "Error");
  EXPECT_STREQ(GetString(9999), "no number");  // an empty text is looked up like any other

  const char* first = GetString(101);
  for (int i = 0; i < 7; ++i) EXPECT_NE(GetString(102), first);
  EXPECT_STREQ(first, "Extracting %s");  // still intact after seven more calls
  EXPECT_EQ(GetString(101), first);      // the eighth reuses its buffer
}

TEST_F(MessageBlockTest, RightToLeftDecision) {
  struct {
    const char* entries;
    bool rtlResource;
    bool expected;
  } const cases[] = {
      {nullptr, false, false},
      {nullptr, true, true},
      {"50a17ae8=\"RTL\"", false, true},
      {"50a17ae8=\"RTL \"", false, false},  // exactly RTL
      {"50a17ae8=\"rtl\"", false, false},
      {"50a17ae8=\"LTR\"", true, true},
  };
  for (const auto& c : cases) {
    if (c.entries != nullptr) LoadBlock(c.entries); else UnloadMessageBlock();
    DecideRtlLayout(c.rtlResource);
    EXPECT_EQ(RtlLayout(), c.expected) << (c.entries ? c.entries : "no block") << c.rtlResource;
  }
}

// A module file: code bytes, maybe a block, an archive, maybe a block after it.
class ModuleFileTest : public MessageBlockTest {
 protected:
  std::string Write(const std::string& content) {
    sandbox.WriteText("module.exe", content);
    return sandbox.Path("module.exe");
  }
  zebtest::PlatformSandbox sandbox;
  const std::string block = Marker() + "\r\n28968711=\"Fermer\"\r\n" + std::string(1, '\0');
};

TEST_F(ModuleFileTest, FindsTheBlockBeforeTheArchive) {
  struct {
    size_t offset;  // of the block's marker
    const char* what;
  } const cases[] = {
      {0, "at the start"},
      {5000, "inside the first chunk"},
      {8192 - 6, "across the first chunk border"},
      {2 * 8176 + 16 - 6, "across the second chunk border"},
      {300000, "far into the file"},
  };
  for (const auto& c : cases) {
    std::string module = std::string(c.offset, 'M') + block + ArchiveMarker() + "rest";
    ASSERT_TRUE(LoadMessageBlock(Write(module).c_str())) << c.what;
    EXPECT_EQ(Localized('s', nullptr, "Close"), "Fermer") << c.what;
  }
}

TEST_F(ModuleFileTest, NoBlockAfterTheArchiveOrBeyondTheSearch) {
  struct {
    std::string content;
    const char* what;
  } const cases[] = {
      {std::string(100, 'M') + ArchiveMarker() + block, "after the archive marker"},
      {std::string(600 * 1024, 'M') + block, "beyond the first 512 KiB"},
      {std::string(20000, 'M'), "none at all"},
      {"", "an empty file"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(LoadMessageBlock(Write(c.content).c_str())) << c.what;
    EXPECT_FALSE(HasMessageBlock()) << c.what;
    EXPECT_EQ(Localized('s', nullptr, "Close"), "Close") << c.what;
  }
  EXPECT_FALSE(LoadMessageBlock(sandbox.Path("missing.exe").c_str()));
}

TEST(NumberFormatTest, GroupsOfThreeWithTheUsersSeparator) {
  const std::string s(1, ThousandsSeparator());
  struct {
    uint64_t value;
    size_t size;
    std::string expected;
  } const cases[] = {
      {0, 32, "0"},
      {999, 32, "999"},
      {1000, 32, "1" + s + "000"},
      {1234567, 32, "1" + s + "234" + s + "567"},
      {3000000000u, 32, "3" + s + "000" + s + "000" + s + "000"},
      {UINT64_MAX, kFormattedNumberSize,
       "18" + s + "446" + s + "744" + s + "073" + s + "709" + s + "551" + s + "615"},
      {1234567, 8, "1234567"},  // no room for the separators: the plain digits
      {1234567, 4, "123"},
  };
  for (const auto& c : cases) {
    char out[kFormattedNumberSize];
    FormatNumber(c.value, out, c.size);
    EXPECT_EQ(out, c.expected) << c.value << " in " << c.size;
  }
}

}  // namespace
