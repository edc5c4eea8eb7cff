/*
 * Lists the filter signatures in matching order, not by enum value: index 3 holds kFilterDelta,
 * which is 6.
 */
#include "codec/FilterKinds.h"

const StandardFilterSignature kStandardFilters[7] = {
    {kFilterE8, 53, 0xAD576887u},     {kFilterE8E9, 57, 0x3CD7E57Eu},
    {kFilterItanium, 120, 0x3769893Fu}, {kFilterDelta, 29, 0x0E06077Du},
    {kFilterRgb, 149, 0x1C2C5DC8u},   {kFilterAudio, 216, 0xBC85E701u},
    {kFilterCaseEscape, 40, 0x46B9C560u},
};
