// The "ACL" and "STM" blocks after an extracted file. Where they apply depends on the system:
//  - POSIX: neither exists; both blocks are stepped over, the file is extracted and nothing else
//    happens (no message, no code, no extra file).
//  - Windows: the descriptor is handed to the system and the stream is written beside the file.
//  - Wine (the Windows tests run there): descriptors are taken, but its Unix file system has no
//    streams: "a.txt:meta" is created as a file of that name beside a.txt, so the stream's
//    content is found under the stream's name and the folder shows one more file. A name with
//    characters no Windows name may hold is refused there as on Windows.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "extract/ExtractOptions.h"
#include "extract/ServiceBlocks.h"
#include "platform/FileSystem.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/HostKind.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using zebtest::Bytes;
using zebtest::Entry;
using zebtest::Host;
using zebtest::ThisHost;
using zebtest::Tree;

Bytes StreamNameBytes(const std::u16string& name) {
  Bytes out;
  for (char16_t c : name) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

Entry Stream(const std::u16string& name, const std::string& content) {
  Entry e = Entry::Service("STM", zebtest::ToBytes(content));
  e.serviceData = StreamNameBytes(name);
  return e;
}

Entry Security(const Bytes& descriptor) { return Entry::Service("ACL", descriptor); }

// A descriptor the system accepts: the owner, group and discretionary list a fresh file of this
// process gets. Elsewhere any bytes do, as nothing reads them.
Bytes UsableDescriptor(const fs::path& scratch) {
#ifdef _WIN32
  FILE* f = _wfopen(scratch.c_str(), L"wb");
  if (f != nullptr) std::fclose(f);
  DWORD needed = 0;
  const SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                    DACL_SECURITY_INFORMATION;
  GetFileSecurityW(scratch.c_str(), info, nullptr, 0, &needed);
  Bytes sd(needed);
  if (needed == 0 || !GetFileSecurityW(scratch.c_str(), info, sd.data(), needed, &needed)) sd.clear();
  fs::remove(scratch);
  return sd;
#else
  (void)scratch;
  return Bytes(48, 0x11);
#endif
}

// The modification time the block writer stores by default: 2024-05-05 13:18:30.
void ExpectHeaderTime(const fs::path& path) {
  FoundEntry entry;
  ASSERT_TRUE(LookUp(path.string().c_str(), nullptr, &entry)) << path;
  EXPECT_EQ(entry.mtime.year, 2024u);
  EXPECT_EQ(entry.mtime.month, 5u);
  EXPECT_EQ(entry.mtime.day, 5u);
  EXPECT_EQ(entry.mtime.minute, 18u);
}

class ExtractServiceBlocks : public zebtest::ExtractFixture {
 protected:
  // a.txt holds "main data" and, where the system has streams, its stream ":meta" holds
  // "stream data" (on Wine a sibling file of that name).
  void ExpectFileWithItsStream() {
    switch (ThisHost()) {
      case Host::Posix:
        EXPECT_EQ(DestTree(), (Tree{{"a.txt", "main data"}}));
        break;
      case Host::Wine:
        EXPECT_EQ(DestTree(), (Tree{{"a.txt", "main data"}, {"a.txt:meta", "stream data"}}));
        break;
      case Host::Windows:
        EXPECT_EQ(DestTree(), (Tree{{"a.txt", "main data"}}));
        EXPECT_EQ(ReadFile(dest / "a.txt:meta"), "stream data");
        break;
    }
  }
};

TEST_F(ExtractServiceBlocks, SecurityAndStreamAfterAFile) {
  Bytes descriptor = UsableDescriptor(root / "scratch.bin");
  ASSERT_FALSE(descriptor.empty());
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("a.txt", "main data"), Security(descriptor), Stream(u":meta", "stream data")}));
  EXPECT_EQ(Extract(archive), 0) << app.Transcript();
  EXPECT_EQ(app.Transcript(), "Extracting a.txt");
  ExpectFileWithItsStream();
  ExpectHeaderTime(dest / "a.txt");
}

// The password typed at the prompt for an encrypted file is the one its encrypted stream is
// read with: nothing else knows it, and a block that cannot be read would be dropped unseen.
TEST_F(ExtractServiceBlocks, AnEncryptedStreamUsesThePasswordTypedForItsFile) {
  Entry file = Entry::File("a.txt", "main data");
  file.encryptPassword = "typed";
  file.unpackVersion = 36;
  file.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  Entry stream = Stream(u":meta", "stream data");
  stream.encryptPassword = "typed";
  stream.unpackVersion = 36;
  stream.salt = std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1};
  std::string archive = WriteArchive(zebtest::SimpleArchive({file, stream}));
  app.passwords.push_back("typed");
  EXPECT_EQ(Extract(archive), 0) << app.Transcript();
  EXPECT_EQ(app.passwordPrompts.size(), 1u);
  ExpectFileWithItsStream();
}

// A descriptor the system cannot take (too short to be one) is reported with message 996,
// which has no text, and warning code 1; the file stays.
TEST_F(ExtractServiceBlocks, ARefusedDescriptorIsAWarning) {
  std::string archive = WriteArchive(
      zebtest::SimpleArchive({Entry::File("a.txt", "kept"), Security(Bytes{1, 0, 4, 0x80})}));
  EXPECT_EQ(Extract(archive), ThisHost() == Host::Posix ? 0 : 1);
  EXPECT_EQ(app.Transcript(), "Extracting a.txt");
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "kept"}}));
}

// Blocks after a file that failed its check, after a skipped one, or the continuation of a
// split payload met on its own, are not applied: the same refused descriptor gives no warning.
TEST_F(ExtractServiceBlocks, BlocksAfterAFileThatWasNotExtractedAreNotApplied) {
  Entry broken = Entry::File("broken.txt", "data");
  broken.dataCrc = 1;
  Entry fragment = Security(Bytes{1, 0});
  fragment.flags = 0x0001;  // split before
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {broken, Security(Bytes{1, 0}), Entry::File("__zeb_hidden", "x"), Stream(u":s", "y"),
       Entry::File("good.txt", "good"), fragment}));
  EXPECT_EQ(Extract(archive), 3);
  EXPECT_EQ(app.Transcript(), "Extracting broken.txt\n!CRC failed in broken.txt\nExtracting good.txt");
  EXPECT_EQ(DestTree(), (Tree{{"good.txt", "good"}}));
}

// A stream name that is not a plain stream of the file (it would name another file, here one
// outside the destination) is treated as a damaged block: code 3, nothing written.
TEST_F(ExtractServiceBlocks, AStreamNameThatLeavesTheFileIsRefused) {
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("a.txt", "a"), Stream(u"\\..\\..\\..\\escaped.txt", "payload"), Stream(u":s\\..\\..\\..\\escaped.txt", "payload"),
       Stream(u"", "empty name"),
       Stream(u":", "no name")}));
  EXPECT_EQ(Extract(archive), ThisHost() == Host::Posix ? 0 : 3);
  EXPECT_EQ(app.Transcript(), "Extracting a.txt");
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "a"}}));
  EXPECT_TRUE(OutsideTree().empty());
}

TEST_F(ExtractServiceBlocks, AStreamNameTooLongForAPathIsCode3WithoutAMessage) {
  std::u16string longName = u":" + std::u16string(1100, u'n');
  std::string archive =
      WriteArchive(zebtest::SimpleArchive({Entry::File("a.txt", "a"), Stream(longName, "payload")}));
  EXPECT_EQ(Extract(archive), ThisHost() == Host::Posix ? 0 : 3);
  EXPECT_EQ(app.Transcript(), "Extracting a.txt");
}

// A one-letter file name gets the ".\" prefix, so its stream is not taken for drive "a:". A
// read-only file stays read-only with its times, whether or not the stream could be written.
TEST_F(ExtractServiceBlocks, StreamOfAOneLetterReadOnlyFile) {
  Entry file = Entry::File("a", "letter");
  file.attributes = 0x21;  // archive, read-only
  std::string archive = WriteArchive(zebtest::SimpleArchive({file, Stream(u":s", "stream")}));
  const int code = Extract(archive);
  fs::path stream = dest / "a";
  stream += ":s";  // appended: "a:s" alone is a path on drive A:
  if (ThisHost() == Host::Posix) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DestTree(), (Tree{{"a", "letter"}}));
  } else {
    // Without the prefix the name would be "a:s", a path on drive A:, and the create would
    // fail. (Wine lists the Unix file "a:s" under a mangled name, so no tree is compared.)
    EXPECT_EQ(code, 0) << app.Transcript();
    EXPECT_EQ(ReadFile(stream), "stream");
    EXPECT_EQ(ReadFile(dest / "a"), "letter");
  }
  EXPECT_EQ(app.Transcript(), "Extracting a");
  EXPECT_NE(ReadAttributes((dest / "a").string().c_str(), nullptr) & kAttrReadOnly, 0u);
  ExpectHeaderTime(dest / "a");
  // Wine's Unix file "a:s" is listed under a name that cannot be walked: the folder clean-up
  // would spin on it.
  std::error_code ignored;
  fs::remove(stream, ignored);
}

// A stream the system cannot create (wildcards are no part of any Windows name) is reported as
// an output that cannot be created, code 9; the file itself stays and the run goes on.
TEST_F(ExtractServiceBlocks, AStreamThatCannotBeCreatedIsCode9) {
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("a.txt", "a"), Stream(u":a*b", "payload"), Entry::File("b.txt", "b")}));
  const int code = Extract(archive);
  EXPECT_EQ(DestTree(), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
  if (ThisHost() == Host::Posix) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.Transcript(), "Extracting a.txt\nExtracting b.txt");
  } else {
    EXPECT_EQ(code, 9);
    EXPECT_EQ(app.Transcript(), "Extracting a.txt\n!Cannot create a.txt:a*b\nExtracting b.txt");
  }
}

// With restoreSecurity off an "ACL" block is ignored; on it, the same (refused) descriptor is
// reported. Called directly, as the module always turns the option on.
TEST_F(ExtractServiceBlocks, SecurityOnlyWhenAskedFor) {
  std::string archivePath = WriteArchive(
      zebtest::SimpleArchive({Entry::File("a.txt", "a"), Security(Bytes{1, 0, 4, 0x80})}));
  PutFile("a.txt", "a");
  const std::string target = (dest / "a.txt").string();
  for (bool restore : {false, true}) {
    Errors().Reset();
    ExtractOptions options;
    options.restoreSecurity = restore;
    Archive archive;
    ASSERT_TRUE(archive.Open(archivePath.c_str()));
    ASSERT_NE(archive.FindService("ACL"), 0u);
    ApplyServiceBlock(options, archive, nullptr, target.c_str(), nullptr);
    EXPECT_EQ(Errors().exitCode, restore && ThisHost() != Host::Posix ? 1 : 0) << restore;
  }
}

}  // namespace
