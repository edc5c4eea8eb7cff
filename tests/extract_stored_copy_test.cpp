// Stored entries around the copy buffer's edges, intact, damaged and cut short: every CRC path
// gives the same files and the same verdicts, a file whose check failed is never left behind,
// and data sent to an output handle arrives whole.
#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "extract/DataPipe.h"
#include "platform/Crc32Backend.h"
#include "platform/DiskFile.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/PackFixture.h"

namespace {

using zebtest::Bytes;
using zebtest::Entry;
using zebtest::Tree;

enum class Fault { None, DamagedByte, CutShort };

struct StoredCase {
  const char* label;
  size_t size;
  Fault fault;
};

constexpr size_t kBuffer = static_cast<size_t>(kStoredCopyBuffer);

const StoredCase kCases[] = {
    {"empty", 0, Fault::None},
    {"one byte", 1, Fault::None},
    {"just under the copy buffer", kBuffer - 1, Fault::None},
    {"exactly the copy buffer", kBuffer, Fault::None},
    {"just over the copy buffer", kBuffer + 1, Fault::None},
    {"several buffers and an odd tail", 3 * kBuffer + 517, Fault::None},
    {"one damaged byte in the last buffer", 2 * kBuffer + 300, Fault::DamagedByte},
    {"one damaged byte in a short file", 100, Fault::DamagedByte},
    {"archive cut inside the second buffer", 2 * kBuffer + 300, Fault::CutShort},
    {"archive cut inside a short file", 700, Fault::CutShort},
};

// The archive of one stored entry, with its fault applied to the packed data.
Bytes FaultyArchive(const StoredCase& c, const std::string& content) {
  Bytes archive = zebtest::SimpleArchive({Entry::File("data.bin", content)});
  const Bytes data = zebtest::ToBytes(content);
  const size_t dataStart = static_cast<size_t>(
      std::search(archive.begin(), archive.end(), data.begin(), data.end()) - archive.begin());
  EXPECT_LE(dataStart + data.size(), archive.size());
  if (c.fault == Fault::DamagedByte) archive[dataStart + c.size - c.size / 7 - 1] ^= 0x20;
  if (c.fault == Fault::CutShort) archive.resize(dataStart + c.size - c.size / 3);
  return archive;
}

const char* PathName(Crc32Path path) {
  switch (path) {
    case Crc32Path::kPortable: return "Portable";
    case Crc32Path::kFolding: return "Folding";
    case Crc32Path::kWideFolding: return "WideFolding";
    default: return "Auto";
  }
}

// Runs on one CRC path; the path's test is skipped on processors without its instructions.
class CrcPathFixture : public zebtest::ExtractFixture {
 protected:
  void ChoosePath(Crc32Path path) {
    if (!ForceCrc32Path(path)) GTEST_SKIP() << "processor lacks the instructions of this path";
  }
  void TearDown() override {
    ForceCrc32Path(Crc32Path::kAuto);
    ExtractFixture::TearDown();
  }
};

class ExtractStoredCopy : public CrcPathFixture,
                          public ::testing::WithParamInterface<std::tuple<Crc32Path, StoredCase>> {
 protected:
  void SetUp() override {
    CrcPathFixture::SetUp();
    ChoosePath(std::get<0>(GetParam()));
  }
};

TEST_P(ExtractStoredCopy, GivesTheFileOrFailsItsCheckAndLeavesNothing) {
  const StoredCase& c = std::get<1>(GetParam());
  const std::string content = zebtest::RandomBytes(c.size, static_cast<uint32_t>(c.size));
  const int code = Extract(WriteArchive(FaultyArchive(c, content)));
  if (c.fault == Fault::None) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.Transcript(), "Extracting data.bin");
    EXPECT_EQ(DestTree(), (Tree{{"data.bin", content}}));
  } else {
    // Damaged or cut short, the file fails its check and is not kept, whatever size it had been
    // made ready for.
    EXPECT_EQ(code, 3);
    EXPECT_NE(app.Transcript().find("!CRC failed in data.bin"), std::string::npos) << app.Transcript();
    EXPECT_TRUE(DestTree().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ExtractStoredCopy, ::testing::Combine(::testing::Values(Crc32Path::kPortable, Crc32Path::kFolding, Crc32Path::kWideFolding),
                                         ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<Crc32Path, StoredCase>>& info) {
      return std::string(PathName(std::get<0>(info.param))) + "_" + std::to_string(info.index);
    });

class ExtractStoredToHandle : public CrcPathFixture,
                              public ::testing::WithParamInterface<Crc32Path> {
 protected:
  void SetUp() override {
    CrcPathFixture::SetUp();
    ChoosePath(GetParam());
  }
};

TEST_P(ExtractStoredToHandle, DataSentToAnOutputHandleArrivesWhole) {
  const std::string content = zebtest::RandomBytes(2 * kBuffer + 77, 77);
  const std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("data.bin", content)}));
  const std::filesystem::path sink = root / "sink.bin";
  DiskFile output;
  ASSERT_TRUE(output.Create(sink.string().c_str(), nullptr));
  ExtractionRequest request;
  request.dataOutput = &output;
  EXPECT_EQ(Extract(archive, request), 0);
  output.isNew = false;  // finished: the test's own file, kept for reading
  output.Close();
  EXPECT_EQ(ReadFile(sink), content);
  EXPECT_TRUE(DestTree().empty());
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractStoredToHandle,
                         ::testing::Values(Crc32Path::kPortable, Crc32Path::kFolding,
                                           Crc32Path::kWideFolding),
                         [](const ::testing::TestParamInfo<Crc32Path>& info) {
                           return PathName(info.param);
                         });

}  // namespace
