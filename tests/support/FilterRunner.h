// Runs one filter program on one block the way the unpacker's flush does, outside a stream.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/FilterBytecode.h"
#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

// The program loaded from `code` on its own VM; `interpret` turns standard-filter recognition
// off while loading, so that the bytecode itself runs.
struct LoadedFilter {
  LoadedFilter(const std::vector<uint8_t>& code, bool interpret);
  // The output of one run on `block` at file position `fileOffset`.
  std::vector<uint8_t> Run(const std::vector<uint8_t>& block, const FilterRegisters& registers,
                           uint64_t fileOffset = 0);
  bool IsStandard() const { return program.code[0].opcode == kVmStandard; }

  FilterVm vm;
  FilterProgram program;
};
