/*
 * Turns engine text into UTF-8 and prepares it for the output streams. On Windows AnsiToUtf8 goes
 * through 16-bit units and WideToUtf8; elsewhere it hands the bytes on. The path and line break
 * functions can work byte by byte, because an ASCII value never occurs inside a multi-byte UTF-8
 * sequence.
 */
#include "OutputText.h"

#include <cstdio>
#include <vector>

#include "ConsoleText.h"
#include "platform/Strings.h"

std::string WideToUtf8(const wchar16* wide) {
  std::string out;
  for (const wchar16* p = wide; *p != 0; ++p) {
    uint32_t c = *p;
    // At the last unit p[1] is the terminating zero, which fails the range test, so the look-ahead
    // stays within the string.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      // The extra step of p skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string AnsiToUtf8(const char* text) {
#ifdef _WIN32
  // A code page never makes more 16-bit units than it has bytes.
  std::vector<wchar16> wide(StrLen(text) + 1);
  if (ToWide(text, wide.data(), wide.size())) return WideToUtf8(wide.data());
#endif
  return text;
}

std::string ForTextStream(std::string text) {
#ifdef _WIN32
  // Compacts in place, as kept never runs ahead of i: "a\r\nb" becomes "a\nb", while a '\r'
  // without a '\n' after it stays.
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
#endif
  return text;
}

std::string EscapeControls(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char escaped[8];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(utf8[i + 1]));
      out += escaped;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string DisplayPath(std::string text) {
#ifdef _WIN32
  const char from = '/', to = '\\';
#else
  const char from = '\\', to = '/';
#endif
  for (char& c : text) c = c == from ? to : c;
  return text;
}

std::string ArchivePath(std::string text) {
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

void PrintNoEndWarning() {
  PutText("zeb: warning: the archive has no end block and may be incomplete\n", stderr);
}
