// What the placeholder pane shows when the browser cannot show a comment text.
#pragma once

#include "platform/Types.h"

// The plain rendering of the first `length` bytes of `text` (fewer when a zero byte comes first).
// HTML loses its markup (HtmlToPlain); a text that is not HTML is shown as written, every line
// end made CR LF, so its lines, blank lines, list items and indents stay as the author wrote
// them. Returns a new zero-terminated text (release with Free), or null when memory runs out.
char* RenderForPlainPane(const char* text, size_t length);
