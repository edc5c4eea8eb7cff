// CRC-32 with the reflected polynomial 0xEDB88320.
// The update neither presets nor complements: callers start at 0xFFFFFFFF and complement the end.
#pragma once

#include "platform/Types.h"

uint32_t Crc32(uint32_t crc, const void* data, size_t size);
// Builds the table now (it is otherwise built on first use).
void InitCrc32Table();
