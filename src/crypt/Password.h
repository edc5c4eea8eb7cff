// The one holder of a password: a fixed buffer of kPasswordSize bytes, filled in place by the
// question that asks for it, passed by reference to every reader and wiped once, when it goes.
#pragma once

#include "crypt/KeyDerivation.h"
#include "platform/Types.h"

class Password {
 public:
  Password() { text_[0] = 0; }
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  // Takes `text` whole, or nothing: false (and empty) when it has more than kMaxLength bytes,
  // so that a key is never derived from a silently shortened password.
  bool Set(const char* text);
  void Clear();
  bool IsEmpty() const { return text_[0] == 0; }
  const char* Text() const { return text_; }
  // For a question that fills the password in place: kPasswordSize bytes, zero-terminated.
  char* Buffer() { return text_; }

  static constexpr size_t kMaxLength = kPasswordSize - 1;

 private:
  char text_[kPasswordSize];
};
