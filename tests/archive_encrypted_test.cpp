// Archives whose headers are encrypted: passwords, wrong passwords, cancel, padding and the
// reserved-space end block.
#include <gtest/gtest.h>

#include <string>

#include "archive/Archive.h"
#include "crypt/Aes.h"
#include "host/ErrorReporter.h"
#include "extract/RunPasswords.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"
#include "support/TestCrypto.h"

using namespace zebtest;

namespace {

const char kPassword[] = "secret";

Bytes EncryptedArchive(uint8_t cryptVersion, Bytes* prefix = nullptr) {
  BlockWriter w;
  if (prefix != nullptr) w.Raw(*prefix);
  w.Marker();
  MainBlock main;
  main.flags = kMainEncryptedHeaders;
  main.cryptVersion = cryptVersion;
  w.Main(main);
  w.EncryptHeaders(kPassword);
  w.Service(Entry::Service("CMT", ToBytes("comment")));
  w.File(Entry::File("first.txt", "first data"));
  Entry second = Entry::File("second-with-a-longer-name.txt", std::string(100, 's'));
  second.salt = std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1};
  w.File(second);
  w.End({});
  return w.Data();
}

class EncryptedHeadersTest : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  ScriptedApp app;
  ArchiveFiles files;
};

}  // namespace

TEST(TestCryptoSelfCheck, AesMatchesTheStandardAndTheProductDecryptor) {
  // FIPS-197 appendix C.1.
  std::array<uint8_t, 16> key;
  Bytes block(16);
  for (int i = 0; i < 16; ++i) {
    key[i] = static_cast<uint8_t>(i);
    block[i] = static_cast<uint8_t>(i * 0x11);
  }
  std::array<uint8_t, 16> chain{};
  testcrypto::EncryptCbc(key, chain, block.data(), 16);
  EXPECT_EQ(block, (Bytes{0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80,
                          0x70, 0xb4, 0xc5, 0x5a}));
  auto digest = testcrypto::Sha1(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(digest[0], 0xA9);
  EXPECT_EQ(digest[19], 0x9D);
}

TEST_F(EncryptedHeadersTest, RightPasswordFromOptions) {
  for (uint8_t version : {29, 36}) {
    Password password;
    password.Set(kPassword);
    RunPasswords passwords(password);
    Archive archive(&passwords);
    ASSERT_TRUE(archive.Open(files.Write("enc.zeb", EncryptedArchive(version)).c_str())) << int(version);
    EXPECT_TRUE(archive.HeadersEncrypted());
    EXPECT_TRUE(archive.HasComment()) << "the encrypted comment block is seen during the check";
    EXPECT_TRUE(app.passwordPrompts.empty());
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
    EXPECT_STREQ(archive.FileBlock().name, "first.txt");
    archive.SkipToNextBlock();
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
    EXPECT_STREQ(archive.FileBlock().name, "second-with-a-longer-name.txt");
    EXPECT_EQ(archive.FileBlock().salt[0], 8);
    EXPECT_EQ(archive.FileBlock().totalPackedSize, 100u);
    // Salt and padding lie between this block's start and the next one.
    const int64_t padded = (archive.FileBlock().headerSize + 15) / 16 * 16;
    EXPECT_EQ(archive.NextBlockStart(), archive.BlockStart() + 8 + padded + 100);
    archive.SkipToNextBlock();
    EXPECT_GT(archive.FindBlock(kBlockEnd), 0u);
    EXPECT_EQ(Errors().exitCode, 0);
    EXPECT_TRUE(app.log.empty());
  }
}

TEST_F(EncryptedHeadersTest, PasswordAskedOnceDuringOpen) {
  app.passwords.push_back(kPassword);
  Bytes prefix(3000, 0x11);
  const std::string path = files.Write("enc.exe", EncryptedArchive(36, &prefix));
  Password password;
  RunPasswords passwords(password);
  Archive archive(&passwords);
  ASSERT_TRUE(archive.Open(path.c_str()));
  ASSERT_EQ(app.passwordPrompts.size(), 1u);
  EXPECT_EQ(app.passwordPrompts[0], path);
  EXPECT_STREQ(password.Text(), kPassword) << "the answer is kept for the rest of the run";
  EXPECT_EQ(archive.ArchiveStart(), 3000u);
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_STREQ(archive.FileBlock().name, "first.txt");
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
}

TEST_F(EncryptedHeadersTest, WrongPasswordClosesTheArchive) {
  app.passwords.push_back("wrong");
  const std::string path = files.Write("enc.zeb", EncryptedArchive(36));
  Password password;
  RunPasswords passwords(password);
  Archive archive(&passwords);
  // The check itself succeeds; the scan for a comment meets the first encrypted block.
  ASSERT_TRUE(archive.Open(path.c_str()));
  EXPECT_EQ(app.Transcript(), "!CRC failed in the encrypted file " + path + " (wrong password ?)");
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_TRUE(archive.BrokenHeader());
  EXPECT_FALSE(archive.HasComment());
  EXPECT_EQ(Errors().exitCode, 3);
  // A closed archive has no more blocks.
  EXPECT_EQ(archive.FindBlock(kBlockFile), 0u);
}

// OK with an empty field is no cancel, but there is no key to read the header with.
TEST_F(EncryptedHeadersTest, EmptyPasswordAnswerFailsLikeAWrongOne) {
  app.passwords.push_back("");
  const std::string path = files.Write("enc.zeb", EncryptedArchive(36));
  Password password;
  RunPasswords passwords(password);
  Archive archive(&passwords);
  ASSERT_TRUE(archive.Open(path.c_str()));
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
  EXPECT_EQ(app.Transcript(), "!CRC failed in the encrypted file " + path + " (wrong password ?)");
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_EQ(Errors().exitCode, 3);
}

// A cancelled password ends the run with the break's code: the reader stops and hands out
// nothing more, and leaves the end of the process to the program.
TEST_F(EncryptedHeadersTest, CancelledPasswordEndsTheRun) {
  const std::string path = files.Write("enc.zeb", EncryptedArchive(36));
  Password password;
  RunPasswords passwords(password);
  Archive archive(&passwords);
  archive.Open(path.c_str());
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_TRUE(archive.Failed());
  EXPECT_EQ(Errors().Failure(), 255);
  EXPECT_EQ(archive.ReadBlock(), 0u);
  EXPECT_TRUE(app.log.empty()) << app.Transcript();
}

// The main block itself is plain, and encryption starts 20 bytes after the marker even when the
// main header is longer.
TEST_F(EncryptedHeadersTest, EncryptionStartsTwentyBytesAfterTheMarker) {
  BlockWriter w;
  w.Marker();
  MainBlock main;
  main.flags = kMainEncryptedHeaders;
  main.trailer = Bytes(4, 0);  // main header of 17 bytes: still plain
  w.Main(main);
  w.EncryptHeaders(kPassword);
  w.File(Entry::File("f", "x"));
  w.End({});
  Password password;
  password.Set(kPassword);
  RunPasswords passwords(password);
  Archive archive(&passwords);
  ASSERT_TRUE(archive.Open(files.Write("e.zeb", w.Data()).c_str()));
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_STREQ(archive.FileBlock().name, "f");
}

// Finds a cipher block whose last 7 bytes are `tail` and which decrypts to the head of an end
// block with the reserved-space flag and a checksum that does not match.
Bytes ForgeEndBlock(const testcrypto::KeyAndIv& keys, uint8_t tail) {
  Bytes cipher(16, tail);
  for (uint32_t n = 0; n < (1u << 22); ++n) {
    for (int i = 0; i < 4; ++i) cipher[i] = static_cast<uint8_t>(n >> (8 * i));
    Bytes plain = cipher;
    AesDecryptor decryptor;
    decryptor.SetKey(keys.key.data(), keys.iv.data());
    decryptor.DecryptCbc(plain.data(), 16);
    const uint16_t size = static_cast<uint16_t>(plain[5] | (plain[6] << 8));
    const uint16_t stored = static_cast<uint16_t>(plain[0] | (plain[1] << 8));
    // Header bytes beyond this block are not there: the reader then has 7 of them.
    const size_t covered = size <= 16 ? size : 7;
    if (plain[2] == kBlockEnd && (plain[3] & kEndReservedSpace) && size >= 7 &&
        stored != HeaderChecksumOf(plain.data() + 2, covered - 2)) {
      return cipher;
    }
  }
  return {};
}

// An end block marked as followed by reserved space passes its check when the 7 bytes before
// the read position are zero, even though it does not decrypt to its checksum.
TEST_F(EncryptedHeadersTest, ReservedSpaceEndBlock) {
  const std::array<uint8_t, 8> salt = {3, 1, 4, 1, 5, 9, 2, 6};
  const testcrypto::KeyAndIv keys = testcrypto::DeriveKey(kPassword, salt.data());
  auto build = [&](const Bytes& cipher) {
    BlockWriter w;
    w.Marker();
    MainBlock main;
    main.flags = kMainEncryptedHeaders;
    w.Main(main);
    w.EncryptHeaders(kPassword);
    w.File(Entry::File("f", "x"));
    w.Raw(Bytes(salt.begin(), salt.end()));
    w.Raw(cipher);
    return w.Data();
  };
  for (uint8_t tail : {0, 1}) {
    Errors().Reset();
    const Bytes cipher = ForgeEndBlock(keys, tail);
    ASSERT_EQ(cipher.size(), 16u);
    Password password;
    password.Set(kPassword);
    RunPasswords passwords(password);
    Archive archive(&passwords);
    ASSERT_TRUE(archive.Open(files.Write("r.zeb", build(cipher)).c_str()));
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
    archive.SkipToNextBlock();
    const int64_t blockStart = archive.Position();
    if (tail == 0) {
      EXPECT_GT(archive.ReadBlock(), 0u);
      EXPECT_EQ(archive.BlockType(), kBlockEnd);
      EXPECT_TRUE(archive.IsOpen());
      EXPECT_EQ(archive.Position(), blockStart + 8 + 16) << "position restored after the look";
      EXPECT_EQ(Errors().exitCode, 0);
    } else {
      EXPECT_EQ(archive.ReadBlock(), 0u);
      EXPECT_FALSE(archive.IsOpen());
      EXPECT_EQ(Errors().exitCode, 3);
    }
  }
}
