// The tool's writer of extracted files on a thread of its own: bytes reach each file whole and in
// order before Flush returns, and a write that fails on the thread is asked about or reported
// once, on the caller's thread, under the file's name, exactly as a direct write does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BackgroundWriter.h"
#include "host/ErrorReporter.h"
#include "platform/DiskFile.h"
#include "platform/FaultInjection.h"
#include "support/PackFixture.h"
#include "support/PlatformSandbox.h"
#include "support/ScriptedApp.h"

namespace {

using zebtest::PlatformSandbox;

class BackgroundWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  void TearDown() override {
    FailFileOperation(FileOperation::Write, 0);
    Errors().Reset();
  }

  // Hands `data` to `writer` in chunks of `chunk` bytes; false as soon as a write is refused.
  static bool WriteInChunks(BackgroundWriter& writer, DiskFile& file, const std::string& data, size_t chunk) {
    for (size_t at = 0; at < data.size(); at += chunk) {
      const size_t n = data.size() - at < chunk ? data.size() - at : chunk;
      if (!writer.Write(file, reinterpret_cast<const uint8_t*>(data.data()) + at, n)) return false;
    }
    return true;
  }

  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    for (const ScriptedApp::LogLine& line : app.log) {
      if (line.isError) lines.push_back(line.text);
    }
    return lines;
  }

  ScriptedApp app;
  PlatformSandbox box;
};

// Buffers of 1000 bytes: chunks smaller than one, exactly one, straddling two and spanning several
// all come out as they went in, for two files one after the other through the same writer.
TEST_F(BackgroundWriterTest, EveryByteIsInTheFileWhenFlushReturns) {
  const std::string first = zebtest::RandomBytes(10500, 1);
  const std::string second = zebtest::RandomBytes(2300, 2);
  const size_t chunks[] = {1, 999, 1000, 1001, 4096};
  for (size_t chunk : chunks) {
    SCOPED_TRACE(chunk);
    BackgroundWriter writer(1000, 2);
    DiskFile a, b;
    ASSERT_TRUE(a.Create(box.Path("a").c_str(), nullptr));
    ASSERT_TRUE(WriteInChunks(writer, a, first, chunk));
    ASSERT_TRUE(writer.Flush(a));
    // Read while the file is still open: Flush alone must have put every byte there.
    EXPECT_EQ(box.ReadText("a"), first);
    ASSERT_TRUE(b.Create(box.Path("b").c_str(), nullptr));
    ASSERT_TRUE(WriteInChunks(writer, b, second, chunk));
    ASSERT_TRUE(writer.Flush(b));
    EXPECT_EQ(box.ReadText("b"), second);
    EXPECT_GT(writer.HandedOver(), 0u) << "the thread wrote some of it";
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(b.Close());
  }
}

// A file that fits one buffer is written on the caller's thread at Flush: no hand-over at all.
TEST_F(BackgroundWriterTest, AFileSmallerThanABufferIsWrittenDirectly) {
  BackgroundWriter writer(1000, 2);
  DiskFile file;
  ASSERT_TRUE(file.Create(box.Path("small").c_str(), nullptr));
  ASSERT_TRUE(WriteInChunks(writer, file, "small file", 4));
  ASSERT_TRUE(writer.Flush(file));
  EXPECT_EQ(writer.HandedOver(), 0u);
  EXPECT_EQ(box.ReadText("small"), "small file");
}

// The third write of the file fails on the thread after part of its buffer reached the disk.
// Answered No: one error, naming the file, with the write code; answered Yes: the buffer goes
// again over the part that got through, and the file is whole.
TEST_F(BackgroundWriterTest, AFailedWriteOnTheThreadIsAskedAndReportedOnceOnTheCallersThread) {
  const std::string data = zebtest::RandomBytes(9000, 3);
  for (bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "retried" : "given up");
    Errors().Reset();
    app.log.clear();
    app.retryWriteAnswers.clear();
    if (retry) app.retryWriteAnswers.push_back(true);
    const std::string path = box.Path(retry ? "retried.bin" : "failed.bin");
    BackgroundWriter writer(1000, 2);
    DiskFile file;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr));
    FailFileOperation(FileOperation::Write, 3, 400);
    const bool written = WriteInChunks(writer, file, data, 700) && writer.Flush(file);
    EXPECT_TRUE(InjectedFailureMet(FileOperation::Write));
    FailFileOperation(FileOperation::Write, 0);
    EXPECT_TRUE(app.retryWriteAnswers.empty()) << "asked";
    if (retry) {
      EXPECT_TRUE(written);
      EXPECT_TRUE(ErrorLines().empty());
      EXPECT_EQ(Errors().Failure(), kExitSuccess);
      EXPECT_EQ(box.ReadText("retried.bin"), data);
    } else {
      EXPECT_FALSE(written);
      EXPECT_TRUE(file.Failed());
      EXPECT_EQ(ErrorLines(), std::vector<std::string>{"Write error in the file " + path + ". Probably the disk is full"});
      EXPECT_EQ(Errors().Failure(), kExitWrite);
      // Abandoned as a failing run does: nothing more reaches the file.
      writer.Abandon();
      const std::string left = box.ReadText("failed.bin");
      EXPECT_LT(left.size(), data.size());
      EXPECT_EQ(left, data.substr(0, left.size()));
    }
  }
}

// Whole archives through the writer, with buffers small enough that every file spans several:
// each kind of archive comes out as it went in, and every file keeps its time, which is set only
// after its last byte (a write after it would make the time the present).
class ExtractThroughBackgroundWriter : public zebtest::PackFixture {};

TEST_F(ExtractThroughBackgroundWriter, EveryKindOfArchiveComesOutWholeWithItsTimes) {
  namespace fs = std::filesystem;
  MakeSource({{"docs/notes.txt", zebtest::CompressibleText(150000, 1)},
              {"docs/empty", zebtest::kDirMark},
              {"data.bin", zebtest::RandomBytes(70000, 2)},
              {"readme.txt", "read me"},
              {"nothing.txt", ""}});
  for (const char* file : {"docs/notes.txt", "data.bin", "readme.txt", "nothing.txt"}) {
    fs::last_write_time(source / file, fs::last_write_time(source / file) - std::chrono::hours(24 * 30));
  }
  const zebtest::Tree whole = TreeAt(source);
  struct Kind {
    const char* name;
    zebtest::PackSettings settings;
  };
  Kind kinds[5];
  kinds[0] = {"lz", {}};
  kinds[0].settings.level = 3;
  kinds[1] = {"solid", {}};
  kinds[1].settings.level = 5;
  kinds[1].settings.solid = true;
  kinds[2] = {"stored", {}};
  kinds[3] = {"encrypted", {}};
  kinds[3].settings.level = 3;
  kinds[3].settings.password = "pw";
  kinds[4] = {"volumes", {}};
  kinds[4].settings.level = 3;
  kinds[4].settings.volumeSize = 40000;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string name = std::string(kind.name) + (kind.settings.volumeSize != 0 ? ".part1.zeb" : ".zeb");
    ASSERT_EQ(Pack(kind.settings, name, {"docs", "data.bin", "readme.txt", "nothing.txt"}), kPackOk);
    fs::remove_all(dest);
    fs::create_directories(dest);
    app.passwords = {"pw"};
    BackgroundWriter writer(4096, 2);
    ExtractionRequest request;
    request.fileWriter = &writer;
    EXPECT_EQ(Extract(ArchivePath(name), request), 0) << app.Transcript();
    EXPECT_GT(writer.HandedOver(), 0u);
    EXPECT_EQ(Extracted(), whole);
    for (const char* file : {"docs/notes.txt", "data.bin", "readme.txt", "nothing.txt"}) {
      const auto apart = fs::last_write_time(dest / file) - fs::last_write_time(source / file);
      EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(apart)).count(), 2) << file;
    }
  }
}

}  // namespace
