// The maker's side of the standard filters: the forward transforms whose effect the unpacker's
// filters undo, and the definition records that ask for them.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/BitWriter.h"
#include "encode/FilterBytecode.h"

// Makes the targets of x86 calls (and, with `withE9`, jumps) in `data` relative to
// `fileOffset`, the position of data[0] in its file. False (and `data` partly changed) when a
// value has no preimage under the unpacker's transform; the block must then go unfiltered.
bool ForwardE8(uint8_t* data, uint32_t size, uint32_t fileOffset, bool withE9);
// Splits `data` into `channels` interleaved byte streams, each as differences to its previous
// byte, one after the other.
std::vector<uint8_t> ForwardDelta(const uint8_t* data, uint32_t size, uint32_t channels);

// The input that makes the RGB filter give `data` back: green taken out of the bytes at
// `redPosition` and two on, then each of the three byte lanes as differences to the filter's
// prediction from the left, upper and upper-left bytes, `stride` bytes being one row.
std::vector<uint8_t> ForwardRgb(const uint8_t* data, uint32_t size, uint32_t stride,
                                uint32_t redPosition);
// The input that makes the Audio filter give `data` back: each of `channels` byte lanes as
// differences to the filter's adaptive prediction, which follows the same steps here.
std::vector<uint8_t> ForwardAudio(const uint8_t* data, uint32_t size, uint32_t channels);

// One filter definition as the unpacker reads it.
struct FilterRecordFields {
  bool sendNumber = true;
  bool resetFilters = false;  // send number 0: drop every definition, then use number 0
  uint32_t number = 0;        // the filter number otherwise (0-based)
  uint32_t offset = 0;        // block start, from the decoding position
  bool add258 = false;
  bool sendLength = true;
  uint32_t blockLength = 0;
  FilterRegisters registers;
  const std::vector<uint8_t>* code = nullptr;  // bytecode of a new definition
  const std::vector<uint8_t>* userData = nullptr;
};
// The flags byte and the record bytes that follow it.
void WriteFilterRecord(const FilterRecordFields& fields, uint8_t& first,
                       std::vector<uint8_t>& record);
// A record as it follows main symbol 257 in an LZ block: flags, length fields, bytes.
void PutLzFilterRecord(BitWriter& out, uint8_t first, const std::vector<uint8_t>& record);
