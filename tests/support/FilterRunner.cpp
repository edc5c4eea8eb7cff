/*
 * Loads one filter program into its own VM, then for a run sets up registers, global data and the
 * input block before executing it and copying the output out.
 */
#include "support/FilterRunner.h"

#include <cstring>

LoadedFilter::LoadedFilter(const std::vector<uint8_t>& code, bool interpret) {
  // The switch lives outside this object, so it is turned back on right after loading.
  SetStandardFilterRecognition(!interpret);
  vm.LoadProgram(code.data(), uint32_t(code.size()), program);
  SetStandardFilterRecognition(true);
}

std::vector<uint8_t> LoadedFilter::Run(const std::vector<uint8_t>& block,
                                       const FilterRegisters& registers, uint64_t fileOffset) {
  PendingFilter filter;
  filter.program = &program;
  filter.blockLength = uint32_t(block.size());
  filter.initRegs[3] = kVmGlobalAddress;
  filter.initRegs[4] = filter.blockLength;
  for (int k = 0; k < 7; k++) {
    // Masked values replace the defaults above, so this must precede the copy of the registers
    // into global data.
    if (registers.mask & (1u << k)) filter.initRegs[k] = registers.values[k];
  }
  filter.globalData.Resize(kVmFixedGlobalSize);
  uint8_t* global = filter.globalData.Data();
  std::memset(global, 0, kVmFixedGlobalSize);
  for (int k = 0; k < 7; k++) std::memcpy(global + 4 * k, &filter.initRegs[k], 4);
  std::memcpy(global + kVmGlobalBlockLength, &filter.blockLength, 4);
  vm.LoadBlock(0, block.data(), uint32_t(block.size()));
  vm.RunFilter(filter, fileOffset);
  const uint8_t* out = vm.Memory() + filter.outputAddress;
  return std::vector<uint8_t>(out, out + filter.outputLength);
}
