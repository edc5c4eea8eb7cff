// Whether a comment text is already HTML.
#pragma once

#include "platform/Types.h"

// True when the first `length` bytes of `text` (fewer when a zero byte comes first) hold a closing
// tag: a '<' directly followed by '/', with a '>' 2 to 19 bytes after the '<'. An opening tag
// alone does not count, so plain text with a stray "<b>" stays plain.
bool LooksLikeHtml(const char* text, size_t length);
