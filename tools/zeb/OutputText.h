// The tool writes UTF-8 on every system, so that listings, JSON and logs read the same whether
// they come from the Linux or the Windows build. The engine's own 8-bit text is in the ANSI code
// page, which is UTF-8 on POSIX but a legacy code page on Windows.
#pragma once

#include <string>

#include "platform/Types.h"

std::string WideToUtf8(const wchar16* wide);
// Engine text (ANSI code page) to UTF-8; text that does not convert is passed on unchanged.
std::string AnsiToUtf8(const char* text);
// Text to be written to a text-mode stream: on Windows the stream makes each "\n" a "\r\n", so
// line breaks that already are "\r\n" lose their '\r' first (else they would come out doubled).
std::string ForTextStream(std::string text);

// UTF-8 text made harmless for a terminal: control characters (C0, DEL and C1, which includes
// the line breaks) are shown as "\xHH" or "\u00HH", so a name can neither send terminal
// commands nor forge a line of its own.
std::string EscapeControls(const std::string& utf8);

// Paths as this system writes them: the archive's '\' separators become '/' on POSIX, and a
// typed '/' becomes '\' on Windows. Applied before EscapeControls, whose escapes use '\'.
std::string DisplayPath(std::string text);
// A path typed by the user in the archive's own form, with '\' between its parts.
std::string ArchivePath(std::string text);

// The warning of `l` and `t` for an archive that stops without its end block: valid, but it may
// have been cut at a block boundary.
void PrintNoEndWarning();
