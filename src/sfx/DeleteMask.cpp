#include "sfx/DeleteMask.h"

#include "platform/Paths.h"
#include "platform/Strings.h"

bool IsMaskInsideFolder(const char* mask) {
  if (mask[0] == 0 || IsSeparator(static_cast<unsigned char>(mask[0]))) return false;
  const char* step = mask;
  for (const char* p = mask;; p = NextChar(p)) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ':') return false;
    if (c == 0 || IsSeparator(c)) {
      size_t length = static_cast<size_t>(p - step);
      // A step of two or more dots climbs: Windows drops the trailing dots and blanks of a step,
      // so "..." and ". ." are read as ".." too. One dot names the folder itself.
      int dots = 0;
      bool onlyDots = length > 0;
      for (const char* q = step; q < p; ++q) {
        if (*q == '.') ++dots;
        else if (*q != ' ') onlyDots = false;
      }
      if (onlyDots && dots >= 2) return false;
      if (c == 0) return true;
      step = p + 1;
    }
  }
}
