/*
 * Assembles the page in one worst-case buffer through TextWriter, sends it through PlainToHtml
 * when the text has no closing tag, and records where the charset value begins so that a caller
 * can alter it in place.
 */
#include "view/text/PageDocument.h"

#include "platform/Memory.h"
#include "view/text/BoundedText.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/PlainToHtml.h"
#include "view/text/TextWriter.h"

namespace {

const char kHead[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kHeadEnd[] = "utf-8\"></head>";

size_t StringLength(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

bool ComposePage(const char* text, size_t length, bool declareUtf8, PageDocument* page) {
  length = BoundedLength(text, length);
  // Judged on the text alone, before the wrapper adds its own "</html>", which would make any page
  // count as HTML.
  const bool html = LooksLikeHtml(text, length);
  // Six bytes for "<html>", seven for "</html>" and one for the terminator; both sizeof terms
  // count a spare zero byte.
  const size_t fixed = 6 + sizeof(kHead) + sizeof(kHeadEnd) + 7 + 1;
  if (length > SIZE_MAX - fixed) return false;
  const size_t capacity = length + fixed;
  char* bytes = static_cast<char*>(Alloc(capacity));
  if (bytes == nullptr) return false;

  TextWriter out(bytes, capacity);
  size_t charsetAt = kNoCharset;
  out.PutLiteral("<html>");
  if (declareUtf8) {
    out.PutLiteral(kHead);
    charsetAt = out.Length();
    out.PutLiteral(kHeadEnd);
  }
  size_t start = 0;
  while (start < length && text[start] == ' ') ++start;
  if (MatchesNoCase(text, length, start, "<html>")) {
    out.Put(text + start + 6, length - start - 6);
  } else {
    out.Put(text, length);
    out.PutLiteral("</html>");
  }
  out.Terminate();

  if (!html) {
    char* converted = PlainToHtml(bytes, out.Length());
    Free(bytes);
    if (converted == nullptr) return false;
    bytes = converted;
    // The head holds neither line breaks nor double spaces, so it moves by the style block alone.
    if (charsetAt != kNoCharset) charsetAt += sizeof(kPlainTextStyle) - 1;
  }
  page->bytes = bytes;
  page->length = StringLength(bytes);
  page->charsetAt = charsetAt;
  return true;
}
