// The commands of the zeb tool. Each takes the arguments after its name and returns the process
// exit code; a usage error returns kExitUsage after printing the command's usage line.
#pragma once

#include "host/ErrorReporter.h"

struct ToolCommand {
  const char* name;
  int (*run)(int argc, char** argv);
};

int ListCommand(int argc, char** argv);
int ExtractCommand(int argc, char** argv);
int TestCommand(int argc, char** argv);
int CommentCommand(int argc, char** argv);
int AddCommand(int argc, char** argv);

// Prints "usage: zeb <name> <arguments>" and where to read more to stderr; returns kExitUsage.
int UsageError(const char* name);

// The exit code after the command's output is flushed: a failed write of standard output turns a
// success or warning into the write-error code, with a line on stderr.
int CheckedOutput(int code);
