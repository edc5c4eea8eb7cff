/*
 * Turns message numbers into localised text and sends formatted lines to the application's log.
 * GetString results serve as format strings, so a translation must keep the placeholders of the
 * text it replaces. Once a failure is recorded, LogMessage and LogErrorIfRunning fall silent,
 * while LogError still gets through, as the out-of-memory report needs.
 */
#include "host/Messages.h"

#include <cstdarg>

#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "host/MessageBlock.h"
#include "platform/Strings.h"

namespace {

constexpr int kStringBuffers = 8;
// A replacement from the message block fits whole, in any language.
constexpr int kStringBufferSize = static_cast<int>(kMessageReplacementSize);
char stringBuffers[kStringBuffers][kStringBufferSize];
int stringIndex = 0;

}  // namespace

const char* GetString(int number) {
  // The index moves before use: the first call fills buffer 1, the eighth wraps to buffer 0.
  stringIndex = (stringIndex + 1) % kStringBuffers;
  char* buffer = stringBuffers[stringIndex];
  StrCopyN(buffer, BuiltInString(number), kStringBufferSize - 1);
  buffer[kStringBufferSize - 1] = 0;
  // The lookup key is computed from the built-in text before a replacement overwrites it in the
  // same buffer.
  Localize('s', nullptr, buffer, buffer, kStringBufferSize);
  return buffer;
}

void LogMessage(const char* format, ...) {
  if (Errors().Failure() != kExitSuccess) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  FormatV(line, sizeof line, format, args);
  va_end(args);
  App().AppendLogLine(line, false);
}

static void LogErrorV(const char* format, va_list args) {
  if (format == nullptr) {
    App().CountError();
    return;
  }
  if (*format == 0) return;
  char line[1024];
  FormatV(line, sizeof line, format, args);
  App().AppendLogLine(line, true);
  App().CountError();
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

void LogErrorIfRunning(const char* format, ...) {
  // A run that failed has said why; what it meets on its way out is no news to the user.
  if (App().GetRunState() != kRunning || Errors().Failure() != kExitSuccess || format == nullptr ||
      *format == 0) {
    return;
  }
  char text[4096];
  va_list args;
  va_start(args, format);
  FormatV(text, sizeof text, format, args);
  va_end(args);
  // Already formatted: used as the format itself, a percent sign in a file name would be read as a
  // placeholder.
  LogError("%s", text);
}

bool ReportFile(const char* name, bool skipping, bool testing) {
  LogMessage(GetString(skipping ? kMsgSkipping : testing ? kMsgTesting : kMsgExtracting), name);
  App().PumpOneMessage();
  return App().GetRunState() == kRunning && Errors().Failure() == kExitSuccess;
}
