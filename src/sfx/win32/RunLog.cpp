#include "sfx/win32/RunLog.h"

#include "host/ErrorReporter.h"
#include "host/MessageBlock.h"
#include "host/Messages.h"
#include "platform/Strings.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

namespace {

constexpr int kMeaningStrings = 170;  // + the code; the user break has the last one
constexpr int kUserBreakMeaning = 180;
constexpr size_t kPieceSize = 8192;  // longer than any line of the module: one write each

HANDLE logFile = INVALID_HANDLE_VALUE;

void GiveUp() {
  CloseHandle(logFile);
  logFile = INVALID_HANDLE_VALUE;
  Sfx().keptWarning = true;
}

// Straight to the file, no buffer of our own beyond one piece: what was logged survives a killed
// process.
bool WritePiece(const char* bytes, size_t size) {
  DWORD written = 0;
  return size == 0 || (WriteFile(logFile, bytes, static_cast<DWORD>(size), &written, nullptr) &&
                       written == static_cast<DWORD>(size));
}

}  // namespace

void OpenRunLog(const char* path) {
  if (path[0] == 0) return;
  WideText name(path);
  logFile = CreateFileW(name.get(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (logFile == INVALID_HANDLE_VALUE) Sfx().keptWarning = true;
}

void WriteRunLog(const char* text) {
  if (logFile == INVALID_HANDLE_VALUE) return;
  // The module's text is UTF-8, as the log is; every line ends in CR LF.
  char piece[kPieceSize + 2];
  size_t used = 0;
  for (const char* p = text;; ++p) {
    bool end = *p == 0;
    if (end || *p == '\n') {
      piece[used++] = '\r';
      piece[used++] = '\n';
    } else if (*p != '\r') {
      piece[used++] = *p;
    }
    if (end || used >= kPieceSize) {
      if (!WritePiece(piece, used)) {
        GiveUp();
        return;
      }
      used = 0;
    }
    if (end) return;
  }
}

void CloseRunLog(int exitCode) {
  if (logFile == INVALID_HANDLE_VALUE) return;
  char line[kMessageReplacementSize + 32];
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
