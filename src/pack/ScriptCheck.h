// The maker's check of an installation script. The module never reports a syntax error: a line
// it cannot use is passed over without a word, so a typing error shows only as an installer that
// does something else. The check reads the script with the module's own line, parameter and
// command code and names each line that the module would ignore or read otherwise than it looks.
#pragma once

#include <string>
#include <vector>

#include "platform/StoredText.h"
#include "platform/Types.h"

struct ScriptWarning {
  int line;          // 1-based; the line a block starts on for a block's warning
  std::string text;  // UTF-8, one sentence without the file name or line number
};

// The warnings for the first `length` bytes of `text` (the module reads to the first zero byte),
// in line order: the bytes of a script file as the maker stores them.
std::vector<ScriptWarning> CheckScript(const char* text, size_t length);
// The same for a script read back from an archive already, in UTF-8, which was `stored` so.
std::vector<ScriptWarning> CheckScript(const char* text, size_t length, StoredEncoding stored);

// Bytes of a Windows-1252 text as UTF-8 (bytes that code page leaves undefined become '?').
std::string Cp1252ToUtf8(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);
