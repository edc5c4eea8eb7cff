/*
 * Answers the engine's questions and shows its messages and progress on a console. The constructor
 * registers the object as the application and the destructor removes it, so it must outlive the
 * engine's work. Questions go to stderr and are asked only when stdin is a terminal; otherwise
 * each has a fixed outcome. Answers that hold for the whole run, such as the password or "all",
 * are kept in members and settle later questions. A cancelled password or replace question sets
 * runState_, which GetRunState reports together with signals from outside.
 */
#include "ConsoleApp.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "BreakSignals.h"
#include "CommandLine.h"
#include "OutputText.h"
#include "Terminal.h"
#include "host/ErrorReporter.h"
#include "host/ProgressPercent.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/TimeRecord.h"

// setvbuf has to come before the first read of stdin, so the object must be built before anything
// reads from that stream.
ConsoleApp::ConsoleApp() {
  // Unbuffered, so that a typed password never rests in the stream's own buffer.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  progressOnTerminal_ = StderrIsTerminal();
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
  // -1 stands for no percentage on the screen.
  if (shownPercent_ < 0) return;
  // Five blanks cover the longest text ShowProgress writes, the four characters of "100%".
  std::fputs("\r     \r", stderr);
  shownPercent_ = -1;
}

void ConsoleApp::AppendLogLine(const char* text, bool isError) {
  // Errors pass even under -q.
  if (!isError && (hidePlainLines || QuietOutput())) return;
  ClearProgress();
  std::FILE* stream = isError ? stderr : stdout;
  // Log lines carry names from the archive, which anyone may have written.
  std::fputs(EscapeControls(DisplayPath(AnsiToUtf8(text))).c_str(), stream);
  std::fputc('\n', stream);
  // Keeps stdout and stderr lines in their order when both go to the same place.
  std::fflush(stream);
}

// Asks once and answers later calls from savedPassword_. Without a terminal, or when the answer is
// cancelled or too long, it empties `password`, requests a break and returns false.
bool ConsoleApp::AskPassword(PasswordKind, const char* name, char* password, size_t size) {
  if (savedPassword_[0] == 0) {
    if (!StdinIsTerminal()) {
      ClearProgress();
      std::fprintf(stderr,
                   "zeb: %s needs a password and there is no terminal to ask for it: give it with "
                   "-p @FILE, --password-fd N, --password-env (reads %s) or -p PASSWORD\n",
                   EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str(), kPasswordVariable);
      password[0] = 0;
      runState_ = kBreakRequested;
      return false;
    }
    ClearProgress();
    std::fprintf(stderr, "Enter password for %s: ", EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
    // One byte more than a password may have, so that a longer one is refused, not cut.
    char typed[kPasswordSize + 2];
    bool answered = ReadAnswerLine(typed, sizeof typed, false);
    if (answered && std::strlen(typed) > kPasswordSize - 1) {
      std::fprintf(stderr, "\nzeb: the password must be 1 to %d bytes long\n",
                   static_cast<int>(kPasswordSize - 1));
      answered = false;
    }
    if (!answered) {
      SecureWipe(typed, sizeof typed);
      password[0] = 0;
      runState_ = kBreakRequested;
      return false;
    }
    // Stored only after the length check, so what is kept is the password as typed, never a
    // shortened one.
    StrCopyN(savedPassword_, typed, sizeof savedPassword_ - 1);
    savedPassword_[sizeof savedPassword_ - 1] = 0;
    SecureWipe(typed, sizeof typed);
  }
  // `size` is the caller's buffer and must be at least 1; the last byte is set to zero whatever
  // the copy did.
  StrCopyN(password, savedPassword_, size - 1);
  password[size - 1] = 0;
  return password[0] != 0;
}

bool ConsoleApp::AskNextVolume(char* name) {
  // "Yes" accepts the proposed name only when it is there: accepting a missing file would ask
  // the same question forever.
  if (assumeYes) return Exists(name, nullptr);
  if (!StdinIsTerminal()) {
    ClearProgress();
    std::fprintf(stderr,
                 "zeb: the next volume %s is missing and there is no terminal to ask for its "
                 "path: put it beside the first volume\n",
                 EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
    return false;
  }
  ClearProgress();
  std::fprintf(stderr, "The next volume %s is missing.\nPath of the next volume (empty to cancel): ",
               EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
  char typed[kNameSize];
  // End of input, an interrupt and an empty line all cancel, and `name` then keeps the proposed
  // path.
  if (!ReadAnswerLine(typed, sizeof typed, true) || typed[0] == 0) return false;
  // The typed path replaces the proposed one in the caller's buffer, which needs room for
  // kNameSize bytes.
  StrCopy(name, typed);
  return true;
}

char ConsoleApp::AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  // Standing answers come first, and replacing is tested before skipping, so it wins if both are
  // set. Each path that answers 'Y' clears the old file's attributes first.
  if (overwriteAll || assumeYes) {
    ClearAttributes(name, nullptr);
    return 'Y';
  }
  if (skipExisting) return 'N';
  if (!StdinIsTerminal()) {
    ClearProgress();
    std::fprintf(stderr,
                 "zeb: %s already exists and there is no terminal to ask whether to replace it: "
                 "-y or -o+ replaces existing files, -o- keeps them\n",
                 EscapeControls(DisplayPath(AnsiToUtf8(name))).c_str());
    // With nobody to ask, the whole run stops instead of guessing for this one file.
    runState_ = kBreakRequested;
    return 'C';
  }
  return AskReplaceOnTerminal(name, newSize, newDosTime);
}

// Repeats the question until a usable answer comes; only the first character counts, in either
// case. 'Y' replaces, 'N' skips, 'R' means `name` now holds a new path, and 'C' comes with a break
// request.
char ConsoleApp::AskReplaceOnTerminal(char* name, uint64_t newSize, uint32_t newDosTime) {
  ClearProgress();
  TimeRecord time;
  time.FromDosTime(newDosTime);
  for (;;) {
    std::fprintf(stderr,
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
        // Remembered for the run: AskReplace then answers 'Y' for later files without coming here.
        overwriteAll = true;
        ClearAttributes(name, nullptr);
        return 'Y';
      case 'e':
      case 'E':
        // The opposite standing answer: later files that exist are skipped without a question.
        skipExisting = true;
        return 'N';
      case 'r':
      case 'R':
        std::fputs("New name: ", stderr);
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
        // An empty line or an unknown letter chooses nothing, so the question is printed again.
        continue;
    }
  }
}

bool ConsoleApp::AskRetryWrite(const char* text, const char* caption) {
  if (!StdinIsTerminal()) return false;
  ClearProgress();
  std::fprintf(stderr, "%s: %s\nRetry? [y/N]: ", caption, text);
  char typed[16];
  if (!ReadAnswerLine(typed, sizeof typed, true)) return false;
  // Anything but y, an empty line included, means no, as the capital N in the prompt says.
  return typed[0] == 'y' || typed[0] == 'Y';
}

void ConsoleApp::ShowProgress(uint64_t total, uint64_t done) {
  if (!progressOnTerminal_) return;
  int percent = static_cast<int>(ProgressPercent(total, done));
  // Redraws only when the whole percentage changes, so frequent calls cost little output. After
  // ClearProgress the value is -1 and the next call draws again.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  std::fprintf(stderr, "\r%3d%%", percent);
  std::fflush(stderr);
}

void ConsoleApp::PumpOneMessage() {
  // The engine pumps between reads of every file's data: an interrupt is honoured there at once,
  // and the fatal exit deletes the file being written.
  if (BreakSignalled()) {
    ClearProgress();
    // The code is recorded before the call that ends the run, so the exit reports a user break.
    Errors().RecordCode(kExitUserBreak);
    Errors().FailAndExit(kExitUserBreak);
  }
}

// Clears the progress line, then flushes both streams so that buffered output is written before
// the run ends.
void ConsoleApp::FinishAfterFatalError() {
  ClearProgress();
  std::fflush(stdout);
  std::fflush(stderr);
}
