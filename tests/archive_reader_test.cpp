// Reading blocks: field parsing, names, times, sizes, checksums and the failure table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"

using namespace zebtest;

namespace {

const char kBadArchive[] = "The archive is either in unknown format or damaged";

class ArchiveReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }

  // Opens `bytes` written to a file; the archive is left positioned after the main block.
  // Every archive gets a file of its own: an earlier one may still be open, and Windows does
  // not let an open file be replaced.
  bool OpenBytes(Archive& archive, const Bytes& bytes) {
    path = files.Write("t" + std::to_string(++written) + ".zeb", bytes);
    return archive.Open(path.c_str());
  }

  // Opens an archive of marker, main block and `entries`, then reads the first file block.
  // The check in Open already reads up to the first file block; what it reported is dropped so
  // that tests see what this read reports.
  void ReadFirstFile(Archive& archive, const std::vector<Entry>& entries) {
    ASSERT_TRUE(OpenBytes(archive, SimpleArchive(entries)));
    Forget();
    ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  }

  void Forget() {
    app.log.clear();
    Errors().Reset();
  }

  ScriptedApp app;
  ArchiveFiles files;
  std::string path;
  int written = 0;
};

}  // namespace

TEST_F(ArchiveReaderTest, FileBlockFields) {
  Entry e = Entry::File("dir/sub\\f.txt", "0123456789");
  e.hostSystem = 0;
  e.dosTime = 0x58A56A4F;
  e.unpackVersion = 36;
  e.attributes = 0x21;
  e.flags = 0x0010;
  Archive archive;
  ReadFirstFile(archive, {e});
  const FileHeader& h = archive.FileBlock();
  EXPECT_STREQ(h.name, "dir\\sub\\f.txt");
  EXPECT_EQ(h.wideName[0], 0);
  EXPECT_EQ(h.totalPackedSize, 10u);
  EXPECT_EQ(h.totalUnpackedSize, 10u);
  EXPECT_EQ(h.dataCrc, Crc32Of(ToBytes("0123456789")));
  EXPECT_EQ(h.unpackVersion, 36);
  EXPECT_EQ(h.method, 0x30);
  EXPECT_EQ(h.attributes, 0x21u);
  EXPECT_EQ(h.hostSystem, 0);
  EXPECT_EQ(h.flags & 0x0010, 0x0010);
  EXPECT_EQ(h.mtime.year, 2024u);
  EXPECT_EQ(h.mtime.month, 5u);
  EXPECT_EQ(h.mtime.day, 5u);
  EXPECT_EQ(h.mtime.hour, 13u);
  EXPECT_EQ(h.mtime.minute, 18u);
  EXPECT_EQ(h.mtime.second, 30u);
  EXPECT_FALSE(h.ctime.IsSet());
  EXPECT_FALSE(archive.BrokenHeader());
  EXPECT_EQ(archive.NextBlockStart(), archive.BlockStart() + h.headerSize + 10);
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchiveReaderTest, WalksEveryBlockKind) {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.Unknown(0x77, 0x8000, {1, 2, 3}, Bytes(1000, 0x33));
  w.Unknown(0x78, 0x0000, {4, 5});
  w.Unknown(0x76, 0x8000, {}, Bytes(10, 0));  // old signature: stepped over like unknown ones
  w.File(Entry::File("one", "1"));
  w.Service(Entry::Service("STM", ToBytes("stream")));
  w.File(Entry::Folder("folder"));
  EndBlock end;
  end.dataCrc = 0x12345678;
  end.volumeNumber = 3;
  end.flags = 0x0001;
  size_t endAt = w.End(end);
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, w.Data()));
  std::vector<uint8_t> types;
  while (archive.ReadBlock() != 0) {
    types.push_back(archive.BlockType());
    if (archive.BlockType() == kBlockEnd) break;
    archive.SkipToNextBlock();
  }
  EXPECT_EQ(types, (std::vector<uint8_t>{0x77, 0x78, 0x76, 0x74, 0x7A, 0x74, 0x7B}));
  EXPECT_EQ(archive.BlockStart(), static_cast<int64_t>(endAt));
  EXPECT_EQ(archive.EndFlags(), 0x000B);
  EXPECT_TRUE(archive.IsDirectoryEntry());
  EXPECT_STREQ(archive.ServiceBlock().name, "STM");
  EXPECT_EQ(Errors().exitCode, 0);
  EXPECT_TRUE(app.log.empty());
}

TEST_F(ArchiveReaderTest, FindBlockAndFindServiceStopAtTheEnd) {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.Service(Entry::Service("ACL", ToBytes("acl")));
  w.File(Entry::File("x", "x"));
  w.Service(Entry::Service("CMT-not", ToBytes("c")));
  w.End({});
  w.File(Entry::File("after-end", "y"));
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, w.Data()));
  const int64_t start = archive.Position();
  EXPECT_GT(archive.FindService("ACL"), 0u);
  archive.Seek(start);
  EXPECT_EQ(archive.FindService("CMT"), 0u) << "names compare exactly";
  EXPECT_EQ(archive.BlockType(), kBlockEnd);
  archive.Seek(start);
  EXPECT_GT(archive.FindBlock(kBlockEnd), 0u);
  archive.Seek(start);
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  archive.SkipToNextBlock();
  EXPECT_EQ(archive.FindBlock(kBlockFile), 0u) << "a file after the end block is not reached";
}

TEST_F(ArchiveReaderTest, CommentPresence) {
  {
    Archive archive;
    ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::File("f", "1")})));
    EXPECT_FALSE(archive.HasComment());
  }
  {
    // A comment service block before the first file; the check leaves the position alone.
    Archive archive;
    ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::Service("CMT", ToBytes("hi")), Entry::File("f", "1")})));
    EXPECT_TRUE(archive.HasComment());
    EXPECT_GT(archive.FindBlock(kBlockService), 0u);
    EXPECT_STREQ(archive.ServiceBlock().name, "CMT");
  }
  {
    // Only service blocks before the first file count.
    Archive archive;
    ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::File("f", "1"), Entry::Service("CMT", ToBytes("hi"))})));
    EXPECT_FALSE(archive.HasComment());
  }
  {
    MainBlock main;
    main.oldComment = ToBytes("old style");
    main.flags = kMainSolid | kMainVolume;
    Archive archive;
    ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::File("f", "1")}, main)));
    EXPECT_TRUE(archive.HasComment());
    EXPECT_TRUE(archive.IsSolid());
    EXPECT_TRUE(archive.IsVolume());
    EXPECT_GT(archive.FindBlock(kBlockFile), 0u) << "the embedded comment block is stepped over";
    // The embedded block sits right after the 13 fixed bytes.
    archive.Seek(archive.ArchiveStart() + 20);
    EXPECT_GT(archive.ReadBlock(), 0u);
    EXPECT_EQ(archive.BlockType(), kBlockOldComment);
  }
}

TEST_F(ArchiveReaderTest, BrokenMainHeader) {
  MainBlock main;
  main.corruptCrc = true;
  Bytes bytes = SimpleArchive({Entry::File("f", "1")}, main);
  {
    Archive archive;
    EXPECT_FALSE(OpenBytes(archive, bytes));
    EXPECT_EQ(app.Transcript(), std::string("!The archive header is corrupt\n!") + kBadArchive);
    EXPECT_FALSE(archive.IsOpen());
  }
  app.log.clear();
  {
    // The extraction checks with enableBroken and goes on.
    Archive archive;
    ASSERT_TRUE(archive.OpenUnreported(path.c_str(), nullptr));
    EXPECT_TRUE(archive.CheckArchive(true));
    EXPECT_EQ(app.Transcript(), "!The archive header is corrupt");
    EXPECT_GT(archive.FindBlock(kBlockFile), 0u);
  }
  EXPECT_EQ(Errors().exitCode, 0);
}

TEST_F(ArchiveReaderTest, FirstBlockMustBeMainBlock) {
  BlockWriter w;
  w.Marker();
  w.File(Entry::File("f", "1"));
  w.End({});
  Archive archive;
  EXPECT_FALSE(OpenBytes(archive, w.Data()));
  EXPECT_TRUE(app.HasLine("The archive header is corrupt"));
}

TEST_F(ArchiveReaderTest, CryptVersionAboveLimit) {
  for (uint8_t version : {36, 37}) {
    Errors().Reset();
    app.log.clear();
    MainBlock main;
    main.cryptVersion = version;
    Archive archive;
    bool opened = OpenBytes(archive, SimpleArchive({Entry::File("f", "1")}, main));
    EXPECT_EQ(opened, version == 36);
    EXPECT_EQ(archive.CryptVersion(), version);
    EXPECT_EQ(Errors().exitCode, version == 36 ? 0 : 1);
    EXPECT_EQ(app.HasLine(kBadArchive), version != 36);
  }
}

TEST_F(ArchiveReaderTest, HeaderSizeBelowSeven) {
  for (uint16_t size : {0, 6}) {
    Errors().Reset();
    app.log.clear();
    Bytes bad = {0, 0, 0x74, 0, 0x80, static_cast<uint8_t>(size), 0};
    uint16_t crc = HeaderChecksumOf(bad.data() + 2, 5);
    bad[0] = static_cast<uint8_t>(crc);
    bad[1] = static_cast<uint8_t>(crc >> 8);
    BlockWriter w;
    w.Marker();
    w.Main({});
    w.Raw(bad);
    w.End({});
    Archive archive;
    ASSERT_TRUE(OpenBytes(archive, w.Data()));
    EXPECT_TRUE(archive.BrokenHeader()) << "the check in Open reads it first";
    Forget();
    EXPECT_EQ(archive.ReadBlock(), 0u);
    EXPECT_EQ(Errors().exitCode, 3);
    EXPECT_EQ(app.Transcript(), "!The file \"???\" header is corrupt");
  }
}

TEST_F(ArchiveReaderTest, SevenByteBlockIsValid) {
  BlockWriter w;
  w.Marker();
  w.Main({});
  w.Unknown(0x7C, 0, {});
  w.End({});
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, w.Data()));
  EXPECT_EQ(archive.ReadBlock(), 7u);
  EXPECT_EQ(archive.NextBlockStart(), archive.BlockStart() + 7);
}

TEST_F(ArchiveReaderTest, UnicodeNames) {
  struct Case {
    const char* what;
    NameForm form;
    std::string name8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"UTF-8 field", NameForm::Utf8, "", u"d\u00e9j\u00e0/\u4e2d\u6587 \U0001F600.txt"},
      {"compact, copied runs", NameForm::Compact, "folder\\plain-name.txt", u"folder\\plain-name.txt"},
      {"compact, all kinds", NameForm::Compact, "ab__cdef\x99xyz",
       u"ab\u0416\u0417cdef\u00e9x\u4e2d\u0418\u0419\u041a"},
      {"compact, corrected run", NameForm::Compact, "ABCDEFGH",
       u"\u0450\u0451\u0452\u0453\u0454\u0455\u0456\u0457"},
  };
  for (const Case& c : cases) {
    Entry e;
    e.name = c.name8;
    e.wideName = c.wide;
    e.nameForm = c.form;
    e.data = ToBytes("x");
    Archive archive;
    ReadFirstFile(archive, {e});
    std::u16string expected = c.wide;
    for (char16_t& ch : expected) {
      if (ch == u'/') ch = u'\\';
    }
    EXPECT_EQ(std::u16string(archive.FileBlock().wideName), expected) << c.what;
    EXPECT_TRUE(archive.FileBlock().flags & kFileUnicodeName) << c.what;
    if (c.form == NameForm::Compact) {
      EXPECT_EQ(std::string(archive.FileBlock().name), c.name8) << c.what;
    }
  }
}

TEST_F(ArchiveReaderTest, CompactEncoderUsesEveryKind) {
  // The encoder this suite relies on must really produce each of the four opcodes.
  Bytes mixed = EncodeCompactName("ab__cdef\x99xyz", u"ab\u0416\u0417cdef\u00e9x\u4e2d\u0418\u0419\u041a");
  // High byte 04; ops: copied run, 2 x shared high byte, copied run | 2 x single byte, full
  // unit, shared high byte | 2 x shared high byte.
  EXPECT_EQ(mixed, (Bytes{0x04, 0xD7, 0x00, 0x16, 0x17, 0x02, 0x09, 0xE9, 'x', 0x2D, 0x4E, 0x18,
                          0x50, 0x19, 0x1A}));
  Bytes corrected = EncodeCompactName("ABCDEFGH", u"\u0450\u0451\u0452\u0453\u0454\u0455\u0456\u0457");
  EXPECT_EQ(corrected, (Bytes{0x04, 0xC0, 0x86, 0x0F}));
}

TEST_F(ArchiveReaderTest, UnicodeNameToAnsiForm) {
  Entry e;
  e.wideName = u"caf\u00e9/x.txt";
  e.nameForm = NameForm::Utf8;
  e.data = ToBytes("x");
  Archive archive;
  ReadFirstFile(archive, {e});
  // The 8-bit name is rebuilt from the wide one; ASCII parts survive any code page.
  std::string name = archive.FileBlock().name;
  ASSERT_EQ(name.size(), 10u);
  EXPECT_EQ(name.substr(0, 3), "caf");
  EXPECT_EQ(name.substr(4), "\\x.txt");
}

TEST_F(ArchiveReaderTest, CompactNameDecodingToNothingClearsUnicodeFlag) {
  Entry e = Entry::File("name.txt", "x");
  Bytes field = ToBytes("name.txt");
  field.push_back(0);
  field.push_back(0x00);  // the high byte, and no operations after it
  e.nameField = field;
  e.flags = kFileUnicodeName;
  Archive archive;
  ReadFirstFile(archive, {e});
  EXPECT_EQ(archive.FileBlock().flags & kFileUnicodeName, 0);
  EXPECT_EQ(archive.FileBlock().wideName[0], 0);
  EXPECT_STREQ(archive.FileBlock().name, "name.txt");
  EXPECT_FALSE(archive.BrokenHeader());
}

TEST_F(ArchiveReaderTest, CompactNameTruncatedOperandsStayInside) {
  // A flag byte announcing full units with no operand bytes left: read as zeros, never beyond.
  Entry e = Entry::File("n", "x");
  Bytes field = {'n', 0, 0x00, 0xAA, 0x41};
  e.nameField = field;
  e.flags = kFileUnicodeName;
  Archive archive;
  ReadFirstFile(archive, {e});
  EXPECT_EQ(archive.FileBlock().wideName[0], 0x0041);
  EXPECT_EQ(archive.FileBlock().wideName[1], 0);
}

TEST_F(ArchiveReaderTest, LongNameFieldIsCutAndSteppedOver) {
  Entry e = Entry::File(std::string(5000, 'n'), "data");
  e.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  Archive archive;
  ReadFirstFile(archive, {e});
  const FileHeader& h = archive.FileBlock();
  EXPECT_EQ(h.nameLength, 5000);
  EXPECT_EQ(std::string(h.name), std::string(1023, 'n'));
  // The fields after the name keep their place.
  EXPECT_EQ(Bytes(h.salt, h.salt + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(archive.BrokenHeader());
}

TEST_F(ArchiveReaderTest, SaltOnlyWithItsFlag) {
  Entry salted = Entry::File("a", "1");
  salted.salt = std::array<uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9};
  Entry plain = Entry::File("b", "2");
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, SimpleArchive({salted, plain})));
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_EQ(archive.FileBlock().salt[0], 9);
  archive.SkipToNextBlock();
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_EQ(Bytes(archive.FileBlock().salt, archive.FileBlock().salt + 8), Bytes(8, 0));
}

TEST_F(ArchiveReaderTest, ExtendedTimes) {
  {
    // Flags 0x8000 and nothing else: the modification time as the DOS time gives it.
    Entry e = Entry::File("t", "x");
    e.extendedTime = ExtendedTime{0x8000, {}};
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.FileBlock().mtime.second, 30u);
    EXPECT_EQ(archive.FileBlock().mtime.remainder, 0u);
    EXPECT_FALSE(archive.FileBlock().ctime.IsSet());
    EXPECT_FALSE(archive.BrokenHeader());
  }
  {
    // 0xF000 and 01 02 03: one more second and a remainder of 0x030201.
    Entry e = Entry::File("t", "x");
    e.extendedTime = ExtendedTime{0xF000, {0x01, 0x02, 0x03}};
    e.headerTrailer = {0xEE};  // must not be taken as part of the time
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.FileBlock().mtime.second, 31u);
    EXPECT_EQ(archive.FileBlock().mtime.remainder, 0x030201u);
    EXPECT_FALSE(archive.BrokenHeader());
  }
  {
    ExtendedTimeField fields[4];
    fields[0] = {true, 0, false, 1, 0x450000};
    fields[1] = {true, 0x4A210000, true, 2, 0x123400};  // 2017-01-01 00:00:00
    fields[3] = {true, 0x58A56A4F, false, 0, 0};
    Entry e = Entry::File("t", "x");
    e.extendedTime = ExtendedTime::Encode(fields);
    Archive archive;
    ReadFirstFile(archive, {e});
    const FileHeader& h = archive.FileBlock();
    EXPECT_EQ(h.mtime.remainder, 0x450000u);
    EXPECT_EQ(h.ctime.year, 2017u);
    EXPECT_EQ(h.ctime.second, 1u);
    EXPECT_EQ(h.ctime.remainder, 0x123400u);
    EXPECT_FALSE(h.atime.IsSet());
    EXPECT_EQ(h.arctime.year, 2024u);
    EXPECT_FALSE(archive.BrokenHeader());
  }
}

// The service data runs to the end of the header (less a salt): the 64-bit sizes and the
// extended time are not taken off, so a service block's extended time is read as its data.
TEST_F(ArchiveReaderTest, ServiceDataRunsToTheHeaderEnd) {
  Entry service = Entry::Service("STM", ToBytes("s"));
  service.serviceData = ToBytes(":stream");
  service.salt = std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1};
  service.extendedTime = ExtendedTime{0xF000, {0x01, 0x02, 0x03}};
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::File("f", "x"), service})));
  ASSERT_GT(archive.FindBlock(kBlockService), 0u);
  const SubHeader& s = archive.ServiceBlock();
  std::string data(s.serviceData.Data(), s.serviceData.Data() + s.serviceData.Size());
  // The salt's 8 bytes are subtracted, but it follows the data on disk: the data takes the salt
  // and the time in its place, and what is read as salt and time lies beyond the header.
  EXPECT_EQ(data.size(), std::string(":stream").size() + 2 + 3);
  EXPECT_EQ(data.substr(0, 7), ":stream");
  EXPECT_FALSE(archive.BrokenHeader());
  EXPECT_EQ(s.mtime.remainder, 0u);
  EXPECT_EQ(archive.FileBlock().mtime.remainder, 0u);
  EXPECT_FALSE(archive.FileBlock().ctime.IsSet());
}

TEST_F(ArchiveReaderTest, Sizes) {
  {
    Entry e = Entry::File("u", "abc");
    e.unknownSize = true;
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.FileBlock().unpackedSize, 0u);
    EXPECT_EQ(archive.FileBlock().unpackedSizeHigh, 0x7FFFFFFFu);
    EXPECT_EQ(archive.FileBlock().totalUnpackedSize, 0x7FFFFFFF00000000ull);
  }
  {
    // With the 64-bit parts the all-ones low part is a plain size.
    Entry e = Entry::File("u", "abc");
    e.unknownSize = true;
    e.largeSizes = true;
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.FileBlock().totalUnpackedSize, 0xFFFFFFFFull);
  }
  {
    Entry e = Entry::File("big", "");
    e.unpackedSize = 0x123456789Aull;
    e.packedSize = 0x100000004ull;
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.FileBlock().flags & kFileLargeSizes, kFileLargeSizes);
    EXPECT_EQ(archive.FileBlock().totalUnpackedSize, 0x123456789Aull);
    EXPECT_EQ(archive.FileBlock().totalPackedSize, 0x100000004ull);
    EXPECT_EQ(archive.FileBlock().packedSize, 4u);
    EXPECT_EQ(archive.NextBlockStart(), archive.BlockStart() + archive.FileBlock().headerSize + 0x100000004ll);
  }
}

TEST_F(ArchiveReaderTest, AttributesAndDirectories) {
  struct Case {
    uint8_t host;
    uint8_t version;
    uint16_t flags;
    uint32_t attributes;
    bool directory;
    uint32_t expectedAttributes;
    bool volumeLabel;
  };
  const Case cases[] = {
      {2, 29, 0, 0x21, false, 0x21, false},
      {2, 15, 0, 0x10, true, 0x10, false},      // old versions mark folders by attribute
      {2, 29, 0, 0x10, false, 0x10, false},     // newer ones only by the flags
      {3, 29, 0x00E0, 0x41ED, true, 0x41ED, false},  // Unix host: kept until normalised
      {6, 29, 0x00E0, 0x1234, true, 0x10, false},    // unknown host: replaced at once
      {6, 29, 0, 0x1234, false, 0x20, false},
      {0, 29, 0, 0x08, false, 0x08, true},
      {3, 29, 0, 0x08, false, 0x08, false},
  };
  for (const Case& c : cases) {
    Entry e = Entry::File("e", "");
    e.hostSystem = c.host;
    e.unpackVersion = c.version;
    e.flags = c.flags;
    e.attributes = c.attributes;
    Archive archive;
    ReadFirstFile(archive, {e});
    EXPECT_EQ(archive.IsDirectoryEntry(), c.directory) << int(c.host) << " " << c.attributes;
    EXPECT_EQ(archive.FileBlock().attributes, c.expectedAttributes) << int(c.host);
    EXPECT_EQ(archive.IsVolumeLabelEntry(), c.volumeLabel) << int(c.host);
  }
  Entry unix = Entry::Folder("d");
  unix.hostSystem = 3;
  unix.attributes = 0x41ED;
  Archive archive;
  ReadFirstFile(archive, {unix});
  archive.NormalizeAttributes();
  EXPECT_EQ(archive.FileBlock().attributes, 0x10u);
}

TEST_F(ArchiveReaderTest, FileChecksumWrong) {
  Entry e = Entry::File("bad\\name.txt", "data");
  e.corruptCrc = true;
  Archive archive;
  ReadFirstFile(archive, {e, Entry::File("next", "n")});
  EXPECT_TRUE(archive.BrokenHeader());
  EXPECT_EQ(Errors().exitCode, 1);
  EXPECT_EQ(app.Transcript(), "!The file \"bad\\name.txt\" header is corrupt");
  EXPECT_STREQ(archive.FileBlock().name, "bad\\name.txt");
  // The block is still handed out and the walk goes on.
  archive.SkipToNextBlock();
  ASSERT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_STREQ(archive.FileBlock().name, "next");
}

TEST_F(ArchiveReaderTest, ServiceChecksumWrongMarksTheName) {
  Entry s = Entry::Service("ACL", ToBytes("x"));
  s.corruptCrc = true;
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, SimpleArchive({Entry::File("f", "1"), s})));
  ASSERT_GT(archive.FindBlock(kBlockService), 0u);
  EXPECT_STREQ(archive.ServiceBlock().name, "ACL- ???");
  EXPECT_EQ(app.Transcript(), "!The file \"ACL- ???\" header is corrupt");
  EXPECT_EQ(Errors().exitCode, 1);
}

TEST_F(ArchiveReaderTest, HeaderCommentIsOutsideTheBlockChecksum) {
  Entry e = Entry::File("c", "1");
  e.headerComment = ToBytes("a file comment");
  Archive archive;
  ReadFirstFile(archive, {e});
  EXPECT_FALSE(archive.BrokenHeader());
  EXPECT_EQ(archive.FileBlock().flags & kFileComment, kFileComment);
  // The full checksum still covers the comment, so it differs from the stored one.
  EXPECT_NE(archive.LastHeaderCrc(), archive.FileBlock().headerCrc);

  // Without the flag the same trailing bytes are covered, and a checksum over the parsed part
  // alone is wrong.
  Entry plain = Entry::File("c", "1");
  Bytes parsedOnly = BlockWriter::EntryHeader(plain, nullptr);
  plain.headerTrailer = ToBytes("a file comment");
  plain.headerCrc = HeaderChecksumOf(parsedOnly.data() + 2, parsedOnly.size() - 2);
  Archive second;
  ReadFirstFile(second, {plain});
  EXPECT_TRUE(second.BrokenHeader());
}

TEST_F(ArchiveReaderTest, NextPositionNotAfterCurrent) {
  Entry e = Entry::File("wrap", "");
  e.packedSize = 0;
  Bytes header = BlockWriter::EntryHeader(e, nullptr);
  // A packed size that brings the next position round to the block itself.
  e.packedSize = 0ull - header.size() - 8;  // headers grow by the 64-bit parts
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, SimpleArchive({e})));
  Forget();
  EXPECT_EQ(archive.ReadBlock(), 0u);
  EXPECT_TRUE(archive.BrokenHeader());
  EXPECT_EQ(Errors().exitCode, 3);
  EXPECT_EQ(app.Transcript(), "!The file \"???\" header is corrupt");
}

TEST_F(ArchiveReaderTest, TruncatedArchive) {
  Entry e = Entry::File("cut", "0123456789");
  Bytes whole = SimpleArchive({e});
  Bytes cut(whole.begin(), whole.end() - 7 - 4);  // no end block, file data short by 4 bytes
  Archive archive;
  ASSERT_TRUE(OpenBytes(archive, cut));
  ASSERT_GT(archive.ReadBlock(), 0u);
  archive.SkipToNextBlock();
  EXPECT_EQ(archive.ReadBlock(), 0u);
  EXPECT_EQ(app.Transcript(), "!Unexpected end of archive");
  EXPECT_EQ(Errors().exitCode, 1);

  // Ending exactly after a block's data is a plain end, without a message.
  Errors().Reset();
  app.log.clear();
  Bytes noEnd(whole.begin(), whole.end() - 7);
  Archive second;
  ASSERT_TRUE(OpenBytes(second, noEnd));
  ASSERT_GT(second.ReadBlock(), 0u);
  second.SkipToNextBlock();
  EXPECT_EQ(second.ReadBlock(), 0u);
  EXPECT_TRUE(app.log.empty());
  EXPECT_EQ(Errors().exitCode, 0);
}
