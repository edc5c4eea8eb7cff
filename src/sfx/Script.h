// The installation script: the archive comment, one Name=value command a line, walked from its
// first line at each of eight fixed moments of a run (the phases). Portable: everything the
// script does to windows, files, programs and the registry goes through ScriptHost, which the
// Win32 application implements and tests record.
#pragma once

#include "platform/Types.h"

enum class ScriptPhase {
  Intro = 0,
  Prepare = 1,
  CleanTarget = 2,
  LicensePage = 3,
  Finish = 4,
  PreExtract = 5,
  PostExtract = 6,
  Scan = 7,
};

class ScriptHost;  // sfx/ScriptHost.h

// Runs the script once for `phase`. A null text returns at once.
void ExecuteScript(ScriptHost& host, const char* text, ScriptPhase phase);

// The command names in lookup order, for tools that check a script as the module reads it:
// null past the last one.
const char* ScriptCommandName(int index);
// The index of the first command that `name` names (compared whole, without regard to case), or
// -1: the module ignores such a line.
int FindScriptCommand(const char* name);
