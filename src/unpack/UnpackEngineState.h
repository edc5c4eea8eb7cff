// The private side of UnpackEngine: window, bit input, code tables and the decoder state that a
// solid stream carries from one entry to the next.
#pragma once

#include "codec/LzFormat.h"
#include "platform/Types.h"
#include "unpack/BitInput.h"
#include "unpack/FilterVm.h"
#include "unpack/HuffmanTable.h"
#include "unpack/PackedIo.h"
#include "unpack/PpmModel.h"

// The window is the format's: the decoder's code names it unqualified.
using lz::kWindowMask;
using lz::kWindowSize;

// The longest single item any block kind writes: a match with length code 255 plus 32 from a
// context-model block. LZ items write at most 260 bytes.
constexpr uint32_t kLongestItem = 287;
// The decoding loop hands the window out once fewer than this many positions stay free before
// the first unwritten byte. See DecodeFile for why it must exceed kLongestItem.
constexpr uint32_t kFlushMargin = kLongestItem + 1;
// The main loop refills once fewer than this many valid bytes remain ahead of the reader.
constexpr int32_t kRefillMargin = 30;

enum class BlockKind { Lz, Ppm };

// What LZ items refer back to. The decoding loop works on a local copy, which the compiler can
// keep in registers although the window bytes it writes may alias anything.
struct LzHistory {
  uint32_t repDist[4] = {};
  uint32_t lastLength = 0;
  uint32_t lastDistance = 0;
  int32_t lowDigitRepeat = 0;
  uint32_t prevLowDigit = 0;
};

// A filter program and how often it has been used; shared by every pending use.
struct FilterDefinition {
  FilterProgram program;
  uint32_t execCount = 0;
};

// Filter records and their bytecode are read into buffers of this size; longer ones are cut.
constexpr uint32_t kMaxFilterRecord = 0x8000;

class UnpackEngineState {
 public:
  explicit UnpackEngineState(PackedIo& pipe);
  ~UnpackEngineState();
  UnpackEngineState(const UnpackEngineState&) = delete;
  UnpackEngineState& operator=(const UnpackEngineState&) = delete;

  void Unpack(int version, bool solid);

  // Start of an entry: everything for a non-solid one, only the input position for a solid one.
  void ResetState(bool solid);
  // Moves the unread bytes to the front when past half the buffer and tops the buffer up.
  // False once the reader has overrun the data or the pipe reported a read error.
  bool Refill();
  // Reads an LZ block header with its tables, or starts a context-model block.
  bool ReadCodeTables();
  // The decoding loop of one entry, ending with the flush of what it produced.
  void DecodeFile();
  void CopyMatch(uint32_t length, uint32_t distance);

  // Writes the window stretch from..to (wrapping), clipped at expectedSize.
  void WriteRange(uint32_t from, uint32_t to);
  void WriteClipped(const uint8_t* data, uint32_t size);
  // Hands everything between flushPos and windowPos to the output, running the pending filters
  // whose blocks are complete in place of their blocks.
  void FlushWindow();

  // A filter definition record (from either block kind): parses it, loads or reuses its program
  // and queues the filter. False when the record is damaged.
  bool DefineFilter(uint8_t first, const uint8_t* record, uint32_t length);
  // Forgets every definition, pending filter and remembered block length.
  void DropFilters();

  PackedIo& io;

  uint8_t* window = nullptr;
  uint32_t windowPos = 0;
  uint32_t flushPos = 0;

  LzHistory lz;

  BlockKind blockKind = BlockKind::Lz;
  bool tablesValid = false;
  uint8_t prevLengths[lz::kTableLengths] = {};
  HuffmanTable mainTable;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable lengthCodeTable;

  uint8_t escapeByte = 2;
  uint64_t writtenSize = 0;
  uint64_t expectedSize = 0;

  BitInput in;
  int32_t dataEnd = 0;
  int32_t refillMark = 0;

  PpmModel ppm{*this};
  // A filter definition read from a context-model block, whose length field allows 65535 bytes.
  uint8_t filterRecord[0x10000];

  FilterVm vm;
  DynArray<FilterDefinition*> filters;
  DynArray<uint32_t> filterLengths;  // the block length last used with each filter number
  uint32_t lastFilter = 0;
  // In arrival order; a filter that ran leaves an empty (null) slot.
  DynArray<PendingFilter*> pending;
  // Zero-padded copy of the record DefineFilter parses.
  uint8_t* recordBuffer = nullptr;

 private:
  // One step of a context-model block; false ends the entry.
  bool DecodePpmStep();
  // The start of a context-model block; false ends the entry.
  bool StartPpmBlock();
  // A filter definition carried in a context-model block; false ends the entry.
  bool ReadFilterPpm();
  // A filter definition carried in an LZ block; false ends the entry.
  bool ReadFilterLz();
  // Runs a pending filter on its block (and the filters chained to it) and writes the result;
  // `slot` moves to the last filter of the chain.
  void RunPendingFilter(size_t& slot);
  // LZ items while the input and window margins hold; false when the entry ends here.
  bool DecodeLzRun();
  // Reads a match item's length and distance after its main symbol (258..298) and updates the
  // repeat state; false when the item copies nothing (a repeat of the last match before there
  // was one).
  bool DecodeMatch(uint32_t symbol, LzBits& bits, LzHistory& history, uint32_t* length,
                   uint32_t* distance) const;
  // Symbol 256; false when the entry ends here.
  bool EndOfBlock();
};
