// The options of one extraction run; the application fills them, the archive reads the password.
#pragma once

#include "crypt/KeyDerivation.h"
#include "platform/Memory.h"
#include "platform/Types.h"

enum class OverwriteMode { Ask = 0 };

struct ExtractOptions {
  ExtractOptions();
  ~ExtractOptions();  // wipes the password
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;

  char command = 'X';
  StringList fileMasks;     // "*"
  StringList archiveNames;  // the archive (or module) path
  char password[kPasswordSize] = {};
  bool restoreSecurity = true;
  char destination[kNameSize] = {};
  wchar16 destinationW[kNameSize] = {};
  bool setModificationTime = true;
  bool setCreationTime = false;
  bool setAccessTime = false;
  OverwriteMode overwriteMode = OverwriteMode::Ask;
  StringList exclusionMasks;
  StringList inclusionMasks;
  // Every file is decoded and checked, nothing is written (the console tool's test command).
  bool testOnly = false;
};
