// What `zeb --help`, `zeb help COMMAND`, `zeb COMMAND --help` and usage errors print. The build
// makes the manual page and the shell completion from the same texts (tools/zebdoc), so that a
// switch described here is described everywhere.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host/ExitCodeMeanings.h"

struct CommandHelp {
  const char* name;
  const char* summary;
  const char* usage;    // further forms on lines of their own, indented under the first
  // Rows of switches and operands ("  -j                JSON instead ...", longer descriptions
  // go on in lines indented to the description), notes as lines of their own, and "Examples:"
  // followed by indented command lines.
  const char* details;
};

// The one table of exit codes, which the README's table is checked against.
using ExitCodeHelp = ExitCodeMeaning;

struct HelpTexts {
  const char* summary;  // what the tool does, without a full stop: "lists, tests, ..."
  const CommandHelp* commands;
  size_t commandCount;
  const char* switchRules;       // how switches are written, true of every command
  const char* passwordSwitches;  // rows, as in a command's details
  const ExitCodeHelp* exitCodes;
  size_t exitCodeCount;
};

// The version printed by `zeb --version`; the module's version resource carries the same one.
const char* ToolVersion();

const HelpTexts& AllHelpTexts();

// The overview: every command with its usage line, the password switches and the exit codes.
void PrintOverview(std::FILE* stream);
// Every switch of one command, with examples; false when there is no such command.
bool PrintCommandHelp(const char* name, std::FILE* stream);
// The command's usage line ("zeb x [switches] ARCHIVE [DEST [PATTERN...]]"); null when unknown.
const char* UsageLine(const char* name);
