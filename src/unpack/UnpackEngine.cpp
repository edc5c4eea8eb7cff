// The engine's lifetime and the start of each entry: the window, the state a solid stream keeps,
// and the bit input kept filled from the packed side.
#include "unpack/UnpackEngine.h"

#include <cstring>
#include <new>

#include "platform/Memory.h"
#include "unpack/UnpackEngineState.h"

UnpackEngineState::UnpackEngineState(PackedIo& pipe) : io(pipe) {
  window = static_cast<uint8_t*>(Alloc(kWindowSize));
  if (window == nullptr) RaiseOutOfMemory();
  // A damaged stream may copy from positions never written; zeroes make that output the same
  // on every run instead of leaking whatever the heap held.
  std::memset(window, 0, kWindowSize);
  recordBuffer = static_cast<uint8_t*>(Alloc(kMaxFilterRecord + BitInput::kSlack));
  if (recordBuffer == nullptr) RaiseOutOfMemory();
  ResetState(false);
}

UnpackEngineState::~UnpackEngineState() {
  DropFilters();
  Free(recordBuffer);
  Free(window);
}

void UnpackEngineState::ResetState(bool solid) {
  if (!solid) {
    tablesValid = false;
    lz = LzHistory();
    std::memset(prevLengths, 0, sizeof(prevLengths));
    windowPos = flushPos = 0;
    escapeByte = 2;
    DropFilters();
  }
  // Even a solid entry starts with fresh input and its own output count, while window, tables and
  // filters carry on.
  in.Rewind();
  writtenSize = 0;
  dataEnd = refillMark = 0;
}

bool UnpackEngineState::Refill() {
  int32_t remaining = dataEnd - in.bytePos;
  if (remaining < 0) return false;
  if (in.bytePos > BitInput::kBufferSize / 2) {
    std::memmove(in.buffer, in.buffer + in.bytePos, size_t(remaining));
    in.bytePos = 0;
    dataEnd = remaining;
  }
  // Whole multiples of 16 keep a decrypting pipe on AES block boundaries. A pipe may hand out
  // fewer bytes than asked before its end; reading on until it says 0 keeps the margins below
  // true for any pipe, not only for one that fills every request.
  for (;;) {
    int want = (BitInput::kBufferSize - dataEnd) & ~15;
    if (want == 0) break;
    int got = io.ReadPacked(in.buffer + dataEnd, want);
    if (got < 0) {
      refillMark = dataEnd - kRefillMargin;
      return false;
    }
    if (got == 0) break;
    if (got > want) got = want;  // never trust a count past the room that was offered
    dataEnd += got;
  }
  refillMark = dataEnd - kRefillMargin;
  return true;
}

void UnpackEngineState::Unpack(int version, bool solid) {
  if (!UnpackEngine::Supports(version)) return;
  ResetState(solid);
  if (!Refill()) return;
  if ((!solid || !tablesValid) && !ReadCodeTables()) return;
  DecodeFile();
}

UnpackEngine::UnpackEngine(PackedIo& io) {
  void* memory = Alloc(sizeof(UnpackEngineState));
  if (memory == nullptr) RaiseOutOfMemory();
  state_ = new (memory) UnpackEngineState(io);
}

UnpackEngine::~UnpackEngine() {
  // Placement new built the object in memory from Alloc, so destruction and release are separate
  // steps, in this order.
  state_->~UnpackEngineState();
  Free(state_);
}

void UnpackEngine::SetExpectedSize(uint64_t size) { state_->expectedSize = size; }

void UnpackEngine::Unpack(int version, bool solid) { state_->Unpack(version, solid); }
