#include "host/Application.h"

#include "host/ErrorReporter.h"

namespace {

// Used before an application is installed: logs nothing, answers every question with Cancel.
class SilentApplication : public Application {
 public:
  void AppendLogLine(const char*, bool) override {}
  bool AskPassword(PasswordKind, const char*, char* password, size_t) override {
    password[0] = 0;
    runState_ = kBreakRequested;
    return false;
  }
  bool AskNextVolume(char*) override { return false; }
  char AskReplace(char*, uint64_t, uint32_t) override {
    runState_ = kBreakRequested;
    return 'C';
  }
  bool AskRetryWrite(const char*, const char*) override { return false; }
  void ShowProgress(uint64_t, uint64_t) override {}
  void PumpOneMessage() override {}
  void FinishAfterFatalError() override {}
  int GetRunState() const override { return runState_; }
  void SetRunState(int state) override { runState_ = state; }
  void CountError() override {}

 private:
  int runState_ = kRunning;
};

SilentApplication silentApplication;
Application* currentApplication = &silentApplication;

}  // namespace

Application& App() { return *currentApplication; }

void SetApplication(Application* app) {
  currentApplication = app ? app : &silentApplication;
  // Installing an application is the host's start-up; the platform's failures go through the
  // reporter from then on.
  InstallErrorReporter();
}
