// Filter definition records: reading them from an LZ block, and turning a record into a pending
// filter (and, the first time a filter number is used, into a loaded program).
#include <cstring>
#include <new>

#include "unpack/UnpackEngineState.h"

namespace {

constexpr uint8_t kRecordNumber = 0x80;
constexpr uint8_t kRecordOffset258 = 0x40;
constexpr uint8_t kRecordLength = 0x20;
constexpr uint8_t kRecordRegisters = 0x10;
constexpr uint8_t kRecordUserData = 0x08;
constexpr uint32_t kMaxCodeSize = 0x10000;
constexpr uint32_t kMaxUserData = 0x10000;

template <typename T>
T* NewOrDie() {
  T* item = new (std::nothrow) T();
  if (item == nullptr) RaiseOutOfMemory();
  return item;
}

// A record is parsed from a zero-padded buffer; a field that runs past the record's end makes
// the whole record fail instead of being read as zeros, since a sound stream never does that.
struct RecordReader {
  BitCursor bits;
  uint32_t length;
  bool Overrun() const { return uint32_t(bits.bytePos) * 8 + uint32_t(bits.bitPos) > length * 8; }
};

}  // namespace

void UnpackEngineState::DropFilters() {
  for (size_t i = 0; i < filters.Size(); i++) delete filters[i];
  for (size_t i = 0; i < pending.Size(); i++) delete pending[i];
  filters.Reset();
  pending.Reset();
  filterLengths.Reset();
  lastFilter = 0;
}

bool UnpackEngineState::ReadFilterLz() {
  // The main symbol left at least kRefillMargin - 2 valid bytes: enough for the 32 bits below.
  uint32_t first = in.ReadBits(8);
  uint32_t length = (first & 7) + 1;
  if (length == 7) {
    length = in.ReadBits(8) + 7;
  } else if (length == 8) {
    length = in.ReadBits(16);
  }
  for (uint32_t i = 0; i < length; i++) {
    if (in.bytePos >= dataEnd - 1 && !Refill() && i + 1 < length) return false;
    uint8_t byte = uint8_t(in.ReadBits(8));
    // Bytes past the record buffer are consumed but not kept.
    if (i < kMaxFilterRecord) recordBuffer[i] = byte;
  }
  return DefineFilter(uint8_t(first), recordBuffer,
                      length < kMaxFilterRecord ? length : kMaxFilterRecord);
}

bool UnpackEngineState::DefineFilter(uint8_t first, const uint8_t* record, uint32_t length) {
  if (length > kMaxFilterRecord) length = kMaxFilterRecord;
  std::memmove(recordBuffer, record, length);
  std::memset(recordBuffer + length, 0, BitInput::kSlack);
  RecordReader reader;
  reader.bits.buffer = recordBuffer;
  reader.length = length;
  BitCursor& bits = reader.bits;

  uint32_t number = lastFilter;
  if (first & kRecordNumber) {
    uint32_t n = ReadVmNumber(bits);
    if (n == 0) {
      DropFilters();
      number = 0;
    } else {
      number = n - 1;
    }
  }
  if (number > filters.Size() || number > filterLengths.Size()) return false;
  const bool isNew = number == filters.Size();

  // Everything is read into a filter that is queued only once the record proved sound, so that
  // a damaged record leaves no half-read filter for the final flush to run.
  PendingFilter* filter = NewOrDie<PendingFilter>();
  uint32_t offset = ReadVmNumber(bits);
  if (first & kRecordOffset258) offset += 258;
  filter->blockStart = (offset + windowPos) & kWindowMask;
  if (first & kRecordLength) {
    filter->blockLength = ReadVmNumber(bits);
  } else {
    filter->blockLength = number < filterLengths.Size() ? filterLengths[number] : 0;
  }
  // A block that begins beyond the unwritten data ahead of the decoder belongs to the window's
  // next lap; the flush that comes first must leave it alone.
  filter->nextLap = flushPos != windowPos && ((flushPos - windowPos) & kWindowMask) <= offset;
  filter->execCount = isNew ? 0 : filters[number]->execCount + 1;
  uint32_t* regs = filter->initRegs;
  regs[3] = kVmGlobalAddress;
  regs[4] = filter->blockLength;
  regs[5] = filter->execCount;
  if (first & kRecordRegisters) {
    uint32_t mask = bits.ReadBits(7);
    for (int k = 0; k < 7; k++) {
      if (mask & (1u << k)) regs[k] = ReadVmNumber(bits);
    }
  }
  bool sound = !reader.Overrun();

  FilterDefinition* definition = nullptr;
  if (sound && isNew) {
    uint32_t codeSize = ReadVmNumber(bits);
    sound = codeSize != 0 && codeSize < kMaxCodeSize && !reader.Overrun();
    uint8_t* code = nullptr;
    if (sound) {
      code = static_cast<uint8_t*>(Alloc(codeSize));
      if (code == nullptr) RaiseOutOfMemory();
      for (uint32_t i = 0; i < codeSize && sound; i++) {
        sound = !reader.Overrun();
        code[i] = uint8_t(bits.ReadBits(8));
      }
      sound = sound && !reader.Overrun();
    }
    if (sound) {
      definition = NewOrDie<FilterDefinition>();
      vm.LoadProgram(code, codeSize, definition->program);
    }
    Free(code);
  } else if (sound) {
    definition = filters[number];
  }

  if (sound) {
    filter->program = &definition->program;
    size_t staticSize = definition->program.staticData.Size();
    if (staticSize > 0 && staticSize < kVmGlobalSize) {
      filter->staticData.Resize(staticSize);
      std::memcpy(filter->staticData.Data(), definition->program.staticData.Data(), staticSize);
    }
    uint32_t userSize = 0;
    if (first & kRecordUserData) {
      userSize = ReadVmNumber(bits);
      sound = userSize < kMaxUserData && !reader.Overrun();
    }
    if (sound) {
      filter->globalData.Resize(kVmFixedGlobalSize + userSize);
      uint8_t* global = filter->globalData.Data();
      std::memset(global, 0, kVmFixedGlobalSize);
      for (int k = 0; k < 7; k++) {
        for (int b = 0; b < 4; b++) global[4 * k + b] = uint8_t(regs[k] >> (8 * b));
      }
      for (int b = 0; b < 4; b++) {
        global[kVmGlobalBlockLength + b] = uint8_t(filter->blockLength >> (8 * b));
        global[kVmGlobalExecCount + b] = uint8_t(filter->execCount >> (8 * b));
      }
      for (uint32_t i = 0; i < userSize && sound; i++) {
        sound = !reader.Overrun();
        global[kVmFixedGlobalSize + i] = uint8_t(bits.ReadBits(8));
      }
      sound = sound && !reader.Overrun();
    }
  }
  if (!sound) {
    if (isNew) delete definition;
    delete filter;
    return false;
  }

  if (isNew) {
    filters.Push(definition);
    filterLengths.Push(0);
  } else {
    definition->execCount++;
  }
  lastFilter = number;
  filterLengths[number] = filter->blockLength;

  // Close the gaps that filters which ran have left, keeping the order, and queue this one after
  // the last.
  size_t used = 0;
  for (size_t i = 0; i < pending.Size(); i++) {
    if (pending[i] != nullptr) pending[used++] = pending[i];
  }
  if (used == pending.Size()) {
    pending.Push(filter);
  } else {
    pending[used] = filter;
    for (size_t i = used + 1; i < pending.Size(); i++) pending[i] = nullptr;
  }
  return true;
}
