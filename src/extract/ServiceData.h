// The archive comment and the payloads of service blocks, decoded through a pipe and an unpacker
// of their own.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

class Archive;
class DiskFile;

// The archive comment as 8-bit text (no terminator counted in Size()); false when there is none
// or it cannot be read. The archive's position is kept.
bool ReadComment(Archive& archive, const char* password, DynArray<char>& text);

// Unpacks the payload of the service block just read into `buffer`, or into `destination` when
// given. An encrypted payload needs `password`; without one it is not read.
bool ReadServiceData(Archive& archive, const char* password, DynArray<uint8_t>* buffer,
                     DiskFile* destination);
