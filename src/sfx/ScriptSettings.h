// What the installation script and the command line decide for the whole process. One instance
// lives for the process; every flag starts false, every number at 0, every text empty.
#pragma once

#include "platform/Types.h"

// A heap text that grows by appending; absent (null) until the first piece. Out of memory is
// fatal.
class ScriptText {
 public:
  ScriptText() = default;
  ScriptText(const ScriptText&) = delete;
  ScriptText& operator=(const ScriptText&) = delete;
  ~ScriptText() { Release(); }

  bool Present() const { return data_ != nullptr; }
  // "" when absent.
  const char* Text() const { return data_ != nullptr ? data_ : ""; }
  size_t Length() const { return length_; }
  // Appends `piece`, cut where the text would pass `limit` bytes.
  void Append(const char* piece, size_t limit = ~size_t(0));
  // Replaces the whole text (an empty one is present).
  void Assign(const char* text);
  // Frees it; the text is absent again.
  void Release();

 private:
  char* data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

constexpr size_t kScriptPathSize = 1024;
// The intro text, all Text pieces together, holds at most this many bytes: what would pass it is
// cut. Each Text line without "=" gathers the lines after it, which are read as commands again,
// so a script of many such lines would otherwise gather blocks of 64 KiB without end (a 65 KB
// script of 10,900 of them made 356 MB).
constexpr size_t kIntroTextLimit = 1 << 20;
// The start of every temporary folder name.
constexpr const char kTempPrefix[] = "ZebSFX";

struct ScriptSettings {
  // 0 all dialogs; 1 no start or license dialog; 2 the start dialog starts by itself with the
  // destination locked; any other digit is kept as it is.
  int silentMode = 0;
  bool silentFromCommandLine = false;  // silent mode 1 came from the command line
  bool overwriteAll = false;           // replace existing files without asking
  bool skipExisting = false;           // keep existing files without asking
  bool tempMode = false;               // extract into a temporary folder removed at the end
  bool tempDeclined = false;           // the TempMode question was not answered Yes
  bool savePath = false;               // remember the chosen destination in the registry
  ScriptText introText;                // Text pieces joined by "<br>"
  ScriptText licenseText;              // the last License block
  char scriptPath[kScriptPathSize] = {};  // Path after resolution; names the registry value
};

// The process's settings.
ScriptSettings& Settings();
// Back to the initial state, texts released (start of a test).
void ResetSettings();
