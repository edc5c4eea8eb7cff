// Handing finished window contents to the pipe.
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

void UnpackEngineState::FlushWindow() {
  WriteRange(flushPos, windowPos);
  flushPos = windowPos;
}
