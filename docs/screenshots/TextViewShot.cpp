// Shows a comment text with the view over an edit control in a small window, the way the start
// dialog does, and saves the window as a 24-bit BMP. Built and run by make_text_view_shots.sh.
//   TextViewShot.exe TEXT OUTPUT.bmp
#include <windows.h>

#include <cstdio>
#include <vector>

#include "view/win32/TextView.h"

namespace {

// Copies the pixels from the screen, not from the window itself, so the frame and title bar are
// included, and so is anything lying over the window. The window must be visible and already
// painted when this runs.
void SaveWindow(HWND window, const char* path) {
  RECT r;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // A positive height asks for the bottom row first, the order a BMP file stores, so the rows can
  // be written out unchanged.
  BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // BMP rows are padded to a multiple of 4 bytes: a width of 521 gives 1563 bytes of pixels and a
  // stride of 1564.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> bits(static_cast<size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, height, bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
            DIB_RGB_COLORS);
  // The pixel data follows both headers directly, at offset 14 + 40 = 54.
  BITMAPFILEHEADER head = {0x4D42, static_cast<DWORD>(sizeof head + sizeof info + bits.size()), 0,
                           0, sizeof head + sizeof info};
  FILE* file = fopen(path, "wb");
  if (file != nullptr) {
    fwrite(&head, sizeof head, 1, file);
    fwrite(&info, sizeof info, 1, file);
    fwrite(bits.data(), bits.size(), 1, file);
    fclose(file);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND parent = CreateWindowExA(0, "#32770", "Comment text view", WS_OVERLAPPED | WS_CAPTION |
                                WS_VISIBLE, 40, 40, 520, 340, nullptr, nullptr, instance, nullptr);
  HWND pane = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL |
                              ES_MULTILINE | ES_READONLY, 12, 12, 480, 270, parent, nullptr,
                              instance, nullptr);
  SendMessageA(pane, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  TextView view;
  ShowText(&view, pane, instance, argv[1]);
  printf("shown by the browser: %s\n", view.loaded ? "yes" : "no, plain fallback");
  // Pumps messages for about a second (50 rounds of 20 ms) so the windows can paint before the
  // capture.
  for (int i = 0; i < 50; ++i) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  SaveWindow(parent, argv[2]);
  DestroyWindow(parent);
  return 0;
}
