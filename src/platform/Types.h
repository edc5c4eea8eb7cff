// Basic types shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>

// 16-bit text is UTF-16 everywhere; the Win32 backend hands it to the W functions as is.
typedef char16_t wchar16;

// Paths and names hold at most 1023 characters plus the terminator.
constexpr int kNameSize = 1024;
