// The console tool's application: log lines to stdout, error lines to stderr ("zeb: ..."), a
// progress bar on stderr when it is a terminal. Questions are asked on the terminal; without one
// (and without a preset answer) the run ends with the usage code and the switch that answers the
// question, so the tool never waits for input it cannot get. A next volume that is not there is
// remembered, so that the command can say what it could not reach.
#pragma once

#include <string>
#include <vector>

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
  // Takes away the destination this run made (`madeFolder`) when nothing is left in it (a wrong
  // password, no match, a password that cannot be asked for): only when this run made it, so
  // that nothing the user had is touched. Parents made on the way stay, as mkdir -p would leave
  // them. Done at every end of the run, the fatal ones included.
  void RemoveMadeFolderIfEmpty();
  // The volumes asked for and not found (or not given), as they are shown.
  const std::vector<std::string>& MissingVolumes() const { return missingVolumes_; }

  // Plain log lines (one per entry) are dropped: -q, a test without -v, data on stdout.
  bool hidePlainLines = false;

  // Preset answers to the replace question (and, for assumeYes, to the next-volume question).
  bool overwriteAll = false;
  bool skipExisting = false;
  bool assumeYes = false;
  // Standard output carries file data (x -c): its reader going away cuts the data short.
  bool dataOnStandardOutput = false;
  // The full path of the destination this run made; empty when it was there before.
  std::string madeFolder;

 private:
  char AskReplaceOnTerminal(char* name, uint64_t newSize, uint32_t newDosTime);
  void ClearProgress();

  // Ends the run (with the usage code): the question cannot be asked, and `hint` says which
  // switch answers it.
  void CannotAsk(const char* hint);

  int runState_ = kRunning;
  std::vector<std::string> missingVolumes_;
  int errorCount_ = 0;
  bool progressOnTerminal_ = false;
  int shownPercent_ = -1;
  // Entered once and reused, as the module's password dialog does.
  char savedPassword_[kPasswordSize] = {};
};
