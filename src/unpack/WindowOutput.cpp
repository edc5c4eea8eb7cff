// Handing finished window contents to the pipe, with the pending filters run in place of their
// blocks.
#include "unpack/UnpackEngineState.h"

void UnpackEngineState::WriteClipped(const uint8_t* data, uint32_t size) {
  if (writtenSize >= expectedSize) return;
  uint64_t room = expectedSize - writtenSize;
  io.WriteUnpacked(data, size_t(size < room ? size : room));
  // Counted in full, so that the decoding loop sees an entry that produced too much and stops.
  writtenSize += size;
}

void UnpackEngineState::WriteRange(uint32_t from, uint32_t to) {
  if (from == to) return;
  if (to < from) {
    WriteClipped(window + from, kWindowSize - from);
    if (to != 0) WriteClipped(window, to);
  } else {
    WriteClipped(window + from, to - from);
  }
}

void UnpackEngineState::RunPendingFilter(size_t& slot) {
  PendingFilter* filter = pending[slot];
  const uint32_t start = filter->blockStart;
  const uint32_t length = filter->blockLength;
  const uint32_t end = (start + length) & kWindowMask;
  if (start < end || end == 0) {
    vm.LoadBlock(0, window + start, length);
  } else {
    vm.LoadBlock(0, window + start, kWindowSize - start);
    vm.LoadBlock(kWindowSize - start, window, end);
  }
  vm.RunFilter(*filter, writtenSize);
  uint32_t outAddress = filter->outputAddress;
  uint32_t outLength = filter->outputLength;
  delete filter;
  pending[slot] = nullptr;
  // Filters queued right behind on the same block take the previous output as their input.
  while (slot + 1 < pending.Size()) {
    PendingFilter* next = pending[slot + 1];
    if (next == nullptr || next->blockStart != start || next->blockLength != outLength ||
        next->nextLap) {
      break;
    }
    vm.LoadBlock(0, vm.Memory() + outAddress, outLength);
    vm.RunFilter(*next, writtenSize);
    outAddress = next->outputAddress;
    outLength = next->outputLength;
    delete next;
    pending[++slot] = nullptr;
  }
  // A filter's output is written whole: its length is the filter's to decide.
  io.WriteUnpacked(vm.Memory() + outAddress, outLength);
  writtenSize += outLength;
}

void UnpackEngineState::FlushWindow() {
  uint32_t start = flushPos;
  uint32_t available = (windowPos - start) & kWindowMask;
  for (size_t i = 0; i < pending.Size(); i++) {
    PendingFilter* filter = pending[i];
    if (filter == nullptr) continue;
    if (filter->nextLap) {
      filter->nextLap = false;
      continue;
    }
    const uint32_t blockStart = filter->blockStart;
    if (((blockStart - start) & kWindowMask) >= available) continue;
    if (start != blockStart) {
      WriteRange(start, blockStart);
      start = blockStart;
      available = (windowPos - blockStart) & kWindowMask;
    }
    if (filter->blockLength > available) {
      // The block is not complete: nothing from its start on may be written before it ran.
      for (size_t j = i; j < pending.Size(); j++) {
        if (pending[j] != nullptr) pending[j]->nextLap = false;
      }
      flushPos = blockStart;
      return;
    }
    const uint32_t blockEnd = (blockStart + filter->blockLength) & kWindowMask;
    RunPendingFilter(i);
    start = blockEnd;
    available = (windowPos - blockEnd) & kWindowMask;
  }
  WriteRange(start, windowPos);
  flushPos = windowPos;
}
