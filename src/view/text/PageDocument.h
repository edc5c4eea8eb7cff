// The HTML document handed to the browser control for a comment text.
#pragma once

#include "platform/Types.h"

struct PageDocument {
  char* bytes = nullptr;  // zero-terminated, in the program's text (UTF-8); release with Free
  size_t length = 0;
  // Where the charset value ("utf-8") starts in `bytes`, or kNoCharset when the page names none.
  size_t charsetAt = 0;
};

constexpr size_t kNoCharset = SIZE_MAX;

// Builds the page for the first `length` bytes of `text` (fewer when a zero byte comes first):
// "<html>", with `declareUtf8` a head that declares UTF-8, then the text (from just after its own
// "<html>" when, after leading spaces, it opens with one; else the whole text and a closing
// "</html>"). A text that is not HTML goes through PlainToHtml as a whole page, so its style block
// stands in front of "<html>". False when memory runs out.
bool ComposePage(const char* text, size_t length, bool declareUtf8, PageDocument* page);
