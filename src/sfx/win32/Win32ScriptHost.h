// What the installation script does to the module's windows, programs, files and registry.
#pragma once

#include "sfx/Script.h"
#include "sfx/ScriptHost.h"
#include "sfx/win32/WindowsApi.h"

class Win32ScriptHost : public ScriptHost {
 public:
  // `window` is the dialog the phase belongs to (the start or the license dialog), or null.
  explicit Win32ScriptHost(HWND window) : window_(window) {}

  void SetTitle(const char* caption) override;
  void SetLicenseCaption(const char* caption) override;
  void SetDestinationText(const char* destination) override;
  void AddDestinationChoice(const char* destination) override;
  bool AskTempModeQuestion(const char* question, const char* title) override;
  void RequestBreak() override;
  bool ProgramFilesFolder(char* out, size_t size) override;
  void LoadPathFromRegistry(char* path, size_t size) override;
  void ChooseTempFolderName(char* out, size_t size) override;
  void RunProgram(const char* command, bool presetup) override;
  void DeleteByMask(const char* mask) override;
  void CreateShortcut(const ShortcutParameters& parameters) override;

 private:
  HWND window_;
};

// Runs the script (if any) for `phase` with `window` as the phase's dialog.
void RunScriptPhase(HWND window, ScriptPhase phase);
