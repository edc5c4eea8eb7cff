// The header reader on its own (short data, decrypted pieces, checksums) and the responsiveness
// check of long block walks.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/Archive.h"
#include "archive/HeaderReader.h"
#include "crypt/Aes.h"
#include "host/ErrorReporter.h"
#include "platform/DiskFile.h"
#include "support/BreakCheckClock.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"
#include "support/TestCrypto.h"

using namespace zebtest;

namespace {

// Checks how HeaderReader parses data that ends early, which bytes its checksums cover and how it
// pulls ciphertext through a decryptor, then how often Archive pumps while it walks many blocks.
// The reader tests write literal bytes to a file and open it as a DiskFile, so that the reader's
// position, its data size and the file position can be compared separately. The walk tests build a
// whole archive and arm the break check before opening it; their fixture restores the clock
// afterwards.
class HeaderReaderTest : public ::testing::Test {
 protected:
  void OpenFile(const Bytes& bytes) {
    ASSERT_TRUE(file.Open(files.Write("h.bin", bytes).c_str(), nullptr));
  }
  ScriptedApp app;
  ArchiveFiles files;
  DiskFile file;
};

}  // namespace

TEST_F(HeaderReaderTest, FieldsBeyondTheDataReadAsZero) {
  OpenFile({0x11, 0x22, 0x33, 0x44, 0x55});
  HeaderReader reader(file);
  // Asks for more than the file holds: dataSize tells what arrived, not what was requested.
  reader.Read(7);
  EXPECT_EQ(reader.dataSize, 5u);
  EXPECT_EQ(reader.Get2(), 0x2211);
  EXPECT_EQ(reader.Get4(), 0x00554433u);  // the fifth byte is the last one there
  EXPECT_EQ(reader.Get1(), 0);
  uint8_t bytes[4] = {9, 9, 9, 9};
  // Back to offset 3, where two real bytes remain. The copy must replace the other two 9s with
  // zeros and still advance by the full 4.
  reader.readPos = 3;
  reader.GetBytes(bytes, 4);
  EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0x44, 0x55, 0, 0}));
  EXPECT_EQ(reader.readPos, 7u);
}

TEST_F(HeaderReaderTest, Checksums) {
  Bytes data = {0xAA, 0xBB, 1, 2, 3, 4, 5, 6};
  OpenFile(data);
  HeaderReader reader(file);
  reader.Read(2);
  EXPECT_EQ(reader.Checksum(false), 0xFFFFFFFFu) << "fewer than 3 bytes";
  reader.Read(6);
  // Checksum skips the two bytes of the stored checksum. With readPos at 5 the parsed form covers
  // bytes 2 to 4, the full form all six after the first two.
  reader.readPos = 5;
  EXPECT_EQ(~reader.Checksum(true), Crc32Of(data.data() + 2, 3));
  EXPECT_EQ(~reader.Checksum(false), Crc32Of(data.data() + 2, 6));
  reader.readPos = 100;  // parsed past the data: only what was read counts
  EXPECT_EQ(reader.Checksum(true), reader.Checksum(false));
}

TEST_F(HeaderReaderTest, DecryptsInWholePiecesContinuingTheChain) {
  const std::string password = "pw";
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes plain(48);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  OpenFile(testcrypto::EncryptWithPassword(password, salt, plain));
  const testcrypto::KeyAndIv keys = testcrypto::DeriveKey(password, salt);
  AesDecryptor decryptor;
  decryptor.SetKey(keys.key.data(), keys.iv.data());

  HeaderReader reader(file);
  reader.SetDecryptor(&decryptor);
  // One whole 16-byte AES block has to be decrypted for 7 bytes, which leaves 9 spare.
  reader.Read(7);
  EXPECT_EQ(reader.dataSize, 7u);
  EXPECT_EQ(reader.Spare(), 9u);
  EXPECT_EQ(file.Position(), 16);
  reader.Read(9);  // fits in what was read
  EXPECT_EQ(file.Position(), 16);
  // The first block is used up, so 20 bytes take 32 from the file and leave 12.
  reader.Read(20);  // two more pieces
  EXPECT_EQ(reader.dataSize, 36u);
  EXPECT_EQ(reader.Spare(), 12u);
  EXPECT_EQ(file.Position(), 48);
  Bytes got(36);
  reader.GetBytes(got.data(), got.size());
  EXPECT_EQ(got, Bytes(plain.begin(), plain.begin() + 36));
  // Nothing left in the file: the size stays as it was.
  reader.Read(30);
  // The 12 spare bytes are too few for 30, and they are not handed out as a part of it.
  EXPECT_EQ(reader.dataSize, 36u);
}

class BlockWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  void TearDown() override { zebtest::RestoreBreakCheckClock(); }
  Bytes ManyBlocks(int count) {
    BlockWriter w;
    w.Marker();
    w.Main({});
    for (int i = 0; i < count; ++i) w.Unknown(0x7C, 0, {});
    w.File(Entry::File("last", "x"));
    w.End({});
    return w.Data();
  }
  ScriptedApp app;
  ArchiveFiles files;
};

TEST_F(BlockWalkTest, LongWalkPumpsEveryHundredTwentyEighthBlock) {
  const std::string path = files.Write("many.zeb", ManyBlocks(300));
  zebtest::ArmBreakCheck();
  Archive archive;
  ASSERT_TRUE(archive.Open(path.c_str()));
  const int before = app.pumps;
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_EQ(app.pumps - before, 2);  // 301 blocks read: checks after the 128th and the 256th
  EXPECT_STREQ(archive.FileBlock().name, "last");
}

// A break ends the walk at its next check (after the 128th block) with the break's code, long
// before the file block at the end.
TEST_F(BlockWalkTest, BreakDuringLongWalkEndsTheRun) {
  const std::string path = files.Write("many.zeb", ManyBlocks(200));
  zebtest::ArmBreakCheck();
  Archive archive;
  ASSERT_TRUE(archive.Open(path.c_str()));
  app.runState = kBreakRequested;
  EXPECT_EQ(archive.FindBlock(kBlockFile), 0u);
  EXPECT_NE(archive.BlockType(), kBlockFile);
  EXPECT_EQ(Errors().Failure(), kExitUserBreak);
}
