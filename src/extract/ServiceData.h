// The archive comment and the payloads of service blocks, decoded through a pipe and an unpacker
// of their own.
#pragma once

#include "platform/Memory.h"
#include "platform/StoredText.h"
#include "platform/Types.h"

class Archive;
class DiskFile;

// The archive comment in UTF-16 (terminated, the terminator not counted in Size()): one stored as
// UTF-16 as it stands, an 8-bit one as UTF-8 or in the ANSI code page as StoredText.h decides;
// `stored` (may be null) tells which. False when there is none or it cannot be read. The
// archive's position is kept.
bool ReadCommentWide(Archive& archive, const char* password, DynArray<wchar16>& wide,
                     StoredEncoding* stored = nullptr);
// The same in the program's 8-bit text (no terminator counted in Size()).
bool ReadComment(Archive& archive, const char* password, DynArray<char>& text);

// Unpacks the payload of the service block just read into `buffer`, or into `destination` when
// given. An encrypted payload needs `password`; without one it is not read.
bool ReadServiceData(Archive& archive, const char* password, DynArray<uint8_t>* buffer,
                     DiskFile* destination);
