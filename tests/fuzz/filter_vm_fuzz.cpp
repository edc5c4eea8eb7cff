// libFuzzer target for the filter machine: any bytes as a filter definition record or as
// bytecode with a block to run it on.
//
// Input layout:
//   byte 0     bit 0: record mode; bit 1: standard filters recognised (bytecode mode)
//   record mode: byte 1 the record's flags byte, bytes 2-4 the window position (little-endian,
//              22 bits), then the record; the window is then flushed, running what it queued.
//   bytecode mode: bytes 1-2 the code length, then the code, then the block; bytes 3-6 of the
//              block (if there) seed R0.
//
// The seed corpus in corpus-filter/ comes from make_unpack_corpus.cpp.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/StandardFilters.h"
#include "unpack/UnpackEngineState.h"

namespace {

class NullIo : public PackedIo {
 public:
  int ReadPacked(uint8_t*, int) override { return 0; }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    // Touch the ends so that the sanitizer checks the range handed out.
    if (count > 0) sum += buffer[0] + buffer[count - 1];
  }
  uint32_t sum = 0;
};

void RunRecord(const uint8_t* data, size_t size) {
  static NullIo io;
  static UnpackEngineState* state = new UnpackEngineState(io);
  if (size < 4) return;
  state->ResetState(false);
  state->expectedSize = ~0ull;
  uint32_t position = (data[1] | data[2] << 8 | uint32_t(data[3]) << 16) & kWindowMask;
  state->windowPos = position;
  state->flushPos = (position * 7) & kWindowMask;  // some unwritten data ahead, sometimes
  if (state->DefineFilter(data[0], data + 4, uint32_t(size - 4))) state->FlushWindow();
}

void RunBytecode(const uint8_t* data, size_t size, bool recognise) {
  static FilterVm vm;
  if (size < 2) return;
  size_t codeSize = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  if (codeSize > size) codeSize = size;
  FilterProgram program;
  SetStandardFilterRecognition(recognise);
  vm.LoadProgram(data, uint32_t(codeSize), program);
  SetStandardFilterRecognition(true);
  PendingFilter filter;
  filter.program = &program;
  filter.blockLength = uint32_t(size - codeSize);
  filter.initRegs[3] = kVmGlobalAddress;
  filter.initRegs[4] = filter.blockLength;
  if (size - codeSize >= 4) std::memcpy(&filter.initRegs[0], data + codeSize, 4);
  filter.globalData.Resize(kVmFixedGlobalSize);
  std::memset(filter.globalData.Data(), 0, kVmFixedGlobalSize);
  vm.LoadBlock(0, data + codeSize, uint32_t(size - codeSize));
  vm.RunFilter(filter, 0);
  // The output stretch must lie inside memory.
  volatile uint8_t touch = vm.Memory()[filter.outputAddress + filter.outputLength];
  (void)touch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    RunRecord(data + 1, size - 1);
  } else {
    RunBytecode(data + 1, size - 1, (data[0] & 2) != 0);
  }
  return 0;
}
