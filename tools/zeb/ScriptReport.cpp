/*
 * Runs the script check and prints what it finds. CheckScriptFile reads a file whole, looks at its
 * first two bytes for a UTF-16 byte order mark and picks one of the two ReportScriptWarnings
 * overloads, which both end in Report.
 */
#include "ScriptReport.h"

#include <cstdio>
#include <string>

#include "ConsoleText.h"
#include "OutputText.h"
#include "ToolFiles.h"
#include "pack/PublisherText.h"
#include "pack/ScriptCheck.h"
#include "platform/Strings.h"

namespace {

size_t Report(const char* name, const std::vector<ScriptWarning>& warnings) {
  const std::string shown = EscapeControls(DisplayPath(AnsiToUtf8(name)));
  for (const ScriptWarning& warning : warnings) {
    PrintText(stderr, "zeb: %s:%d: %s\n", shown.c_str(), warning.line,
                 EscapeControls(warning.text).c_str());
  }
  return warnings.size();
}

}  // namespace

size_t ReportScriptWarnings(const char* name, const char* text, size_t size) {
  return Report(name, CheckScript(text, size));
}

size_t ReportScriptWarnings(const char* name, const char* text, size_t size, StoredEncoding stored) {
  return Report(name, CheckScript(text, size, stored));
}

// The count is zeroed before the file is opened, so it is defined even when the result is false.
bool CheckScriptFile(const char* path, size_t* warnings) {
  *warnings = 0;
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  std::string text;
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  // fread returns 0 at the end and on an error alike; the stream must be asked before it is
  // closed, and a partly read script is not checked.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  // A script saved as UTF-16 is checked as the maker stores it, in UTF-16, which is no 8-bit text
  // with a zero byte in every other place.
  const bool utf16 = text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                                          (text[0] == '\xFE' && text[1] == '\xFF'));
  if (utf16) {
    // This `file` hides the stream of the same name, which is already closed, and holds the raw
    // bytes with their byte order mark.
    DynArray<uint8_t> file, payload;
    file.Resize(text.size());
    MemCopy(file.Data(), text.data(), text.size());
    StoredCommentOf(file, payload);
    std::u16string units;
    for (size_t i = 0; i + 1 < payload.Size(); i += 2) {
      // The payload is joined low byte first: 41 00 gives 0x0041. The loop bound leaves out an odd
      // last byte.
      units += static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
    }
    const std::string utf8 = WideToUtf8(units.c_str());
    *warnings = ReportScriptWarnings(path, utf8.data(), utf8.size(), StoredEncoding::kUtf16);
    return true;
  }
  *warnings = ReportScriptWarnings(path, text.data(), text.size());
  return true;
}
