// What each exit code means, in the words the user reads: `zeb --help` prints this table and the
// README's table of exit codes is checked against it, so the two cannot drift apart.
#pragma once

#include "host/ErrorReporter.h"

struct ExitCodeMeaning {
  int code;
  const char* meaning;  // plain text, one line
};

// Every code either program ends with, in ascending order.
extern const ExitCodeMeaning kExitCodeMeanings[];
extern const size_t kExitCodeMeaningCount;
