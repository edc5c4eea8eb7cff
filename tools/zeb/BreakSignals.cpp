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
// The console's handler runs on a thread of its own: a read or write of the main thread that
// waits on a pipe or the console would go on waiting. Cancelling it lets the wait give way to
// the break (the file layer asks the break request when its call was cancelled).
HANDLE mainThread = nullptr;
using CancelIoFunction = BOOL(WINAPI*)(HANDLE);
CancelIoFunction cancelSynchronousIo = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  signalled = 1;
  if (cancelSynchronousIo != nullptr && mainThread != nullptr) cancelSynchronousIo(mainThread);
  return TRUE;
}
#else
void OnSignal(int) { signalled = 1; }

void StopHere() { raise(SIGSTOP); }
#endif

}  // namespace

void InstallBreakSignals() {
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
  const int numbers[] = {SIGINT, SIGTERM, SIGHUP};
  for (int number : numbers) sigaction(number, &action, nullptr);
  // Tests stop the tool in the middle of a file this way, then send it the signal they check.
  if (const char* writes = std::getenv("ZEB_TEST_STOP_AFTER_WRITE")) CallAfterWrite(std::atoi(writes), StopHere);
#endif
}

bool BreakSignalled() { return signalled != 0; }
