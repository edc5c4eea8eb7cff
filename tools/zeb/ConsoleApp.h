// The console tool's application: log lines to stdout, error lines to stderr. Questions are
// answered as Cancel would answer them, so the tool never waits for input it cannot get.
#pragma once

#include "extract/Application.h"

class ConsoleApp : public Application {
 public:
  ConsoleApp();   // installs itself as the process's application
  ~ConsoleApp() override;

  void AppendLogLine(const char* text, bool isError) override;
  bool AskPassword(PasswordKind kind, const char* name, char* password, size_t size) override;
  bool AskNextVolume(char* name) override;
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override;
  bool AskRetryWrite(const char* text, const char* caption) override;
  void ShowProgress(uint64_t total, uint64_t done) override;
  void PumpOneMessage() override;
  void FinishAfterFatalError() override;
  int GetRunState() const override { return runState_; }
  void SetRunState(int state) override { runState_ = state; }
  void CountError() override { ++errorCount_; }

  int ErrorCount() const { return errorCount_; }

 private:
  int runState_ = kRunning;
  int errorCount_ = 0;
};
