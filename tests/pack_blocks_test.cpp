// Blocks written by the maker, parsed by the archive reader: every field comes back as written,
// checksums pass, and the edges of sizes and times keep their meaning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "extract/RunPasswords.h"
#include "pack/ArchiveWriter.h"
#include "pack/HeaderCrypt.h"
#include "support/ArchiveFiles.h"
#include "support/ScriptedApp.h"

using namespace zebtest;

namespace {

// Builds archive blocks with the maker's functions, joins them into a small archive on disk and
// reads that back through Archive, so a field passes only when both sides agree on its place.
// BaseFile gives a plain stored entry, a test changes the fields it is about, Block turns the
// result into header bytes, and WriteArchive puts the marker and main block before them and the
// end block behind. Block makes the header alone, so a test that wants packed data must add those
// bytes itself. Some tests skip the reader and check the built bytes, or the builder's refusal,
// directly.
Bytes ToVector(const DynArray<uint8_t>& bytes) { return Bytes(bytes.Data(), bytes.Data() + bytes.Size()); }

class PackBlocks : public ::testing::Test {
 protected:
  // The encrypted header test expects exit code 0 from this reporter, so every test starts from a
  // reset one.
  void SetUp() override { Errors().Reset(); }

  // Marker, main block, the given blocks (sealed with `sealer` when given), end block.
  std::string WriteArchive(uint16_t mainFlags, const std::vector<Bytes>& blocks,
                           const HeaderSealer* sealer = nullptr) {
    Bytes out(kMarkerSize);
    GetArchiveMarker(out.data());
    DynArray<uint8_t> main, end, sealed;
    // The main block goes out unsealed even when a sealer is given: its flags tell the reader that
    // the headers behind it are encrypted.
    BuildMainBlock(mainFlags, kHeaderCryptVersion, main);
    Bytes mainBytes = ToVector(main);
    out.insert(out.end(), mainBytes.begin(), mainBytes.end());
    BuildEndBlock(0, end);
    std::vector<Bytes> all = blocks;
    // The end block joins the list so that it passes through the same sealing as the others; a
    // plain one behind sealed blocks would be decrypted into garbage.
    all.push_back(ToVector(end));
    for (const Bytes& block : all) {
      if (sealer == nullptr) {
        out.insert(out.end(), block.begin(), block.end());
        continue;
      }
      DynArray<uint8_t> raw;
      for (uint8_t b : block) raw.Push(b);
      // Each block is sealed on its own, and Seal replaces what `sealed` held, so one buffer
      // serves them all.
      sealer->Seal(raw, sealed);
      Bytes s = ToVector(sealed);
      out.insert(out.end(), s.begin(), s.end());
    }
    return files.Write("t.zeb", out);
  }

  // The second is odd on purpose: DOS time counts in steps of two seconds, so 17 comes back as 16
  // unless the extended time field is written too.
  static FileHeader BaseFile() {
    FileHeader h{};
    h.blockType = kBlockFile;
    h.hostSystem = kHostWindows;
    h.method = kMethodStored;
    h.unpackVersion = kUnpackVersionStored;
    h.attributes = 0x21;
    h.mtime.year = 2023;
    h.mtime.month = 7;
    h.mtime.day = 14;
    h.mtime.hour = 9;
    h.mtime.minute = 41;
    h.mtime.second = 17;
    h.dosTime = h.mtime.ToDosTime();
    return h;
  }

  static Bytes Block(const FileHeader& h, const std::string& name, uint64_t sizeHint = 0) {
    DynArray<uint8_t> out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(BuildEntryBlock(h, reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                                nullptr, 0, sizeHint, out));
    return ToVector(out);
  }

  ScriptedApp app;
  ArchiveFiles files;
};

TEST_F(PackBlocks, MainBlockLayout) {
  DynArray<uint8_t> main;
  BuildMainBlock(kMainSolid, 0, main);
  // Checksum in bytes 0 and 1, type in 2, flags in 3 and 4, size in 5 and 6, low byte first. The
  // checksum covers everything behind itself, here 13 - 2 = 11 bytes.
  ASSERT_EQ(main.Size(), 13u);
  EXPECT_EQ(main[2], kBlockMain);
  EXPECT_EQ(main[3] | main[4] << 8, kMainSolid);
  EXPECT_EQ(main[5] | main[6] << 8, 13);
  EXPECT_EQ(main[0] | main[1] << 8, HeaderChecksumOf(main.Data() + 2, 11));

  // The crypt version adds one byte at the end, which the checksum must cover as well: 14 - 2 = 12
  // bytes. Building into the same array replaces the earlier block.
  BuildMainBlock(kMainEncryptedHeaders | kMainCryptVersion, kHeaderCryptVersion, main);
  ASSERT_EQ(main.Size(), 14u);
  EXPECT_EQ(main[13], kHeaderCryptVersion);
  EXPECT_EQ(main[0] | main[1] << 8, HeaderChecksumOf(main.Data() + 2, 12));
}

TEST_F(PackBlocks, FileFieldsReadBack) {
  FileHeader h = BaseFile();
  h.flags = kFileSalt | kFileEncrypted | kFileSolid;
  h.totalPackedSize = 4096;
  h.totalUnpackedSize = 5000;
  h.dataCrc = 0xCAFEBABE;
  h.unpackVersion = 29;
  h.method = 0x33;
  for (int i = 0; i < 8; ++i) h.salt[i] = uint8_t(0xA0 + i);
  Bytes block = Block(h, "dir\\file.txt");
  // The header announces 4096 packed bytes, so that many must follow it, or the end block would
  // lie inside the entry's data.
  Bytes data(4096, 0x55);
  block.insert(block.end(), data.begin(), data.end());

  Archive archive;
  ASSERT_TRUE(archive.Open(WriteArchive(0, {block}).c_str()));
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  const FileHeader& r = archive.FileBlock();
  EXPECT_FALSE(archive.BrokenHeader());
  EXPECT_EQ(r.flags, h.flags);
  EXPECT_EQ(r.totalPackedSize, 4096u);
  EXPECT_EQ(r.totalUnpackedSize, 5000u);
  EXPECT_EQ(r.hostSystem, 2);
  EXPECT_EQ(r.dataCrc, 0xCAFEBABE);
  EXPECT_EQ(r.dosTime, h.dosTime);
  EXPECT_EQ(r.unpackVersion, 29);
  EXPECT_EQ(r.method, 0x33);
  EXPECT_EQ(r.attributes, 0x21u);
  EXPECT_STREQ(r.name, "dir\\file.txt");
  EXPECT_EQ(std::memcmp(r.salt, h.salt, 8), 0);
  // The distance to the next block is the header plus its packed data, and `block` holds both by
  // now.
  EXPECT_EQ(archive.NextBlockStart() - archive.BlockStart(), int64_t(block.size()));
}

// The odd second and the 100 ns remainder survive in the fewest bytes that hold them.
TEST_F(PackBlocks, ExtendedTimeKeepsSecondAndRemainder) {
  // The remainder loses its low zero bytes: 0x010000 keeps one byte, 0x0A0100 two, 0x030201 three.
  // 9999999 is the largest remainder below a full second and still fits three bytes.
  struct Case {
    uint32_t second, remainder;
    size_t extraBytes;  // after the 2-byte time flags
  } cases[] = {{16, 0, 0}, {17, 0, 0}, {17, 0x010000, 1}, {16, 0x0A0100, 2},
               {59, 0x030201, 3}, {58, 9999999, 3}};
  for (const Case& c : cases) {
    FileHeader h = BaseFile();
    h.flags = kFileExtendedTime;
    h.mtime.second = c.second;
    h.mtime.remainder = c.remainder;
    h.dosTime = h.mtime.ToDosTime();
    // BaseFile lacks the extended time flag, so the difference in size is the time field alone:
    // for 0x0A0100 that is 2 + 2 = 4 bytes.
    Bytes plain = Block(BaseFile(), "t");
    Bytes block = Block(h, "t");
    EXPECT_EQ(block.size(), plain.size() + 2 + c.extraBytes) << c.remainder;

    Archive archive;
    ASSERT_TRUE(archive.Open(WriteArchive(0, {block}).c_str()));
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
    EXPECT_FALSE(archive.BrokenHeader());
    const TimeRecord& m = archive.FileBlock().mtime;
    EXPECT_EQ(m.second, c.second) << c.remainder;
    EXPECT_EQ(m.remainder, c.remainder);
    EXPECT_EQ(m.minute, 41u);
    archive.Close();
  }
}

// 0xFFFFFFFF without the 64-bit fields would read as "size unknown"; it and everything larger
// take the high parts, anything below does not.
TEST_F(PackBlocks, SizesAtTheThirtyTwoBitEdge) {
  struct Case {
    uint64_t unpacked;
    bool large;
  } cases[] = {{0xFFFFFFFEull, false}, {0xFFFFFFFFull, true}, {0x123456789ull, true}};
  for (const Case& c : cases) {
    FileHeader h = BaseFile();
    h.totalUnpackedSize = c.unpacked;
    h.totalPackedSize = 0;
    Bytes block = Block(h, "big");
    Archive archive;
    ASSERT_TRUE(archive.Open(WriteArchive(0, {block}).c_str()));
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
    // The test never sets this flag. The builder has to add it from the size, and only from
    // 0xFFFFFFFF upward.
    EXPECT_EQ((archive.FileBlock().flags & kFileLargeSizes) != 0, c.large) << c.unpacked;
    EXPECT_EQ(archive.FileBlock().totalUnpackedSize, c.unpacked);
    archive.Close();
  }
  // The hint gives every part of a split entry the header size of the whole.
  FileHeader h = BaseFile();
  h.totalUnpackedSize = 10;
  // Ten bytes need no high parts, but the hint of 4 GiB forces them in: four bytes each for the
  // packed and the unpacked size, hence 8.
  EXPECT_EQ(Block(h, "part", 0x100000000ull).size(), Block(h, "part").size() + 8);
}

TEST_F(PackBlocks, ServiceBlocksRefuseFieldsTheReaderWouldMisplace) {
  FileHeader h = BaseFile();
  h.blockType = kBlockService;
  DynArray<uint8_t> out;
  const uint8_t name[] = {'C', 'M', 'T'};
  // The plain block is accepted first, so the refusals below can only come from the one field
  // changed each time.
  EXPECT_TRUE(BuildEntryBlock(h, name, 3, nullptr, 0, 0, out));
  h.flags = kFileExtendedTime;
  EXPECT_FALSE(BuildEntryBlock(h, name, 3, nullptr, 0, 0, out));
  // Cleared again so that the size alone causes the next refusal.
  h.flags = 0;
  h.totalUnpackedSize = 0x100000000ull;
  EXPECT_FALSE(BuildEntryBlock(h, name, 3, nullptr, 0, 0, out));
}

// Sealed headers decrypt under the archive password; the end block too, so the walk ends
// cleanly, and every checksum holds over the decrypted bytes.
TEST_F(PackBlocks, EncryptedHeadersReadWithThePassword) {
  HeaderSealer sealer;
  ASSERT_TRUE(sealer.Enable("a password that is long enough to matter", kHeaderCryptVersion >= 36));
  FileHeader a = BaseFile(), b = BaseFile();
  // Matches the three bytes spliced in below; the reader skips this many to reach the sealed
  // header of the folder.
  a.totalPackedSize = 3;
  b.flags = kFileDirectoryMask;
  b.attributes = 0x10;
  std::vector<Bytes> blocks = {Block(a, "a.txt"), Block(b, "folder")};
  std::string path = WriteArchive(kMainEncryptedHeaders | kMainCryptVersion, blocks, &sealer);
  // The packed data of a.txt follows its sealed header: splice it in.
  {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    // The main block takes 14 bytes here because of its crypt version byte. SealedSize counts the
    // salt and the padding too: a 37-byte header would take 8 + 48 = 56 bytes.
    size_t afterA = kMarkerSize + 14 + sealer.SealedSize(blocks[0].size());
    bytes.insert(bytes.begin() + afterA, {'x', 'y', 'z'});
    path = files.Write("t2.zeb", bytes);
  }

  Password password;
  password.Set("a password that is long enough to matter");
  RunPasswords passwords(password);
  Archive archive(&passwords);
  ASSERT_TRUE(archive.Open(path.c_str()));
  ASSERT_TRUE(archive.HeadersEncrypted());
  std::vector<std::string> names;
  // The folder is a file block with the directory flag, so both names are collected. The end block
  // stops the loop before a skip, which leaves its type to be checked below.
  while (archive.ReadBlock() > 0 && archive.BlockType() != kBlockEnd) {
    if (archive.BlockType() == kBlockFile) names.push_back(archive.FileBlock().name);
    archive.SkipToNextBlock();
  }
  EXPECT_EQ(archive.BlockType(), kBlockEnd);
  EXPECT_FALSE(archive.BrokenHeader());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "folder"}));
  EXPECT_EQ(Errors().exitCode, 0);
}

}  // namespace
