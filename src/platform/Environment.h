// The process environment and the user's number format, as the application sees them.
#pragma once

#include "platform/Types.h"

// Every %NAME% of `src` replaced by that variable's value; unknown names and a lone % stay as
// written. Cut to fit `capacity` bytes (always terminated); false when it was cut.
bool ExpandEnvironment(const char* src, char* dst, size_t capacity);
// Sets a variable of this process, inherited by the programs it starts.
bool SetEnvironmentValue(const char* name, const char* value);
// The first byte of the user's thousands separator, read once.
char ThousandsSeparator();
