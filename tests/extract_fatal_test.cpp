// Fatal errors in the middle of a file's data end the process and leave no partial output;
// so do a break in the data path, a cancelled password and output to a device.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/DataPipe.h"
#include "platform/FaultInjection.h"
#include "support/BlockWriter.h"
#include "support/BreakCheckClock.h"
#include "support/ExtractFixture.h"


namespace {

using zebtest::Entry;
using zebtest::Tree;

// One megabyte of a pattern: the copy loop reads it in 16 pieces.
// Several stored-copy buffers long, so that a failure injected at the third or fourth read lands
// inside the data.
std::string BigContent() {
  std::string s(4 * static_cast<size_t>(kStoredCopyBuffer), 0);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class ExtractFatal : public zebtest::ExtractFixture {
 protected:
  ExtractFatal() { stableRoot = true; }
  void SetUp() override {
    ExtractFixture::SetUp();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  }
  void TearDown() override {
    FailFileOperation(FileOperation::Read, 0);
    zebtest::RestoreBreakCheckClock();
    ExtractFixture::TearDown();
  }
};

TEST_F(ExtractFatal, ABreakInsideTheDataEndsTheProcessAndDeletesThePartialFile) {
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("done.txt", "complete"), Entry::File("big.bin", BigContent())}));
  int reads = 0;
  app.onProgress = [&] {
    if (++reads == 3) app.runState = kBreakRequested;
  };
  zebtest::ArmBreakCheck();
  EXPECT_EXIT(Extract(archive), ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(DestTree(), (Tree{{"done.txt", "complete"}}));
}

TEST_F(ExtractFatal, CancelledPasswordStopsTheRunWithTwoErrorsCounted) {
  Entry secret = Entry::File("secret.txt", "hidden");
  secret.encryptPassword = "pw";
  secret.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  int code = Extract(WriteArchive(zebtest::SimpleArchive({secret, Entry::File("after.txt", "a")})));
  // Nothing extracted is still a warning; the break keeps the recorded code.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(app.Transcript(), "Extracting secret.txt\n!Wrong password for secret.txt");
  EXPECT_EQ(app.errorCount, 2);
  EXPECT_TRUE(DestTree().empty());
}

// Every further entry would fail the same way: the run stops at the first, with one message.
TEST_F(ExtractFatal, AWrongPasswordStopsAtTheFirstEncryptedEntryAndIsNotAskedAgain) {
  Entry one = Entry::File("one.txt", "first secret");
  one.encryptPassword = "right";
  one.salt = std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1};
  Entry two = Entry::File("two.txt", "second secret");
  two.encryptPassword = "right";
  two.salt = std::array<uint8_t, 8>{2, 2, 2, 2, 2, 2, 2, 2};
  app.passwords = {"wrong"};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({one, two}))), 3);
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
  EXPECT_EQ(app.Transcript(), "Extracting one.txt\n!Wrong password for one.txt");
  EXPECT_TRUE(DestTree().empty());
}

// Once an entry has passed its check the password is right: a later failure is damage, told for
// that entry, and the run goes on.
TEST_F(ExtractFatal, ADamagedEntryAfterAGoodOneIsACrcErrorAndTheRunGoesOn) {
  std::vector<Entry> entries;
  const char* const names[] = {"one.txt", "two.txt", "three.txt"};
  const char* const contents[] = {"first secret", "second secret", "third secret"};
  for (uint8_t i = 0; i < 3; ++i) {
    entries.push_back(Entry::File(names[i], contents[i]));
    entries.back().encryptPassword = "right";
    entries.back().salt = std::array<uint8_t, 8>{i, i, i, i, i, i, i, 9};
  }
  entries[1].dataCrc = 0x12345678u;
  app.passwords = {"right"};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive(entries))), 3);
  EXPECT_EQ(app.Transcript(),
            "Extracting one.txt\nExtracting two.txt\n!CRC failed in the encrypted file two.txt (wrong password ?)\n"
            "Extracting three.txt");
  EXPECT_EQ(DestTree(), (Tree{{"one.txt", "first secret"}, {"three.txt", "third secret"}}));
}

TEST_F(ExtractFatal, TheRightPasswordDecryptsEveryFile) {
  Entry one = Entry::File("one.txt", "first secret, long enough for two cipher blocks");
  one.encryptPassword = "right";
  one.salt = std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1};
  Entry two = Entry::File("two.txt", "second");
  two.encryptPassword = "right";
  two.unpackVersion = 36;
  two.salt = std::array<uint8_t, 8>{2, 2, 2, 2, 2, 2, 2, 2};
  app.passwords = {"right"};
  EXPECT_EQ(Extract(WriteArchive(zebtest::SimpleArchive({one, two}))), 0);
  EXPECT_EQ(DestTree(), (Tree{{"one.txt", "first secret, long enough for two cipher blocks"},
                              {"two.txt", "second"}}));
}

TEST_F(ExtractFatal, AReadErrorInsideTheDataLeavesNoPartialOutput) {
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("done.txt", "complete"), Entry::File("big.bin", BigContent())}));
  int reads = 0;
  app.onProgress = [&] {
    if (++reads == 4) FailFileOperation(FileOperation::Read, 1);
  };
  EXPECT_EXIT(Extract(archive), ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(DestTree(), (Tree{{"done.txt", "complete"}}));
}

#ifndef _WIN32
// A link to a device in the destination is replaced like any link, never written through.
TEST_F(ExtractFatal, ALinkToADeviceIsReplacedNotWrittenThrough) {
  std::filesystem::create_symlink("/dev/null", dest / "device");
  app.replaceAnswers = {'Y'};
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("device", "data")}));
  EXPECT_EQ(Extract(archive), 0) << app.Transcript();
  EXPECT_FALSE(std::filesystem::is_symlink(dest / "device"));
  EXPECT_EQ(DestTree(), (Tree{{"device", "data"}}));
}
#endif

}  // namespace
