// A Setup or Presetup command taken apart into the program to start and its parameters, the way
// the shell is handed them.
#pragma once

#include "platform/Types.h"

// Splits `command` (modified in place, as the retry without the no-error-UI flag reads it: the
// quote that closes a quoted program name becomes a blank, the blank that ends the program name
// a terminator). `file` receives the program (without its quotes), `parameters` the text after
// it, both terminated and cut to their sizes. A bare program name with a slash right after it
// ("setup/s") is cut before the slash, so that the program can still be found; a path with
// slashes in it keeps them all, and with them the parameters.
void SplitProgramCommand(char* command, char* file, size_t fileSize, char* parameters,
                         size_t parametersSize);
