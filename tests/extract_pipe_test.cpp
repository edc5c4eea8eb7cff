// The data pipe on its own: packed-size limit, memory target, test mode, CRCs, the stored copy,
// decryption in place rounded up to whole cipher blocks, progress.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "extract/DataPipe.h"
#include "platform/Crc32.h"
#include "support/ArchiveFiles.h"
#include "support/ScriptedApp.h"
#include "support/TestCrypto.h"

namespace {

using zebtest::Bytes;

Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

uint32_t RunningCrc(const uint8_t* data, size_t size) { return Crc32(0xFFFFFFFFu, data, size); }

class DataPipeTest : public ::testing::Test {
 protected:
  // Opens `bytes` as the pipe's source, positioned at its start.
  void OpenSource(const Bytes& bytes) {
    path_ = files_.Write("source.bin", bytes);
    ASSERT_TRUE(archive_.DiskFile::Open(path_.c_str(), nullptr, false, false));
    pipe_.Reset();
    pipe_.SetFiles(&archive_, nullptr);
  }

  ScriptedApp app_;
  zebtest::ArchiveFiles files_;
  std::string path_;
  Archive archive_;
  DataPipe pipe_;
};

TEST_F(DataPipeTest, ReadingStopsAtThePackedSize) {
  OpenSource(Counting(100));
  pipe_.SetPackedSize(10);
  uint8_t buffer[64] = {};
  ASSERT_EQ(pipe_.ReadPacked(buffer, 64), 10);
  EXPECT_EQ(Bytes(buffer, buffer + 10), Counting(10));
  EXPECT_EQ(pipe_.ReadPacked(buffer, 64), 0);
  EXPECT_EQ(pipe_.readSoFar, 10);
  EXPECT_EQ(archive_.Position(), 10);
}

TEST_F(DataPipeTest, AClosedSourceGivesMinusOne) {
  OpenSource(Counting(100));
  pipe_.SetPackedSize(50);
  archive_.Close();
  uint8_t buffer[16];
  EXPECT_EQ(pipe_.ReadPacked(buffer, 16), -1);
}

TEST_F(DataPipeTest, TheMemoryTargetDropsAChunkThatDoesNotFitWhole) {
  pipe_.Reset();
  DynArray<uint8_t> memory;
  pipe_.SetMemoryTarget(&memory, 10);
  Bytes data = Counting(13);
  pipe_.WriteUnpacked(data.data(), 8);
  pipe_.WriteUnpacked(data.data() + 8, 5);  // 2 bytes left: dropped whole
  EXPECT_EQ(Bytes(memory.Data(), memory.Data() + memory.Size()), Counting(8));
  EXPECT_EQ(pipe_.writtenSoFar, 13);
  EXPECT_EQ(pipe_.outputCrc, RunningCrc(data.data(), 13));
}

TEST_F(DataPipeTest, TestModeWritesNothingButKeepsTheCrcAndSkipCrcKeepsNone) {
  std::string outPath = files_.PathOf("out.bin");
  DiskFile out;
  ASSERT_TRUE(out.Create(outPath.c_str(), nullptr));
  Bytes data = Counting(40);
  pipe_.Reset();
  pipe_.SetFiles(nullptr, &out);
  pipe_.SetTestMode(true);
  pipe_.WriteUnpacked(data.data(), data.size());
  EXPECT_EQ(out.Length(), 0);
  EXPECT_EQ(pipe_.outputCrc, RunningCrc(data.data(), data.size()));

  pipe_.Reset();
  pipe_.SetFiles(nullptr, &out);
  pipe_.SetSkipCrc(true);
  pipe_.WriteUnpacked(data.data(), data.size());
  EXPECT_EQ(out.Length(), 40);
  EXPECT_EQ(pipe_.outputCrc, 0xFFFFFFFFu);
  out.Close();
}

TEST_F(DataPipeTest, TheStoredCopyWritesTheUnpackedSizeAndReadsAllPackedBytes) {
  OpenSource(Counting(100));
  pipe_.SetPackedSize(100);
  DynArray<uint8_t> memory;
  pipe_.SetMemoryTarget(&memory, 100);
  pipe_.CopyStored(60);
  EXPECT_EQ(pipe_.writtenSoFar, 60);
  EXPECT_EQ(Bytes(memory.Data(), memory.Data() + memory.Size()), Counting(60));
  EXPECT_EQ(archive_.Position(), 100);
}

TEST_F(DataPipeTest, DecryptionCoversTheLastChunkRoundedUpToSixteen) {
  const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  Bytes plain = Counting(32);
  Bytes cipher = testcrypto::EncryptWithPassword("pw", salt, plain);
  ASSERT_EQ(cipher.size(), 32u);
  OpenSource(cipher);
  pipe_.SetPackedSize(21);  // one whole block and 5 bytes of the next
  pipe_.SetDecryption(36, "pw", salt, true);
  ASSERT_NE(pipe_.decryptVersion, 0);
  // The bytes after the 21 read already hold the rest of the cipher text, as they would when the
  // unpacker's buffer still has them: decrypting 32 bytes gives the whole plain text back.
  uint8_t buffer[32];
  std::memcpy(buffer, cipher.data(), 32);
  ASSERT_EQ(pipe_.ReadPacked(buffer, 32), 21);
  EXPECT_EQ(Bytes(buffer, buffer + 32), plain);
}

TEST_F(DataPipeTest, DecryptionIsOffForVersionZeroAndForAnEmptyPassword) {
  pipe_.Reset();
  pipe_.SetDecryption(0, "pw", nullptr, false);
  EXPECT_EQ(pipe_.decryptVersion, 0);
  pipe_.SetDecryption(29, "", nullptr, false);
  EXPECT_EQ(pipe_.decryptVersion, 0);
  pipe_.SetDecryption(29, "pw", nullptr, false);
  EXPECT_EQ(pipe_.decryptVersion, 29);
}

TEST_F(DataPipeTest, ThePackedCrcCoversOnlyPartsThatContinueInTheNextVolume) {
  Bytes data = Counting(50);
  OpenSource(data);
  pipe_.SetPackedSize(50);
  uint8_t buffer[64];
  archive_.fileHeader.flags = 0;
  pipe_.ReadPacked(buffer, 20);
  EXPECT_EQ(pipe_.packedCrc, 0xFFFFFFFFu);
  archive_.fileHeader.flags = 0x0002;
  pipe_.ReadPacked(buffer, 30);
  EXPECT_EQ(pipe_.packedCrc, RunningCrc(data.data() + 20, 30));
}

TEST_F(DataPipeTest, EveryReadReportsProgressUnlessSwitchedOff) {
  OpenSource(Counting(100));
  pipe_.SetPackedSize(100);
  uint8_t buffer[32];
  pipe_.ReadPacked(buffer, 32);
  pipe_.ReadPacked(buffer, 32);
  EXPECT_EQ(app_.progressCalls, 2);
  pipe_.SetShowProgress(false);
  pipe_.ReadPacked(buffer, 32);
  EXPECT_EQ(app_.progressCalls, 2);
}

}  // namespace
