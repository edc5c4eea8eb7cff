#include "pack/NameEncoding.h"

#include "archive/NameDecoding.h"
#include "platform/Strings.h"

namespace {

constexpr size_t kMaxNameChars = kNameSize - 1;  // the reader keeps 1023 characters
constexpr size_t kMaxNameField = 4095;           // and takes at most this much of the field
constexpr size_t kMaxRun = 0x7F + 2;             // a run op counts 2..129 characters

// Writes ops two flag bits at a time: a flag byte opens every group of four ops and the ops'
// payload bytes follow it, the layout the reader walks.
class CompactWriter {
 public:
  explicit CompactWriter(DynArray<uint8_t>& out) : out_(out) {}

  void Op(int kind) {
    if (opsInGroup_ == 0) {
      flagPos_ = out_.Size();
      out_.Push(0);
    }
    out_[flagPos_] = static_cast<uint8_t>(out_[flagPos_] | (kind << (6 - 2 * opsInGroup_)));
    opsInGroup_ = (opsInGroup_ + 1) & 3;
  }
  void Byte(unsigned value) { out_.Push(static_cast<uint8_t>(value)); }

 private:
  DynArray<uint8_t>& out_;
  size_t flagPos_ = 0;
  int opsInGroup_ = 0;
};

uint8_t MostCommonHighByte(const wchar16* wide) {
  uint32_t counts[256] = {};
  for (const wchar16* p = wide; *p != 0; ++p) {
    if (*p >= 0x100) ++counts[*p >> 8];
  }
  int best = 0;
  for (int h = 1; h < 256; ++h) {
    if (counts[h] > counts[best]) best = h;
  }
  return static_cast<uint8_t>(counts[best] == 0 ? 0 : best);
}

}  // namespace

bool WideToOemName(const wchar16* wide, char* oem, size_t capacity) {
  // Character by character, so a character that the OEM code page lacks costs one '_' instead of
  // turning into a '?' that would read as a wildcard in the fallback name.
  size_t used = 0;
  for (const wchar16* p = wide; *p != 0;) {
    wchar16 one[3] = {p[0], 0, 0};
    size_t units = 1;
    if (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      one[1] = p[1];
      units = 2;
    }
    char piece[16];
    bool ok = ToNarrow(one, piece, sizeof(piece)) && piece[0] != 0;
    if (ok) AnsiToOem(piece, piece);
    // The converters put their default character '?' where they have nothing better.
    if (!ok || piece[0] == 0 || (one[0] != '?' && StrFind(piece, '?') != nullptr)) StrCopy(piece, "_");
    size_t n = StrLen(piece);
    if (used + n >= capacity) return false;
    MemCopy(oem + used, piece, n);
    used += n;
    p += units;
  }
  oem[used] = 0;
  return true;
}

void EncodeCompactName(const char* oem, const wchar16* wide, DynArray<uint8_t>& out) {
  out.Clear();
  const uint8_t* n8 = reinterpret_cast<const uint8_t*>(oem);
  size_t oemLength = StrLen(oem);
  size_t wideLength = StrLenW(wide);
  unsigned high = MostCommonHighByte(wide);
  out.Push(static_cast<uint8_t>(high));
  CompactWriter writer(out);

  // A run op may only reach characters inside the OEM name: past its end the reader's buffer
  // holds whatever an earlier header left there.
  auto plainRun = [&](size_t k) {
    size_t m = 0;
    while (k + m < wideLength && k + m < oemLength && m < kMaxRun && wide[k + m] == n8[k + m]) ++m;
    return m;
  };
  auto offsetRun = [&](size_t k, unsigned delta) {
    size_t m = 0;
    while (k + m < wideLength && k + m < oemLength && m < kMaxRun &&
           (wide[k + m] >> 8) == high &&
           ((wide[k + m] - n8[k + m]) & 0xFF) == delta) {
      ++m;
    }
    return m;
  };

  size_t k = 0;
  while (k < wideLength) {
    size_t run = plainRun(k);
    if (run >= 2) {
      writer.Op(3);
      writer.Byte(static_cast<unsigned>(run - 2));
      k += run;
      continue;
    }
    if (k < oemLength && (wide[k] >> 8) == high) {
      unsigned delta = (wide[k] - n8[k]) & 0xFF;
      size_t shifted = offsetRun(k, delta);
      if (shifted >= 3) {
        writer.Op(3);
        writer.Byte(0x80 | static_cast<unsigned>(shifted - 2));
        writer.Byte(delta);
        k += shifted;
        continue;
      }
    }
    unsigned c = wide[k];
    if (c < 0x100) {
      writer.Op(0);
      writer.Byte(c);
    } else if ((c >> 8) == high) {
      writer.Op(1);
      writer.Byte(c & 0xFF);
    } else {
      writer.Op(2);
      writer.Byte(c & 0xFF);
      writer.Byte(c >> 8);
    }
    ++k;
  }
}

bool BuildNameField(const char* oem, const wchar16* wide, DynArray<uint8_t>& field, bool* unicode) {
  field.Clear();
  *unicode = false;
  size_t oemLength = StrLen(oem);
  if (oemLength == 0 || oemLength > kMaxNameChars || StrLenW(wide) > kMaxNameChars) return false;
  for (size_t i = 0; i < oemLength; ++i) field.Push(static_cast<uint8_t>(oem[i]));
  if (wide[0] == 0 || IsPlainAsciiW(wide)) return true;

  DynArray<uint8_t> encoded;
  EncodeCompactName(oem, wide, encoded);
  if (oemLength + 1 + encoded.Size() > kMaxNameField) return false;
  field.Push(0);
  for (size_t i = 0; i < encoded.Size(); ++i) field.Push(encoded[i]);

  // Read it back the way the archive reader will, over a zero-padded copy of the field as the
  // reader holds it, and refuse anything that does not come back unchanged.
  uint8_t padded[kMaxNameField + 1];
  MemFill(padded, 0, sizeof(padded));
  MemCopy(padded, field.Data(), field.Size());
  wchar16 check[kNameSize];
  DecodeCompactName(padded, padded + oemLength + 1, encoded.Size(), check, kNameSize);
  if (StrEqualW(check, wide) != 0) return false;
  *unicode = true;
  return true;
}
