/*
 * Rebuilds a wide file name from its compact form and unifies the separators in narrow and wide
 * names. The encoding opens with one high byte shared by the whole name. After it, each flag byte
 * steers up to four steps, two bits at a time from the top, with the operands following in the
 * same stream.
 */
#include "archive/NameDecoding.h"

namespace {

class EncodedBytes {
 public:
  EncodedBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Next() {
    uint8_t value = pos_ < size_ ? data_[pos_] : 0;
    ++pos_;
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

void DecodeCompactName(const uint8_t* name8, const uint8_t* encoded, size_t size, wchar16* out,
                       size_t capacity) {
  if (capacity == 0) return;
  EncodedBytes in(encoded, size);
  const unsigned high = in.Next();
  unsigned flags = 0;
  int flagBits = 0;
  size_t k = 0;
  while (in.More() && k < capacity) {
    if (flagBits == 0) {
      flags = in.Next();
      flagBits = 8;
    }
    switch ((flags >> 6) & 3) {
      case 0:
        out[k++] = static_cast<wchar16>(in.Next());
        break;
      case 1:
        out[k++] = static_cast<wchar16>(in.Next() + high * 256);
        break;
      case 2: {
        unsigned low = in.Next();
        out[k++] = static_cast<wchar16>(low + in.Next() * 256);
        break;
      }
      default: {
        // A run byte of 0x83 covers 3 + 2 = 5 characters, each the 8-bit one plus the correction,
        // modulo 256, under the shared high byte; 0x03 copies 5 unchanged.
        unsigned run = in.Next();
        if (run & 0x80) {
          unsigned correction = in.Next();
          for (run = (run & 0x7F) + 2; run > 0 && k < capacity; --run, ++k) {
            out[k] = static_cast<wchar16>(((name8[k] + correction) & 0xFF) + high * 256);
          }
        } else {
          for (run += 2; run > 0 && k < capacity; --run, ++k) out[k] = name8[k];
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  // A full buffer gives up its last unit to the terminator.
  out[k < capacity ? k : capacity - 1] = 0;
}

void UnifySeparators(char* name) {
  for (char* p = name; *p != 0; ++p) {
    if (*p == '/') *p = '\\';
  }
}

void UnifySeparatorsW(wchar16* name) {
  for (wchar16* p = name; *p != 0; ++p) {
    if (*p == u'/') *p = u'\\';
  }
}
