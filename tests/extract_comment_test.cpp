// The archive comment and service payloads, decoded through a pipe of their own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "encode/LzEncoder.h"
#include "host/ErrorReporter.h"
#include "extract/ServiceData.h"
#include "platform/Crc32.h"
#include "platform/FaultInjection.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"

namespace {

using zebtest::Bytes;
using zebtest::Entry;

// Writes a small archive to disk, opens it and checks what its service blocks give back, as text
// in memory or as a file. Most tests go through ReadCommentOf, which leaves archive_ open
// afterwards, so a test can walk on from the current position or read again with another password.
// Errors() is shared between tests, so it is reset before each one and the exit codes checked
// belong to that test alone.
class ArchiveComment : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }

  // Opens an archive holding `comment` (as a "CMT" service block) and one file; returns
  // ReadComment's result with the text in `text_`.
  bool ReadCommentOf(const Entry& comment, const zebtest::MainBlock& main = {}) {
    std::string path = files_.Write("c.zeb", zebtest::SimpleArchive({comment, Entry::File("f.txt", "f")}, main));
    if (!archive_.Open(path.c_str())) return false;
    return ReadComment(archive_, password_.c_str(), text_);
  }
  std::string Text() const { return std::string(text_.Data(), text_.Size()); }

  ScriptedApp app_;
  zebtest::ArchiveFiles files_;
  Archive archive_;
  std::string password_;
  DynArray<char> text_;
};

TEST_F(ArchiveComment, AStoredCommentIsReadAndThePositionRestored) {
  ASSERT_TRUE(ReadCommentOf(Entry::Service("CMT", zebtest::ToBytes(";Setup=run.exe\nTitle=x"))));
  EXPECT_EQ(Text(), ";Setup=run.exe\nTitle=x");
  EXPECT_EQ(text_.Data()[text_.Size()], 0);  // usable as a C string
  // The block walk goes on where it was: the comment block comes first.
  ASSERT_NE(archive_.ReadBlock(), 0u);
  EXPECT_EQ(archive_.BlockType(), 0x7A);
}

TEST_F(ArchiveComment, AUtf16CommentIsConvertedAndAnOddLastByteDropped) {
  Bytes payload = {'H', 0, 'i', 0, 0xE9, 0, '!'};  // "Hi" e-acute, then a stray byte
  Entry cmt = Entry::Service("CMT", payload);
  cmt.attributes = 1;
  ASSERT_TRUE(ReadCommentOf(cmt));
  EXPECT_EQ(Text(), "Hi\xc3\xa9");  // the programs' text is UTF-8 on every system
}

TEST_F(ArchiveComment, ADamagedPayloadGivesNoCommentAndTheCrcCode) {
  Entry cmt = Entry::Service("CMT", zebtest::ToBytes("text"));
  // The payload itself is readable, but its checksum does not match, so none of the text may be
  // handed out.
  cmt.dataCrc = 0x1234;
  EXPECT_FALSE(ReadCommentOf(cmt));
  EXPECT_EQ(text_.Size(), 0u);
  EXPECT_EQ(Errors().exitCode, 3);
  EXPECT_TRUE(app_.log.empty());  // 1137 has no text
}

TEST_F(ArchiveComment, AnUnsupportedMethodGivesNoCommentAndNoCode) {
  Entry cmt = Entry::Service("CMT", zebtest::ToBytes("text"));
  cmt.method = 0x36;
  EXPECT_FALSE(ReadCommentOf(cmt));
  // Unlike a checksum failure, which records 3, a method that cannot be unpacked leaves the exit
  // code alone.
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchiveComment, AnEncryptedCommentNeedsAPassword) {
  Entry cmt = Entry::Service("CMT", zebtest::ToBytes("secret comment"));
  cmt.encryptPassword = "pw";
  cmt.unpackVersion = 36;
  cmt.salt = std::array<uint8_t, 8>{3, 1, 4, 1, 5, 9, 2, 6};
  EXPECT_FALSE(ReadCommentOf(cmt));
  password_ = "pw";
  // Repeats the read on the archive that is still open, so the failed attempt must not have
  // spoiled its position.
  ASSERT_TRUE(ReadComment(archive_, password_.c_str(), text_));
  EXPECT_EQ(Text(), "secret comment");
}

// The header's size is a claim: a comment declaring 2 GiB for a few kilobytes of data is read in
// a process that cannot have a block of 2 GiB (a 32-bit address space), stored or packed, and
// the text is what the data gave. It ended with "Not enough memory" (exit code 8) before a byte
// was decoded.
TEST_F(ArchiveComment, ADeclaredSizeFarBeyondTheDataCostsNoMemory) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  std::string script;
  for (int i = 0; script.size() < 31000; ++i) script += "Text=line " + std::to_string(i) + "\n";
  const Bytes plain = zebtest::ToBytes(script);
  LzEncoder encoder(3);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(encoder.Encode(plain.data(), plain.size(), false, packed));
  for (bool lz : {false, true}) {
    SCOPED_TRACE(lz ? "packed" : "stored");
    Entry cmt = Entry::Service("CMT", lz ? Bytes(packed.begin(), packed.end()) : plain);
    if (lz) cmt.method = 0x33;
    cmt.unpackedSize = 0x80000000u;
    cmt.dataCrc = ~Crc32(0xFFFFFFFFu, plain.data(), plain.size());
    EXPECT_EXIT(
        {
          LimitHeapBlocks(256u << 20);
          const bool read = ReadCommentOf(cmt) && Text() == script;
          std::_Exit(read ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(ArchiveComment, AnEmptyPayloadIsNoComment) {
  EXPECT_FALSE(ReadCommentOf(Entry::Service("CMT", {})));
}

TEST_F(ArchiveComment, AnOldStyleCommentGivesNoText) {
  zebtest::MainBlock main;
  main.oldComment = zebtest::ToBytes("old comment");
  std::string path = files_.Write("old.zeb", zebtest::SimpleArchive({Entry::File("f.txt", "f")}, main));
  ASSERT_TRUE(archive_.Open(path.c_str()));
  EXPECT_TRUE(archive_.HasComment());
  EXPECT_FALSE(ReadComment(archive_, nullptr, text_));
}

TEST_F(ArchiveComment, AServicePayloadCanGoToAFile) {
  std::string path = files_.Write("s.zeb", zebtest::SimpleArchive({Entry::Service("XYZ", zebtest::ToBytes("to a file"))}));
  ASSERT_TRUE(archive_.Open(path.c_str()));
  // Has to come first, because ReadServiceData is given no block name and reads the block found
  // here.
  ASSERT_NE(archive_.FindService("XYZ"), 0u);
  DiskFile out;
  std::string outPath = files_.PathOf("payload.bin");
  ASSERT_TRUE(out.Create(outPath.c_str(), nullptr));
  ASSERT_TRUE(ReadServiceData(archive_, nullptr, nullptr, &out));
  // Closed before the check so that the file is complete on disk when it is opened again by name.
  out.Close();
  FILE* f = std::fopen(outPath.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[32] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), "to a file");
}

}  // namespace
