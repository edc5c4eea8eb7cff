// The one command-line parser of every zeb command. Switches may stand anywhere among the
// arguments and "--" ends them; a switch's value is attached ("-v10k") or the next argument
// ("-v 10k"). The switches every command takes are read here, the same way for each: -q, and
// the password switches.
#pragma once

#include <vector>

#include "crypt/Password.h"

class CommandLine {
 public:
  CommandLine(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // The next switch, or null when none is left. Operands met on the way are collected; -q is
  // taken on the way (see QuietOutput).
  char* NextSwitch();
  // The value of the current switch after its first `nameLength` characters: attached, or the
  // next argument (consumed). Null when there is none.
  char* Value(size_t nameLength);
  // The argument after the current switch, not taken; null when there is none.
  char* Peek() const { return next_ < argc_ ? argv_[next_] : nullptr; }
  // How many arguments after the next one are not switches.
  size_t OperandsAfterNext() const;
  // Operands are complete once NextSwitch has returned null.
  const std::vector<char*>& Operands() const { return operands_; }

 private:
  int argc_;
  char** argv_;
  int next_ = 0;
  char* current_ = nullptr;
  bool switchesEnded_ = false;
  std::vector<char*> operands_;
};

enum class SwitchResult { NotMine, Taken, Bad };

// -q was given: nothing but errors and warnings is printed (and what the command is asked for,
// such as a listing or the data of `x -c`).
bool QuietOutput();

// "10", "64k", "5M", "5MB", "2g", "1t" (powers of 1024, the unit in either case, an optional B);
// 0 when the text is not a size or too large.
uint64_t ParseSize(const char* text);

// The environment variable --password-env reads.
constexpr const char* kPasswordVariable = "ZEB_PASSWORD";

// The password switches, one rule for every command:
//   -pPW, -p PW      the password itself (and -hp when `headersToo`); the argument is blanked
//   -p @FILE         the first line of FILE ("-p @@x" is the password "@x")
//   --password-fd N  the first line read from the open file descriptor N
//   --password-env   the value of the ZEB_PASSWORD environment variable
// The password goes into `password`. Bad when the value is missing (the caller prints its usage)
// or is empty, longer than a password can be or unreadable (with a message on stderr).
// `headers` (may be null) tells that the -hp form was used.
SwitchResult TakePasswordSwitch(CommandLine& line, const char* option, Password& password,
                                bool headersToo = false, bool* headers = nullptr);
