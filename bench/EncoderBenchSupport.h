// What the encoder benches share: CPU clocks for this process and its children, the text
// corpora (this repository's sources topped up with generated English-like text), an unpacker
// over memory, best-of-N timing and the peer tools' probes. Each bench is its own program, so
// the helpers stay local to the one file that includes this.
#pragma once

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

#include "unpack/PackedIo.h"
#include "unpack/UnpackEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
// CPU time of the whole process, user and system, over every thread. Only the difference between
// two readings is meaningful.
double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// RUSAGE_CHILDREN counts a child only once it has ended and been waited for. std::system waits
// before it returns, so a reading taken right after it includes that command.
double ChildSeconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Appends to `out` and leaves what is already there, which lets AppendSources join many files into
// one corpus. False means the file could not be opened.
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
  // fclose stands first so that the file is closed even after a short write. It also flushes the
  // buffered tail, so its own failure counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

void AppendSources(const std::string& folder, Bytes& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    // Skipping names with a leading dot leaves out hidden entries and also "." and "..", which
    // would otherwise send the recursion round in circles.
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  // readdir promises no order; sorting gives the same corpus for the same tree on every machine.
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

// State of a xorshift generator. It must never be zero, since zero only yields zero. The fixed
// start makes each run draw the same sequence, so the data depends on the order of the calls.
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
  // The goal counts from the present end of `out`, so exactly `size` bytes are added.
  size_t target = out.size() + size;
  bool capital = true;
  while (out.size() < target) {
    uint64_t r = NextRandom();
    // Multiplying two draws and dividing by `count` favours low indexes, so words early in the
    // table come up more often. With a count of 100, draws of 50 and 50 give index 25, and 99 and
    // 99 give 98, still in range.
    size_t w = static_cast<size_t>((r % count) * ((r >> 32) % count) / count);
    std::string word = kWords[w];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    capital = false;
    out.insert(out.end(), word.begin(), word.end());
    // Out of 100 values, 0 to 6 end the sentence, 0 and 1 also break the line, and 7 to 12 add a
    // comma.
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
  // The last word and its punctuation may run past the target; the excess is cut off.
  out.resize(target);
}

// Feeds an unpacker from one buffer and gathers its output in another. It keeps a reference to the
// packed bytes, so they must outlive it, and the caller must size `out` before unpacking starts.
class MemoryPackedIo : public PackedIo {
 public:
  explicit MemoryPackedIo(const Bytes& packed) : packed_(packed) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    // At the end of the input this becomes zero, so the caller gets a count of 0.
    size_t n = std::min(static_cast<size_t>(count), packed_.size() - pos_);
    std::memcpy(buffer, packed_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    // A piece that would not fit is not stored but is still counted, so `written` differs from the
    // expected size when the output is too long.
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
  // The floor of one microsecond keeps callers from dividing by zero when the work is shorter than
  // a clock step.
  return best > 1e-6 ? best : 1e-6;
}

// Returns -1 when the file cannot be opened, which no real size can be confused with.
long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

// `name` is pasted into a shell line as it is, so it has to be a plain command name.
bool HaveTool(const char* name) {
  std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

}  // namespace
