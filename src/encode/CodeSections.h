// The code sections of x86 and x86-64 PE executables, as ranges of file positions: the maker
// applies E8E9 on exactly those and leaves the data between them to the other detectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FileRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

// `start` holds the first `size` bytes of a file; the section table must lie within them.
// Ranges come in file order, without overlaps; none for other files.
std::vector<FileRange> FindCodeSections(const uint8_t* start, size_t size);
