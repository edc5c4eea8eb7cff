// The first step of every dialog procedure: the message block's texts and scale, and the
// right-to-left layout.
#pragma once

#include "sfx/win32/WindowsApi.h"

void DialogHook(HWND window, UINT message, const char* dialogName);

// The horizontal and vertical scale of a dialog from its "$" entry with empty text ("120*110"):
// both 100 when there is none or it has no "*".
void ReadDialogScale(const char* entry, int* x, int* y);
