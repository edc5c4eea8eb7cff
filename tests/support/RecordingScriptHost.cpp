/*
 * Stands in for the host that a setup script acts on: actions are not carried out but appended to
 * one list of calls as text, in order. Questions are answered from preset members, so a test sets
 * those first, runs the script and then compares Calls() with an expected line such as "Title(A);
 * Break".
 */
#include "support/RecordingScriptHost.h"

#include <cstring>

namespace {

// Cuts text that does not fit and ends it with a zero; size must be at least 1. With size 4,
// "C:\Temp" becomes "C:\".
void CopyOut(const std::string& text, char* out, size_t size) {
  std::strncpy(out, text.c_str(), size - 1);
  out[size - 1] = 0;
}

}  // namespace

std::string RecordingScriptHost::Calls() const {
  std::string joined;
  for (const std::string& call : calls) joined += (joined.empty() ? "" : "; ") + call;
  return joined;
}

void RecordingScriptHost::SetTitle(const char* caption) {
  calls.push_back(std::string("Title(") + caption + ")");
}

void RecordingScriptHost::SetLicenseCaption(const char* caption) {
  calls.push_back(std::string("LicenseCaption(") + caption + ")");
}

void RecordingScriptHost::SetDestinationText(const char* destination) {
  calls.push_back(std::string("Destination(") + destination + ")");
}

void RecordingScriptHost::AddDestinationChoice(const char* destination) {
  calls.push_back(std::string("Choice(") + destination + ")");
}

bool RecordingScriptHost::AskTempModeQuestion(const char* question, const char* title) {
  calls.push_back(std::string("Ask(") + question + "|" + title + ")");
  return tempAnswer;
}

void RecordingScriptHost::RequestBreak() { calls.push_back("Break"); }

// Leaves no entry in the list. An empty preset reports failure and still clears the buffer.
bool RecordingScriptHost::ProgramFilesFolder(char* out, size_t size) {
  CopyOut(programFiles, out, size);
  return !programFiles.empty();
}

void RecordingScriptHost::LoadPathFromRegistry(char* path, size_t size) {
  // The buffer is both input and output, so the incoming path is recorded before the remembered
  // one may replace it.
  calls.push_back(std::string("LoadPath(") + path + ")");
  if (!rememberedPath.empty()) CopyOut(rememberedPath, path, size);
}

void RecordingScriptHost::ChooseTempFolderName(char* out, size_t size) {
  CopyOut(tempFolder, out, size);
}

void RecordingScriptHost::RunProgram(const char* command, bool presetup) {
  calls.push_back(std::string(presetup ? "Presetup(" : "Setup(") + command + ")");
}

void RecordingScriptHost::DeleteByMask(const char* mask) {
  calls.push_back(std::string("Delete(") + mask + ")");
}

void RecordingScriptHost::CreateShortcut(const ShortcutParameters& p) {
  // Empty fields keep their '|', so each value stays at its position.
  calls.push_back(std::string("Shortcut(") + p.kind + "|" + p.source + "|" + p.folder + "|" +
                  p.description + "|" + p.name + "|" + p.icon + ")");
}
