/*
 * Sets up, resets and releases the decoder state, and starts each entry. Unpack resets the state,
 * fills the input, reads code tables where none carry over, then decodes. ResetState leaves
 * expectedSize alone, so the caller can set it before Unpack.
 */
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

void UnpackEngineState::Unpack(int version, bool solid) {
  if (version != 29 && version != 36) return;
  ResetState(solid);
  if (!Refill()) return;
  // A solid entry still reads tables when its predecessor left none valid.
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
