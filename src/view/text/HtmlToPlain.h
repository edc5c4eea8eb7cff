// The plain-text rendering of a comment text, for the pane that stands in for the browser.
#pragma once

#include "platform/Types.h"

// Renders the first `length` bytes of `text` (fewer when a zero byte comes first) as plain text
// with CR LF line breaks. Markup is dropped: "</p>" gives a blank line, "<br>" a line break, a
// list item a new line with a dash, indented by its list depth; styles, scripts and comments
// vanish with their content. A '<' that cannot open a tag (before a space or a digit) is text.
// When the text looks like HTML, line breaks count as spaces, runs of spaces shrink to one and
// character references are dropped. Returns a new zero-terminated text (release with Free), or
// null when memory runs out.
char* HtmlToPlain(const char* text, size_t length);
