// Texts of windows, boxes and dialogs between the program's 8-bit text (UTF-8) and the system's
// UTF-16: every window is a Unicode window, so that whatever the user types and whatever the
// publisher wrote is shown and read back whole, whatever the ANSI code page.
#pragma once

#include <windows.h>

// The platform layer's names that the API's compatibility macros would rename.
#undef OemToAnsi
#undef AnsiToOem

#include "platform/Types.h"

// A text in UTF-16 for one call: on the stack when short, on the heap otherwise; an empty text
// when it does not convert or memory runs out.
class WideText {
 public:
  explicit WideText(const char* text);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  LPCWSTR get() const { return text_; }
  LPWSTR writable() { return text_; }

 private:
  static constexpr size_t kLocalUnits = 512;
  wchar_t local_[kLocalUnits];
  wchar_t* heap_ = nullptr;
  wchar_t* text_ = local_;
};

void SetText(HWND window, const char* text);
void SetItemText(HWND dialog, int id, const char* text);
// The window's text in at most `size` bytes, terminated, cut after a whole character; its length.
// `unitLimit` (terminator included), when not 0, also bounds the 16-bit units read.
size_t GetText(HWND window, char* out, size_t size, size_t unitLimit = 0);
size_t GetItemText(HWND dialog, int id, char* out, size_t size, size_t unitLimit = 0);
// UTF-16 from the system into at most `size` bytes, cut after a whole character; its length.
size_t NarrowCut(const wchar_t* wide, char* out, size_t size);
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);
