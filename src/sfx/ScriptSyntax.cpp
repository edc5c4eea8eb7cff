#include "sfx/ScriptSyntax.h"

#include "platform/Environment.h"
#include "platform/Strings.h"

namespace {

// A bounded text being filled: bytes beyond the room are dropped, the text stays terminated.
class Filler {
 public:
  Filler(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = 0; }
  void Put(char c) {
    if (used_ + 1 < size_) buffer_[used_++] = c;
  }
  void PutText(const char* text) {
    for (; *text != 0; ++text) Put(*text);
  }
  void DropTrailing(char c) {
    while (used_ > 0 && buffer_[used_ - 1] == c) --used_;
  }
  void Finish() { buffer_[used_] = 0; }
  size_t Used() const { return used_; }
  // Nothing more can change: no room left, and no trailing blank that DropTrailing could free.
  bool Settled() const { return used_ + 1 >= size_ && buffer_[used_ - 1] != ' '; }

 private:
  char* buffer_;
  size_t size_;
  size_t used_ = 0;
};

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

const char* ReadScriptLine(const char* position, char* name, char* value, bool* assigned) {
  if (assigned != nullptr) *assigned = false;
  if (value != nullptr) value[0] = 0;
  name[0] = 0;
  if (position == nullptr || *position == 0) return nullptr;

  // '=', CR and LF are below every trail byte of the double-byte code pages, so a byte scan
  // cannot take half a character for one of them.
  char raw[kScriptLineSize];
  Filler nameOut(name, kScriptLineSize);
  Filler valueOut(raw, sizeof raw);
  bool inValue = false;
  const char* p = position;
  for (; *p != 0 && !IsLineEnd(*p); ++p) {
    if (!inValue && *p == '=' && value != nullptr) {
      inValue = true;
      continue;
    }
    (inValue ? valueOut : nameOut).Put(*p);
  }
  nameOut.Finish();
  valueOut.Finish();
  // A CR takes the LF of its pair with it. A lone CR ends its line alone, so that text written
  // with bare CR line ends loses no character of the next line.
  if (*p == '\r') {
    ++p;
    if (*p == '\n') ++p;
  } else if (*p == '\n') {
    ++p;
  }
  if (value != nullptr && inValue) {
    ExpandEnvironment(raw, value, kScriptLineSize);
    if (assigned != nullptr) *assigned = true;
  }
  return p;
}

const char* SplitParameter(const char* position, char* parameter) {
  parameter[0] = 0;
  if (position == nullptr || *position == 0) return nullptr;
  Filler out(parameter, kScriptLineSize);
  const char* const start = position;
  bool inQuotes = false;
  const char* p = position;
  while (*p != 0) {
    if (*p == '"') {
      if (p[1] == '"') {
        // "" alone as a whole parameter is an empty quoted text, not a literal quote.
        bool emptyQuoted = !inQuotes && p == start && (p[2] == ',' || p[2] == 0);
        if (!emptyQuoted) {
          out.Put('"');
          p += 2;
          continue;
        }
      }
      if (inQuotes) {
        inQuotes = false;
      } else if (StrFind(p + 1, '"') != nullptr) {
        inQuotes = true;
      } else {
        out.Put('"');  // nothing would close it: a literal quote
      }
      ++p;
      continue;
    }
    if (*p == ',' && !inQuotes) {
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      out.Finish();
      return p;
    }
    out.Put(*p);
    ++p;
  }
  out.Finish();
  return p;
}

size_t ReadTextBlock(const char* position, char* block) {
  Filler out(block, kTextBlockSize);
  char line[kScriptLineSize];
  const char* p = position;
  // A full block stops reading: the rest of a long script would change nothing in it.
  while (!out.Settled() && (p = ReadScriptLine(p, line, nullptr, nullptr)) != nullptr) {
    if (out.Used() == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    out.PutText(line);
    out.DropTrailing(' ');
    out.PutText("\r\n");
  }
  out.Finish();
  return out.Used();
}
