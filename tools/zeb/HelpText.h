// What `zeb --help`, `zeb help COMMAND`, `zeb COMMAND --help` and usage errors print.
#pragma once

#include <cstdio>

// The version printed by `zeb --version`; the module's version resource carries the same one.
const char* ToolVersion();

// The overview: every command with its usage line, the password switches and the exit codes.
void PrintOverview(std::FILE* stream);
// Every switch of one command, with examples; false when there is no such command.
bool PrintCommandHelp(const char* name, std::FILE* stream);
// The command's usage line ("zeb x [switches] ARCHIVE [DEST [PATTERN...]]"); null when unknown.
const char* UsageLine(const char* name);
