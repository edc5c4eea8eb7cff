#include "sfx/CommandLine.h"

#include "platform/Strings.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The switch `name` (lower case) at `at`; where it ends, or null. A name ending in "=" takes a
// value; any other must be followed by a blank or the end.
const char* MatchSwitch(const char* at, const char* name) {
  for (; *name != 0; ++name, ++at) {
    if (Lower(*at) != *name) return nullptr;
  }
  if (at[-1] == '=' || *at == 0 || *at == ' ') return at;
  return nullptr;
}

// Copies the value at `at`, up to `stop` or the end, into `out` (cut to fit); where the value
// ends, past `stop`.
const char* TakeValue(const char* at, char stop, char* out) {
  const char* end = StrFind(at, stop);
  if (end == nullptr) end = at + StrLen(at);
  size_t length = static_cast<size_t>(end - at);
  if (length > kCommandLineTailSize - 1) length = kCommandLineTailSize - 1;
  MemCopy(out, at, length);
  out[length] = 0;
  return *end != 0 ? end + 1 : end;
}

// The switches with a value at `name` (after the "/" or "-"): the value goes into its field.
// Where the switch ends, or null when there is none. `quotedWhole`: the switch itself stands in
// quotes, as programs that quote every argument with a blank write it ("/d=C:\My Tools").
const char* TakeValueSwitch(const char* name, bool quotedWhole, CommandLineSwitches* out) {
  char* field = out->destination;
  const char* value = MatchSwitch(name, "d=");
  if (value == nullptr) {
    field = out->logFile;
    value = MatchSwitch(name, "log=");
  }
  if (value == nullptr) return nullptr;
  if (quotedWhole) return TakeValue(value, '"', field);
  if (*value == '"') return TakeValue(value + 1, '"', field);
  return TakeValue(value, ' ', field);
}

}  // namespace

void ParseCommandLine(const char* commandLine, CommandLineSwitches* out) {
  out->tail[0] = 0;
  out->silent = out->quiet = out->help = false;
  out->destination[0] = 0;
  out->logFile[0] = 0;
  const char* p = commandLine;
  if (*p == '"') {
    p = StrFind(p + 1, '"');  // the quote that closes the program name
    if (p == nullptr) return;
  }
  p = StrFindAny(p, " /");
  if (p == nullptr) return;
  StrCopyN(out->tail, p, kCommandLineTailSize - 1);
  out->tail[kCommandLineTailSize - 1] = 0;

  const char* tail = out->tail;
  bool quoted = false;
  bool onlyBlanks = true;
  for (const char* c = tail; *c != 0;) {
    if (*c != ' ') onlyBlanks = false;
    const bool wordStart = c == tail || c[-1] == ' ';
    if (!quoted && wordStart && *c == '"' && (c[1] == '/' || c[1] == '-')) {
      const char* end = TakeValueSwitch(c + 2, true, out);
      if (end != nullptr) {
        c = end;
        continue;
      }
    }
    if (*c == '"') quoted = !quoted;
    const bool opens = !quoted && (*c == '/' || (*c == '-' && wordStart));
    const char* name = ++c;
    if (!opens) continue;
    // A value is skipped whole: a slash inside a path starts no switch.
    const char* end = TakeValueSwitch(name, false, out);
    if (end != nullptr) {
      c = end;
    } else if (MatchSwitch(name, "s")) {
      out->silent = true;
    } else if (MatchSwitch(name, "quiet")) {
      out->quiet = true;
    } else if (MatchSwitch(name, "?") || MatchSwitch(name, "h")) {
      out->help = true;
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
