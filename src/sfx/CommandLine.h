// The module's command line: the tail passed on to the programs the script starts, and the
// switches of an unattended install.
#pragma once

#include "platform/Types.h"

constexpr size_t kCommandLineTailSize = 1024;

// A switch starts with "/" anywhere or "-" at the start of the tail or after a blank, outside
// quotes, and its name is taken in either case. A value runs to the next blank, or, when it
// starts with a quote, to the closing quote (so that it may hold blanks). A switch with a value
// may also stand whole in quotes after a blank ("/d=C:\My Tools"), as programs write an argument
// with a blank.
struct CommandLineSwitches {
  // From the first blank or slash after the program name to the end, cut to fit; empty when
  // there is none or it holds only blanks. The switches stay in it.
  char tail[kCommandLineTailSize];
  bool silent;  // "/s", followed by a blank or the end
  bool quiet;   // "/quiet": no window and no question at all
  bool help;    // "/?" or "/h"
  // "/d=PATH" and "/log=FILE" without their quotes; "" when not given (the last one given wins).
  char destination[kCommandLineTailSize];
  char logFile[kCommandLineTailSize];
};

void ParseCommandLine(const char* commandLine, CommandLineSwitches* out);

// Appends the tail to a program's command (`size` bytes, terminated): a blank first unless the
// tail starts with one. Nothing for an empty tail; cut to fit.
void AppendCommandLineTail(char* command, size_t size, const char* tail);
