/*
 * Works out how 8-bit text of undeclared encoding reads and converts it to UTF-16 or to the
 * program's 8-bit text. The text is first measured up to its first zero byte, then classified as a
 * whole, and the class picks the decoder. Conversion to 8-bit text goes through UTF-16, whatever
 * the source encoding. Results keep a terminator just past Size(), which the second conversion
 * step relies on.
 */
#include "platform/StoredText.h"

#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";

size_t TextLength(const char* bytes, size_t size) {
  size_t length = 0;
  while (length < size && bytes[length] != 0) ++length;
  return length;
}

bool StartsWithMark(const char* bytes, size_t length) {
  // MemEqual returns 0 for equal bytes.
  return length >= 3 && MemEqual(bytes, kUtf8Mark, 3) == 0;
}

}  // namespace

bool IsValidUtf8(const char* bytes, size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < size) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    // Only the first continuation byte has a narrowed range: after E0 it starts at A0, so E0 A0 80
    // (U+0800) is the smallest three-byte form.
    unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      if (b == 0xE0) low = 0xA0;   // overlong
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      if (b == 0xF0) low = 0x90;   // overlong
      if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end is malformed: E2 82 leaves 2 bytes where extra is 2 and 3 are
    // needed.
    if (size - i <= extra) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

StoredEncoding StoredEncodingOf(const char* bytes, size_t size) {
  size_t length = TextLength(bytes, size);
  bool ascii = true;
  // Empty text stays ASCII.
  for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
  if (ascii) return StoredEncoding::kAscii;
  return IsValidUtf8(bytes, length) ? StoredEncoding::kUtf8 : StoredEncoding::kAnsi;
}

StoredEncoding StoredTextToWide(const char* bytes, size_t size, DynArray<wchar16>& wide) {
  size_t length = TextLength(bytes, size);
  StoredEncoding encoding = StoredEncodingOf(bytes, length);
  // The mark's bytes are beyond ASCII, so marked text is never kAscii; with malformed bytes after
  // it, the text is read as ANSI and the mark stays.
  size_t skip = encoding == StoredEncoding::kUtf8 && StartsWithMark(bytes, length) ? 3 : 0;
  // The converters read up to a terminator, which the stored bytes need not have.
  DynArray<char> terminated;
  terminated.Resize(length - skip + 1);
  if (length > skip) MemCopy(terminated.Data(), bytes + skip, length - skip);
  terminated[length - skip] = 0;
  // No encoding here makes more 16-bit units than it has bytes.
  wide.Resize(length - skip + 1);
  bool ok;
  if (encoding == StoredEncoding::kAnsi) {
    ok = os::LegacyAnsiToWide(terminated.Data(), wide.Data(), wide.Size());
  } else {
    // ASCII is a subset of UTF-8, so both take this branch.
    Utf8ToWide(terminated.Data(), wide.Data(), wide.Size());
    ok = true;
  }
  if (!ok) wide[0] = 0;
  // Counting the terminator first and then dropping it leaves the zero in place: "abc" goes to 4,
  // then 3.
  wide.Resize(StrLenW(wide.Data()) + 1);
  wide.Resize(wide.Size() - 1);
  return encoding;
}

void WideToText(const wchar16* wide, size_t units, DynArray<char>& text) {
  // Three bytes for every unit hold any code page's form, UTF-8's included.
  text.Resize(units * 3 + 1);
  // ToNarrow reads up to the terminator; units only sizes the buffer, so wide must be terminated.
  if (!ToNarrow(wide, text.Data(), text.Size())) text[0] = 0;
  text.Resize(StrLen(text.Data()) + 1);
  text.Resize(text.Size() - 1);
}

StoredEncoding StoredTextToText(const char* bytes, size_t size, DynArray<char>& text) {
  DynArray<wchar16> wide;
  // The returned encoding describes the stored bytes, not the converted text.
  StoredEncoding encoding = StoredTextToWide(bytes, size, wide);
  // The terminator lies just past Size().
  WideToText(wide.Data(), wide.Size(), text);
  return encoding;
}
