// The name field of file blocks: the 8-bit name and its optional wide form.
#pragma once

#include "platform/Types.h"

// Decodes the compact wide-name encoding. `name8` is the name field itself (at least `capacity`
// readable bytes): repeated runs copy from it position by position. `encoded` holds `size` bytes;
// operands missing at its end read as zero. Writes at most `capacity` units, terminator included.
void DecodeCompactName(const uint8_t* name8, const uint8_t* encoded, size_t size, wchar16* out,
                       size_t capacity);

// Every '/' and '\' becomes '\'. A '/' is never the trail byte of a double-byte character in
// the code pages archives use (trail bytes start at 0x40), so a byte walk changes exactly what
// a character walk would, also for OEM names read where the ANSI lead bytes differ.
void UnifySeparators(char* name);
void UnifySeparatorsW(wchar16* name);
