// Names as the archive stores them: the 8-bit OEM name and, for names that are not plain ASCII,
// the wide name in the compact encoding that follows the OEM name and a zero byte.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

// The 8-bit OEM form of a wide name. Characters the OEM code page cannot hold become '_', so the
// OEM name is always usable as a fallback path even where the wide name carries the truth.
// False when the result would not fit into `capacity` bytes with its terminator.
bool WideToOemName(const wchar16* wide, char* oem, size_t capacity);

// Encodes `wide` against the OEM name `oem` (both zero-terminated) into `out` (replaced).
void EncodeCompactName(const char* oem, const wchar16* wide, DynArray<uint8_t>& out);

// The whole name field of a file block: the OEM name alone for plain ASCII names, otherwise
// OEM name, zero byte, compact wide name. `unicode` tells whether flag 0x0200 applies.
// False when the name is too long for the reader or does not read back as given through the
// reader's own decoder.
bool BuildNameField(const char* oem, const wchar16* wide, DynArray<uint8_t>& field, bool* unicode);
