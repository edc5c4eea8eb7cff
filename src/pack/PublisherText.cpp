#include "pack/PublisherText.h"

#include "platform/StoredText.h"
#include "platform/Strings.h"

namespace {

const uint8_t kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

bool StartsWithUtf8Mark(const uint8_t* bytes, size_t size) {
  return size >= 3 && MemEqual(bytes, kUtf8Mark, 3) == 0;
}

// Saved as UTF-16: "Unicode" in Windows editors, little- or big-endian behind its mark.
bool IsUtf16File(const uint8_t* bytes, size_t size) {
  return size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// Such a file's units, without the mark.
void Utf16FileToUnits(const uint8_t* bytes, size_t size, DynArray<wchar16>& wide) {
  const bool bigEndian = bytes[0] == 0xFE;
  const size_t units = (size - 2) / 2;
  wide.Resize(units + 1);
  for (size_t i = 0; i < units; ++i) {
    const unsigned first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
    wide[i] = static_cast<wchar16>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  wide[units] = 0;
  wide.Resize(units);
}

// UTF-16 units as little-endian bytes.
void PutUnits(const wchar16* units, size_t count, DynArray<uint8_t>& payload) {
  payload.Resize(count * 2);
  for (size_t i = 0; i < count; ++i) {
    payload[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
    payload[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
}

}  // namespace

bool StoredCommentOf(const DynArray<uint8_t>& file, DynArray<uint8_t>& payload) {
  const uint8_t* bytes = file.Data();
  const size_t size = file.Size();
  DynArray<wchar16> wide;
  if (IsUtf16File(bytes, size)) {
    Utf16FileToUnits(bytes, size, wide);
    PutUnits(wide.Data(), wide.Size(), payload);
    return true;
  }
  const char* text = reinterpret_cast<const char*>(bytes);
  // Only a file that reads as UTF-8 to its end is taken as UTF-8 (a zero byte ends the script
  // for the module, but not this test).
  if (size == 0 || StoredEncodingOf(text, size) != StoredEncoding::kUtf8 || !IsValidUtf8(text, size)) {
    payload.Resize(size);
    if (size > 0) MemCopy(payload.Data(), bytes, size);
    return false;
  }
  StoredTextToWide(text, size, wide);  // drops the byte-order mark
  PutUnits(wide.Data(), wide.Size(), payload);
  return true;
}

void StoredMessageBlockOf(DynArray<uint8_t>& file) {
  const uint8_t* bytes = file.Data();
  const size_t size = file.Size();
  if (IsUtf16File(bytes, size)) {
    DynArray<wchar16> wide;
    Utf16FileToUnits(bytes, size, wide);
    // The block ends at its first zero, as the text does.
    DynArray<char> text;
    WideToText(wide.Data(), StrLenW(wide.Data()), text);
    file.Resize(text.Size());
    if (text.Size() > 0) MemCopy(file.Data(), text.Data(), text.Size());
  } else if (StartsWithUtf8Mark(bytes, size)) {
    MemMove(file.Data(), bytes + 3, size - 3);
    file.Resize(size - 3);
  }
}
