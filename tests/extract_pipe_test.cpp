// The byte path of one entry on its own: the entry reader's packed-size limit, decryption in
// place rounded up to whole cipher blocks and the packed CRC of split parts; the pipe's memory
// target, its output without a file or without a CRC, the stored copy, and progress.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "extract/DataPipe.h"
#include "platform/Crc32.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"
#include "support/TestCrypto.h"

namespace {

using zebtest::Bytes;
using zebtest::Entry;

// Each byte holds its own index, wrapping after 255, so shifted or missing data shows up in a
// comparison.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// Starts from 0xFFFFFFFF, the value the pipe's CRC fields hold before any data, so results compare
// directly with those fields.
uint32_t RunningCrc(const uint8_t* data, size_t size) { return Crc32(0xFFFFFFFFu, data, size); }

// A stored entry whose packed data is `data` as it stands in the archive.
Entry RawEntry(const std::string& name, const Bytes& data) {
  Entry entry = Entry::File(name, "");
  entry.data = data;
  entry.dataCrc = ~RunningCrc(data.data(), data.size());
  return entry;
}

class DataPipeTest : public ::testing::Test {
 protected:
  DataPipeTest() : pipe_(control_) { InitCrc32Table(); }

  // Opens an archive of `entries` and reads up to the first file block.
  void OpenArchive(const std::vector<Entry>& entries) {
    path_ = files_.Write("t" + std::to_string(++written_) + ".zeb", zebtest::SimpleArchive(entries));
    ASSERT_TRUE(archive_.Open(path_.c_str()));
    ASSERT_GT(archive_.FindBlock(kBlockFile), 0u);
  }
  int64_t DataStart() { return archive_.NextBlockStart() - static_cast<int64_t>(archive_.FileBlock().totalPackedSize); }

  ScriptedApp app_;
  zebtest::ArchiveFiles files_;
  std::string path_;
  int written_ = 0;
  Archive archive_;
  ApplicationControl control_;
  DataPipe pipe_;
};

TEST_F(DataPipeTest, ReadingStopsAtThePackedSize) {
  OpenArchive({RawEntry("ten", Counting(10)), Entry::File("after", std::string(90, 'a'))});
  EntryReader reader(archive_);
  reader.OpenData(nullptr);
  const int64_t start = DataStart();
  uint8_t buffer[64] = {};
  ASSERT_EQ(reader.ReadPacked(buffer, 64), 10);
  EXPECT_EQ(Bytes(buffer, buffer + 10), Counting(10));
  EXPECT_EQ(reader.ReadPacked(buffer, 64), 0);
  // Progress counts from the entry's block: the bytes read of its data.
  EXPECT_EQ(reader.VolumePosition(), static_cast<uint64_t>(archive_.BlockStart()) + 10u);
  EXPECT_EQ(archive_.Position(), start + 10);
}

TEST_F(DataPipeTest, AClosedSourceGivesMinusOne) {
  OpenArchive({RawEntry("data", Counting(50))});
  EntryReader reader(archive_);
  reader.OpenData(nullptr);
  archive_.Close();
  uint8_t buffer[16];
  EXPECT_EQ(reader.ReadPacked(buffer, 16), -1);
}

TEST_F(DataPipeTest, TheMemoryTargetDropsAChunkThatDoesNotFitWhole) {
  OpenArchive({RawEntry("data", Counting(1))});
  EntryReader reader(archive_);
  DynArray<uint8_t> memory;
  pipe_.Start(reader, nullptr);
  pipe_.KeepInMemory(&memory, 10);
  Bytes data = Counting(13);
  pipe_.WriteUnpacked(data.data(), 8);
  pipe_.WriteUnpacked(data.data() + 8, 5);  // 2 bytes left: dropped whole
  EXPECT_EQ(Bytes(memory.Data(), memory.Data() + memory.Size()), Counting(8));
  EXPECT_EQ(pipe_.Written(), 13u);
  EXPECT_EQ(pipe_.Crc(), ~RunningCrc(data.data(), 13));
}

TEST_F(DataPipeTest, NoTargetWritesNothingButKeepsTheCrcAndNoCrcKeepsNone) {
  OpenArchive({RawEntry("data", Counting(1))});
  EntryReader reader(archive_);
  std::string outPath = files_.PathOf("out.bin");
  DiskFile out;
  ASSERT_TRUE(out.Create(outPath.c_str(), nullptr));
  Bytes data = Counting(40);
  pipe_.Start(reader, nullptr);
  pipe_.WriteUnpacked(data.data(), data.size());
  EXPECT_EQ(out.Length(), 0);
  EXPECT_EQ(pipe_.Crc(), ~RunningCrc(data.data(), data.size()));

  pipe_.Start(reader, &out, false);
  pipe_.WriteUnpacked(data.data(), data.size());
  EXPECT_EQ(out.Length(), 40);
  EXPECT_EQ(pipe_.Crc(), 0u) << "the CRC stays at its start";
  out.Close();
}

TEST_F(DataPipeTest, TheStoredCopyWritesTheUnpackedSizeAndReadsAllPackedBytes) {
  OpenArchive({RawEntry("data", Counting(100)), Entry::File("after", "a")});
  EntryReader reader(archive_);
  reader.OpenData(nullptr);
  const int64_t start = DataStart();
  DynArray<uint8_t> memory;
  pipe_.Start(reader, nullptr);
  pipe_.KeepInMemory(&memory, 100);
  pipe_.CopyStored(60, false);
  EXPECT_EQ(pipe_.Written(), 60u);
  EXPECT_EQ(Bytes(memory.Data(), memory.Data() + memory.Size()), Counting(60));
  EXPECT_EQ(archive_.Position(), start + 100);
}

TEST_F(DataPipeTest, DecryptionCoversTheLastChunkRoundedUpToSixteen) {
  const std::array<uint8_t, 8> salt = {9, 8, 7, 6, 5, 4, 3, 2};
  Bytes plain = Counting(32);
  Bytes cipher = testcrypto::EncryptWithPassword("pw", salt.data(), plain);
  ASSERT_EQ(cipher.size(), 32u);
  // One whole block and 5 bytes of the next are the entry's; the rest of the cipher text stands
  // behind them in the file.
  Entry entry = RawEntry("secret", cipher);
  entry.flags = kFileEncrypted;
  entry.salt = salt;
  entry.unpackVersion = 36;
  entry.packedSize = 21;
  OpenArchive({entry});
  EntryReader reader(archive_);
  reader.OpenData("pw");
  ASSERT_TRUE(reader.Decrypting());
  // The bytes after the 21 read already hold the rest of the cipher text, as they would when the
  // unpacker's buffer still has them: decrypting 32 bytes gives the whole plain text back.
  uint8_t buffer[32];
  std::memcpy(buffer, cipher.data(), 32);
  ASSERT_EQ(reader.ReadPacked(buffer, 32), 21);
  EXPECT_EQ(Bytes(buffer, buffer + 32), plain);
}

TEST_F(DataPipeTest, DecryptionIsOnOnlyForAnEncryptedEntryWithAPassword) {
  Entry secret = RawEntry("secret", Counting(16));
  secret.flags = kFileEncrypted;
  struct Case {
    bool encrypted;
    const char* password;
    bool decrypting;
  };
  const Case cases[] = {
      {false, "pw", false}, {true, "", false}, {true, nullptr, false}, {true, "pw", true},
  };
  for (const Case& c : cases) {
    OpenArchive({c.encrypted ? secret : RawEntry("plain", Counting(16))});
    EntryReader reader(archive_);
    reader.OpenData(c.password);
    EXPECT_EQ(reader.Decrypting(), c.decrypting)
        << c.encrypted << " " << (c.password != nullptr ? c.password : "(none)");
  }
}

TEST_F(DataPipeTest, ThePackedCrcCoversOnlyPartsThatContinueInTheNextVolume) {
  Bytes data = Counting(50);
  Entry whole = RawEntry("whole", data);
  Entry part = RawEntry("part", data);
  part.flags = kFileSplitAfter;
  for (const Entry& entry : {whole, part}) {
    OpenArchive({entry});
    EntryReader reader(archive_);
    reader.OpenData(nullptr);
    uint8_t buffer[64];
    ASSERT_EQ(reader.ReadPacked(buffer, 30), 30);
    const bool split = (entry.flags & kFileSplitAfter) != 0;
    EXPECT_EQ(reader.PartCrc(), split ? RunningCrc(data.data(), 30) : 0xFFFFFFFFu) << entry.name;
  }
}

TEST_F(DataPipeTest, EveryReadReportsProgressUnlessSwitchedOff) {
  OpenArchive({RawEntry("data", Counting(100))});
  EntryReader reader(archive_);
  reader.OpenData(nullptr);
  control_.ShowProgressOf(&reader);
  pipe_.Start(reader, nullptr);
  uint8_t buffer[32];
  pipe_.ReadPacked(buffer, 32);
  pipe_.ReadPacked(buffer, 32);
  EXPECT_EQ(app_.progressCalls, 2);
  control_.ShowProgressOf(nullptr);
  pipe_.ReadPacked(buffer, 32);
  EXPECT_EQ(app_.progressCalls, 2);
}

}  // namespace
