// An Application for tests: answers come from queues filled in advance, log lines are captured.
// An empty queue answers as Cancel would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/Application.h"

class ScriptedApp : public Application {
 public:
  struct LogLine {
    std::string text;
    bool isError;
  };

  ScriptedApp();   // installs itself as the process's application
  ~ScriptedApp();  // restores the default one

  void AppendLogLine(const char* text, bool isError) override;
  bool AskPassword(PasswordKind kind, const char* name, char* password, size_t size) override;
  bool AskNextVolume(char* name) override;
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override;
  bool AskRetryWrite(const char* text, const char* caption) override;
  void ShowProgress(uint64_t total, uint64_t done) override;
  void PumpOneMessage() override;
  void FinishAfterFatalError() override {}
  int GetRunState() const override { return runState; }
  void SetRunState(int state) override { runState = state; }
  void CountError() override { ++errorCount; }

  // Queued answers. A password of nullptr-equivalent is expressed by an empty queue (Cancel).
  std::deque<std::string> passwords;
  std::deque<std::string> nextVolumes;
  // Each answer is a letter; for 'R' the new name follows in `renames`.
  std::deque<char> replaceAnswers;
  std::deque<std::string> renames;
  std::deque<bool> retryWriteAnswers;
  // Requests a break when PumpOneMessage has been called this many times (-1: never).
  int breakAfterPumps = -1;
  // Requests a break when a log line with exactly this text is appended (empty: never).
  std::string breakOnLine;
  // Called on every progress report (lets a test interfere in the middle of a file's data).
  std::function<void()> onProgress;

  // Captured calls.
  std::vector<LogLine> log;
  std::vector<std::string> passwordPrompts;
  std::vector<std::string> replacePrompts;
  std::vector<std::string> volumePrompts;
  int pumps = 0;
  int progressCalls = 0;
  int errorCount = 0;
  int runState = kRunning;

  // Log lines joined by '\n', error lines prefixed with "!".
  std::string Transcript() const;
  bool HasLine(const std::string& text) const;
};
