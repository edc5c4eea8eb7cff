#include "ConsoleApp.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "BreakSignals.h"
#include "CommandLine.h"
#include "ConsoleText.h"
#include "OutputText.h"
#include "StandardOutput.h"
#include "Terminal.h"
#include "host/ErrorReporter.h"
#include "host/KeepResponsive.h"
#include "host/ProgressPercent.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/TimeRecord.h"

namespace {

namespace fs = std::filesystem;

// Removes `folder` when it holds nothing but empty folders (links are never followed).
bool PruneEmptyFolders(const fs::path& folder) {
  std::error_code error;
  bool empty = true;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const bool isFolder = it->is_directory(error) && !it->is_symlink(error);
    if (!isFolder || !PruneEmptyFolders(it->path())) empty = false;
  }
  return !error && empty && fs::remove(folder, error);
}

}  // namespace

void ConsoleApp::RemoveMadeFolderIfEmpty() {
  const std::string folder = madeFolder;
  madeFolder.clear();
  if (folder.empty()) return;
  // The run's current folder cannot be removed everywhere: step out of it first.
  char parent[kNameSize];
  StrCopyN(parent, folder.c_str(), kNameSize - 1);
  parent[kNameSize - 1] = 0;
  *NamePart(parent) = 0;
  if (parent[0] == 0 || !SetCurrentFolder(parent, nullptr)) return;
  PruneEmptyFolders(fs::u8path(DisplayPath(AnsiToUtf8(folder.c_str()))));
}

ConsoleApp::ConsoleApp() {
  // Unbuffered, so that a typed password never rests in the stream's own buffer.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  progressOnTerminal_ = StderrIsTerminal();
  // No window to bring up first: an interrupt is honoured at the engine's next check.
  SetResponsivenessQuietTime(0);
  SetApplication(this);
}

ConsoleApp::~ConsoleApp() {
  ClearProgress();
  // The password is kept for the object's whole life, so this is where its last copy here is
  // erased.
  SecureWipe(savedPassword_, sizeof savedPassword_);
  SetApplication(nullptr);
}

int ConsoleApp::GetRunState() const {
  // A signal is turned into a break request when the state is asked for; runState_ itself is not
  // changed. A state other than kRunning is reported as it is.
  return runState_ == kRunning && BreakSignalled() ? kBreakRequested : runState_;
}

void ConsoleApp::ClearProgress() {
  if (shownPercent_ < 0) return;
  PutText("\r     \r", stderr);
  shownPercent_ = -1;
}

void ConsoleApp::AppendLogLine(const char* text, bool isError) {
  if (!isError && (hidePlainLines || QuietOutput())) return;
  ClearProgress();
  std::FILE* stream = isError ? stderr : stdout;
  if (isError) PutText("zeb: ", stream);
  // Log lines carry names from the archive, which anyone may have written.
  PutText(EscapeControls(DisplayPath(AnsiToUtf8(text))).c_str(), stream);
  std::fputc('\n', stream);
  // Keeps stdout and stderr lines in their order when both go to the same place.
  std::fflush(stream);
}

bool ConsoleApp::AskPassword(PasswordKind, const char* name, char* password, size_t size) {
  if (savedPassword_[0] == 0) {
    if (!StdinIsTerminal()) {
      const std::string shown = EscapeControls(DisplayPath(AnsiToUtf8(name)));
      char hint[kNameSize * 2];
      std::snprintf(hint, sizeof hint,
                    "%s needs a password and there is no terminal to ask for it: give it with "
                    "-p @FILE, --password-fd N, --password-env (reads %s) or -p PASSWORD",
                    shown.c_str(), kPasswordVariable);
      CannotAsk(hint);
      password[0] = 0;
      return false;
    }
    ClearProgress();
    PrintText(stderr, "Enter password for %s: ", EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
    // One byte more than a password may have, so that a longer one is refused, not cut.
    char typed[kPasswordSize + 2];
    bool answered = ReadAnswerLine(typed, sizeof typed, false);
    if (answered && std::strlen(typed) > kPasswordSize - 1) {
      PrintText(stderr, "\nzeb: the password must be 1 to %d bytes long\n",
                   static_cast<int>(kPasswordSize - 1));
      answered = false;
    }
    if (!answered) {
      SecureWipe(typed, sizeof typed);
      password[0] = 0;
      runState_ = kBreakRequested;
      return false;
    }
    StrCopyN(savedPassword_, typed, sizeof savedPassword_ - 1);
    savedPassword_[sizeof savedPassword_ - 1] = 0;
    SecureWipe(typed, sizeof typed);
  }
  StrCopyN(password, savedPassword_, size - 1);
  password[size - 1] = 0;
  return password[0] != 0;
}

bool ConsoleApp::AskNextVolume(char* name) {
  const std::string shown = EscapeControls(DisplayPath(AnsiToUtf8(name)));
  // "Yes" accepts the proposed name only when it is there: accepting a missing file would ask
  // the same question forever. Without a terminal nobody can name another file. Either way the
  // engine says that the volume is absent, and the command what that left undone.
  if (assumeYes && Exists(name, nullptr)) return true;
  if (!assumeYes && StdinIsTerminal()) {
    ClearProgress();
    PrintText(stderr, "The next volume %s is missing.\nPath of the next volume (empty to cancel): ",
                 shown.c_str());
    char typed[kNameSize];
    if (ReadAnswerLine(typed, sizeof typed, true) && typed[0] != 0) {
      StrCopy(name, typed);
      return true;
    }
  }
  missingVolumes_.push_back(shown);
  return false;
}

char ConsoleApp::AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  if (overwriteAll || assumeYes) {
    ClearAttributes(name, nullptr);
    return 'Y';
  }
  if (skipExisting) return 'N';
  if (!StdinIsTerminal()) {
    char hint[kNameSize * 2];
    std::snprintf(hint, sizeof hint,
                  "%s already exists and there is no terminal to ask whether to replace it: "
                  "-y or -o+ replaces existing files, -o- keeps them",
                  EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
    CannotAsk(hint);
    return 'C';
  }
  return AskReplaceOnTerminal(name, newSize, newDosTime);
}

char ConsoleApp::AskReplaceOnTerminal(char* name, uint64_t newSize, uint32_t newDosTime) {
  ClearProgress();
  TimeRecord time;
  time.FromDosTime(newDosTime);
  for (;;) {
    PrintText(stderr,
                 "%s already exists. Replace it with the archived file (%" PRIu64
                 " bytes, modified on %04u-%02u-%02u %02u:%02u:%02u)?\n"
                 "[Y]es, [N]o, [A]ll, n[E]ver, [R]ename, [Q]uit: ",
                 EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str(), newSize, time.year, time.month, time.day, time.hour, time.minute, time.second);
    char typed[kNameSize];
    if (!ReadAnswerLine(typed, sizeof typed, true)) {
      runState_ = kBreakRequested;
      return 'C';
    }
    switch (typed[0]) {
      case 'y':
      case 'Y':
        ClearAttributes(name, nullptr);
        return 'Y';
      case 'n':
      case 'N':
        return 'N';
      case 'a':
      case 'A':
        overwriteAll = true;
        ClearAttributes(name, nullptr);
        return 'Y';
      case 'e':
      case 'E':
        skipExisting = true;
        return 'N';
      case 'r':
      case 'R':
        PutText("New name: ", stderr);
        if (!ReadAnswerLine(typed, sizeof typed, true)) {
          runState_ = kBreakRequested;
          return 'C';
        }
        if (typed[0] == 0) continue;  // no name: the question comes again
        StrCopy(name, typed);
        return 'R';
      case 'q':
      case 'Q':
        runState_ = kBreakRequested;
        return 'C';
      default:
        continue;
    }
  }
}

void ConsoleApp::CannotAsk(const char* hint) {
  ClearProgress();
  PrintText(stderr, "zeb: %s\n", hint);
  // Not an interrupt: the command line lacks an answer that a run without a terminal needs.
  Errors().Fail(kExitUsage);
}

bool ConsoleApp::AskRetryWrite(const char* text, const char* caption) {
  // The reader of the data has gone (head, a pager that was quit): what it did not take is lost,
  // and no retry brings it back.
  if (dataOnStandardOutput && StandardOutputReaderGone()) {
    ClearProgress();
    PutText("zeb: standard output was closed by its reader: the data written there is incomplete\n", stderr);
    Errors().Fail(kExitWrite);
    return false;
  }
  if (!StdinIsTerminal()) return false;
  ClearProgress();
  PrintText(stderr, "%s: %s\nRetry? [y/N]: ", caption, text);
  char typed[16];
  if (!ReadAnswerLine(typed, sizeof typed, true)) return false;
  return typed[0] == 'y' || typed[0] == 'Y';
}

void ConsoleApp::ShowProgress(uint64_t total, uint64_t done) {
  if (!progressOnTerminal_) return;
  int percent = static_cast<int>(ProgressPercent(total, done));
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  PrintText(stderr, "\r%3d%%", percent);
  std::fflush(stderr);
}

void ConsoleApp::PumpOneMessage() {
  // The engine pumps between reads of every file's data: an interrupt ends the run there at once,
  // and the end of the process deletes the file being written.
  if (BreakSignalled()) {
    ClearProgress();
    Errors().Fail(kExitUserBreak);
  }
}

void ConsoleApp::FinishAfterFatalError() {
  ClearProgress();
  RemoveMadeFolderIfEmpty();
  // The fatal exit has just closed every file and deleted the one that was not finished.
  const char* removed = DiskFile::RemovedByCloseAll();
  const char* cause = BreakSignalled() ? "Interrupted: " : "";
  if (removed[0] != 0) {
    PrintText(stderr, "zeb: %sthe unfinished %s was removed\n", cause,
                 EscapeControls(DisplayPath(AnsiToUtf8(removed))).c_str());
  } else if (BreakSignalled()) {
    PutText("zeb: Interrupted\n", stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
}
