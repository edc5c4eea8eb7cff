// A bounded writer over one output buffer, shared by the text conversions.
#pragma once

#include "platform/Types.h"

// Writes never pass `capacity - 1` bytes, so the terminator always fits. The conversions size
// their buffers for the worst case, so `Full()` turning true would be a sizing fault; it is kept
// as a guard rather than trusted arithmetic alone.
class TextWriter {
 public:
  TextWriter(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Put(char c) {
    if (length_ + 1 < capacity_) buffer_[length_++] = c;
    else full_ = true;
  }
  void Put(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(text[i]);
  }
  template <size_t N>
  void PutLiteral(const char (&text)[N]) { Put(text, N - 1); }

  // The last byte written, 0 before the first.
  char Last() const { return length_ == 0 ? 0 : buffer_[length_ - 1]; }
  size_t Length() const { return length_; }
  bool Full() const { return full_; }
  void Terminate() {
    if (capacity_ > 0) buffer_[length_] = 0;
  }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool full_ = false;
};
