// The manual page zeb.1, made from the help texts.
#pragma once

#include <string>

#include "HelpText.h"

struct ManPageFacts {
  const char* version;       // "1.0"
  const char* moduleFolder;  // the module's data folder relative to zeb's folder: "../share/zeb/"
};

std::string ManPage(const HelpTexts& texts, const ManPageFacts& facts);
