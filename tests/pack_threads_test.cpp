// The maker on several threads: the same archive bytes for any thread count, solid groups that
// start streams of their own, packed data kept in the stream for its copies, and a failure on a
// worker that ends the run cleanly.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/TemporaryNames.h"
#include "support/PackFixture.h"

namespace {

using namespace zebtest;

std::string Slurp(const std::filesystem::path& path) { return PackFixture::ReadWide(path); }

class PackThreads : public PackFixture {
 protected:
  // Text, programs, other binary data and packed data, in several folders: enough kinds and
  // bytes for many small groups.
  Tree Mixed() const {
    Tree tree;
    for (int i = 0; i < 6; ++i) {
      std::string n = std::to_string(i);
      tree["docs"] = kDirMark;
      tree["docs/readme" + n + ".txt"] = CompressibleText(20000 + 1000 * i, 10 + i);
      tree["bin"] = kDirMark;
      std::string program = "MZ" + CompressibleText(30000, 20 + i);
      for (size_t k = 2; k < program.size(); k += 7) program[k] = static_cast<char>(k & 0x0F);
      tree["bin/tool" + n + ".exe"] = program;
      tree["data/records" + n + ".bin"] = std::string(4000, '\0') + RandomBytes(3000, 30 + i);
      tree["data"] = kDirMark;
      tree["data/archive" + n + ".gz"] = "\x1f\x8b" + RandomBytes(5000 + 100 * i, 40 + i);
    }
    return tree;
  }
};

TEST_F(PackThreads, TheArchiveIsTheSameBytesForAnyThreadCount) {
  Tree tree = Mixed();
  MakeSource(tree);
  struct Case {
    const char* what;
    int level;
    bool solid;
    uint64_t groupBytes;
  };
  const Case cases[] = {
      {"non-solid -m3", 3, false, 0},
      {"non-solid -m5", 5, false, 0},
      {"solid -m3 in small groups", 3, true, 40000},
      {"solid -m5 in small groups", 5, true, 40000},
      {"solid -m5, default groups", 5, true, PackOptions::kDefaultSolidGroupBytes},
  };
  for (const Case& c : cases) {
    std::string first;
    for (unsigned threads : {1u, 2u, 5u}) {
      PackSettings settings;
      settings.level = c.level;
      settings.solid = c.solid;
      settings.solidGroupBytes = c.groupBytes;
      settings.threads = threads;
      settings.overwrite = true;
      ASSERT_EQ(Pack(settings, "t.zeb", {"docs", "bin", "data"}), kPackOk) << c.what;
      std::string bytes = Slurp(ArchivePath("t.zeb"));
      if (threads == 1) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << c.what << ": -mt" << threads << " differs from -mt1";
      }
      std::filesystem::remove_all(dest);
      std::filesystem::create_directories(dest);
      EXPECT_EQ(Extract(ArchivePath("t.zeb")), 0) << c.what << ": " << app.Transcript();
      EXPECT_EQ(Extracted(), tree) << c.what << " -mt" << threads;
    }
  }
}

// Each group starts a stream: its first packed file is not solid, the others are; the files of a
// kind come together, folders first.
TEST_F(PackThreads, SolidGroupsStartStreamsOfTheirOwnAndKeepKindsTogether) {
  MakeSource(Mixed());
  PackSettings settings;
  settings.level = 3;
  settings.solid = true;
  settings.solidGroupBytes = 70000;
  settings.threads = 3;
  ASSERT_EQ(Pack(settings, "g.zeb", {"docs", "bin", "data"}), kPackOk);
  std::vector<FileHeader> headers = ReadHeaders(ArchivePath("g.zeb"));
  ASSERT_EQ(headers.size(), 27u);
  std::string kinds;  // one letter per file: t(ext), b(inary), p(rogram), z (packed)
  int streams = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    const FileHeader& h = headers[i];
    std::string name = h.name;
    if ((h.flags & kFileDirectoryMask) == kFileDirectoryMask) {
      EXPECT_LT(i, 3u) << name;
      continue;
    }
    char kind = name.find(".txt") != std::string::npos   ? 't'
                : name.find(".bin") != std::string::npos ? 'b'
                : name.find(".exe") != std::string::npos ? 'p'
                                                         : 'z';
    if (kinds.empty() || kinds.back() != kind) kinds += kind;
    if (h.method != kMethodStored && !(h.flags & kFileSolid)) ++streams;
  }
  EXPECT_EQ(kinds, "tbpz");
  // About 140 KB of text and 180 KB of programs: two and three groups, one each for the rest.
  EXPECT_EQ(streams, 7);
}

// Copies of packed data (the same compressed file in several folders) cost next to nothing: the
// first copy stays in the stream although it grew a little, and the others refer to it.
TEST_F(PackThreads, CopiesOfPackedDataReferToTheFirstOne) {
  std::string packed = "\x1f\x8b" + RandomBytes(200000, 7);
  MakeSource({{"a", kDirMark}, {"a/changelog.gz", packed}, {"b", kDirMark}, {"b/changelog.gz", packed},
              {"c", kDirMark}, {"c/changelog.gz", packed}});
  PackSettings settings;
  settings.level = 3;
  settings.solid = true;
  ASSERT_EQ(Pack(settings, "copies.zeb", {"a", "b", "c"}), kPackOk);
  EXPECT_LT(Slurp(ArchivePath("copies.zeb")).size(), packed.size() + packed.size() / 20);
  EXPECT_EQ(Extract(ArchivePath("copies.zeb")), 0) << app.Transcript();
  EXPECT_EQ(Extracted().at("b/changelog.gz"), packed);
}

// The writer asks whether to stop on the calling thread while the workers report progress and
// ask on theirs; the log (the console's progress line) must see one call at a time. Each call
// lingers here, so that two threads inside it at once do not miss each other.
TEST_F(PackThreads, TheLogTakesOneCallAtATime) {
  Tree tree;
  for (int i = 0; i < 24; ++i) tree["f" + std::to_string(i) + ".bin"] = RandomBytes(150000, 50 + i);
  MakeSource(tree);
  packLog.lingerMicros = 100;
  PackSettings settings;
  settings.level = 1;
  settings.threads = 4;
  std::vector<std::string> inputs;
  for (const auto& item : tree) inputs.push_back(item.first);
  ASSERT_EQ(Pack(settings, "log.zeb", inputs), 0) << ::testing::PrintToString(packLog.errors);
  EXPECT_EQ(packLog.overlaps.load(), 0) << "calls that began while another thread was inside the log";
}

// A worker's entry that cannot be spooled fails the run with its name; the other workers stop
// and no archive is left.
TEST_F(PackThreads, AFailureOnAWorkerEndsTheRunWithoutAnArchive) {
  Tree tree;
  for (int i = 0; i < 8; ++i) tree["f" + std::to_string(i) + ".txt"] = CompressibleText(30000, i);
  tree["f4.txt"] = RandomBytes((4u << 20) + 100000, 3);  // stored: overflows its spool's memory
  MakeSource(tree);
  // Every name a spool's overflow file could take is a folder.
  FixTemporaryTag("0badc0de");
  std::filesystem::create_directories(archives / "x.zeb.0badc0de.spool.zebtmp");
  for (int i = 1; i < 4; ++i) {
    std::filesystem::create_directories(archives /
                                        ("x.zeb.0badc0de.spool-" + std::to_string(i) + ".zebtmp"));
  }
  for (int i = 1; i < 40; ++i) {
    std::filesystem::create_directories(archives /
                                        ("x.zeb.0badc0de.spool." + std::to_string(i) + ".zebtmp"));
  }
  PackSettings settings;
  settings.level = 3;
  settings.threads = 3;
  std::vector<std::string> inputs;
  for (const auto& item : tree) inputs.push_back(item.first);
  EXPECT_EQ(Pack(settings, "x.zeb", inputs), kPackFailed);
  FixTemporaryTag(nullptr);
  ASSERT_FALSE(packLog.errors.empty());
  EXPECT_EQ(packLog.errors[0], "Cannot compress f4.txt (out of memory or temporary space)");
  EXPECT_FALSE(std::filesystem::exists(archives / "x.zeb"));
}

}  // namespace
