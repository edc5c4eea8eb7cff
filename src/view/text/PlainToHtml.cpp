/*
 * Copies the text behind the style block in one pass, replacing only runs of line breaks and
 * repeated spaces, into a buffer sized once for the worst growth.
 */
#include "view/text/PlainToHtml.h"

#include "platform/Memory.h"
#include "view/text/BoundedText.h"
#include "view/text/TextWriter.h"

namespace {

bool LineBreakAt(const char* text, size_t length, size_t at) {
  return at + 1 < length && text[at] == '\r' && text[at + 1] == '\n';
}

}  // namespace

char* PlainToHtml(const char* text, size_t length) {
  length = BoundedLength(text, length);
  // No byte grows beyond six ("&nbsp;"); a blank line shrinks. The style block and the terminator
  // come on top.
  const size_t fixed = sizeof(kPlainTextStyle);
  if (length > (SIZE_MAX - fixed) / 6) return nullptr;
  const size_t capacity = length * 6 + fixed;
  char* result = static_cast<char*>(Alloc(capacity));
  if (result == nullptr) return nullptr;

  TextWriter out(result, capacity);
  out.Put(kPlainTextStyle, sizeof(kPlainTextStyle) - 1);
  size_t i = 0;
  while (i < length) {
    // The first break of a run writes nothing and each later one a "<br>", so three breaks give
    // two. A single break fails the second test and is copied byte by byte below.
    if (LineBreakAt(text, length, i) && LineBreakAt(text, length, i + 2)) {
      i += 2;
      while (LineBreakAt(text, length, i)) {
        out.PutLiteral("<br>");
        i += 2;
      }
      continue;
    }
    if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') {
      out.PutLiteral("&nbsp;");
    } else {
      out.Put(text[i]);
    }
    ++i;
  }
  out.Terminate();
  return result;
}
