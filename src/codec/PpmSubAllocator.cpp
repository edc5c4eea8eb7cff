#include "codec/PpmSubAllocator.h"

#include <cstring>

#include "platform/Memory.h"

using ppm::kUnitClasses;
using ppm::kUnitSize;
using ppm::kLargestClassUnits;

namespace {

constexpr uint32_t kMegabyte = 1u << 20;
// A block on the gluing list carries this in its first 16 bits. No unit in use can: a context
// starts with its symbol count (1..256), a state array with a symbol and a frequency below 0xFF.
constexpr uint16_t kFreeStamp = 0xFFFF;

uint32_t Bytes(int units) { return uint32_t(units) * kUnitSize; }

}  // namespace

uint32_t SubAllocator::Load32(uint32_t at) const {
  uint32_t value;
  std::memcpy(&value, base_ + at, 4);
  return value;
}

void SubAllocator::Store32(uint32_t at, uint32_t value) { std::memcpy(base_ + at, &value, 4); }

uint16_t SubAllocator::Load16(uint32_t at) const {
  uint16_t value;
  std::memcpy(&value, base_ + at, 2);
  return value;
}

void SubAllocator::Store16(uint32_t at, uint16_t value) { std::memcpy(base_ + at, &value, 2); }

bool SubAllocator::Start(uint32_t megabytes) {
  if (base_ != nullptr && megabytes_ == megabytes) return true;
  Stop();
  size_ = megabytes * kMegabyte;
  // One unit more than the model may use: reads just past the last unit (the gluing pass looks at
  // the block after each free one) stay inside the allocation and see zeroes.
  uint32_t allocation = size_ / kUnitSize * kUnitSize + kUnitSize;
  base_ = static_cast<uint8_t*>(Alloc(allocation));
  if (base_ == nullptr) return false;
  AdviseScatteredUse(base_, allocation);
  std::memset(base_ + allocation - 2 * kUnitSize, 0, 2 * kUnitSize);
  megabytes_ = megabytes;
  heapEnd = allocation - kUnitSize;
  return true;
}

void SubAllocator::Stop() {
  Free(base_);
  base_ = nullptr;
  size_ = megabytes_ = 0;
}

void SubAllocator::Init() {
  for (uint32_t& head : freeList_) head = 0;
  uint32_t unitsBytes = kUnitSize * (size_ / 8 / kUnitSize * 7);
  text = 0;
  loUnit_ = unitsStart = size_ - unitsBytes;
  hiUnit_ = size_;
  glueCount_ = 0;
}

void SubAllocator::InsertNode(uint32_t block, int sizeClass) {
  Store32(block, freeList_[sizeClass]);
  freeList_[sizeClass] = block;
}

uint32_t SubAllocator::RemoveNode(int sizeClass) {
  uint32_t block = freeList_[sizeClass];
  freeList_[sizeClass] = Load32(block);
  return block;
}

void SubAllocator::SplitBlock(uint32_t block, int oldClass, int newClass) {
  int rest = kUnitClasses.unitsOf[oldClass] - kUnitClasses.unitsOf[newClass];
  uint32_t piece = block + Bytes(kUnitClasses.unitsOf[newClass]);
  int restClass = kUnitClasses.classOf[rest - 1];
  if (kUnitClasses.unitsOf[restClass] != rest) {
    restClass--;
    InsertNode(piece, restClass);
    piece += Bytes(kUnitClasses.unitsOf[restClass]);
    rest -= kUnitClasses.unitsOf[restClass];
    restClass = kUnitClasses.classOf[rest - 1];
  }
  InsertNode(piece, restClass);
}

void SubAllocator::GlueFreeBlocks() {
  // Free blocks go on one doubly linked list, newest first. Offset 0 (always text, never a
  // unit) stands for the list head, whose links live here rather than in the arena.
  uint32_t headNext = 0, headPrev = 0;
  auto next = [&](uint32_t b) { return b == 0 ? headNext : Load32(b + 4); };
  auto setNext = [&](uint32_t b, uint32_t v) { b == 0 ? void(headNext = v) : Store32(b + 4, v); };
  auto setPrev = [&](uint32_t b, uint32_t v) { b == 0 ? void(headPrev = v) : Store32(b + 8, v); };
  auto prev = [&](uint32_t b) { return b == 0 ? headPrev : Load32(b + 8); };
  auto unlink = [&](uint32_t b) {
    setNext(prev(b), next(b));
    setPrev(next(b), prev(b));
  };

  // The untouched room at loUnit must not look free, or the block below it would absorb it.
  if (loUnit_ != hiUnit_) base_[loUnit_] = 0;
  for (int c = 0; c < ppm::kSizeClasses; c++) {
    while (freeList_[c] != 0) {
      uint32_t b = RemoveNode(c);
      uint32_t first = headNext;
      setNext(b, first);
      setPrev(b, 0);
      setPrev(first, b);
      headNext = b;
      Store16(b, kFreeStamp);
      Store16(b + 2, kUnitClasses.unitsOf[c]);
    }
  }
  for (uint32_t b = headNext; b != 0; b = next(b)) {
    for (;;) {
      uint32_t units = Load16(b + 2);
      uint32_t after = b + Bytes(int(units));
      if (Load16(after) != kFreeStamp) break;
      uint32_t total = units + Load16(after + 2);
      if (total >= 0x10000) break;
      unlink(after);
      Store16(b + 2, uint16_t(total));
    }
  }
  while (headNext != 0) {
    uint32_t b = headNext;
    unlink(b);
    int units = Load16(b + 2);
    for (; units > kLargestClassUnits; units -= kLargestClassUnits, b += Bytes(kLargestClassUnits)) {
      InsertNode(b, ppm::kSizeClasses - 1);
    }
    int c = kUnitClasses.classOf[units - 1];
    if (kUnitClasses.unitsOf[c] != units) {
      c--;
      int rest = units - kUnitClasses.unitsOf[c];
      // Rests are 1..3 units, whose classes are their unit counts minus one.
      InsertNode(b + Bytes(units - rest), rest - 1);
    }
    InsertNode(b, c);
  }
}

uint32_t SubAllocator::AllocUnitsRare(int sizeClass) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    GlueFreeBlocks();
    if (freeList_[sizeClass] != 0) return RemoveNode(sizeClass);
  }
  int c = sizeClass;
  do {
    if (++c == ppm::kSizeClasses) {
      glueCount_--;
      uint32_t bytes = Bytes(kUnitClasses.unitsOf[sizeClass]);
      if (unitsStart - text > bytes) {
        unitsStart -= bytes;
        return unitsStart;
      }
      return 0;
    }
  } while (freeList_[c] == 0);
  uint32_t block = RemoveNode(c);
  SplitBlock(block, c, sizeClass);
  return block;
}

uint32_t SubAllocator::AllocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
  if (freeList_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t SubAllocator::AllocUnits(int units) {
  int c = kUnitClasses.classOf[units - 1];
  if (freeList_[c] != 0) return RemoveNode(c);
  uint32_t block = loUnit_;
  uint32_t bytes = Bytes(kUnitClasses.unitsOf[c]);
  if (hiUnit_ - loUnit_ >= bytes) {
    loUnit_ += bytes;
    return block;
  }
  return AllocUnitsRare(c);
}

uint32_t SubAllocator::ExpandUnits(uint32_t block, int oldUnits) {
  int oldClass = kUnitClasses.classOf[oldUnits - 1];
  if (oldClass == kUnitClasses.classOf[oldUnits]) return block;
  uint32_t grown = AllocUnits(oldUnits + 1);
  if (grown != 0) {
    std::memcpy(base_ + grown, base_ + block, Bytes(oldUnits));
    InsertNode(block, oldClass);
  }
  return grown;
}

uint32_t SubAllocator::ShrinkUnits(uint32_t block, int oldUnits, int newUnits) {
  int oldClass = kUnitClasses.classOf[oldUnits - 1];
  int newClass = kUnitClasses.classOf[newUnits - 1];
  if (oldClass == newClass) return block;
  if (freeList_[newClass] != 0) {
    uint32_t smaller = RemoveNode(newClass);
    std::memcpy(base_ + smaller, base_ + block, Bytes(newUnits));
    InsertNode(block, oldClass);
    return smaller;
  }
  SplitBlock(block, oldClass, newClass);
  return block;
}

void SubAllocator::FreeUnits(uint32_t block, int units) {
  InsertNode(block, kUnitClasses.classOf[units - 1]);
}
