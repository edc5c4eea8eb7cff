/*
 * Plays both the user and the host for code under test: each question is recorded first and then
 * answered from the front of its queue, while log lines and progress reports are captured for
 * later checks. Cancelling is expressed by setting runState to kBreakRequested, which the driven
 * code can read through GetRunState. Registration is process-wide and the destructor resets it to
 * null, so instances must not overlap.
 */
#include "support/ScriptedApp.h"

#include <cstring>

#include "platform/FileSystem.h"

ScriptedApp::ScriptedApp() { SetApplication(this); }

ScriptedApp::~ScriptedApp() { SetApplication(nullptr); }

void ScriptedApp::AppendLogLine(const char* text, bool isError) {
  log.push_back({text, isError});
  if (!breakOnLine.empty() && breakOnLine == text) runState = kBreakRequested;
}

bool ScriptedApp::AskPassword(PasswordKind, const char* name, char* password, size_t size) {
  passwordPrompts.push_back(name);
  if (passwords.empty()) {
    password[0] = 0;
    runState = kBreakRequested;
    return false;
  }
  std::string answer = passwords.front();
  passwords.pop_front();
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
  std::strncpy(password, answer.c_str(), size - 1);
  password[size - 1] = 0;
  // A queued empty string also gives false, but unlike an empty queue it requests no break.
  return password[0] != 0;
}

bool ScriptedApp::AskNextVolume(char* name) {
  // Recorded before the buffer is overwritten, because `name` carries both the question and the
  // answer.
  volumePrompts.push_back(name);
  if (nextVolumes.empty()) return false;
  std::strncpy(name, nextVolumes.front().c_str(), kNameSize - 1);
  name[kNameSize - 1] = 0;
  nextVolumes.pop_front();
  return true;
}

char ScriptedApp::AskReplace(char* name, uint64_t, uint32_t) {
  replacePrompts.push_back(name);
  if (replaceAnswers.empty()) {
    runState = kBreakRequested;
    return 'C';
  }
  char answer = replaceAnswers.front();
  replaceAnswers.pop_front();
  // An 'R' without a queued rename leaves the name as it came.
  if (answer == 'R' && !renames.empty()) {
    std::strncpy(name, renames.front().c_str(), kNameSize - 1);
    name[kNameSize - 1] = 0;
    renames.pop_front();
  }
  if (answer == 'C') runState = kBreakRequested;
  // As the real dialog does, an overwrite clears the existing file's attributes first.
  if (answer == 'Y') ClearAttributes(name, nullptr);
  return answer;
}

bool ScriptedApp::AskRetryWrite(const char*, const char*) {
  if (retryWriteAnswers.empty()) return false;
  bool retry = retryWriteAnswers.front();
  retryWriteAnswers.pop_front();
  return retry;
}

void ScriptedApp::ShowProgress(uint64_t, uint64_t) {
  ++progressCalls;
  if (onProgress) onProgress();
}

void ScriptedApp::PumpOneMessage() {
  ++pumps;
  if (breakAfterPumps >= 0 && pumps >= breakAfterPumps) runState = kBreakRequested;
}

std::string ScriptedApp::Transcript() const {
  std::string out;
  for (const LogLine& line : log) {
    if (!out.empty()) out += '\n';
    if (line.isError) out += '!';
    out += line.text;
  }
  return out;
}

bool ScriptedApp::HasLine(const std::string& text) const {
  for (const LogLine& line : log) {
    if (line.text == text) return true;
  }
  return false;
}
