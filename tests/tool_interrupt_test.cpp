// An interrupted `zeb x` or `zeb a` leaves nothing half written behind. The child is stopped at
// a known write by the tool's test seam (ZEB_TEST_STOP_AFTER_WRITE), the signal under test is
// sent while it stands still, and only then is it let go on: no timing is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/DataPipe.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"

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
  // Starts the tool in `folder`, waits until it has stopped itself after `writes` writes, sends
  // `signal`, lets it go on and returns its exit code (-1 when it did not stop or end normally).
  static int InterruptAfterWrites(const std::vector<std::string>& arguments, const fs::path& folder,
                                  int writes, int signal, bool* stoppedInTime) {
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
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(folder.c_str()) != 0) _exit(120);
      setenv("ZEB_TEST_STOP_AFTER_WRITE", count.c_str(), 1);
      execv(argv[0], argv.data());
      _exit(121);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    *stoppedInTime = WIFSTOPPED(status);
    if (*stoppedInTime) {
      kill(child, signal);
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
