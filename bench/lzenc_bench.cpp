// The maker's LZ encoder beside gzip -9 and xz -6, and our LZ decoding beside gzip -d, in one run.
//
//   lzenc_bench [MiB]     (default: 4; size of the text and incompressible corpora)
//
// Corpora: text (this repository's sources and documents, topped up with generated English-like
// text), an executable (this bench program itself) and incompressible random bytes. For every
// level the figures are the packed size in percent of the input and the speed in input MB per
// second of CPU time (best of three), so that other work on the machine does not skew the
// comparison. The peers run as processes on a temporary copy of the corpus; their CPU time is
// that of the finished child processes, including a shell and the process start (a millisecond
// or two).
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/LzEncoder.h"
#include "unpack/PackedIo.h"
#include "unpack/UnpackEngine.h"

#include "EncoderBenchSupport.h"

namespace {

void Row(const char* name, size_t in, long out, double seconds) {
  if (out < 0) {
    std::printf("  %-10s %12s\n", name, "failed");
    return;
  }
  std::printf("  %-10s %12ld %8.2f %% %9.1f MB/s\n", name, out, 100.0 * out / (in ? in : 1),
              in / seconds / 1e6);
}

// Runs `command` (with the corpus file and an output path filled in) and reports its size.
void PeerRow(const char* name, const char* tool, const std::string& command, size_t in,
             const std::string& outPath) {
  if (!HaveTool(tool)) {
    std::printf("  %-10s %12s\n", name, "(not found)");
    return;
  }
  int status = 0;
  double t = BestTime(3, ChildSeconds, [&] { status = std::system(command.c_str()); });
  Row(name, in, status == 0 ? FileSize(outPath) : -1, t);
}

void RunCorpus(const char* title, const Bytes& data, const std::string& temp) {
  std::printf("\n%s: %zu bytes\n", title, data.size());
  std::printf("  %-10s %12s %10s %14s\n", "packer", "packed", "ratio", "speed");
  Bytes level5;
  Bytes level1;
  for (int level = LzEncoder::kMinLevel; level <= LzEncoder::kMaxLevel; ++level) {
    LzEncoder encoder(level);
    Bytes packed;
    // A first run allocates the tables; the timed runs reuse the encoder as the maker does.
    encoder.Encode(data.data(), std::min<size_t>(data.size(), 1), false, packed);
    bool ok = true;
    double t = BestTime(level >= 4 ? 1 : 3, ProcessSeconds, [&] {
      packed.clear();
      ok = encoder.Encode(data.data(), data.size(), false, packed);
    });
    char name[16];
    std::snprintf(name, sizeof(name), "zeb -m%d", level);
    Row(name, data.size(), ok ? static_cast<long>(packed.size()) : -1, t);
    if (level == 1) level1 = packed;
    if (level == 5) level5 = packed;
  }
  std::string input = temp + "/corpus";
  WriteFile(input, data);
  PeerRow("gzip -9", "gzip", "gzip -9 -c " + input + " > " + input + ".gz", data.size(), input + ".gz");
  PeerRow("xz -6", "xz", "xz -6 -c " + input + " > " + input + ".xz", data.size(), input + ".xz");

  std::printf("  decoding (unpacked MB/s):\n");
  for (const Bytes* packed : {&level1, &level5}) {
    bool correct = true;
    double t = BestTime(5, ProcessSeconds, [&] {
      MemoryPackedIo io(*packed);
      io.out.resize(data.size());
      UnpackEngine engine(io);
      engine.SetExpectedSize(data.size());
      engine.Unpack(LzEncoder::kUnpackVersion, false);
      correct = io.written == data.size() && io.out == data;
    });
    std::printf("  %-10s %36.1f MB/s%s\n", packed == &level1 ? "zeb -m1" : "zeb -m5",
                data.size() / t / 1e6, correct ? "" : "  WRONG OUTPUT");
  }
  if (HaveTool("gzip")) {
    std::string command = "gzip -d -c " + input + ".gz > /dev/null";
    double t = BestTime(5, ChildSeconds, [&] { (void)std::system(command.c_str()); });
    std::printf("  %-10s %36.1f MB/s\n", "gzip -d", data.size() / t / 1e6);
  }
  std::remove(input.c_str());
  std::remove((input + ".gz").c_str());
  std::remove((input + ".xz").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 4;
  if (mib == 0) mib = 4;
  char pattern[] = "/tmp/lzenc_bench.XXXXXX";
  const char* temp = mkdtemp(pattern);
  if (temp == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }

  Bytes text;
#ifdef ZEB_SOURCE_DIR
  for (const char* part : {"/src", "/tools", "/tests", "/bench", "/scripts"}) {
    AppendSources(std::string(ZEB_SOURCE_DIR) + part, text);
  }
#endif
  size_t sources = std::min(text.size(), mib << 20);
  text.resize(sources);
  AppendEnglishLike((mib << 20) - text.size(), text);

  Bytes program;
  if (!ReadFile("/proc/self/exe", program)) ReadFile(argv[0], program);

  Bytes noise(mib << 20);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(NextRandom() >> 24);

  std::printf("LZ encoder bench (%zu bytes of sources in the text corpus)\n", sources);
  RunCorpus("text", text, temp);
  RunCorpus("executable", program, temp);
  RunCorpus("incompressible", noise, temp);
  rmdir(temp);
  return 0;
}
