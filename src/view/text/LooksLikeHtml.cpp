/*
 * Scans for a "</" that a '>' follows closely enough; in "</b>" the match comes at k = 3.
 */
#include "view/text/LooksLikeHtml.h"

#include "view/text/BoundedText.h"

bool LooksLikeHtml(const char* text, size_t length) {
  length = BoundedLength(text, length);
  for (size_t i = 0; i + 2 < length; ++i) {
    if (text[i] != '<' || text[i + 1] != '/') continue;
    for (size_t k = 2; k <= 19 && i + k < length; ++k) {
      if (text[i + k] == '>') return true;
    }
  }
  return false;
}
