/*
 * Wipes the password buffer before each refill and at destruction.
 */
#include "crypt/Password.h"

#include "platform/Strings.h"

Password::~Password() { Clear(); }

bool Password::Set(const char* text) {
  // This wipe precedes the copy, so `text` must not point into text_.
  Clear();
  if (text == nullptr) return true;
  const size_t length = StrLen(text);
  if (length > kMaxLength) return false;
  MemCopy(text_, text, length + 1);
  return true;
}

void Password::Clear() { SecureWipe(text_, sizeof text_); }
