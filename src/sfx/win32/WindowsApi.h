// The Windows headers as the module's user-interface code includes them. The platform layer's
// names that the API's A/W macros would rename are freed first.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#undef CreateFile
#undef CreateDirectory
#undef MoveFile
#undef ReplaceFile
#undef OemToAnsi
#undef AnsiToOem
