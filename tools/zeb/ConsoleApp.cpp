#include "ConsoleApp.h"

#include <cstdio>

ConsoleApp::ConsoleApp() { SetApplication(this); }

ConsoleApp::~ConsoleApp() { SetApplication(nullptr); }

void ConsoleApp::AppendLogLine(const char* text, bool isError) {
  std::FILE* stream = isError ? stderr : stdout;
  std::fputs(text, stream);
  std::fputc('\n', stream);
}

bool ConsoleApp::AskPassword(PasswordKind, const char*, char* password, size_t) {
  password[0] = 0;
  runState_ = kBreakRequested;
  return false;
}

bool ConsoleApp::AskNextVolume(char*) { return false; }

char ConsoleApp::AskReplace(char*, uint64_t, uint32_t) {
  runState_ = kBreakRequested;
  return 'C';
}

bool ConsoleApp::AskRetryWrite(const char*, const char*) { return false; }

void ConsoleApp::ShowProgress(uint64_t, uint64_t) {}

void ConsoleApp::PumpOneMessage() {}

void ConsoleApp::FinishAfterFatalError() { std::fflush(stdout); }
