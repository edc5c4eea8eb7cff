// DiskFile on real temporary files: positions, the open-file table, unfinished new files and the
// reported failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/ErrorReporter.h"
#include "platform/DiskFile.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "support/PlatformSandbox.h"
#include "support/ScriptedApp.h"

namespace {

using zebtest::PlatformSandbox;

// Each test gets its own scripted app and sandbox folder, but the error reporter and the armed
// file failures are reached through free functions, so they can carry over from one test to the
// next. The reporter is therefore reset on both sides of a test.
class PlatformDiskFile : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  // A count of 0 disarms an operation. The loop runs even when an ASSERT left a test early, so an
  // armed failure cannot hit the files of the next test.
  void TearDown() override {
    for (FileOperation operation : {FileOperation::Read, FileOperation::Write, FileOperation::Seek}) {
      FailFileOperation(operation, 0);
    }
    Errors().Reset();
  }

  // Writes a file of the given size filled with 'a', the byte that the ReadByte check expects, and
  // returns its full path.
  std::string Make(const std::string& name, size_t size) {
    box.WriteText(name, std::string(size, 'a'));
    return box.Path(name);
  }

  // Reports end up in its log, and each failed write takes its Retry or Cancel answer from the
  // front of retryWriteAnswers. Declared before the box, it is destroyed after it.
  ScriptedApp app;
  PlatformSandbox box;
};

using PlatformDiskFileDeathTest = PlatformDiskFile;

// The positions follow from the 100 bytes: 100 - 10 = 90, then 90 - 40 = 50. The step of -200
// would lead to -150 and fails, and the read after it still gets the 50 bytes from position 50 on.
TEST_F(PlatformDiskFile, SeekFromTheEndAndLengthKeepPosition) {
  std::string name = Make("hundred", 100);
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  EXPECT_TRUE(file.Seek(-10, FromEnd));
  EXPECT_EQ(file.Position(), 90);
  EXPECT_EQ(file.Length(), 100);
  EXPECT_EQ(file.Position(), 90) << "Length leaves the position where it was";
  EXPECT_TRUE(file.Seek(-40, FromCurrent));
  EXPECT_EQ(file.Position(), 50);
  EXPECT_FALSE(file.Seek(-200, FromCurrent)) << "before the start is a failure, not a wrap";
  char buffer[200];
  // A read across the end returns the short count, 50 of the 200 asked for. At the end it returns
  // 0, which is no error; a failed read returns -1.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 50);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  EXPECT_TRUE(file.SeekChecked(99, FromStart));
  EXPECT_EQ(file.ReadByte(), 'a');
  EXPECT_EQ(file.ReadByte(), 0) << "no byte left";
}

TEST_F(PlatformDiskFile, ClosedFileSeekSucceedsAndCloseCounts) {
  DiskFile file;
  EXPECT_TRUE(file.Seek(123, FromStart));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.CloseCount(), 2u);
  // With reporting off, a failure shows in the return value alone. ReadErrorEndsTheRun makes the
  // same read with reporting on, and there the run gets the fatal code.
  file.reportErrors = false;
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), -1);
  EXPECT_EQ(file.Position(), -1);
}

TEST_F(PlatformDiskFile, SavedPositionSkipsARestoreAfterClose) {
  std::string name = Make("f", 30);
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  file.Seek(10, FromStart);
  SavedPosition saved(file);
  file.Seek(20, FromStart);
  saved.Restore();
  EXPECT_EQ(file.Position(), 10);

  // Taken at position 10. The file is then closed and opened again through the same object and
  // name, so neither of these can tell the restore that its position is out of date.
  SavedPosition stale(file);
  file.Close();
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  file.Seek(3, FromStart);
  stale.Restore();
  EXPECT_EQ(file.Position(), 3) << "a file closed in between is not moved";
}

// A closed file has no position to keep: asking for it is no seek error (which would end the
// run), and a file opened afterwards is not moved by the restore.
TEST_F(PlatformDiskFileDeathTest, SavedPositionOfAClosedFileKeepsNothing) {
  std::string name = Make("f", 30);
  // The body runs in a child process, since a seek error would end the run. The exit code carries
  // the result: 3 when the open failed, 4 when the restore moved the file, 0 when it stayed at 5.
  // _Exit runs no destructors, so the child does no cleanup in the sandbox it shares with the
  // parent.
  EXPECT_EXIT(
      {
        DiskFile file;
        SavedPosition none(file);
        if (!file.Open(name.c_str(), nullptr)) std::_Exit(3);
        file.Seek(5, FromStart);
        none.Restore();
        std::_Exit(file.Position() == 5 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformDiskFile, DestroyingAnUnfinishedNewFileDeletesIt) {
  std::string created = box.Path("new.bin");
  std::string opened = Make("old.bin", 5);
  {
    // Neither file is closed by hand: the end of the block destroys both while they are open, and
    // how each was made decides whether it stays on disk.
    DiskFile file;
    ASSERT_TRUE(file.Create(created.c_str(), nullptr));
    file.Write("data", 4);
    EXPECT_TRUE(box.ExistsNative("new.bin"));
    DiskFile existing;
    ASSERT_TRUE(existing.Open(opened.c_str(), nullptr, true));
  }
  EXPECT_FALSE(box.ExistsNative("new.bin"));
  EXPECT_TRUE(box.ExistsNative("old.bin")) << "a file made by Open is never deleted";

  {
    // The same name can be created again because the first round deleted it. This time Close comes
    // before the destructor, so the four bytes stay.
    DiskFile file;
    ASSERT_TRUE(file.Create(created.c_str(), nullptr));
    file.Write("data", 4);
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(box.ReadText("new.bin"), "data") << "a closed file is finished";
}

TEST_F(PlatformDiskFile, CloseAllDeletesOnlyUnfinishedNewFiles) {
  std::string kept = Make("kept", 3);
  DiskFile reading, unfinished, finished;
  ASSERT_TRUE(reading.Open(kept.c_str(), nullptr));
  ASSERT_TRUE(unfinished.Create(box.Path("unfinished").c_str(), nullptr));
  ASSERT_TRUE(finished.Create(box.Path("finished").c_str(), nullptr));
  // Closing marks this file as finished, which takes it out of reach of the CloseAll below. The
  // other two are still open at that point.
  finished.Close();

  EXPECT_TRUE(DiskFile::CloseAll());
  EXPECT_FALSE(reading.IsOpen());
  EXPECT_FALSE(unfinished.IsOpen());
  EXPECT_FALSE(reading.reportErrors) << "closing all silences every file";
  EXPECT_TRUE(box.ExistsNative("kept"));
  EXPECT_FALSE(box.ExistsNative("unfinished"));
  EXPECT_TRUE(box.ExistsNative("finished"));
}

TEST_F(PlatformDiskFile, TheTableTracksAtMost256Files) {
  // Held by pointer, so that a growing vector moves the pointers and each DiskFile stays at its
  // address.
  std::vector<std::unique_ptr<DiskFile>> files;
  // Indexes 0 to 255 take the 256 places of the table, and index 256 is the one too many. The
  // checks below look at both ends of the tracked range, n0 and n255, and at n256 just beyond it.
  for (int i = 0; i < 257; ++i) {
    files.emplace_back(new DiskFile);
    ASSERT_TRUE(files.back()->Create(box.Path("n" + std::to_string(i)).c_str(), nullptr)) << i;
  }
  files.back()->Write("x", 1);
  EXPECT_TRUE(DiskFile::CloseAll());
  EXPECT_FALSE(box.ExistsNative("n0"));
  EXPECT_FALSE(box.ExistsNative("n255"));
  EXPECT_TRUE(files.back()->IsOpen()) << "the 257th file works but is not tracked";
  EXPECT_TRUE(box.ExistsNative("n256"));
  // This must come before the clear: a new file destroyed while unfinished is deleted, and the
  // check below needs its content.
  EXPECT_TRUE(files.back()->Close());
  files.clear();
  EXPECT_EQ(box.ReadText("n256"), "x");

  // Closed files left their slots: a new file is tracked again.
  DiskFile again;
  ASSERT_TRUE(again.Create(box.Path("again").c_str(), nullptr));
  // Deletion is the proof of tracking here, since CloseAll left the untracked n256 open and on
  // disk.
  EXPECT_TRUE(DiskFile::CloseAll());
  EXPECT_FALSE(box.ExistsNative("again"));
}

TEST_F(PlatformDiskFile, OpenByWideNameStoresTheAnsiName) {
  std::string name = Make("w.txt", 1);
  std::u16string wide = zebtest::Wide(name);
  DiskFile file;
  ASSERT_TRUE(file.Open(nullptr, wide.c_str()));
  EXPECT_EQ(std::string(file.Name()), name);
  EXPECT_EQ(std::u16string(file.WideName()), wide);

  // The other direction is not filled in: the wide name is then an empty string, not null, so its
  // first unit can be read.
  DiskFile narrow;
  ASSERT_TRUE(narrow.Open(name.c_str(), nullptr));
  EXPECT_EQ(narrow.WideName()[0], 0) << "opened by 8-bit name only";
}

TEST_F(PlatformDiskFile, FailedOpenChangesNothing) {
  std::string name = Make("present", 4);
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  // The object already holds an open file. The failed open neither closes it nor takes over the
  // new name, so name and length still belong to "present".
  EXPECT_FALSE(file.Open(box.Path("absent").c_str(), nullptr));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(std::string(file.Name()), name);
  EXPECT_EQ(file.Length(), 4);
}

TEST_F(PlatformDiskFile, ReportingOpenAndCreate) {
  DiskFile file;
  EXPECT_FALSE(file.OpenReporting(box.Path("absent").c_str(), nullptr));
  EXPECT_EQ(Errors().exitCode, kExitSuccess) << "a failed open is reported, not counted here";
  EXPECT_EQ(app.log.size(), 1u);

  // The folder "no" does not exist, so nothing can be created. Unlike a failed Open, this leaves
  // the new name and the isNew mark in the object.
  EXPECT_FALSE(file.CreateReporting(box.Path("no\\folder\\x").c_str(), nullptr));
  EXPECT_EQ(Errors().exitCode, kExitCreate);
  EXPECT_EQ(app.log.size(), 2u);
  EXPECT_TRUE(file.isNew);
  EXPECT_EQ(std::string(file.Name()), box.Path("no\\folder\\x")) << "names are kept on failure";
}

TEST_F(PlatformDiskFile, ReserveSetEndAndAttributes) {
  std::string name = box.Path("sized");
  DiskFile file;
  ASSERT_TRUE(file.Create(name.c_str(), nullptr));
  // Reserve sets the length to 1000 but leaves the position at 0, so the write starts at the
  // front. SetEnd then cuts at position 3 and drops the other 997 bytes.
  file.Reserve(1000);
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(file.Length(), 1000);
  file.Write("abc", 3);
  EXPECT_TRUE(file.SetEnd());
  EXPECT_EQ(file.Length(), 3);
  EXPECT_FALSE(file.IsCharOrPipe());

  TimeRecord when;
  // Year since 1980, month, day, hour, minute and half the seconds, from the top bits down: this
  // is 2020-01-02 03:04:10.
  when.FromDosTime((40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5u);
  // A quarter of a second in units of 100 ns, which a DOS time cannot hold. It has to be set after
  // FromDosTime, which clears the remainder.
  when.remainder = 2500000;
  EXPECT_TRUE(file.SetTime(&when, nullptr, nullptr));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.SetAttributes(kAttrReadOnly)) << "applied by name after Close";
  FoundEntry entry;
  ASSERT_TRUE(LookUp(name.c_str(), nullptr, &entry));
  EXPECT_TRUE(SameAs(entry.mtime, when));
  EXPECT_TRUE(entry.attributes & kAttrReadOnly);
  EXPECT_EQ(box.ReadText("sized"), "abc");
  // Windows refuses to delete a read-only file, so the attribute must not outlive the test.
  ClearAttributes(name.c_str(), nullptr);
}

TEST_F(PlatformDiskFile, DeleteRemovesAnOpenFile) {
  DiskFile file;
  ASSERT_TRUE(file.Create(box.Path("gone").c_str(), nullptr));
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(box.ExistsNative("gone"));
  EXPECT_FALSE(file.Delete()) << "nothing left to remove";
}

TEST_F(PlatformDiskFile, DevicesAreCharOrPipe) {
#ifdef _WIN32
  const char* device = "NUL";
#else
  // Paths use the backslash on POSIX too, and the open has to turn this one into the system's own
  // form.
  const char* device = "\\dev\\null";
#endif
  DiskFile file;
  ASSERT_TRUE(file.Open(device, nullptr));
  EXPECT_TRUE(file.IsCharOrPipe());
  file.Close();
  EXPECT_FALSE(file.IsCharOrPipe());
}

TEST_F(PlatformDiskFile, WriteOfNothingMakesNoCall) {
  // A call on a closed file would fail, ask Retry/Cancel and, with Cancel (the empty queue),
  // report the write error: an empty log proves that no call was made.
  DiskFile file;
  file.Write("x", 0);
  EXPECT_TRUE(app.log.empty());
}

// A read error is reported and ends the run with the fatal code: the read says so, and the
// caller stops.
TEST_F(PlatformDiskFile, ReadErrorEndsTheRun) {
  DiskFile file;
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), -1);
  // The failure is kept in two places, the file and the error reporter, and the call returns
  // instead of ending the process itself.
  EXPECT_TRUE(file.Failed());
  EXPECT_EQ(Errors().Failure(), kExitFatal);
}

// The write fails after two retries and a Cancel, ending the run with the write code; the end
// of the process that follows deletes the unfinished file.
TEST_F(PlatformDiskFileDeathTest, WriteErrorAsksThenCancelEndsTheRun) {
  std::string name = Make("ro", 1);
  // The two queued answers allow two retries; the third failure finds the queue empty, which
  // counts as Cancel. Exit code 100 marks a step that went wrong, so it cannot be taken for the
  // write code. The unfinished file must still be open when FailAndExit runs.
  EXPECT_EXIT(
      {
        DiskFile file;
        file.Open(name.c_str(), nullptr, false);  // read-only handle: every write fails
        app.retryWriteAnswers.push_back(true);
        app.retryWriteAnswers.push_back(true);
        DiskFile unfinished;
        unfinished.Create(box.Path("partial").c_str(), nullptr);
        const bool written = file.Write("data", 4);
        if (written || !app.retryWriteAnswers.empty() || Errors().Failure() != kExitWrite) std::_Exit(100);
        Errors().FailAndExit(Errors().Failure());
      },
      ::testing::ExitedWithCode(kExitWrite), "");
  // The child's objects are out of reach here; its exit code and the disk are what the parent can
  // check.
  EXPECT_FALSE(box.ExistsNative("partial")) << "the fatal exit deleted the unfinished file";
}

// A full disk lets part of a buffer through before the write fails; the Retry must step back
// over that part so every byte lands once.
TEST_F(PlatformDiskFile, RetryAfterAPartialWriteWritesEachByteOnce) {
  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>('0' + i % 10);
  DiskFile file;
  ASSERT_TRUE(file.Create(box.Path("limited").c_str(), nullptr));
  // Moves the start of the failing write to 4, so a retry that went back to the start of the file
  // would overwrite "head" and be noticed.
  file.Write("head", 4);
  app.retryWriteAnswers.push_back(true);
  // The next write stores 50 bytes and then fails, which leaves the position at 54. The retry goes
  // back to 4 and writes all 100 bytes, ending at 104; without the step back it would end at 154.
  FailFileOperation(FileOperation::Write, 1, 50);
  file.Write(data.data(), static_cast<uint32_t>(data.size()));
  FailFileOperation(FileOperation::Write, 0);

  EXPECT_TRUE(app.retryWriteAnswers.empty()) << "asked once";
  EXPECT_EQ(file.Position(), 104);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(box.ReadText("limited"), "head" + data);
}

// Every operation of the seam fails where it is told to and nowhere else.
TEST_F(PlatformDiskFile, InjectedFailuresHitTheNthCallOnly) {
  std::string name = Make("five", 5);
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr, false));
  char byte = 0;
  // The count starts at the moment of arming, so 2 lets one read pass and fails the one after it.
  FailFileOperation(FileOperation::Read, 2);
  EXPECT_EQ(file.ReadRaw(&byte, 1), 1);
  EXPECT_EQ(file.ReadRaw(&byte, 1), -1);
  EXPECT_EQ(file.ReadRaw(&byte, 1), 1) << "the seam disarms after firing";
  FailFileOperation(FileOperation::Seek, 1);
  EXPECT_FALSE(file.Seek(0, FromStart));
  EXPECT_TRUE(file.Seek(0, FromStart));
}

}  // namespace
