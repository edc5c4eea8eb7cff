#include "BreakSignals.h"

#include <csignal>
#include <cstdlib>

#include "platform/FaultInjection.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// 0: running; 1: a break arrived; 2: past the point where a break is acted on.
#ifdef _WIN32
// The console handler runs on a thread of its own.
volatile LONG state = 0;
#else
volatile std::sig_atomic_t state = 0;
#endif

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedCompareExchange(&state, 1, 0);
  return TRUE;
}
#else
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int) {
  if (state == 0) state = 1;
}

void StopHere() { raise(SIGSTOP); }
#endif

// What a Ctrl+C at that moment would do, for tests on every system.
void BreakHere() {
#ifdef _WIN32
  InterlockedCompareExchange(&state, 1, 0);
#else
  if (state == 0) state = 1;
#endif
}

}  // namespace

void InstallBreakSignals() {
  // Tests interrupt the tool in the middle of a file this way, at a known write.
  if (const char* writes = std::getenv("ZEB_TEST_BREAK_AFTER_WRITE")) CallAfterWrite(std::atoi(writes), BreakHere);
#ifdef _WIN32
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

bool BreakSignalled() { return state == 1; }

bool PassBreakPoint() {
#ifdef _WIN32
  return InterlockedCompareExchange(&state, 2, 0) == 0;
#else
  // Blocked meanwhile, so that no signal falls between the look and the change.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int number : kSignals) sigaddset(&blocked, number);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  const bool passed = state == 0;
  if (passed) state = 2;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return passed;
#endif
}

void IgnoreWriteSignals() {
#ifndef _WIN32
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}
