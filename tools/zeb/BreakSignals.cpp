#include "BreakSignals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/FaultInjection.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// 0: running; 1: a break arrived; 2: past the point where a break is acted on. Set from a signal
// handler or, on Windows, the console handler's own thread, and read by the maker's workers as
// well as the main thread: an atomic serves them all, and being lock-free it is safe in a handler.
std::atomic<int> state{0};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the break state is set from a signal handler");

// The break takes effect only while running: past the point of no return it is not taken up.
bool Arrive() {
  int running = 0;
  return state.compare_exchange_strong(running, 1);
}

#ifdef _WIN32
// The console's handler runs on a thread of its own: a read or write of the main thread that
// waits on a pipe or the console would go on waiting. Cancelling it lets the wait give way to
// the break (the file layer asks the break request when its call was cancelled).
HANDLE mainThread = nullptr;
using CancelIoFunction = BOOL(WINAPI*)(HANDLE);
CancelIoFunction cancelSynchronousIo = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Past the point of no return a break is no longer taken up, and the I/O finishing the
  // archive must not be cut short either.
  if (Arrive() && cancelSynchronousIo != nullptr && mainThread != nullptr) {
    cancelSynchronousIo(mainThread);
  }
  return TRUE;
}
#else
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int) { Arrive(); }

void StopHere() { raise(SIGSTOP); }
#endif

// What a Ctrl+C at that moment would do, for tests on every system.
void BreakHere() { Arrive(); }

}  // namespace

void InstallBreakSignals() {
  // Tests interrupt the tool in the middle of a file this way, at a known write.
  if (const char* writes = std::getenv("ZEB_TEST_BREAK_AFTER_WRITE")) CallAfterWrite(std::atoi(writes), BreakHere);
#ifdef _WIN32
  // Windows Vista and later; without it a wait on a pipe lasts until the pipe moves.
  cancelSynchronousIo = reinterpret_cast<CancelIoFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CancelSynchronousIo")));
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting on the terminal ends with the interrupt, as its Cancel.
  action.sa_flags = 0;
  for (int number : kSignals) sigaction(number, &action, nullptr);
  // Tests stop the tool in the middle of a file this way, then send it the signal they check.
  if (const char* writes = std::getenv("ZEB_TEST_STOP_AFTER_WRITE")) CallAfterWrite(std::atoi(writes), StopHere);
#endif
}

bool BreakSignalled() { return state.load() == 1; }

// One exchange: a signal either comes before it, and the run stops, or after, and is not taken up.
bool PassBreakPoint() {
  int running = 0;
  return state.compare_exchange_strong(running, 2);
}

void IgnoreWriteSignals() {
#ifndef _WIN32
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}
