// The standard filters natively, the same filters' bytecode in the interpreter, and the maker
// with and without filters on a real executable, in one run.
//
//   filter_bench [EXECUTABLE...]     (default: this bench program itself)
//
// Native and interpreted speeds are in MB of block per second of CPU time over 32 MB of blocks;
// the peer of the native filters is memcpy over the same blocks, the peer of the interpreter is
// the native filter. The machine is shared, so native and interpreted runs alternate, seven
// rounds each, and the figures are medians: of the speeds, and of the slowdown of each round.
// The maker figures are packed size and CPU time at -m3 and -m5 with filters (the default) and
// without (-mf-), for each executable; the first one also gives the blocks.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encode/FilterBytecode.h"
#include "encode/LzEncoder.h"
#include "unpack/FilterVm.h"
#include "unpack/PackedIo.h"
#include "unpack/StandardFilters.h"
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
  // One round over kTotal bytes of blocks, in MB/s.
  double MBps(const Bytes& block) {
    FilterRegisters regs = FilterRegistersFor(kind, uint32_t(block.size()), 4);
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
    return kTotal / (Seconds() - start) / 1e6;
  }
  StandardFilterKind kind;
  FilterVm vm;
  FilterProgram program;
  uint32_t sink = 0;
};

double MemcpyMBps(const Bytes& block) {
  Bytes target(block.size());
  double start = Seconds();
  for (size_t done = 0; done < kTotal; done += block.size()) {
    std::memcpy(target.data(), block.data(), block.size());
    __asm__ __volatile__("" : : "r"(target.data()) : "memory");
  }
  return kTotal / (Seconds() - start) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
  std::vector<const char*> paths;
  for (int i = 1; i < argc; i++) paths.push_back(argv[i]);
  if (paths.empty()) paths.push_back("/proc/self/exe");
  std::vector<Bytes> exes(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    if (!ReadFile(paths[i], exes[i]) || exes[i].empty()) {
      std::fprintf(stderr, "filter_bench: cannot read %s\n", paths[i]);
      return 1;
    }
  }
  // Blocks as the maker cuts them: code from the executable, and random records for Delta.
  Bytes codeBlock(exes[0].begin(), exes[0].begin() + std::min<size_t>(exes[0].size(), 0x1D000));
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
    std::vector<double> copy, fast, slow, ratio;
    for (int round = 0; round < 7; round++) {
      copy.push_back(MemcpyMBps(*row.block));
      fast.push_back(native.MBps(*row.block));
      slow.push_back(interpreted.MBps(*row.block));
      ratio.push_back(fast.back() / slow.back());
    }
    std::printf("%-8s %12.0f %12.0f %12.1f %9.1fx\n", row.name, Median(copy), Median(fast),
                Median(slow), Median(ratio));
  }

  for (size_t e = 0; e < exes.size(); e++) {
    const Bytes& exe = exes[e];
    std::printf("\nzeb a on %s (%zu bytes)\n", paths[e], exe.size());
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
        std::printf("-m%-4d %-9s %12zu %7.2f%% %10.3f %10.3f\n", level,
                    filters ? "on" : "off (-mf-)", packed.size(),
                    100.0 * packed.size() / exe.size(), packTime, unpackTime);
      }
      std::printf("       filters save %.2f%%\n", 100.0 - 100.0 * sizes[1] / sizes[0]);
    }
  }
  return 0;
}
