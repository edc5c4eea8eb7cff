#include "sfx/win32/IntroText.h"

#include "platform/Memory.h"
#include "platform/Strings.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"

namespace {

// Tags that start a new line; compared without case on the tag name only.
const char* const kBreakingTags[] = {"br", "p", "/p", "li", "ul", "/ul", "ol", "/ol", "div",
                                     "/div", "h1", "h2", "h3", "/h1", "/h2", "/h3", "tr"};

struct Entity {
  const char* name;
  char character;
};
const Entity kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'},
                            {"nbsp;", ' '}, {"apos;", '\''}};

class PlainWriter {
 public:
  PlainWriter(char* out, size_t capacity) : out_(out), capacity_(capacity) {}

  void Put(char c) {
    if (length_ + 1 < capacity_) out_[length_++] = c;
  }
  void Blank() {
    if (length_ > 0 && !atLineStart_ && !pendingBlank_) pendingBlank_ = true;
  }
  void Text(char c) {
    if (pendingBlank_) Put(' ');
    pendingBlank_ = false;
    atLineStart_ = false;
    Put(c);
  }
  void LineBreak() {
    pendingBlank_ = false;
    // At most one empty line in a row, and none at the very start.
    if (length_ == 0 || breaks_ >= 2) return;
    Put('\r');
    Put('\n');
    ++breaks_;
    atLineStart_ = true;
  }
  void EndText() { breaks_ = 0; }
  void Finish() {
    while (length_ >= 2 && out_[length_ - 1] == '\n') length_ -= 2;
    if (capacity_ > 0) out_[length_] = 0;
  }

 private:
  char* out_;
  size_t capacity_;
  size_t length_ = 0;
  bool pendingBlank_ = false;
  bool atLineStart_ = true;
  int breaks_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool TagBreaksLine(const char* tag, size_t length) {
  for (const char* name : kBreakingTags) {
    size_t nameLength = StrLen(name);
    if (nameLength == length && CompareNoCaseN(tag, name, length) == 0) return true;
  }
  return false;
}

}  // namespace

void HtmlToPlainText(const char* html, char* out, size_t capacity) {
  PlainWriter writer(out, capacity);
  for (const char* p = html; *p != 0;) {
    if (*p == '<') {
      const char* name = p + 1;
      const char* end = name;
      while (*end != 0 && *end != '>' && !IsBlank(*end)) ++end;
      size_t nameLength = static_cast<size_t>(end - name);
      while (*end != 0 && *end != '>') ++end;
      if (TagBreaksLine(name, nameLength)) {
        writer.LineBreak();
        if (nameLength == 2 && CompareNoCaseN(name, "li", 2) == 0) {
          writer.Text('-');
          writer.Blank();
        }
      }
      p = *end == '>' ? end + 1 : end;
      continue;
    }
    if (IsBlank(*p)) {
      writer.Blank();
      ++p;
      continue;
    }
    if (*p == '&') {
      bool decoded = false;
      for (const Entity& entity : kEntities) {
        size_t length = StrLen(entity.name);
        if (CompareNoCaseN(p + 1, entity.name, length) == 0) {
          writer.Text(entity.character);
          writer.EndText();
          p += 1 + length;
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    writer.Text(*p++);
    writer.EndText();
  }
  writer.Finish();
}

void ShowIntroText(const char* html) {
  HWND dialog = Sfx().startDialog;
  if (dialog == nullptr) return;
  size_t capacity = StrLen(html) + 1;
  char* plain = static_cast<char*>(Alloc(capacity));
  if (plain == nullptr) RaiseOutOfMemory();
  HtmlToPlainText(html, plain, capacity);
  SetDlgItemTextA(dialog, IDC_TEXT_PANE, plain);
  Free(plain);
}

void ClearIntroText() {
  // The plain-text pane holds nothing beyond its text, which the log empties itself.
}
