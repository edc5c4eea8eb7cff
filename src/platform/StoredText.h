// Text that a publisher stored in 8 bits without saying how it is encoded: an installation script
// or a message block, written by whatever editor was at hand. Today's editors write UTF-8; older
// installers were written in the ANSI code page of the machine they were meant for.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

enum class StoredEncoding {
  kAscii,  // nothing beyond ASCII: every reading agrees
  kUtf8,   // valid UTF-8 that holds more than ASCII (a leading byte-order mark or not)
  kAnsi,   // anything else: the system's ANSI code page, as such texts were always read
  kUtf16,  // stored as UTF-16 by a format that says so (an archive comment with its flag)
};

// Whether `size` bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
bool IsValidUtf8(const char* bytes, size_t size);

// How the bytes up to the first zero byte (or `size`) read.
StoredEncoding StoredEncodingOf(const char* bytes, size_t size);

// The bytes (up to the first zero byte or `size`) as UTF-16 in `wide`, terminated (the terminator
// not counted in Size()); a UTF-8 byte-order mark is dropped. Empty when they cannot be converted.
StoredEncoding StoredTextToWide(const char* bytes, size_t size, DynArray<wchar16>& wide);

// The same, in the program's 8-bit text (see OsBackend.h), terminated and not counted. A text that
// cannot be converted comes back empty.
StoredEncoding StoredTextToText(const char* bytes, size_t size, DynArray<char>& text);

// UTF-16 to the program's 8-bit text, terminated and not counted; empty when it cannot convert.
void WideToText(const wchar16* wide, size_t units, DynArray<char>& text);
