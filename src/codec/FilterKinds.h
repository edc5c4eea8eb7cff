// The standard filters: the kinds the maker chooses from and the unpacker runs natively, each
// known by the length and CRC-32 of its bytecode.
#pragma once

#include "platform/Types.h"

enum StandardFilterKind {
  kFilterNone = 0,
  kFilterE8 = 1,
  kFilterE8E9 = 2,
  kFilterItanium = 3,
  kFilterRgb = 4,
  kFilterAudio = 5,
  kFilterDelta = 6,
  kFilterCaseEscape = 7,
};

struct StandardFilterSignature {
  StandardFilterKind kind;
  uint32_t length;
  uint32_t crc;
};
// In the order they are matched.
extern const StandardFilterSignature kStandardFilters[7];
