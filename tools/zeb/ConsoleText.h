// Text on the tool's standard streams. The tool's text is UTF-8 on every system, and so is what
// it writes into files and pipes. A Windows console is written through its wide output instead,
// so that it shows every character whatever its code page: written as bytes, a name such as
// 名前.txt would show as the console's reading of its UTF-8, and even a console set to UTF-8
// (chcp 65001) reads bytes wrongly on older systems.
#pragma once

#include <cstdio>
#include <string>

// Writes `text` (UTF-8) to `stream`, as fputs would.
void PutText(const char* text, std::FILE* stream);
inline void PutText(const std::string& text, std::FILE* stream) { PutText(text.c_str(), stream); }
// printf-style into `stream`, through PutText; the formats are those of the tool's printf.
#ifdef __MINGW_PRINTF_FORMAT
#define ZEB_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define ZEB_PRINTF_FORMAT printf
#endif
void PrintText(std::FILE* stream, const char* format, ...)
    __attribute__((format(ZEB_PRINTF_FORMAT, 2, 3)));

// Whether `stream` is a console, which takes the wide output (false on POSIX, for files and
// pipes).
bool UsesWideConsoleOutput(std::FILE* stream);
