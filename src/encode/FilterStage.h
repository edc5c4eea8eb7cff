// Decides which blocks of a file a standard filter should transform before LZ coding, applies the
// forward transform and queues the definitions that tell the unpacker to undo it: E8E9 on x86
// executables (by their headers) and on blocks that look like x86 code, Delta on blocks of
// fixed-width records, RGB on 24-bit pictures and Audio on PCM sound (by their headers).
//
// It mirrors the unpacker's filter numbering, which a solid stream carries from file to file:
// the numbers handed out, their remembered block lengths and the last number used.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/CodeSections.h"
#include "encode/FilterTransforms.h"
#include "encode/MediaDetection.h"

class LzEncoderCore;

// What a block looks like to the detectors; exposed for tests.
struct FilterChoice {
  StandardFilterKind kind = kFilterNone;
  uint32_t channels = 0;  // or RGB's row width
  uint32_t redPosition = 0;
};
// `executable`: the file's headers say x86 or x86-64 code.
FilterChoice ChooseFilter(const uint8_t* block, uint32_t size, bool executable);
// Whether the first bytes of a file are a PE or ELF header for x86 or x86-64.
bool LooksLikeX86Executable(const uint8_t* start, size_t size);

class FilterStage {
 public:
  // Blocks are cut at this size: below the limit of the Delta filter (and of E8E9).
  static constexpr uint32_t kBlockSize = 0x1D000;

  explicit FilterStage(LzEncoderCore& core) : core_(core) {}

  void BeginFile(bool solid);
  bool Write(const uint8_t* data, size_t size);
  // Hands the last, partial block to the core.
  bool EndFile();
  // The file was not kept: its definitions never reach the unpacker.
  void DiscardFile();

 private:
  bool FlushBlock();
  // Cuts the block at the edges of code sections: E8E9 inside, the detectors outside.
  bool FlushExecutable();
  // Writes `size` bytes at file position `position` through `choice`'s forward transform.
  bool WritePiece(const uint8_t* data, uint32_t size, uint64_t position, FilterChoice choice);
  // The part of the block from `skip` on holds pictures or sound: their filter, if it applies.
  bool FlushMedia(uint32_t skip);
  void Define(const FilterChoice& choice, uint32_t size);

  struct Numbering {
    int numberOf[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by kind
    uint32_t count = 0;
  };
  LzEncoderCore& core_;
  Numbering numbering_;
  Numbering beforeFile_;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> packed_;  // the block after its forward transform
  uint64_t filePosition_ = 0;  // of block_[0]
  bool executable_ = false;
  MediaLayout media_;
  std::vector<FileRange> code_;
};
