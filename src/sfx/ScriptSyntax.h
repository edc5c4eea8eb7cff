// The script's syntax: lines of Name=value, comma-separated parameters with quotes, and text
// blocks that follow a command line. Every result goes into a fixed buffer and is cut to fit it.
#pragma once

#include "platform/Types.h"

// A line's name, its expanded value and each parameter: at most 4095 bytes and the terminator.
constexpr size_t kScriptLineSize = 4096;
// A gathered text block: at most 65535 bytes and the terminator.
constexpr size_t kTextBlockSize = 65536;
constexpr int kScriptParameters = 6;

// Reads the line at `position` into `name` (kScriptLineSize bytes). When `value` is given, the
// first '=' ends the name and the rest, environment variables expanded, goes into `value`
// (kScriptLineSize bytes); `assigned` (may be null) tells whether there was an '='. Nothing is
// trimmed. Returns the position of the next line, or null when `position` is null or at the end.
const char* ReadScriptLine(const char* position, char* name, char* value, bool* assigned);

// Takes the parameter at `position` of a value into `parameter` (kScriptLineSize bytes): commas
// separate, quotes group, a doubled quote is a literal one. Returns where the next parameter
// starts (blanks and tabs after the comma skipped), the end of the value after the last one, or
// null when `position` is null or at the end (then the parameter is empty).
const char* SplitParameter(const char* position, char* parameter);

// Gathers the block that starts at `position` (the line after its command) into `block`
// (kTextBlockSize bytes): "{" lines before the first text are skipped, a "}" line or the end of
// the script ends it, and each line gets its trailing blanks removed and CR LF appended. Returns
// the block's length.
size_t ReadTextBlock(const char* position, char* block);
