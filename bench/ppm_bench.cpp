// The maker's context-model encoder and the unpacker's context-model decoding beside xz -6 and
// xz -d, in one run.
//
//   ppm_bench [MiB]     (default: 4; size of each corpus)
//
// Corpora: text (this repository's sources and documents, topped up with generated English-like
// text) and generated English-like text alone. Figures: packed size in percent of the input,
// speed in input MB per second of CPU time (best of three), the decoder's peak of the model's
// arena, and the size that -m5 (the smaller of LZ level 5 and the model) reaches in relation to
// xz -6. The peers run as processes on a temporary copy of the corpus; their CPU time includes a
// shell and the process start.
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
#include "encode/PpmEncoder.h"
#include "unpack/PackedIo.h"
#include "unpack/UnpackEngine.h"

#include "EncoderBenchSupport.h"

namespace {

void RunCorpus(const char* title, const Bytes& data, const std::string& temp) {
  std::printf("\n%s: %zu bytes\n", title, data.size());
  std::printf("  %-16s %12s %10s %14s %16s\n", "packer", "packed", "ratio", "packing", "unpacking");
  std::string input = temp + "/corpus";
  WriteFile(input, data);
  long xzSize = -1;
  double xzPack = 0, xzUnpack = 0;
  if (HaveTool("xz")) {
    std::string pack = "xz -6 -c " + input + " > " + input + ".xz";
    std::string unpack = "xz -d -c " + input + ".xz > /dev/null";
    xzPack = BestTime(3, ChildSeconds, [&] { (void)std::system(pack.c_str()); });
    xzUnpack = BestTime(3, ChildSeconds, [&] { (void)std::system(unpack.c_str()); });
    xzSize = FileSize(input + ".xz");
    std::printf("  %-16s %12ld %8.2f %% %9.1f MB/s %11.1f MB/s\n", "xz -6 / xz -d", xzSize,
                100.0 * xzSize / data.size(), data.size() / xzPack / 1e6, data.size() / xzUnpack / 1e6);
  } else {
    std::printf("  %-16s %12s\n", "xz", "(not found)");
  }

  Bytes lz;
  {
    LzEncoder encoder(LzEncoder::kMaxLevel);
    double t = BestTime(1, ProcessSeconds, [&] {
      lz.clear();
      encoder.Encode(data.data(), data.size(), false, lz);
    });
    std::printf("  %-16s %12zu %8.2f %% %9.1f MB/s\n", "zeb -m5 (LZ)", lz.size(),
                100.0 * lz.size() / data.size(), data.size() / t / 1e6);
  }
  size_t defaultPpm = 0;
  for (int order : {PpmEncoder::kDefaultOrder, 16}) {
    PpmOptions options;
    options.order = order;
    options.megabytes = 64;
    PpmEncoder encoder(options);
    Bytes packed;
    bool ok = true;
    double pack = BestTime(3, ProcessSeconds, [&] {
      packed.clear();
      ok = encoder.Encode(data.data(), data.size(), false, packed);
    });
    bool correct = true;
    double unpack = BestTime(3, ProcessSeconds, [&] {
      MemoryPackedIo io(packed);
      io.out.resize(data.size());
      UnpackEngine engine(io);
      engine.SetExpectedSize(data.size());
      engine.Unpack(PpmEncoder::kUnpackVersion, false);
      correct = io.written == data.size() && io.out == data;
    });
    char name[32];
    std::snprintf(name, sizeof(name), "zeb -mp%d:64", order);
    std::printf("  %-16s %12zu %8.2f %% %9.1f MB/s %11.1f MB/s%s%s\n", name, packed.size(),
                100.0 * packed.size() / data.size(), data.size() / pack / 1e6,
                data.size() / unpack / 1e6, ok ? "" : "  ENCODER FAILED",
                correct ? "" : "  WRONG OUTPUT");
    if (order == PpmEncoder::kDefaultOrder) defaultPpm = packed.size();
    if (xzUnpack > 0) {
      std::printf("  %-16s unpacking at %.2f x the speed of xz -d, packing at %.2f x xz -6\n", "",
                  xzUnpack / unpack, xzPack / pack);
    }
  }
  size_t best = std::min(lz.size(), defaultPpm);
  std::printf("  %-16s %12zu %8.2f %%", "zeb -m5", best, 100.0 * best / data.size());
  if (xzSize > 0) std::printf("   = %.3f x xz -6", double(best) / double(xzSize));
  std::printf("\n");
  std::remove(input.c_str());
  std::remove((input + ".xz").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 4;
  if (mib == 0) mib = 4;
  char pattern[] = "/tmp/ppm_bench.XXXXXX";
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
  Bytes english;
  AppendEnglishLike(mib << 20, english);

  std::printf("Context-model bench (%zu bytes of sources in the text corpus)\n", sources);
  RunCorpus("text", text, temp);
  RunCorpus("English-like text", english, temp);
  rmdir(temp);
  return 0;
}
