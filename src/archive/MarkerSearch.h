// Finding the archive marker inside a file: the module carries its archive after its own image.
#pragma once

#include "archive/BlockFormat.h"

// The search window after the first marker-sized bytes of a file: a marker further in is never
// taken, so an installer's own data beyond that point cannot be mistaken for its archive.
constexpr size_t kMarkerSearchBuffer = 0x80000;
constexpr size_t kMarkerSearchWindow = kMarkerSearchBuffer - 16;

// The offset of the first whole marker in `data`, or -1. A marker whose last bytes would lie
// beyond `size` is not matched.
int64_t FindArchiveMarker(const uint8_t* data, size_t size);
