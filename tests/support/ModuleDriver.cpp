#include "support/ModuleDriver.h"

#ifdef _WIN32

#include <richedit.h>

#include "platform/Crc32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zebtest {

std::wstring WideString(const std::string& utf8) {
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(units > 0 ? static_cast<size_t>(units) : 1, L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], units);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8String(const std::wstring& wide) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

ModuleProcess::~ModuleProcess() {
  // The handles are there only after a successful start. A program still running is ended first,
  // so that no test leaves one behind.
  if (info_.hProcess != nullptr) {
    if (Running()) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
}

bool ModuleProcess::Start(const std::string& program, const std::string& tail,
                          const std::string& folder) {
  std::wstring commandLine = WideString("\"" + program + "\"" + tail);
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const std::wstring wideFolder = WideString(folder);
  // As in the tool runner: a start that wine's loader loses before the module runs is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateProcessW(WideString(program).c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : wideFolder.c_str(), &startup, &info_)) {
      return true;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  return false;
}

// Returns the exit code, or -1 when nothing was started or the time ran out; in the latter case
// the process is ended.
int ModuleProcess::Wait(int seconds) {
  if (info_.hProcess == nullptr) return -1;
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return static_cast<int>(code);
}

bool ModuleProcess::Running() const {
  // A wait of 0 returns at once, so this only asks for the state.
  return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

namespace {

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
  // TRUE keeps the enumeration going; a process may own several windows.
  return TRUE;
}

}  // namespace

std::vector<HWND> ModuleProcess::Windows() const {
  WindowSearch search{info_.dwProcessId, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ModuleProcess::WaitForDialog(const std::string& caption, int seconds) const {
  HWND result = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : Windows()) {
          char className[64];
          GetClassNameA(window, className, sizeof className);
          // "#32770" is the window class of standard dialogs, message boxes included.
          if (std::strcmp(className, "#32770") != 0) continue;
          if (caption.empty() || WindowText(window) == caption) {
            result = window;
            return true;
          }
        }
        // Also ends the wait when the process is gone, since no dialog can come any more; the
        // result then stays null.
        return !Running();
      },
      seconds);
  return result;
}

std::string WindowText(HWND window) {
  LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<size_t>(got));
  return Utf8String(text);
}

std::string ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideString(text).c_str()));
}

void TypeText(HWND control, const std::string& text) {
  for (wchar_t unit : WideString(text)) PostMessageW(control, WM_CHAR, unit, 1);
}

HWND EditOf(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr);
  return edit != nullptr ? edit : control;
}

void PressButton(HWND dialog, int id) {
  // Posted, not sent: a handler that opens another dialog would hold up a sent message, and this
  // test with it, until that dialog closed.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool IsControlEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

HANDLE OpenForMemory(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // The rights cover allocating, reading and writing memory in the window's process. The caller
  // closes the handle.
  return OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
}

bool ReadLineFormat(HANDLE process, HWND richEdit, int line, LineFormat* format) {
  LRESULT start = SendMessageA(richEdit, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  // EM_LINELENGTH takes a character index, not a line number, so the line's start has to be found
  // first.
  LRESULT length = SendMessageA(richEdit, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // There is no start for a line past the end, and an empty line has no character whose format
  // could be read.
  if (start < 0 || length <= 0) return false;
  // The structure lives in the module's memory: the control reads and writes it there.
  void* remote = VirtualAllocEx(process, nullptr, sizeof(CHARFORMATA), MEM_COMMIT, PAGE_READWRITE);
  if (remote == nullptr) return false;
  CHARFORMATA local{};
  // Set before the copy, because the control reads the size to know which form of the structure it
  // was given.
  local.cbSize = sizeof local;
  bool ok = WriteProcessMemory(process, remote, &local, sizeof local, nullptr) != FALSE;
  if (ok) {
    // The control reports the format of its selection, so the line is selected first and stays
    // selected afterwards.
    SendMessageA(richEdit, EM_SETSEL, static_cast<WPARAM>(start), start + length);
    SendMessageA(richEdit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(remote));
    ok = ReadProcessMemory(process, remote, &local, sizeof local, nullptr) != FALSE;
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (!ok) return false;
  // The mask bit is set when the whole selection agrees on boldness, so a partly bold line counts
  // as not bold.
  format->bold = (local.dwMask & CFM_BOLD) && (local.dwEffects & CFE_BOLD);
  format->autoColour = (local.dwEffects & CFE_AUTOCOLOR) != 0;
  format->colour = local.crTextColor;
  return true;
}

size_t Picture::Count(unsigned char r, unsigned char g, unsigned char b) const {
  size_t count = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) ++count;
  }
  return count;
}

Picture TakePicture(HWND window) {
  Picture picture;
  // Paints everything that is still to paint before the picture is taken (a window that has
  // just appeared may not have drawn its controls yet).
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect;
  if (!GetWindowRect(window, &rect)) return picture;
  picture.width = rect.right - rect.left;
  picture.height = rect.bottom - rect.top;
  if (picture.width <= 0 || picture.height <= 0) return Picture();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies from the screen, so anything lying over the window is in the picture too.
  BitBlt(memory, 0, 0, picture.width, picture.height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context.
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> bgra(static_cast<size_t>(picture.width) * picture.height * 4);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.height), bgra.data(), &info,
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  // Windows stores the pixels as blue, green, red and a spare byte; this swaps the order and drops
  // the spare. At 32 bits a pixel the rows have no padding, so one index runs through them all.
  for (size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
    picture.rgb[j] = bgra[i + 2];
    picture.rgb[j + 1] = bgra[i + 1];
    picture.rgb[j + 2] = bgra[i];
  }
  return picture;
}

namespace {

// Returns the raw register; the caller inverts it to get the CRC that PNG stores.
uint32_t PngCrc(const unsigned char* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

void PutBig32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum covers the type as well.
  PutBig32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutBig32(out, ~PngCrc(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

}  // namespace

bool SavePng(const Picture& picture, const std::string& path) {
  if (picture.width <= 0) return false;
  std::string raw;
  size_t stride = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // no filter
    raw.append(reinterpret_cast<const char*>(&picture.rgb[y * stride]), stride);
  }
  // A zlib stream of stored blocks, each at most 65535 bytes, then the Adler-32 of the data.
  std::string zlib = "\x78\x01";
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    size_t size = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    bool last = pos + size == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<char>(size & 0xFF));
    zlib.push_back(static_cast<char>(size >> 8));
    zlib.push_back(static_cast<char>(~size & 0xFF));
    zlib.push_back(static_cast<char>((~size >> 8) & 0xFF));
    zlib.append(raw, pos, size);
    pos += size;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(zlib, b << 16 | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBig32(header, static_cast<uint32_t>(picture.width));
  PutBig32(header, static_cast<uint32_t>(picture.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", "");
  FILE* file = _wfopen(WideString(path).c_str(), L"wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && ok;
}

void KeepScreenshot(const Picture& picture, const std::string& name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  // Pictures are kept only when the variable names a folder.
  if (folder == nullptr || *folder == 0) return;
  SavePng(picture, std::string(folder) + "\\" + name);
}

std::string WindowsPath(std::string path) {
  // A path from the root gets a drive letter: /tmp/a becomes Z:\tmp\a. Relative paths only have
  // their slashes turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string ModuleUnderTest(const char* built) {
  const char* chosen = std::getenv("ZEB_TEST_MODULE");
  return WindowsPath(chosen != nullptr && *chosen != 0 ? chosen : built);
}

const char kStartDialogCaption[] = "Kolbix self-extracting archive";
const char kPasswordDialogCaption[] = "Enter password";

// Takes the first captioned dialog that is neither the start dialog nor the password dialog.
HWND FindMessageBox(const ModuleProcess& module) {
  for (HWND window : module.Windows()) {
    char className[64];
    GetClassNameA(window, className, sizeof className);
    std::string caption = WindowText(window);
    if (std::string(className) == "#32770" && !caption.empty() && caption != kStartDialogCaption &&
        caption != kPasswordDialogCaption) {
      return window;
    }
  }
  return nullptr;
}

int AcknowledgeToEnd(ModuleProcess& module, std::vector<Box>* boxes) {
  // The turns are limited so that a stuck program cannot hang the test: 2400 pauses of 50 ms are
  // two minutes, plus the time spent on boxes.
  for (int i = 0; i < 2400 && module.Running(); ++i) {
    if (HWND box = FindMessageBox(module)) {
      // Read before the button is pressed, while the box still exists. 0xFFFF is the id of a
      // message box's text control.
      if (boxes != nullptr) boxes->push_back({WindowText(box), ControlText(box, 0xFFFF)});
      PressButton(box, GetDlgItem(box, IDOK) != nullptr ? IDOK : IDCANCEL);
      // Without this wait the next turn could find the same box and record it twice.
      WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10);
      continue;
    }
    HWND start = module.WaitForDialog(kStartDialogCaption, 0);
    // The same button is pressed only once it reads "Close" and is enabled, so this never starts
    // or interrupts the work.
    if (start != nullptr && ControlText(start, IDOK) == "Close" && IsControlEnabled(start, IDOK)) {
      PressButton(start, IDOK);
    }
    Sleep(50);
  }
  return module.Wait(10);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end) lines.push_back(text.substr(first, end - first));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = _wfopen(WideString(path).c_str(), L"rb");
  if (file == nullptr) return lines;
  std::string bytes;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    if (end > start && bytes[end - 1] == '\r') {
      lines.push_back(bytes.substr(start, end - 1 - start));
    } else {
      lines.push_back(bytes.substr(start, end - start) + "<no CR LF>");
    }
    start = end + 1;
  }
  return lines;
}

std::string MessageBlockEntry(char kind, const std::string& section, const std::string& text,
                              const std::string& translation) {
  // Fills the table before the checksum below is taken.
  InitCrc32Table();
  // The three parts are joined without separators, and their CRC-32 becomes the entry's name,
  // eight lower-case hex digits with leading zeros.
  std::string keyed = kind + section + text;
  uint32_t key = ~Crc32(0xFFFFFFFFu, keyed.data(), keyed.size());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(key));
  return std::string(hex) + "=\"" + translation + "\"\n";
}

}  // namespace zebtest

#endif
