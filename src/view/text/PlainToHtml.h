// Plain comment text turned into an HTML fragment.
#pragma once

#include "platform/Types.h"

// The style block put in front of every converted text.
inline constexpr char kPlainTextStyle[] =
    "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// Converts the first `length` bytes of `text` (fewer when a zero byte comes first): the style
// block first; a run of n line breaks (CR LF, n >= 2) becomes n - 1 "<br>"; a space that follows
// another space becomes "&nbsp;"; everything else, single line breaks and markup characters
// included, is copied as it is. Returns a new zero-terminated text (release with Free), or null
// when memory runs out or the text is too long to be converted at all.
char* PlainToHtml(const char* text, size_t length);
