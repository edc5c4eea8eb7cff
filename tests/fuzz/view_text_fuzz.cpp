// libFuzzer target for the comment text conversions: any bytes as a comment text, without a
// terminator, through every conversion the view applies. Each result is checked against the size
// its conversion promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Memory.h"
#include "view/text/HtmlToPlain.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/PageDocument.h"
#include "view/text/PlainRendering.h"
#include "view/text/PlainToHtml.h"

namespace {

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void CheckPlain(char* plain, size_t inputLength) {
  if (plain == nullptr) return;
  if (Length(plain) > inputLength * 3) abort();
  Free(plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  (void)LooksLikeHtml(text, size);

  char* html = PlainToHtml(text, size);
  if (html != nullptr) {
    if (Length(html) > size * 6 + sizeof(kPlainTextStyle) - 1) abort();
    Free(html);
  }
  CheckPlain(HtmlToPlain(text, size), size);
  CheckPlain(RenderForPlainPane(text, size), size * 6 + sizeof(kPlainTextStyle));

  PageDocument page;
  if (ComposePage(text, size, size % 2 == 0, &page)) {
    if (page.charsetAt != kNoCharset &&
        (page.charsetAt + 5 > page.length || page.bytes[page.charsetAt] != 'u')) {
      abort();
    }
    Free(page.bytes);
  }
  return 0;
}
