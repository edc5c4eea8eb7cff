// I/O faults in a loop: an extraction, a listing and an add run again and again with the Nth
// read, write or seek failing, for N = 1, 2, 3, ... until a run meets no failure. Every run that
// meets one must end cleanly: with the failure's code and message, no partial file, and the
// archive it read or added to as it was. A run whose failure was one it can do without (a
// seek that only reserves room) must give the whole result.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "BackgroundWriter.h"
#include "archive/EntryReader.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "platform/FaultInjection.h"
#include "support/PackFixture.h"

namespace fs = std::filesystem;

namespace {

using zebtest::Tree;

const FileOperation kOperations[] = {FileOperation::Read, FileOperation::Write, FileOperation::Seek};

const char* NameOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::Read: return "read";
    case FileOperation::Write: return "write";
    case FileOperation::Seek: return "seek";
    default: return "rename";
  }
}

// What a failed read or seek ends a run with, and what a failed write does.
int CodeOf(FileOperation operation) { return operation == FileOperation::Write ? kExitWrite : kExitFatal; }

std::string Bytes(const fs::path& path) { return zebtest::ExtractFixture::ReadFile(path); }

// The names in which two trees differ; empty when they are the same.
std::string Differences(const Tree& got, const Tree& want) {
  std::string names;
  for (const auto& [name, content] : got) {
    if (!want.count(name) || want.at(name) != content) names += " " + name;
  }
  for (const auto& entry : want) {
    if (!got.count(entry.first)) names += " missing:" + entry.first;
  }
  return names;
}

class FaultLoop : public zebtest::PackFixture {
 protected:
  void TearDown() override {
    for (FileOperation operation : kOperations) FailFileOperation(operation, 0);
    PackFixture::TearDown();
  }

  // Text that spans several reads of the unpacker, a file stored as it is, a folder.
  void MakeInputs() {
    MakeSource({{"docs/notes.txt", zebtest::CompressibleText(150000, 1)},
                {"docs/empty", zebtest::kDirMark},
                {"data.bin", zebtest::RandomBytes(70000, 2)},
                {"readme.txt", "read me"}});
  }

  // Runs `attempt` with the Nth call of `operation` failing for N = 1, 2, ... and hands each
  // outcome to `check` (whether the failure was met, and N), until a run meets none.
  void ForEachFailure(FileOperation operation, const std::function<void()>& attempt,
                      const std::function<void(bool met, int nth)>& check) {
    int met = 0;
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 5000) << "the runs never stop meeting failures";
      SCOPED_TRACE(std::string("the ") + NameOf(operation) + " numbered " + std::to_string(nth) + " fails");
      Errors().Reset();
      app.log.clear();
      app.runState = kRunning;
      FailFileOperation(operation, nth);
      attempt();
      const bool hit = InjectedFailureMet(operation);
      FailFileOperation(operation, 0);
      check(hit, nth);
      if (::testing::Test::HasFatalFailure()) return;
      if (!hit) break;
      ++met;
    }
    // Every run makes such calls: the first one failing at least is met.
    EXPECT_GT(met, 0) << NameOf(operation);
  }

  int ErrorLineCount() const {
    int count = 0;
    for (const ScriptedApp::LogLine& line : app.log) count += line.isError ? 1 : 0;
    return count;
  }

  // The failure is said last: no line follows the one that tells it (a seek error has no text).
  void ExpectFailureToldLast(FileOperation operation) {
    if (operation == FileOperation::Seek) return;
    ASSERT_FALSE(app.log.empty());
    const ScriptedApp::LogLine& last = app.log.back();
    EXPECT_TRUE(last.isError) << app.Transcript();
    EXPECT_NE(last.text.find(operation == FileOperation::Write ? "Write error" : "Read error"), std::string::npos)
        << app.Transcript();
  }
};

TEST_F(FaultLoop, AnExtractionEndsWithTheFailureAndNoPartialFile) {
  MakeInputs();
  zebtest::PackSettings settings;
  settings.level = 3;
  settings.volumeSize = 30000;  // several volumes: the data crosses from one to the next
  ASSERT_EQ(Pack(settings, "set.part1.zeb", {"docs", "data.bin", "readme.txt"}), kPackOk)
      << ::testing::PrintToString(packLog.errors);
  const Tree whole = TreeAt(source);
  const std::vector<std::string> volumes = ArchiveFolder();
  ASSERT_GE(volumes.size(), 3u);
  std::vector<std::string> before;
  for (const std::string& volume : volumes) before.push_back(Bytes(archives / volume));

  // Written directly, as the module does, and on the tool's writer thread with buffers small
  // enough that every file spans several.
  for (bool threaded : {false, true}) {
  SCOPED_TRACE(threaded ? "written on the writer thread" : "written directly");
  for (FileOperation operation : kOperations) {
    ExtractionSummary summary;
    ForEachFailure(
        operation,
        [&] {
          fs::remove_all(dest);
          fs::create_directories(dest);
          const fs::path saved = fs::current_path();
          fs::current_path(dest);
          BackgroundWriter writer(4096, 2);
          ExtractionRequest request;
          request.fileWriter = threaded ? &writer : nullptr;
          summary = RunExtraction(ArchivePath("set.part1.zeb").c_str(), request);
          fs::current_path(saved);
        },
        [&](bool met, int) {
          const Tree extracted = Extracted();
          if (summary.failure == 0) {
            // Met or not, a run that went to its end has every file whole.
            EXPECT_EQ(Errors().exitCode, 0) << app.Transcript();
            EXPECT_EQ(Differences(extracted, whole), "");
            if (met) EXPECT_EQ(operation, FileOperation::Seek) << "only a seek may be done without";
          } else {
            EXPECT_TRUE(met);
            EXPECT_EQ(summary.failure, CodeOf(operation));
            ExpectFailureToldLast(operation);
            if (operation != FileOperation::Seek) EXPECT_EQ(ErrorLineCount(), 1) << app.Transcript();
            // What is there is whole; the file being written went with the run.
            Tree reached;
            for (const auto& entry : extracted) {
              if (whole.count(entry.first)) reached.insert(*whole.find(entry.first));
            }
            EXPECT_EQ(Differences(extracted, reached), "");
          }
          for (size_t i = 0; i < volumes.size(); ++i) {
            EXPECT_EQ(Bytes(archives / volumes[i]), before[i]) << volumes[i];
          }
        });
  }
  }
}

// The walk of `zeb l`: every block across the volumes of the set, the file blocks' names kept.
int ListNames(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  Archive archive;
  if (!archive.Open(path.c_str())) return Errors().Failure();
  EntryReader reader(archive);
  for (;;) {
    const size_t size = reader.Next();
    if (size == 0 || archive.BlockType() == kBlockEnd) break;
    if (archive.BlockType() == kBlockFile && (archive.FileBlock().flags & kFileSplitBefore) == 0) {
      names->push_back(archive.FileBlock().name);
    }
    archive.SkipToNextBlock();
  }
  return Errors().Failure();
}

TEST_F(FaultLoop, AListingEndsWithTheFailure) {
  MakeInputs();
  zebtest::PackSettings settings;
  settings.level = 3;
  settings.volumeSize = 30000;
  ASSERT_EQ(Pack(settings, "set.part1.zeb", {"docs", "data.bin", "readme.txt"}), kPackOk);
  std::vector<std::string> whole;
  ASSERT_EQ(ListNames(ArchivePath("set.part1.zeb"), &whole), 0);
  ASSERT_EQ(whole.size(), 5u);

  // A listing writes nothing: its reads and seeks are the ones that can fail.
  for (FileOperation operation : {FileOperation::Read, FileOperation::Seek}) {
    std::vector<std::string> names;
    int failure = 0;
    ForEachFailure(
        operation, [&] { failure = ListNames(ArchivePath("set.part1.zeb"), &names); },
        [&](bool met, int) {
          if (failure == 0) {
            EXPECT_EQ(names, whole);
            if (met) EXPECT_EQ(operation, FileOperation::Seek);
            return;
          }
          EXPECT_TRUE(met);
          EXPECT_EQ(failure, CodeOf(operation));
          ExpectFailureToldLast(operation);
          // The names read before the failure are the archive's first ones.
          ASSERT_LE(names.size(), whole.size());
          EXPECT_TRUE(std::equal(names.begin(), names.end(), whole.begin()));
        });
  }
}

TEST_F(FaultLoop, AnAddEndsWithTheFailureAndTheOldArchiveUntouched) {
  MakeInputs();
  zebtest::PackSettings settings;
  settings.level = 3;
  settings.solid = true;  // the kept entries are decoded and packed again, through a file
  ASSERT_EQ(Pack(settings, "solid.zeb", {"docs", "data.bin"}), kPackOk);
  MakeSource({{"added.txt", zebtest::CompressibleText(20000, 3)}});
  const std::string old = Bytes(archives / "solid.zeb");

  for (FileOperation operation : kOperations) {
    int code = kPackOk;
    ForEachFailure(
        operation,
        [&] {
          PackFixture::WriteWide(archives / "solid.zeb", old);
          packLog.errors.clear();
          code = Pack(settings, "solid.zeb", {"added.txt"});
        },
        [&](bool met, int) {
          // Nothing of the run is left beside the archive: no temporary file, no lock.
          EXPECT_EQ(ArchiveFolder(), std::vector<std::string>{"solid.zeb"});
          if (code == kPackOk) {
            if (met) EXPECT_EQ(operation, FileOperation::Seek);
            fs::remove_all(dest);
            fs::create_directories(dest);
            ASSERT_EQ(Extract(ArchivePath("solid.zeb")), 0) << app.Transcript();
            Tree expected = TreeAt(source);
            expected.erase("readme.txt");  // not in the archive, and not added
            EXPECT_EQ(Differences(Extracted(), expected), "");
            return;
          }
          EXPECT_TRUE(met);
          EXPECT_EQ(code, operation == FileOperation::Write ? kPackWriteFailed : kPackFailed)
              << ::testing::PrintToString(packLog.errors);
          EXPECT_EQ(packLog.errors.size(), 1u) << ::testing::PrintToString(packLog.errors);
          EXPECT_EQ(Bytes(archives / "solid.zeb"), old);
        });
  }
}

}  // namespace
