// The module's command line: the tail passed on to the programs the script starts, and the
// silent switch.
#pragma once

#include "platform/Types.h"

constexpr size_t kCommandLineTailSize = 1024;

struct CommandLineSwitches {
  // From the first blank or slash after the program name to the end, cut to fit; empty when
  // there is none or it holds only blanks.
  char tail[kCommandLineTailSize];
  // "/s" anywhere or "-s" at the start or after a blank (either case), outside quotes, followed
  // by a blank or the end.
  bool silent;
};

void ParseCommandLine(const char* commandLine, CommandLineSwitches* out);

// Appends the tail to a program's command (`size` bytes, terminated): a blank first unless the
// tail starts with one. Nothing for an empty tail; cut to fit.
void AppendCommandLineTail(char* command, size_t size, const char* tail);
