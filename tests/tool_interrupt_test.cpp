// An interrupted `zeb x` or `zeb a` leaves nothing half written behind, and two runs of `zeb a`
// on one archive take turns. The child is stopped at a known write by the tool's test seam
// (ZEB_TEST_STOP_AFTER_WRITE), the signal under test is sent while it stands still, and only then
// is it let go on: no timing is involved.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BackgroundWriter.h"
#include "archive/Archive.h"
#include "extract/DataPipe.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH) && !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using zebtest::Entry;

class ToolInterrupt : public zebtest::ExtractFixture {
 protected:
  // Starts the tool in `folder` with its standard output to `output` and its errors to
  // `errors` (-1: the null device); with `writes` > 0 it stops itself after that many writes.
  static pid_t Start(const std::vector<std::string>& arguments, const fs::path& folder, int writes,
                     int output = -1, int errors = -1) {
    std::vector<std::string> all = {ZEB_TOOL_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string count = std::to_string(writes);
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(output >= 0 ? output : null, 1);
      dup2(errors >= 0 ? errors : null, 2);
      if (chdir(folder.c_str()) != 0) _exit(120);
      if (writes > 0) setenv("ZEB_TEST_STOP_AFTER_WRITE", count.c_str(), 1);
      execv(argv[0], argv.data());
      _exit(121);
    }
    return child;
  }

  static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

  // Starts the tool in `folder`, waits until it has stopped itself after `writes` writes, sends
  // `signal`, lets it go on and returns its exit code (-1 when it did not stop or end normally).
  // What it printed on its standard output goes to `output` when given.
  static int InterruptAfterWrites(const std::vector<std::string>& arguments, const fs::path& folder,
                                  int writes, int signal, bool* stoppedInTime,
                                  std::string* output = nullptr) {
    FILE* capture = output != nullptr ? std::tmpfile() : nullptr;
    pid_t child = Start(arguments, folder, writes, capture != nullptr ? fileno(capture) : -1);
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    *stoppedInTime = WIFSTOPPED(status);
    if (*stoppedInTime) {
      kill(child, signal);
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
    }
    if (capture != nullptr) {
      std::rewind(capture);
      output->clear();
      char buffer[256];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0) output->append(buffer, got);
      std::fclose(capture);
    }
    return ExitCode(status);
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Every file of a folder with its bytes.
  static std::map<std::string, std::string> Folder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  }
};

TEST_F(ToolInterrupt, ASignalDuringAStoredEntryRemovesThePartialFile) {
  // Several writes of the stored copy's buffer: the stop comes well inside the file, after its
  // size was reserved.
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("first.txt", "done before"), Entry::File("big.bin", std::string(4 * kStoredCopyBuffer, 'z'))}));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    fs::remove_all(dest);
    fs::create_directories(dest);
    bool stopped = false;
    int code = InterruptAfterWrites({"x", archive, dest.string()}, root, 3, signal, &stopped);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(code, 255);
    EXPECT_EQ(DestTree(), (zebtest::Tree{{"first.txt", "done before"}}));
  }
}

// The decoder is done before the disk: at the last write of a file the run is already waiting
// for it, and a signal that comes then still takes the unfinished file away, whether the file is
// written directly or on the writer thread.
TEST_F(ToolInterrupt, ASignalAtTheLastWriteOfAFileRemovesItToo) {
  const size_t size = BackgroundWriter::kSmallestTakenInBuffers * BackgroundWriter::kBufferSize;
  std::string archive = WriteArchive(zebtest::SimpleArchive(
      {Entry::File("first.txt", "done before"), Entry::File("big.bin", std::string(size, 'z'))}));
  struct Case {
    const char* directWrites;
    size_t writes;  // of first.txt and big.bin
  };
  const Case cases[] = {{"1", 1 + size / kStoredCopyBuffer}, {"0", 1 + size / BackgroundWriter::kBufferSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ZEB_DIRECT_WRITES=") + c.directWrites);
    fs::remove_all(dest);
    fs::create_directories(dest);
    setenv("ZEB_DIRECT_WRITES", c.directWrites, 1);
    bool stopped = false;
    int code = InterruptAfterWrites({"x", archive, dest.string()}, root, static_cast<int>(c.writes), SIGINT, &stopped);
    unsetenv("ZEB_DIRECT_WRITES");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(code, 255);
    EXPECT_EQ(DestTree(), (zebtest::Tree{{"first.txt", "done before"}}));
  }
}

TEST_F(ToolInterrupt, ASignalDuringTheMakerLeavesNoArchiveAndNoTemporaryFile) {
  const fs::path source = root / "source";
  fs::create_directories(source);
  for (int i = 0; i < 4; ++i) {
    FILE* f = std::fopen((source / ("f" + std::to_string(i) + ".bin")).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string data(1 << 20, static_cast<char>('a' + i));
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  const fs::path out = root / "made";
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    fs::remove_all(out);
    fs::create_directories(out);
    bool stopped = false;
    int code = InterruptAfterWrites({"a", "-m0", (out / "new.zeb").string(), "."}, source, 4, signal,
                                    &stopped);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(fs::is_empty(out));
  }
}

// A break at any write of `zeb a`, the last ones too, leaves the old archive byte for byte and
// nothing of the run, prints no summary and ends with 255.
TEST_F(ToolInterrupt, ASignalAtAnyWriteOfAnAddLeavesTheOldArchive) {
  const fs::path source = root / "source";
  const fs::path out = root / "made";
  fs::create_directories(source);
  fs::create_directories(out);
  WriteFile(source / "old.txt", std::string(200000, 'o'));
  WriteFile(source / "new.bin", std::string(3 << 20, 'n'));
  const std::string archive = (out / "arc.zeb").string();
  ASSERT_EQ(zebtest::RunTool({"a", "-m1", archive, "old.txt"}, source).exitCode, 0);
  const std::map<std::string, std::string> before = Folder(out);
  for (int writes = 1;; ++writes) {
    SCOPED_TRACE("stopped after write " + std::to_string(writes));
    bool stopped = false;
    std::string printed;
    int code = InterruptAfterWrites({"a", "-m1", archive, "new.bin"}, source, writes, SIGINT, &stopped,
                                    &printed);
    if (!stopped) {
      // The run had fewer writes and ended on its own.
      EXPECT_EQ(code, 0);
      EXPECT_GT(writes, 3);
      break;
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(Folder(out) == before);
  }
}

// Two runs of `zeb a` on one archive take turns: the second waits, saying so, until the first
// (stopped here while it writes) has ended, and then adds to what the first made.
TEST_F(ToolInterrupt, ASecondAddWaitsForTheFirst) {
  const fs::path source = root / "source";
  fs::create_directories(source);
  WriteFile(source / "one.txt", "first run");
  WriteFile(source / "two.txt", "second run");
  const std::string archive = (root / "both.zeb").string();
  pid_t first = Start({"a", archive, "one.txt"}, source, 1);
  int status = 0;
  waitpid(first, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  pid_t second = Start({"a", archive, "two.txt"}, source, 0, -1, errors[1]);
  close(errors[1]);
  // Read until the second run says it waits; the end of its output without that is a failure.
  std::string said;
  char buffer[256];
  ssize_t got;
  while (said.find("Waiting for another zeb a") == std::string::npos &&
         (got = read(errors[0], buffer, sizeof buffer)) > 0) {
    said.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_NE(said.find("Waiting for another zeb a to finish with this archive"), std::string::npos) << said;
  kill(first, SIGCONT);
  waitpid(first, &status, 0);
  EXPECT_EQ(ExitCode(status), 0);
  while (read(errors[0], buffer, sizeof buffer) > 0) {
  }
  close(errors[0]);
  waitpid(second, &status, 0);
  EXPECT_EQ(ExitCode(status), 0);
  std::vector<std::string> names;
  Archive reader;
  ASSERT_TRUE(reader.Open(archive.c_str()));
  while (reader.ReadBlock() > 0 && reader.BlockType() != kBlockEnd) {
    if (reader.BlockType() == kBlockFile) names.push_back(reader.FileBlock().name);
    reader.SkipToNextBlock();
  }
  reader.Close();
  EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "two.txt"}));
}

// The tool waits on a pipe: for a password on a descriptor that nobody writes, or to write data to
// a standard output that nobody reads. Once the kernel shows it asleep in that read or write, the
// signal ends the run with the interrupt's code (it used to wait on, whatever came).
TEST_F(ToolInterrupt, ASignalEndsAWaitOnAPipe) {
  std::string archive = WriteArchive(zebtest::SimpleArchive({Entry::File("big.bin", std::string(1 << 20, 'z'))}));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    long waitsIn;
  } cases[] = {
      {"password from a descriptor", {"x", "--password-fd", "3", archive, dest.string()}, SYS_read},
      {"data to standard output", {"x", "-c", archive}, SYS_write},
  };
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      std::vector<std::string> all = {ZEB_TOOL_PATH};
      all.insert(all.end(), c.arguments.begin(), c.arguments.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      int password[2], output[2];
      ASSERT_EQ(pipe(password), 0);
      ASSERT_EQ(pipe(output), 0);
      pid_t child = fork();
      if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(output[1], 1);
        dup2(null, 2);
        dup2(password[0], 3);
        execv(argv[0], argv.data());
        _exit(121);
      }
      close(password[0]);
      close(output[1]);
      // Asleep in the expected call (a pipe with nobody at its other end keeps it there).
      bool waiting = false;
      for (int tries = 0; tries < 1000 && !waiting; ++tries) {
        std::ifstream state("/proc/" + std::to_string(child) + "/syscall");
        long number = -1;
        waiting = static_cast<bool>(state >> number) && number == c.waitsIn;
        if (!waiting) usleep(10000);
      }
      EXPECT_TRUE(waiting);
      kill(child, signal);
      int status = 0;
      pid_t ended = 0;
      for (int tries = 0; tries < 1000 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++tries) usleep(10000);
      if (ended != child) {
        ADD_FAILURE() << "the tool went on waiting";
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
      }
      close(password[1]);
      close(output[0]);
    }
  }
  EXPECT_TRUE(DestTree().empty());
}

}  // namespace

#endif
