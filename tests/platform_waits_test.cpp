// Calls of the file backend that could wait for someone else: opening a FIFO never waits (it is
// refused at once), and a read or write that waits on a pipe gives way when the
// failure hook says the user asked to stop, and waits on otherwise. The blocked call runs on a
// thread; the test interrupts it only once it is known to wait in the system (POSIX: the thread's
// system call as the kernel shows it, Win32: a cancellation that found its I/O), and a call that
// does not end within a bound fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/FailureHook.h"
#include "platform/OsBackend.h"

#ifdef _WIN32
#include <windows.h>
#undef CreateFile
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 10s;

// Answers StopWaiting as the test sets it and counts the questions; nothing else may happen.
class WaitHook : public FailureHook {
 public:
  void OpenFailed(const char*) override {}
  void CreateFailed(const char*) override {}
  bool RetryWrite(const char*) override { return false; }
  [[noreturn]] void CloseFailed(const char*) override { std::abort(); }
  [[noreturn]] void ReadFailed(const char*) override { std::abort(); }
  [[noreturn]] void WriteFailed(const char*) override { std::abort(); }
  [[noreturn]] void SeekFailed(const char*) override { std::abort(); }
  [[noreturn]] void OutOfMemory() override { std::abort(); }
  bool StopWaiting() override {
    ++asked;
    return stop.load();
  }
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
};

struct Pipe {
  Pipe() {
#ifdef _WIN32
    HANDLE r, w;
    ok = ::CreatePipe(&r, &w, nullptr, 4096) != FALSE;
    readEnd = reinterpret_cast<intptr_t>(r);
    writeEnd = reinterpret_cast<intptr_t>(w);
#else
    int ends[2];
    ok = ::pipe(ends) == 0;
    readEnd = ends[0];
    writeEnd = ends[1];
#endif
  }
  ~Pipe() {
    os::CloseFile(readEnd);
    os::CloseFile(writeEnd);
  }
  // Fills the pipe until a write would wait.
  void Fill() {
#ifdef _WIN32
    // A pipe of 4096 bytes: a write of that much waits once this much lies in it.
    DWORD written = 0;
    ::WriteFile(reinterpret_cast<HANDLE>(writeEnd), std::string(4096, 'f').data(), 4096, &written, nullptr);
#else
    int flags = fcntl(static_cast<int>(writeEnd), F_GETFL);
    fcntl(static_cast<int>(writeEnd), F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'f');
    while (::write(static_cast<int>(writeEnd), block.data(), block.size()) > 0) {
    }
    fcntl(static_cast<int>(writeEnd), F_SETFL, flags);
#endif
  }
  // Drains what lies in the pipe, so that a waiting write can go on.
  void Drain() {
    char buffer[65536];
#ifdef _WIN32
    DWORD got = 0, available = 0;
    while (::PeekNamedPipe(reinterpret_cast<HANDLE>(readEnd), nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
      ::ReadFile(reinterpret_cast<HANDLE>(readEnd), buffer, sizeof buffer, &got, nullptr);
    }
#else
    int flags = fcntl(static_cast<int>(readEnd), F_GETFL);
    fcntl(static_cast<int>(readEnd), F_SETFL, flags | O_NONBLOCK);
    while (::read(static_cast<int>(readEnd), buffer, sizeof buffer) > 0) {
    }
    fcntl(static_cast<int>(readEnd), F_SETFL, flags);
#endif
  }
  bool ok;
  intptr_t readEnd, writeEnd;
};

#ifndef _WIN32
extern "C" void IgnoreSignal(int) {}
#endif

// Runs `call` on a thread of its own, which it expects to wait in the system call `syscallNumber`
// (POSIX), and interrupts that wait once.
class BlockedCall {
 public:
  BlockedCall(std::function<bool()> call, long syscallNumber) : syscall_(syscallNumber) {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the interrupted call comes back with EINTR
    sigaction(SIGUSR1, &action, &previous_);
#endif
    std::future<void> running = started_.get_future();
    result_ = std::async(std::launch::async, [this, call] {
#ifdef _WIN32
      ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread_, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
#else
      thread_ = pthread_self();
      tid_ = static_cast<long>(::syscall(SYS_gettid));
#endif
      started_.set_value();
      return call();
    });
    running.wait();
  }
  ~BlockedCall() {
    if (result_.valid()) result_.wait();
#ifdef _WIN32
    ::CloseHandle(thread_);
#else
    sigaction(SIGUSR1, &previous_, nullptr);
#endif
  }

  // Interrupts the call once it waits; false when it was never seen waiting within the bound.
  bool Interrupt() {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
#ifdef _WIN32
      // Finds nothing to cancel until the thread's read or write has begun to wait.
      if (CancelWait(thread_)) return true;
#else
      if (Waiting()) {
        pthread_kill(thread_, SIGUSR1);
        return true;
      }
#endif
      if (result_.wait_for(1ms) == std::future_status::ready) return false;
    }
    return false;
  }
  // Whether the call, still running, is seen waiting in its system call within the bound
  // (POSIX; on Win32 only that it is still running).
  bool WaitsAgain() {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (result_.wait_for(1ms) != std::future_status::ready) {
#ifndef _WIN32
      if (Waiting()) return true;
#else
      return true;
#endif
      if (std::chrono::steady_clock::now() > until) return false;
    }
    return false;
  }
  bool EndedWithin(std::chrono::seconds bound) {
    return result_.wait_for(bound) == std::future_status::ready;
  }
  bool Result() { return result_.get(); }

 private:
#ifdef _WIN32
  // CancelSynchronousIo, which the headers of the oldest Windows we build for do not declare.
  static bool CancelWait(HANDLE thread) {
    using Cancel = BOOL(WINAPI*)(HANDLE);
    static const Cancel cancel = reinterpret_cast<Cancel>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "CancelSynchronousIo")));
    return cancel != nullptr && cancel(thread) != FALSE;
  }
  HANDLE thread_ = nullptr;
#else
  // Whether the thread sleeps inside the expected system call.
  bool Waiting() const {
    std::ifstream state("/proc/self/task/" + std::to_string(tid_) + "/syscall");
    long number = -1;
    return static_cast<bool>(state >> number) && number == syscall_;
  }
  pthread_t thread_{};
  long tid_ = 0;
  struct sigaction previous_ {};
#endif
  long syscall_;
  std::promise<void> started_;  // outlives the thread's set_value
  std::future<bool> result_;
};

#ifdef _WIN32
constexpr long kRead = 0, kWrite = 0;
#else
constexpr long kRead = SYS_read, kWrite = SYS_write;
#endif

class BackendWaits : public ::testing::Test {
 protected:
  void SetUp() override { SetFailureHook(&hook); }
  void TearDown() override { SetFailureHook(nullptr); }
  WaitHook hook;
};

TEST_F(BackendWaits, ABlockedReadOrWriteGivesWayToABreakRequestAndWaitsOnWithout) {
  for (bool stop : {true, false}) {
    for (bool reading : {true, false}) {
      SCOPED_TRACE(std::string(reading ? "read" : "write") + (stop ? ", stop" : ", wait on"));
      Pipe pipe;
      ASSERT_TRUE(pipe.ok);
      if (!reading) pipe.Fill();
      hook.stop = stop;
      hook.asked = 0;
      char buffer[4096] = {};
      BlockedCall call(
          [&] {
            if (reading) return os::ReadFile(pipe.readEnd, buffer, sizeof buffer) == 5;
            uint32_t written = 0;
            return os::WriteFile(pipe.writeEnd, buffer, sizeof buffer, &written);
          },
          reading ? kRead : kWrite);
      EXPECT_TRUE(call.Interrupt());
      if (stop) {
        EXPECT_TRUE(call.EndedWithin(kBound));
      } else {
        // Asked, told to wait on, and waiting again until the other side moves.
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (hook.asked == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(hook.asked, 1);
        EXPECT_TRUE(call.WaitsAgain());
      }
      // Whatever happened, the call is let go before the pipe goes.
      uint32_t written = 0;
      if (reading) {
        os::WriteFile(pipe.writeEnd, "abcde", 5, &written);
      } else {
        pipe.Drain();
      }
      ASSERT_TRUE(call.EndedWithin(kBound));
      EXPECT_EQ(call.Result(), !stop);
      EXPECT_GE(hook.asked, 1);
    }
  }
}

#ifndef _WIN32
// A FIFO opened for reading waits for a writer, and nothing in it can be sought: it is not opened
// as a file, with or without someone at the other end (nor is what waits in it taken).
TEST(BackendFifos, AFifoIsRefusedAtOnceWithOrWithoutAWriter) {
  const fs::path folder = fs::temp_directory_path() / "zebbackend-fifo";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  ASSERT_TRUE(fs::create_directories(folder));
  const std::string fifo = (folder / "fifo.zeb").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [&] {
    return os::OpenFile(fifo.c_str(), nullptr, false, false) == os::kInvalid;
  });
  if (opened.wait_for(kBound) != std::future_status::ready) {
    ADD_FAILURE() << "the open of a FIFO without a writer waited";
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets it go on
    opened.wait();
    close(writer);
  }
  EXPECT_TRUE(opened.get());
  const int both = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a writer, with data waiting
  ASSERT_GE(both, 0);
  ASSERT_EQ(write(both, "Zeb", 3), 3);
  for (bool forUpdate : {false, true}) {
    intptr_t handle = os::OpenFile(fifo.c_str(), nullptr, forUpdate, false);
    EXPECT_EQ(handle, os::kInvalid) << forUpdate;
    if (handle != os::kInvalid) os::CloseFile(handle);
  }
  char left[8];
  EXPECT_EQ(read(both, left, sizeof left), 3);
  close(both);
  fs::remove_all(folder, ignored);
}
#endif

}  // namespace
