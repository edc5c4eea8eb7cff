// Texts handed to the view are bounded by a length as well as by their terminator, so that a text
// without a zero byte is never read past its end.
#pragma once

#include "platform/Types.h"

// The text's length: up to its first zero byte, at most `limit`.
inline size_t BoundedLength(const char* text, size_t limit) {
  size_t length = 0;
  if (text == nullptr) return 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// True when `text` (of `length` bytes) holds `word` at `at`, ASCII letters compared without case.
template <size_t N>
bool MatchesNoCase(const char* text, size_t length, size_t at, const char (&word)[N]) {
  constexpr size_t count = N - 1;
  if (at > length || length - at < count) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned char a = static_cast<unsigned char>(text[at + i]);
    unsigned char b = static_cast<unsigned char>(word[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}
