#include "view/win32/WindowText.h"

#include "platform/Memory.h"
#include "platform/Strings.h"

WideText::WideText(const char* text) {
  local_[0] = 0;
  if (text == nullptr) return;
  // No 8-bit text makes more 16-bit units than it has bytes.
  size_t units = StrLen(text) + 1;
  if (units > kLocalUnits) {
    heap_ = static_cast<wchar_t*>(Alloc(units * sizeof(wchar_t)));
    if (heap_ == nullptr) return;
    text_ = heap_;
  }
  if (!ToWide(text, reinterpret_cast<wchar16*>(text_), units)) text_[0] = 0;
}

WideText::~WideText() { Free(heap_); }

void SetText(HWND window, const char* text) { SetWindowTextW(window, WideText(text).get()); }

void SetItemText(HWND dialog, int id, const char* text) { SetText(GetDlgItem(dialog, id), text); }

size_t NarrowCut(const wchar_t* wide, char* out, size_t size) {
  if (size == 0) return 0;
  const wchar16* text = reinterpret_cast<const wchar16*>(wide);
  if (ToNarrow(text, out, size)) return StrLen(out);
  // Too long: as many whole characters as fit, measured one character at a time.
  size_t used = 0;
  char piece[8];
  for (size_t i = 0; text[i] != 0;) {
    wchar16 character[3] = {text[i], 0, 0};
    size_t units = text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 1;
    if (units == 2) character[1] = text[i + 1];
    if (!ToNarrow(character, piece, sizeof piece)) break;
    size_t length = StrLen(piece);
    if (used + length + 1 > size) break;
    MemCopy(out + used, piece, length);
    used += length;
    i += units;
  }
  out[used] = 0;
  return used;
}

size_t GetText(HWND window, char* out, size_t size, size_t unitLimit) {
  if (size == 0) return 0;
  // A character takes one byte at least: no more units are worth reading than bytes fit.
  if (unitLimit == 0 || unitLimit > size) unitLimit = size;
  int units = static_cast<int>(unitLimit > 0x7FFFFFFF ? 0x7FFFFFFF : unitLimit);
  wchar_t* wide = static_cast<wchar_t*>(Alloc(static_cast<size_t>(units) * sizeof(wchar_t)));
  if (wide == nullptr) {
    out[0] = 0;
    return 0;
  }
  wide[0] = 0;
  GetWindowTextW(window, wide, units);
  size_t length = NarrowCut(wide, out, size);
  SecureWipe(wide, static_cast<size_t>(units) * sizeof(wchar_t));  // it may be a password
  Free(wide);
  return length;
}

size_t GetItemText(HWND dialog, int id, char* out, size_t size, size_t unitLimit) {
  return GetText(GetDlgItem(dialog, id), out, size, unitLimit);
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxW(owner, WideText(text).get(), WideText(caption).get(), type);
}
