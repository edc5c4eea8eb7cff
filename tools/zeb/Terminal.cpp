#include "Terminal.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
// Would rename the platform layer's conversions.
#undef OemToAnsi
#undef AnsiToOem
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "platform/Strings.h"

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input_, &saved_)) {
      active_ = SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
#else
    if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~EchoOff() {
    if (!active_) return;
#ifdef _WIN32
    SetConsoleMode(input_, saved_);
    std::fputc('\n', stderr);
#else
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
#ifdef _WIN32
  HANDLE input_;
  DWORD saved_ = 0;
#else
  termios saved_{};
#endif
};

#ifdef _WIN32
// A console gives what was typed in UTF-16; read as bytes it would come in the console's own
// code page, which is neither the tool's text nor the same on every machine.
bool ReadConsoleLine(HANDLE input, char* buffer, size_t size) {
  std::wstring line;
  wchar_t piece[256];
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(input, piece, 256, &got, nullptr) || got == 0) {
      SecureWipe(piece, sizeof piece);
      SecureWipe(&line[0], line.size() * sizeof(wchar_t));
      buffer[0] = 0;
      return false;
    }
    line.append(piece, got);
    if (line.find(L'\n') != std::wstring::npos) break;
  }
  SecureWipe(piece, sizeof piece);
  line.resize(line.find_first_of(L"\r\n"));
  // Too long for the buffer: cut, which the callers tell from an answer that fits by its length.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &text[0], bytes, nullptr, nullptr);
  const size_t kept = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), kept);
  buffer[kept] = 0;
  SecureWipe(&line[0], line.size() * sizeof(wchar_t));
  SecureWipe(&text[0], text.size());
  return true;
}
#endif

bool ReadLineFromStdin(char* buffer, size_t size) {
#ifdef _WIN32
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (GetConsoleMode(input, &mode)) return ReadConsoleLine(input, buffer, size);
#endif
  if (std::fgets(buffer, static_cast<int>(size), stdin) == nullptr) {
    buffer[0] = 0;
    return false;
  }
  size_t length = std::strlen(buffer);
  bool complete = length > 0 && buffer[length - 1] == '\n';
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = 0;
  // A line longer than the buffer: the rest is read and dropped, never taken as the next answer.
  if (!complete) {
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
    }
  }
  return true;
}

#ifdef _WIN32
// The C runtime's _isatty is true for any character device, the NUL device included: a tool
// started with "<NUL" would then ask its questions and read an end of input as an answer. Only a
// console handle has a console mode.
bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}
#endif

}  // namespace

bool StdinIsTerminal() {
#ifdef _WIN32
  return IsConsole(STD_INPUT_HANDLE);
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return IsConsole(STD_ERROR_HANDLE);
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

bool ReadAnswerLine(char* buffer, size_t size, bool echo) {
  std::fflush(stderr);
  if (echo) return ReadLineFromStdin(buffer, size);
  EchoOff quiet;
  return ReadLineFromStdin(buffer, size);
}
