// The intro text in the start dialog's text pane. The script's texts are HTML; until the browser
// view takes them over, the pane shows them as plain text: tags dropped, line breaks where the
// markup breaks lines, blanks collapsed, the common entities decoded.
#pragma once

#include <cstddef>

// Converts `html` into `out` (`capacity` bytes, always terminated; the text is cut to fit).
void HtmlToPlainText(const char* html, char* out, size_t capacity);

// Shows `html` in the text pane of the start dialog.
void ShowIntroText(const char* html);
// Forgets the intro text before the message log takes the pane over.
void ClearIntroText();
