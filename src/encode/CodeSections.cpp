/*
 * Walks the PE headers to the section table, keeps the raw-data extent of sections flagged as code
 * or executable, then sorts and trims those extents. A failed header check gives an empty list,
 * and a table cut off by `size` gives only its complete entries.
 */
#include "encode/CodeSections.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

constexpr uint32_t kSectionHoldsCode = 0x20;
constexpr uint32_t kSectionExecutable = 0x20000000;

}  // namespace

std::vector<FileRange> FindCodeSections(const uint8_t* start, size_t size) {
  std::vector<FileRange> ranges;
  if (size < 0x40 || start[0] != 'M' || start[1] != 'Z') return ranges;
  // Held in 64 bits so that an offset near 0xFFFFFFFF fails the size check below instead of
  // wrapping past it.
  const uint64_t pe = Get32(start + 0x3C);
  if (pe + 24 > size || std::memcmp(start + pe, "PE\0\0", 4) != 0) return ranges;
  const uint32_t machine = Get16(start + pe + 4);
  if (machine != 0x14C && machine != 0x8664) return ranges;
  const uint32_t sections = Get16(start + pe + 6);
  const uint64_t table = pe + 24 + Get16(start + pe + 20);
  for (uint32_t i = 0; i < sections && table + 40 * (i + 1) <= size; i++) {
    const uint8_t* section = start + table + 40 * i;
    const uint32_t flags = Get32(section + 36);
    if (!(flags & (kSectionHoldsCode | kSectionExecutable))) continue;
    FileRange range;
    range.start = Get32(section + 20);
    range.end = range.start + Get32(section + 16);
    if (range.end > range.start) ranges.push_back(range);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const FileRange& a, const FileRange& b) { return a.start < b.start; });
  // Damaged tables may overlap their sections: each range starts where the last one ended.
  for (size_t i = 1; i < ranges.size(); i++) {
    ranges[i].start = std::max(ranges[i].start, ranges[i - 1].end);
    // A range inside its predecessor stays listed but empty: 100..500 and 200..300 give 500..500.
    // Ends therefore never decrease, and comparing with one neighbour is enough.
    if (ranges[i].end < ranges[i].start) ranges[i].end = ranges[i].start;
  }
  return ranges;
}
