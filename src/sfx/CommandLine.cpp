/*
 * Takes what follows the program name as the tail, then scans that copy for the silent switch,
 * which stays in the tail. The append function joins a tail to another program's command.
 */
#include "sfx/CommandLine.h"

#include "platform/Strings.h"

namespace {

bool IsSilentSwitch(const char* tail, size_t i) {
  char c = tail[i];
  bool opens = c == '/' || (c == '-' && (i == 0 || tail[i - 1] == ' '));
  if (!opens || (tail[i + 1] != 's' && tail[i + 1] != 'S')) return false;
  // The s matched above is not the terminator, so i + 2 is still inside the text.
  return tail[i + 2] == 0 || tail[i + 2] == ' ';
}

}  // namespace

void ParseCommandLine(const char* commandLine, CommandLineSwitches* out) {
  out->tail[0] = 0;
  out->silent = false;
  const char* p = commandLine;
  if (*p == '"') {
    p = StrFind(p + 1, '"');  // the quote that closes the program name
    if (p == nullptr) return;
  }
  // An unquoted setup.exe/s gives the tail "/s".
  p = StrFindAny(p, " /");
  if (p == nullptr) return;
  StrCopyN(out->tail, p, kCommandLineTailSize - 1);
  out->tail[kCommandLineTailSize - 1] = 0;

  const char* tail = out->tail;
  int quotes = 0;
  bool onlyBlanks = true;
  for (size_t i = 0; tail[i] != 0; ++i) {
    if (tail[i] != ' ') onlyBlanks = false;
    if (tail[i] == '"') ++quotes;
    if (quotes % 2 != 0) continue;
    if (IsSilentSwitch(tail, i)) {
      out->silent = true;
      break;
    }
  }
  if (onlyBlanks) out->tail[0] = 0;
}

void AppendCommandLineTail(char* command, size_t size, const char* tail) {
  if (tail[0] == 0 || size == 0) return;
  size_t used = StrLen(command);
  if (tail[0] != ' ' && used + 1 < size) command[used++] = ' ';
  // The + 1 keeps the last byte free for the terminator.
  for (; *tail != 0 && used + 1 < size; ++tail) command[used++] = *tail;
  command[used] = 0;
}
