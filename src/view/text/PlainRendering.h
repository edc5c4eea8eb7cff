// What the placeholder pane shows when the browser cannot show a comment text.
#pragma once

#include "platform/Types.h"

// The plain rendering of the first `length` bytes of `text` (fewer when a zero byte comes first).
// A text that is not HTML is converted to HTML first, so both kinds render alike: blank lines
// stay line breaks, single line breaks and runs of spaces become one space. Returns a new
// zero-terminated text (release with Free), or null when memory runs out.
char* RenderForPlainPane(const char* text, size_t length);
