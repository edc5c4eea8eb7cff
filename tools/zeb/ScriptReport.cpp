#include "ScriptReport.h"

#include <cstdio>
#include <string>

#include "ConsoleText.h"
#include "OutputText.h"
#include "ToolFiles.h"
#include "pack/ScriptCheck.h"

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

bool CheckScriptFile(const char* path, size_t* warnings) {
  *warnings = 0;
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  std::string text;
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  *warnings = ReportScriptWarnings(path, text.data(), text.size());
  return true;
}
