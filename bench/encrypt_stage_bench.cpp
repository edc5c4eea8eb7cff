// The maker encrypting on its second thread (the encryption stage) beside encrypting on its own
// thread, in one process and one run: `-m0 -p` of a file and `-m3 -p` of another, each packed
// alternately with and without the stage, medians of wall-clock and CPU time (all threads).
//
//   encrypt_stage_bench STORED_INPUT TEXT_INPUT [RUNS]     (RUNS default 5)
//
// The archives go beside the inputs and are deleted after each run.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pack/EncryptStage.h"
#include "pack/PackRun.h"

namespace {

class QuietLog : public PackLog {
 public:
  void Error(const char* text) override { std::fprintf(stderr, "encrypt_stage_bench: %s\n", text); }
  void Note(const char*) override {}
  void Progress(uint64_t, uint64_t, const char*) override {}
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall;
  double cpu;
};

// One maker run; false when it failed.
bool PackOnce(const char* input, int level, bool staged, Timing* timing) {
  UseEncryptStage(staged);
  PackOptions options;
  options.level = level;
  options.password.Set("bench password");
  options.overwrite = true;
  const std::string archive = std::string(input) + ".stage_bench.zeb";
  QuietLog log;
  const char* inputs[] = {input};
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  int code = CreateArchive(options, archive.c_str(), inputs, 1, log, nullptr);
  timing->cpu = CpuSeconds() - cpuStart;
  timing->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  unlink(archive.c_str());
  return code == kPackOk;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

bool Row(const char* input, int level, int runs) {
  std::vector<double> stagedWall, stagedCpu, serialWall, serialCpu;
  for (int i = 0; i < runs; ++i) {
    Timing t{};
    if (!PackOnce(input, level, true, &t)) return false;
    stagedWall.push_back(t.wall);
    stagedCpu.push_back(t.cpu);
    if (!PackOnce(input, level, false, &t)) return false;
    serialWall.push_back(t.wall);
    serialCpu.push_back(t.cpu);
  }
  double sw = Median(stagedWall), sc = Median(stagedCpu);
  double pw = Median(serialWall), pc = Median(serialCpu);
  const char* slash = std::strrchr(input, '/');
  std::printf("| zeb a -m%d -p %-16s | %7.3f s | %7.3f s | %7.3f s | %7.3f s | %5.2fx | %5.2fx |\n",
              level, slash != nullptr ? slash + 1 : input, sw, pw, sc, pc, sw / pw, sc / pc);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: encrypt_stage_bench STORED_INPUT TEXT_INPUT [RUNS]\n");
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  if (runs < 1) runs = 1;
  std::printf("Encryption stage beside the serial encryption, medians of %d alternating runs\n", runs);
  std::printf("| run                           |  staged   |  serial   | staged CPU | serial CPU | wall   | CPU    |\n");
  bool ok = Row(argv[1], 0, runs) && Row(argv[2], 3, runs);
  UseEncryptStage(true);
  return ok ? 0 : 1;
}
