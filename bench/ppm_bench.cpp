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

namespace {

using Bytes = std::vector<uint8_t>;
double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double ChildSeconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool ReadFile(const std::string& path, Bytes& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

bool WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

void AppendSources(const std::string& folder, Bytes& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (ext == ".cpp" || ext == ".h" || ext == ".md" || ext == ".txt" || ext == ".rc") {
      ReadFile(path, out);
    } else if (ext.empty() || dot == 0) {
      AppendSources(path, out);
    }
  }
}

uint64_t g_random = 88172645463325252ull;
uint64_t NextRandom() {
  g_random ^= g_random << 13;
  g_random ^= g_random >> 7;
  g_random ^= g_random << 17;
  return g_random;
}

void AppendEnglishLike(size_t size, Bytes& out) {
  static const char* const kWords[] = {
      "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
      "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
      "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
      "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "people",
      "into", "time", "only", "new", "some", "could", "these", "two", "may", "first", "then",
      "do", "any", "like", "my", "now", "over", "such", "our", "man", "me", "even", "most",
      "made", "after", "also", "did", "many", "before", "must", "through", "back", "years",
      "where", "much", "your", "way", "well", "down", "should", "because", "each", "just",
      "those", "how", "too", "little", "state", "good", "very", "make", "world", "still",
      "own", "see", "men", "work", "long", "get", "here", "between", "both", "life", "being"};
  const size_t count = sizeof(kWords) / sizeof(kWords[0]);
  size_t target = out.size() + size;
  bool capital = true;
  while (out.size() < target) {
    uint64_t r = NextRandom();
    size_t w = static_cast<size_t>((r % count) * ((r >> 32) % count) / count);
    std::string word = kWords[w];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    capital = false;
    out.insert(out.end(), word.begin(), word.end());
    uint64_t p = NextRandom() % 100;
    if (p < 7) {
      out.push_back('.');
      capital = true;
      if (p < 2) out.push_back('\n');
    } else if (p < 13) {
      out.push_back(',');
    }
    out.push_back(' ');
  }
  out.resize(target);
}

class MemoryPackedIo : public PackedIo {
 public:
  explicit MemoryPackedIo(const Bytes& packed) : packed_(packed) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(static_cast<size_t>(count), packed_.size() - pos_);
    std::memcpy(buffer, packed_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    if (written + count <= out.size()) std::memcpy(out.data() + written, buffer, count);
    written += count;
  }
  Bytes out;
  size_t written = 0;

 private:
  const Bytes& packed_;
  size_t pos_ = 0;
};

// Best of `runs` CPU timings of `work`, measured by `clock` (ours or the children's).
template <typename Work>
double BestTime(int runs, double (*clock)(), Work work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    double start = clock();
    work();
    best = std::min(best, clock() - start);
  }
  return best > 1e-6 ? best : 1e-6;
}

long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

bool HaveTool(const char* name) {
  std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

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
