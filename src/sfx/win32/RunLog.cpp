#include "sfx/win32/RunLog.h"

#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/Strings.h"
#include "sfx/win32/SfxApp.h"

namespace {

constexpr int kMeaningStrings = 170;  // + the code; the user break has the last one
constexpr int kUserBreakMeaning = 180;
constexpr int kLineUnits = 1024;

HANDLE logFile = INVALID_HANDLE_VALUE;

void GiveUp() {
  CloseHandle(logFile);
  logFile = INVALID_HANDLE_VALUE;
  Sfx().keptWarning = true;
}

}  // namespace

void OpenRunLog(const char* path) {
  if (path[0] == 0) return;
  logFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (logFile == INVALID_HANDLE_VALUE) Sfx().keptWarning = true;
}

void WriteRunLog(const char* text) {
  if (logFile == INVALID_HANDLE_VALUE) return;
  // The module's text is in the ANSI code page; the log is UTF-8 whatever that page is. Longer
  // texts than the module ever makes are cut.
  int count = static_cast<int>(StrLen(text));
  if (count > kLineUnits) count = kLineUnits;
  wchar_t wide[kLineUnits];
  int units = MultiByteToWideChar(CP_ACP, 0, text, count, wide, kLineUnits);
  wchar_t line[kLineUnits * 2 + 2];
  int length = 0;
  for (int i = 0; i < units; ++i) {
    if (wide[i] == L'\r') continue;
    if (wide[i] == L'\n') line[length++] = L'\r';
    line[length++] = wide[i];
  }
  line[length++] = L'\r';
  line[length++] = L'\n';
  char bytes[(kLineUnits * 2 + 2) * 3];
  int size = WideCharToMultiByte(CP_UTF8, 0, line, length, bytes, sizeof bytes, nullptr, nullptr);
  DWORD written = 0;
  // Straight to the file, no buffer of our own: what was logged survives a killed process.
  if (size <= 0 || !WriteFile(logFile, bytes, static_cast<DWORD>(size), &written, nullptr) ||
      written != static_cast<DWORD>(size)) {
    GiveUp();
  }
}

void CloseRunLog(int exitCode) {
  if (logFile == INVALID_HANDLE_VALUE) return;
  char line[512];
  // Fixed words, so that a script finds the line whatever language the messages are in.
  Format(line, sizeof line, "Exit code %d: %s", exitCode, MeaningOfExitCode(exitCode));
  WriteRunLog(line);
  // The lines are in the file already; nothing the close could report would change them.
  if (logFile != INVALID_HANDLE_VALUE) CloseHandle(logFile);
  logFile = INVALID_HANDLE_VALUE;
}

const char* MeaningOfExitCode(int code) {
  if (code == kExitUserBreak) return GetString(kUserBreakMeaning);
  bool known = code >= 0 && code < kUserBreakMeaning - kMeaningStrings;
  return known ? GetString(kMeaningStrings + code) : "";
}
