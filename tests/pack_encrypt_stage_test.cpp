// The encryption stage against the entry encryptor used directly: the same bytes for the same
// key whatever the sizes and pieces, failures of the sink reported and forgotten per pass, and
// whole maker runs with and without the stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/EncryptStage.h"
#include "pack/HeaderCrypt.h"
#include "pack/TemporaryNames.h"
#include "support/PackFixture.h"

namespace {

using zebtest::Tree;

constexpr size_t kSlot = EncryptStage::kSlotSize;

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  const std::string bytes = zebtest::RandomBytes(size, seed);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Collects what reaches it; with `failAt` set, the Nth piece (from 1) and all later ones fail.
struct Collect : EntryEncryptor::Sink {
  bool Take(const uint8_t* data, size_t size) override {
    if (failAt != 0 && ++takes >= failAt) return false;
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
  int failAt = 0;
  int takes = 0;
};

// Hands `plain` to `write` in pieces of random sizes up to `largest`.
template <typename Write>
bool InPieces(const std::vector<uint8_t>& plain, size_t largest, uint32_t seed, Write write) {
  std::mt19937 random(seed);
  for (size_t at = 0; at < plain.size();) {
    size_t n = std::min<size_t>(plain.size() - at, 1 + random() % largest);
    if (!write(plain.data() + at, n)) return false;
    at += n;
  }
  return true;
}

// The serial encryptor's bytes for `plain` under the encryptor's current key.
std::vector<uint8_t> Serial(EntryEncryptor& encryptor, const std::vector<uint8_t>& plain) {
  encryptor.Restart();
  Collect out;
  EXPECT_TRUE(encryptor.Write(plain.data(), plain.size(), out));
  EXPECT_TRUE(encryptor.Finish(out));
  return out.bytes;
}

class PackEncryptStage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(encryptor.Begin("stage password", salt)); }
  EntryEncryptor encryptor;
  uint8_t salt[kSaltSize];
};

TEST_F(PackEncryptStage, GivesTheSerialBytesAtEverySizeAroundTheSlots) {
  const size_t sizes[] = {0, 1, 15, 16, 17, kSlot - 1, kSlot, kSlot + 1, 2 * kSlot, 3 * kSlot + 5};
  const size_t largest[] = {1, 700, 3 * kSlot};
  for (size_t size : sizes) {
    const std::vector<uint8_t> plain = Random(size, static_cast<uint32_t>(size));
    const std::vector<uint8_t> expected = Serial(encryptor, plain);
    for (size_t piece : largest) {
      if (piece == 1 && size > 4096) continue;  // byte by byte only where it stays quick
      SCOPED_TRACE(::testing::Message() << size << " bytes in pieces up to " << piece);
      encryptor.Restart();
      Collect staged;
      EncryptStage stage(encryptor, staged);
      ASSERT_TRUE(InPieces(plain, piece, 5, [&](const uint8_t* p, size_t n) { return stage.Write(p, n); }));
      ASSERT_TRUE(stage.Finish());
      EXPECT_EQ(staged.bytes, expected);
    }
  }
}

TEST_F(PackEncryptStage, OneStageServesEntryAfterEntry) {
  Collect staged;
  EncryptStage stage(encryptor, staged);
  for (uint32_t entry = 0; entry < 4; ++entry) {
    const std::vector<uint8_t> plain = Random(entry * kSlot + 100 * entry + 3, entry);
    const std::vector<uint8_t> expected = Serial(encryptor, plain);
    encryptor.Restart();
    staged.bytes.clear();
    ASSERT_TRUE(stage.Write(plain.data(), plain.size()));
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(staged.bytes, expected) << "entry " << entry;
  }
}

// A write failing on the worker reaches the caller by the next hand-over or by Finish; after
// Settle the next pass is whole again.
TEST_F(PackEncryptStage, AFailedWriteIsReportedAndTheNextPassStartsClean) {
  const std::vector<uint8_t> plain = Random(4 * kSlot + 9, 11);
  const std::vector<uint8_t> expected = Serial(encryptor, plain);
  // The encryptor hands its sink pieces of 256 KiB: the 2nd fails inside the first slot, the
  // 9th inside the third, the 17th only with the last bytes, at Finish.
  for (int failAt : {2, 9, 17}) {
    SCOPED_TRACE(failAt);
    encryptor.Restart();
    Collect sink;
    sink.failAt = failAt;
    EncryptStage stage(encryptor, sink);
    bool written = stage.Write(plain.data(), plain.size());
    bool finished = written && stage.Finish();
    EXPECT_FALSE(finished);
    EXPECT_LT(sink.bytes.size(), expected.size());
    stage.Settle();
    sink.failAt = 0;
    sink.bytes.clear();
    encryptor.Restart();
    ASSERT_TRUE(stage.Write(plain.data(), plain.size()));
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(sink.bytes, expected);
  }
}

// A pass given up halfway (a trial that lost, a file stored after all) leaves nothing behind.
TEST_F(PackEncryptStage, SettleDropsAnAbandonedPass) {
  const std::vector<uint8_t> plain = Random(3 * kSlot + 77, 3);
  const std::vector<uint8_t> expected = Serial(encryptor, plain);
  Collect sink;
  EncryptStage stage(encryptor, sink);
  encryptor.Restart();
  ASSERT_TRUE(stage.Write(plain.data(), 2 * kSlot + 500));
  stage.Settle();
  sink.bytes.clear();
  encryptor.Restart();
  ASSERT_TRUE(stage.Write(plain.data(), plain.size()));
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(sink.bytes, expected);
}

// ---- Whole maker runs ---------------------------------------------------------------------

struct StageRun {
  const char* label;
  int level;
  bool stage;
};

// Sets the stage as the test's parameter says, and back as it was afterwards.
template <typename Param>
class StageFixture : public zebtest::PackFixture, public ::testing::WithParamInterface<Param> {
 protected:
  virtual bool StageWanted() const = 0;
  void SetUp() override {
    PackFixture::SetUp();
    stageBefore_ = EncryptStageInUse();
    UseEncryptStage(StageWanted());
  }
  void TearDown() override {
    UseEncryptStage(stageBefore_);
    PackFixture::TearDown();
  }

 private:
  bool stageBefore_ = false;
};

class PackEncryptStageRun : public StageFixture<StageRun> {
 protected:
  bool StageWanted() const override { return GetParam().stage; }
};

TEST_P(PackEncryptStageRun, EncryptedArchivesRoundTrip) {
  const Tree files = {{"big.bin", zebtest::RandomBytes(3 * kSlot + 123, 1)},
                      {"text.txt", zebtest::CompressibleText(5 * kSlot / 2, 2)},
                      {"small.txt", "a few bytes"},
                      {"empty.txt", ""}};
  MakeSource(files);
  zebtest::PackSettings settings;
  settings.level = GetParam().level;
  settings.password = "run password";
  ASSERT_EQ(Pack(settings, "enc.zeb", {"big.bin", "text.txt", "small.txt", "empty.txt"}), 0)
      << ::testing::PrintToString(packLog.errors);
  for (const FileHeader& header : ReadHeaders(ArchivePath("enc.zeb"), "run password")) {
    EXPECT_NE(header.flags & kFileEncrypted, 0) << header.name;
  }
  Password password;
  password.Set("run password");
  ExtractionRequest request;
  request.password = &password;
  EXPECT_EQ(Extract(ArchivePath("enc.zeb"), request), 0);
  EXPECT_EQ(Extracted(), files);
}

INSTANTIATE_TEST_SUITE_P(Pack, PackEncryptStageRun,
                         ::testing::Values(StageRun{"StoredStaged", 0, true},
                                           StageRun{"StoredSerial", 0, false},
                                           StageRun{"PackedStaged", 3, true},
                                           StageRun{"PackedSerial", 3, false}),
                         [](const ::testing::TestParamInfo<StageRun>& info) {
                           return std::string(info.param.label);
                         });

class PackEncryptStageFailure : public StageFixture<bool> {
 protected:
  bool StageWanted() const override { return GetParam(); }
};

// An entry larger than the spool's memory whose overflow file cannot be made (a folder holds
// its name): the run fails naming the file, with or without the stage, and leaves no archive.
TEST_P(PackEncryptStageFailure, ASpoolThatCannotBeWrittenFailsTheRunAndLeavesNoArchive) {
  std::string huge((32u << 20) + kSlot + 5, 0);
  uint32_t x = 1;
  for (char& c : huge) c = static_cast<char>(x = x * 1103515245u + 12345u, x >> 24);
  MakeSource({{"huge.bin", huge}});
  // The run's temporary names carry a random tag; fixed here so that a folder can take the name.
  FixTemporaryTag("0badc0de");
  std::filesystem::create_directories(archives / "enc.zeb.0badc0de.spool.zebtmp");
  zebtest::PackSettings settings;
  settings.password = "run password";
  EXPECT_NE(Pack(settings, "enc.zeb", {"huge.bin"}), 0);
  FixTemporaryTag(nullptr);
  ASSERT_FALSE(packLog.errors.empty());
  EXPECT_EQ(packLog.errors[0], "Cannot write the temporary data of huge.bin");
  EXPECT_FALSE(std::filesystem::exists(archives / "enc.zeb"));
}

INSTANTIATE_TEST_SUITE_P(Pack, PackEncryptStageFailure, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Staged" : "Serial");
                         });

}  // namespace
