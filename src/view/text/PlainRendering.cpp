#include "view/text/PlainRendering.h"

#include "platform/Memory.h"
#include "view/text/BoundedText.h"
#include "view/text/HtmlToPlain.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/TextWriter.h"

namespace {

// A plain text as written, each line end (CR LF, or a CR or LF alone) as the CR LF that a text
// control breaks lines at.
char* KeepLines(const char* text, size_t length) {
  if (length > (SIZE_MAX - 1) / 2) return nullptr;
  const size_t capacity = length * 2 + 1;
  char* result = static_cast<char*>(Alloc(capacity));
  if (result == nullptr) return nullptr;
  TextWriter out(result, capacity);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      out.PutLiteral("\r\n");
    } else {
      out.Put(text[i]);
    }
  }
  out.Terminate();
  return result;
}

}  // namespace

char* RenderForPlainPane(const char* text, size_t length) {
  length = BoundedLength(text, length);
  if (LooksLikeHtml(text, length)) return HtmlToPlain(text, length);
  // The browser would join a plain text's lines; the pane shows them as written, so that the
  // numbered items of a license and its paragraphs stay apart.
  return KeepLines(text, length);
}
