#include "view/text/HtmlToPlain.h"

#include "platform/Memory.h"
#include "view/text/BoundedText.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/TextWriter.h"

namespace {

// Deeper lists are drawn at this depth, which bounds what one "<li>" can produce.
constexpr int kMaxListIndent = 4;

class PlainRenderer {
 public:
  PlainRenderer(const char* text, size_t length, TextWriter& out)
      : text_(text), length_(length), out_(out), html_(LooksLikeHtml(text, length)) {}

  void Run() {
    while (at_ < length_) {
      if (TagStartsHere()) {
        Tag();
      } else {
        Character();
      }
    }
    out_.Terminate();
  }

 private:
  // As in the browser, a '<' starts markup only before a letter, '/', '!' or '?'; elsewhere it is
  // text, so "1 < 2" keeps its sign instead of losing the rest of the text.
  bool TagStartsHere() const {
    if (text_[at_] != '<' || at_ + 1 >= length_) return false;
    unsigned char next = static_cast<unsigned char>(text_[at_ + 1]);
    return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
           next == '!' || next == '?';
  }

  void Character() {
    char c = text_[at_];
    if (html_ && (c == '\r' || c == '\n')) c = ' ';
    if (html_ && c == '&') {
      for (size_t k = 1; k <= 19 && at_ + k < length_; ++k) {
        if (text_[at_ + k] == ';') {
          at_ += k + 1;
          return;
        }
      }
    }
    ++at_;
    if (c == ' ' && out_.Length() > 0 && out_.Last() == ' ') return;
    out_.Put(c);
  }

  // A tag name ends at '>', '/' or white space, so "<br/>" and "<p class=x>" are recognised while
  // "<bread>" is not taken for "<br>".
  template <size_t N>
  bool TagIs(const char (&name)[N]) const {
    if (!MatchesNoCase(text_, length_, at_, name)) return false;
    size_t after = at_ + N - 1;
    if (after >= length_) return true;
    char c = text_[after];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }

  void Tag() {
    if (MatchesNoCase(text_, length_, at_, "<!--")) {
      SkipPast("-->");
      return;
    }
    if (TagIs("<style")) {
      SkipPast("</style");
      SkipPastChar('>');
      return;
    }
    if (TagIs("<script")) {
      SkipPast("</script");
      SkipPastChar('>');
      return;
    }
    if (TagIs("</p")) {
      out_.PutLiteral("\r\n\r\n");
    } else if (TagIs("<br")) {
      out_.PutLiteral("\r\n");
    } else if (TagIs("<ul") || TagIs("<ol")) {
      ++listDepth_;
    } else if (TagIs("</ul") || TagIs("</ol")) {
      if (listDepth_ > 0) --listDepth_;
    } else if (TagIs("<li")) {
      ListItem();
    }
    SkipPastChar('>');
  }

  void ListItem() {
    if (out_.Length() > 0 && out_.Last() != '\n') out_.PutLiteral("\r\n");
    int indent = listDepth_ < 1 ? 0 : listDepth_ - 1;
    if (indent > kMaxListIndent) indent = kMaxListIndent;
    for (int i = 0; i < indent; ++i) out_.PutLiteral("  ");
    out_.PutLiteral("- ");
  }

  // Moves past the next occurrence of `word` (without case), or to the end when there is none.
  template <size_t N>
  void SkipPast(const char (&word)[N]) {
    for (size_t i = at_; i < length_; ++i) {
      if (MatchesNoCase(text_, length_, i, word)) {
        at_ = i + N - 1;
        return;
      }
    }
    at_ = length_;
  }

  void SkipPastChar(char c) {
    while (at_ < length_ && text_[at_] != c) ++at_;
    if (at_ < length_) ++at_;
  }

  const char* text_;
  size_t length_;
  TextWriter& out_;
  bool html_;
  size_t at_ = 0;
  int listDepth_ = 0;
};

}  // namespace

char* HtmlToPlain(const char* text, size_t length) {
  length = BoundedLength(text, length);
  // The widest output per input byte: "<li>" (4 bytes) gives at most CR LF, the indentation and
  // the dash, 2 + 2 * kMaxListIndent + 2 = 12 bytes; "</p>" gives 4, everything else at most 1.
  static_assert(2 + 2 * kMaxListIndent + 2 <= 3 * 4, "a list item must fit three bytes per byte");
  if (length > (SIZE_MAX - 1) / 3) return nullptr;
  const size_t capacity = length * 3 + 1;
  char* result = static_cast<char*>(Alloc(capacity));
  if (result == nullptr) return nullptr;
  TextWriter out(result, capacity);
  PlainRenderer(text, length, out).Run();
  return result;
}
