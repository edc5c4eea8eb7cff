// A Windows image's headers, read only as far as the module checks need, and those checks: the
// protections a downloaded installer should have and the libraries it may import. The built
// module and a branded installer's module are held to the same checks.
#pragma once

#include <cstdint>
#include <string>

namespace zebtest {

struct PeImage {
  std::string bytes;

  uint32_t Read16(size_t at) const {
    return at + 2 <= bytes.size() ? uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 : 0;
  }
  uint32_t Read32(size_t at) const { return Read16(at) | Read16(at + 2) << 16; }
  size_t Pe() const { return Read32(0x3C); }
  size_t Optional() const { return Pe() + 24; }
  bool Is32Bit() const { return Read16(Optional()) == 0x10B; }
  // The RVA and size of data directory `index`.
  uint32_t Directory(int index) const { return Read32(Optional() + (Is32Bit() ? 96 : 112) + 8 * index); }
  uint32_t DirectorySize(int index) const { return Read32(Optional() + (Is32Bit() ? 100 : 116) + 8 * index); }
  // The processor of the file header, as the builds are named.
  const char* Processor() const {
    switch (Read16(Pe() + 4)) {
      case 0x14C: return "i686";
      case 0x8664: return "x86_64";
      default: return "unknown processor";
    }
  }
  uint32_t SectionCount() const { return Read16(Pe() + 6); }
  size_t Section(uint32_t index) const { return Optional() + Read16(Pe() + 20) + 40 * index; }
  // Where an RVA lies in the file; 0 outside every section.
  size_t FileOffset(uint32_t rva) const;
};

// A randomised base address (with its relocations), data that cannot run and code that cannot be
// written.
void ExpectImageProtections(const PeImage& image);
// Only libraries that the system always loads from its own folder are imported.
void ExpectSystemImportsOnly(const PeImage& image);

}  // namespace zebtest
