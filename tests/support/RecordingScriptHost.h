// A ScriptHost that answers from fields and writes each call as one text into a list, so that a
// test compares what the script did with one string.
#pragma once

#include <string>
#include <vector>

#include "sfx/ScriptHost.h"

class RecordingScriptHost : public ScriptHost {
 public:
  // Answers.
  std::string programFiles;         // empty: the registry value cannot be read
  std::string rememberedPath;       // empty: nothing remembered
  std::string tempFolder = "T:\\ZebSFX0";
  bool tempAnswer = true;

  // The calls, in order, e.g. "Title(Setup)".
  std::vector<std::string> calls;
  // The calls joined with "; ".
  std::string Calls() const;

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
};
