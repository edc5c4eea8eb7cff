// The engine's application operations over the module's windows.
#pragma once

#include "host/Application.h"

// Answers the engine's questions through dialogs and adds no fields of its own: run state, error
// count and saved password live in Sfx(), the overwrite and skip choices in Settings(), so all
// instances share them.
class Win32Application : public Application {
 public:
  void AppendLogLine(const char* text, bool isError) override;
  bool AskPassword(PasswordKind kind, const char* name, char* password, size_t size) override;
  bool AskNextVolume(char* name) override;
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override;
  bool AskRetryWrite(const char* text, const char* caption) override;
  void ShowProgress(uint64_t total, uint64_t done) override;
  void PumpOneMessage() override;
  void FinishAfterFatalError() override;
  int GetRunState() const override;
  void SetRunState(int state) override;
  void CountError() override;
};

