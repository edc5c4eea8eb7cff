// The memory of the context model: one arena handed out in 12-byte units, addressed by 32-bit
// offsets from its start. Offsets rather than pointers keep the layout, and therefore the moment
// the arena runs full, identical in 32-bit and 64-bit builds: the model restarts when memory
// runs out, and a decoder that restarted one symbol earlier than the encoder would decode noise.
//
// Layout: text bytes grow upward from offset 0; units live above `unitsStart`. Multi-unit blocks
// grow upward from `loUnit`, single context units downward from `hiUnit`. When both meet, the
// free lists, a gluing pass over them and finally the room below `unitsStart` serve requests.
#pragma once

#include "platform/Types.h"

namespace ppm {

constexpr uint32_t kUnitSize = 12;
constexpr int kSizeClasses = 38;
constexpr int kLargestClassUnits = 128;

// Unit counts of the size classes, and the smallest class that holds each count 1..128.
struct UnitClasses {
  uint8_t unitsOf[kSizeClasses];
  uint8_t classOf[kLargestClassUnits];
  constexpr UnitClasses() : unitsOf(), classOf() {
    int i = 0, k = 1;
    for (; i < 4; i++, k += 1) unitsOf[i] = uint8_t(k);
    for (k++; i < 8; i++, k += 2) unitsOf[i] = uint8_t(k);
    for (k++; i < 12; i++, k += 3) unitsOf[i] = uint8_t(k);
    for (k++; i < kSizeClasses; i++, k += 4) unitsOf[i] = uint8_t(k);
    for (int n = 0, c = 0; n < kLargestClassUnits; n++) {
      if (unitsOf[c] < n + 1) c++;
      classOf[n] = uint8_t(c);
    }
  }
};
inline constexpr UnitClasses kUnitClasses{};

}  // namespace ppm

class SubAllocator {
 public:
  SubAllocator() = default;
  ~SubAllocator() { Stop(); }
  SubAllocator(const SubAllocator&) = delete;
  SubAllocator& operator=(const SubAllocator&) = delete;

  // Gives the arena `megabytes` MiB, keeping the present one when it has that size. False when
  // the memory cannot be had (the arena is then gone).
  bool Start(uint32_t megabytes);
  void Stop();
  bool Started() const { return base_ != nullptr; }
  uint32_t Megabytes() const { return megabytes_; }
  // Empties the free lists and puts the marks where a new model begins.
  void Init();

  uint8_t* Base() const { return base_; }

  // Each returns the offset of the block, or 0 when no memory is left.
  uint32_t AllocContext();
  uint32_t AllocUnits(int units);
  // Room for one more state pair: a block of the next class when the class changes.
  uint32_t ExpandUnits(uint32_t block, int oldUnits);
  uint32_t ShrinkUnits(uint32_t block, int oldUnits, int newUnits);
  void FreeUnits(uint32_t block, int units);

  uint32_t text = 0;        // next free text byte
  uint32_t unitsStart = 0;  // lowest unit in use or on a free list
  uint32_t heapEnd = 0;     // highest offset a unit may start at

 private:
  // Blocks start at even offsets only, so 32-bit fields inside them go through memcpy.
  uint32_t Load32(uint32_t at) const;
  void Store32(uint32_t at, uint32_t value);
  uint16_t Load16(uint32_t at) const;
  void Store16(uint32_t at, uint16_t value);
  void InsertNode(uint32_t block, int sizeClass);
  uint32_t RemoveNode(int sizeClass);
  void SplitBlock(uint32_t block, int oldClass, int newClass);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int sizeClass);

  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;       // the model's share of the arena, (megabytes) MiB
  uint32_t megabytes_ = 0;
  uint32_t loUnit_ = 0;
  uint32_t hiUnit_ = 0;
  uint32_t glueCount_ = 0;
  uint32_t freeList_[ppm::kSizeClasses] = {};
};
