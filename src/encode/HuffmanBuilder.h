// Code lengths and canonical codes for the unpacker's Huffman tables.
#pragma once

#include <cstdint>

// Sets `lengths` to the optimal prefix code for `frequencies` with no code longer than
// `maxLength` (package-merge). Unused symbols get length 0; a single used symbol gets length 1,
// because the unpacker cannot express a zero-length code.
void BuildCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths);

// The codes the unpacker's table build assigns: ordered by length, then by symbol value.
void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);
