// The standard filters natively, the same filters' bytecode in the interpreter, and the maker
// with and without filters on a real executable, in one run.
//
//   filter_bench [EXECUTABLE]     (default: this bench program itself)
//
// Native and interpreted speeds are in MB of block per second of CPU time (best of five runs
// over 32 MB of blocks); the peer of the native filters is memcpy over the same blocks, the
// peer of the interpreter is the native filter. The maker figures are packed size and CPU time
// at -m3 and -m5 with filters (the default) and without (-mf-).
#include <time.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encode/FilterBytecode.h"
#include "encode/LzEncoder.h"
#include "unpack/FilterVm.h"
#include "unpack/PackedIo.h"
#include "unpack/UnpackEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

bool ReadFile(const char* path, Bytes& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

constexpr size_t kTotal = 32u << 20;

// One filter loaded on its own machine, run over `block` again and again.
struct Runner {
  Runner(StandardFilterKind kind, bool interpret) : kind(kind) {
    SetStandardFilterRecognition(!interpret);
    const Bytes& code = FilterBytecode(kind);
    vm.LoadProgram(code.data(), uint32_t(code.size()), program);
    SetStandardFilterRecognition(true);
  }
  double MBps(const Bytes& block) {
    FilterRegisters regs = FilterRegistersFor(kind, uint32_t(block.size()), 4);
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
      double start = Seconds();
      for (size_t done = 0; done < kTotal; done += block.size()) {
        PendingFilter filter;
        filter.program = &program;
        filter.blockLength = uint32_t(block.size());
        filter.initRegs[3] = kVmGlobalAddress;
        filter.initRegs[4] = filter.blockLength;
        for (int k = 0; k < 7; k++) {
          if (regs.mask & (1u << k)) filter.initRegs[k] = regs.values[k];
        }
        filter.globalData.Resize(kVmFixedGlobalSize);
        std::memset(filter.globalData.Data(), 0, kVmFixedGlobalSize);
        std::memcpy(filter.globalData.Data() + kVmGlobalBlockLength, &filter.blockLength, 4);
        vm.LoadBlock(0, block.data(), uint32_t(block.size()));
        vm.RunFilter(filter, done);
        sink += vm.Memory()[filter.outputAddress];
      }
      double t = Seconds() - start;
      if (t < best) best = t;
    }
    return kTotal / best / 1e6;
  }
  StandardFilterKind kind;
  FilterVm vm;
  FilterProgram program;
  uint32_t sink = 0;
};

double MemcpyMBps(const Bytes& block) {
  Bytes target(block.size());
  double best = 1e9;
  for (int round = 0; round < 5; round++) {
    double start = Seconds();
    for (size_t done = 0; done < kTotal; done += block.size()) {
      std::memcpy(target.data(), block.data(), block.size());
      __asm__ __volatile__("" : : "r"(target.data()) : "memory");
    }
    double t = Seconds() - start;
    if (t < best) best = t;
  }
  return kTotal / best / 1e6;
}

class NullIo : public PackedIo {
 public:
  explicit NullIo(const Bytes& packed) : packed_(packed) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(size_t(count), packed_.size() - at_);
    std::memcpy(buffer, packed_.data() + at_, n);
    at_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    out.insert(out.end(), buffer, buffer + count);
  }
  Bytes out;

 private:
  const Bytes& packed_;
  size_t at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* exePath = argc > 1 ? argv[1] : "/proc/self/exe";
  Bytes exe;
  if (!ReadFile(exePath, exe) || exe.empty()) {
    std::fprintf(stderr, "filter_bench: cannot read %s\n", exePath);
    return 1;
  }
  // Blocks as the maker cuts them: code from the executable, and random records for Delta.
  Bytes codeBlock(exe.begin(), exe.begin() + std::min<size_t>(exe.size(), 0x1D000));
  std::mt19937 random(1);
  Bytes records(0x1D000);
  for (uint8_t& b : records) b = uint8_t(random());

  std::printf("%-8s %12s %12s %12s %10s\n", "filter", "memcpy MB/s", "native MB/s",
              "interp MB/s", "slowdown");
  struct Row {
    const char* name;
    StandardFilterKind kind;
    const Bytes* block;
  } rows[] = {{"E8E9", kFilterE8E9, &codeBlock}, {"Delta", kFilterDelta, &records}};
  for (const Row& row : rows) {
    Runner native(row.kind, false), interpreted(row.kind, true);
    double copy = MemcpyMBps(*row.block);
    double fast = native.MBps(*row.block);
    double slow = interpreted.MBps(*row.block);
    std::printf("%-8s %12.0f %12.0f %12.1f %9.1fx\n", row.name, copy, fast, slow, fast / slow);
  }

  std::printf("\nzeb a on %s (%zu bytes)\n", exePath, exe.size());
  std::printf("%-6s %-9s %12s %8s %10s %10s\n", "level", "filters", "packed", "ratio", "pack s",
              "unpack s");
  for (int level : {3, 5}) {
    size_t sizes[2] = {};
    for (int filters = 1; filters >= 0; filters--) {
      LzEncoder encoder(level);
      encoder.SetFilters(filters == 1);
      Bytes packed;
      double start = Seconds();
      bool ok = encoder.Encode(exe.data(), exe.size(), false, packed);
      double packTime = Seconds() - start;
      NullIo io(packed);
      start = Seconds();
      {
        UnpackEngine engine(io);
        engine.SetExpectedSize(exe.size());
        engine.Unpack(LzEncoder::kUnpackVersion, false);
      }
      double unpackTime = Seconds() - start;
      if (!ok || io.out != exe) {
        std::fprintf(stderr, "filter_bench: round trip failed at -m%d\n", level);
        return 1;
      }
      sizes[filters] = packed.size();
      std::printf("-m%-4d %-9s %12zu %7.2f%% %10.3f %10.3f\n", level, filters ? "on" : "off (-mf-)",
                  packed.size(), 100.0 * packed.size() / exe.size(), packTime, unpackTime);
    }
    std::printf("       filters save %.2f%%\n", 100.0 - 100.0 * sizes[1] / sizes[0]);
  }
  return 0;
}
