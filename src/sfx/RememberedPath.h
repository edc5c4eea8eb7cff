// The name under which the destination chosen for a script path is remembered.
#pragma once

#include "platform/Types.h"

// `scriptPath` with each ":", "\" and "/" replaced by "%" (C:\Apps\Tool gives C%%Apps%Tool), cut
// to `size` bytes and terminated.
void RememberedPathValueName(const char* scriptPath, char* name, size_t size);
