// The OK and Cancel of the small dialogs that ask for one line of text.
#pragma once

#include "sfx/win32/WindowsApi.h"

// OK takes the text of `field` into `answer` (at most `size` bytes, terminator included, and
// with `unitLimit` at most that many 16-bit units) and ends the dialog with 1; Cancel (also Esc)
// ends it with 0. False when `command` is neither.
bool EndTextQuestion(HWND dialog, WPARAM command, int field, char* answer, size_t size,
                     size_t unitLimit = 0);
