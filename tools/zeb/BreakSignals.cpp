#include "BreakSignals.h"

#include <csignal>
#include <cstdlib>

#include "platform/FaultInjection.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t signalled = 0;

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  signalled = 1;
  return TRUE;
}
#else
void OnSignal(int) { signalled = 1; }

void StopHere() { raise(SIGSTOP); }
#endif

// What a Ctrl+C at that moment would do, for tests on every system.
void BreakHere() { signalled = 1; }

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
  const int numbers[] = {SIGINT, SIGTERM, SIGHUP};
  for (int number : numbers) sigaction(number, &action, nullptr);
  // Tests stop the tool in the middle of a file this way, then send it the signal they check.
  if (const char* writes = std::getenv("ZEB_TEST_STOP_AFTER_WRITE")) CallAfterWrite(std::atoi(writes), StopHere);
#endif
}

bool BreakSignalled() { return signalled != 0; }

void IgnoreWriteSignals() {
#ifndef _WIN32
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}
