// The console tool's application: log lines to stdout, error lines to stderr, a progress bar on
// stderr when it is a terminal. Questions are asked on the terminal; without one (and without a
// preset answer) each is answered as Cancel would answer it, so the tool never waits for input
// it cannot get.
#pragma once

#include "crypt/KeyDerivation.h"
#include "host/Application.h"

class ConsoleApp : public Application {
 public:
  ConsoleApp();   // installs itself as the process's application
  ~ConsoleApp() override;  // wipes the saved password

  void AppendLogLine(const char* text, bool isError) override;
  bool AskPassword(PasswordKind kind, const char* name, char* password, size_t size) override;
  bool AskNextVolume(char* name) override;
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override;
  bool AskRetryWrite(const char* text, const char* caption) override;
  void ShowProgress(uint64_t total, uint64_t done) override;
  void PumpOneMessage() override;
  void FinishAfterFatalError() override;
  // An interrupt signal counts as the user's Cancel.
  int GetRunState() const override;
  void SetRunState(int state) override { runState_ = state; }
  void CountError() override { ++errorCount_; }

  int ErrorCount() const { return errorCount_; }

  // Plain log lines (one per entry) are dropped: -q, a test without -v, data on stdout.
  bool hidePlainLines = false;

  // Preset answers to the replace question (and, for assumeYes, to the next-volume question).
  bool overwriteAll = false;
  bool skipExisting = false;
  bool assumeYes = false;

 private:
  char AskReplaceOnTerminal(char* name, uint64_t newSize, uint32_t newDosTime);
  void ClearProgress();

  int runState_ = kRunning;
  int errorCount_ = 0;
  bool progressOnTerminal_ = false;
  int shownPercent_ = -1;
  // Entered once and reused, as the module's password dialog does.
  char savedPassword_[kPasswordSize] = {};
};
