// What one extraction run extracts and how; the application fills it. The password is not here:
// its one holder is passed to the run by reference.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

struct ExtractOptions {
  StringList fileMasks;     // "*"
  StringList archiveNames;  // the archive (or module) path
  StringList exclusionMasks;
  StringList inclusionMasks;
  bool restoreSecurity = true;
  bool setModificationTime = true;
  // Every file is decoded and checked, nothing is written (the console tool's test command).
  bool testOnly = false;
};
