// LZ decoding speed beside zlib's inflate of the same data, in one run.
//
//   unpack_bench [MiB] [rounds]     (defaults: 32, 7)
//
// The data is synthetic text with a binary table section, packed by a small greedy LZ encoder
// into our stream format (through the tests' stream builder) and, for the peer, by zlib at
// level 9. Both decoders write into memory; the figures are unpacked MB per second, medians of
// rounds in which the two sides take turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "support/LzStreamBuilder.h"
#include "unpack/UnpackEngine.h"

#ifdef ZEB_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this (single-threaded) process: on a machine shared with other work it
// leaves out the time the decoder waited for a core.
double CpuSeconds(std::clock_t start) { return double(std::clock() - start) / CLOCKS_PER_SEC; }

// Words drawn with a skewed distribution, sentences and numbers, and every so often a block of
// fixed-size binary records: compresses about as well as ordinary documents and programs.
std::vector<uint8_t> MakeData(size_t size) {
  std::mt19937 random(42);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++) {
    std::string word;
    int length = 2 + int(random() % 9);
    for (int k = 0; k < length; k++) word += char('a' + random() % 26);
    words.push_back(word);
  }
  std::vector<uint8_t> data;
  data.reserve(size + 4096);
  while (data.size() < size) {
    if (random() % 40 == 0) {
      uint32_t record = random();
      for (int r = 0; r < 64; r++) {
        record += 1 + random() % 5;
        for (int b = 0; b < 4; b++) data.push_back(uint8_t(record >> (8 * b)));
        data.push_back(uint8_t(random() % 4));
        data.push_back(0);
        data.push_back(0x80);
        data.push_back(uint8_t(r));
      }
      continue;
    }
    int sentence = 4 + int(random() % 12);
    for (int w = 0; w < sentence; w++) {
      double u = std::uniform_real_distribution<double>(0, 1)(random);
      const std::string& word = words[size_t(u * u * u * double(words.size()))];
      data.insert(data.end(), word.begin(), word.end());
      if (random() % 15 == 0) {
        std::string number = std::to_string(random() % 100000);
        data.push_back(' ');
        data.insert(data.end(), number.begin(), number.end());
      }
      data.push_back(w + 1 == sentence ? '.' : ' ');
    }
    data.push_back(random() % 5 == 0 ? '\n' : ' ');
  }
  data.resize(size);
  return data;
}

// Greedy LZ over a hash chain: repeated distances first, then the longest match found.
std::vector<uint8_t> PackLz(const std::vector<uint8_t>& data) {
  const uint32_t kWindow = 0x400000;
  const int kHashBits = 17, kChain = 24;
  std::vector<int32_t> head(size_t(1) << kHashBits, -1);
  std::vector<int32_t> previous(kWindow, -1);
  auto hash = [&](size_t i) {
    uint32_t v = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + 2 >= data.size()) return;
    uint32_t h = hash(i);
    previous[i & (kWindow - 1)] = head[h];
    head[h] = int32_t(i);
  };
  auto matchLength = [&](size_t i, size_t from, size_t limit) {
    size_t n = 0;
    while (n < limit && data[from + n] == data[i + n]) n++;
    return n;
  };

  LzStreamBuilder builder;
  builder.BeginFile(false);
  size_t items = 0;
  for (size_t i = 0; i < data.size();) {
    if (++items % 200000 == 0) builder.NewTables({items % 400000 == 0, true, {}});
    size_t left = data.size() - i;
    // A repeated distance is cheap: take it when it gives 3 bytes or more.
    size_t repLength = 0;
    int repIndex = -1;
    for (int k = 0; k < 4; k++) {
      uint32_t distance = builder.RepeatDistances()[k];
      if (distance == 0 || distance > i) continue;
      size_t n = matchLength(i, i - distance, std::min<size_t>(left, 257));
      if (n > repLength) repLength = n, repIndex = k;
    }
    size_t best = 0, bestDistance = 0;
    if (left >= 3) {
      int32_t candidate = head[hash(i)];
      for (int step = 0; step < kChain && candidate >= 0; step++) {
        size_t distance = i - size_t(candidate);
        if (distance > kWindow - 1) break;
        size_t bonus = distance >= 0x40000 ? 2 : distance >= 0x2000 ? 1 : 0;
        size_t n = matchLength(i, size_t(candidate), std::min<size_t>(left, 258 + bonus));
        if (n >= 3 + bonus && n > best) best = n, bestDistance = distance;
        candidate = previous[size_t(candidate) & (kWindow - 1)];
      }
    }
    size_t length;
    if (repLength >= 3 && repLength + 1 >= best) {
      builder.RepeatMatch(repIndex, uint32_t(repLength));
      length = repLength;
    } else if (best >= 3) {
      builder.Match(uint32_t(best), uint32_t(bestDistance));
      length = best;
    } else {
      builder.Literal(data[i]);
      length = 1;
    }
    for (size_t k = 0; k < length; k++) insert(i + k);
    i += length;
  }
  builder.EndFile();
  std::vector<LzStreamBuilder::File> files = builder.Finish();
  if (files[0].expected != data) {
    std::fprintf(stderr, "the stream builder's model disagrees with the input\n");
    std::exit(1);
  }
  return files[0].packed;
}

class BufferIo : public PackedIo {
 public:
  BufferIo(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) : packed_(packed), out_(out) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(size_t(count), packed_.size() - readPos_);
    std::memcpy(buffer, packed_.data() + readPos_, n);
    readPos_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    std::memcpy(out_.data() + written_, buffer, std::min(count, out_.size() - written_));
    written_ += count;
  }
  size_t written_ = 0;

 private:
  const std::vector<uint8_t>& packed_;
  std::vector<uint8_t>& out_;
  size_t readPos_ = 0;
};

// One decode by each side, `ours` then `peer`, per round; the figures are medians over the rounds,
// so load from other work on the machine falls on both alike.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? size_t(std::atoi(argv[1])) : 32;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<uint8_t> data = MakeData(mib << 20);
  const double megabytes = double(data.size()) / 1e6;

  Clock::time_point start = Clock::now();
  std::vector<uint8_t> packed = PackLz(data);
  std::printf("data: %.1f MB; our stream %.1f MB (packed in %.1f s by the bench's greedy encoder)\n",
              megabytes, double(packed.size()) / 1e6, Seconds(start));
#ifdef ZEB_HAVE_ZLIB
  uLongf zippedSize = compressBound(uLong(data.size()));
  std::vector<uint8_t> zipped(zippedSize);
  start = Clock::now();
  if (compress2(zipped.data(), &zippedSize, data.data(), uLong(data.size()), 9) != Z_OK) return 1;
  zipped.resize(zippedSize);
  std::printf("zlib level 9: %.1f MB (in %.1f s)\n", double(zipped.size()) / 1e6, Seconds(start));
#endif

  std::vector<uint8_t> out(data.size());
  std::vector<double> ours, peer, oursCpu, peerCpu;
  for (int round = 0; round < rounds; round++) {
    std::fill(out.begin(), out.end(), 0);
    BufferIo io(packed, out);
    std::clock_t cpuStart = std::clock();
    start = Clock::now();
    {
      UnpackEngine engine(io);
      engine.SetExpectedSize(data.size());
      engine.Unpack(29, false);
    }
    ours.push_back(Seconds(start));
    oursCpu.push_back(CpuSeconds(cpuStart));
    if (io.written_ != data.size() || out != data) {
      std::fprintf(stderr, "unpack_bench: decoded output differs from the input\n");
      return 1;
    }
#ifdef ZEB_HAVE_ZLIB
    std::fill(out.begin(), out.end(), 0);
    uLongf outSize = uLongf(out.size());
    cpuStart = std::clock();
    start = Clock::now();
    if (uncompress(out.data(), &outSize, zipped.data(), uLong(zipped.size())) != Z_OK) return 1;
    peer.push_back(Seconds(start));
    peerCpu.push_back(CpuSeconds(cpuStart));
    if (outSize != data.size() || out != data) return 1;
#endif
  }
  double mine = Median(ours);
  std::printf("%-24s %8.1f MB/s  (%.3f s)\n", "UnpackEngine (LZ)", megabytes / mine, mine);
#ifdef ZEB_HAVE_ZLIB
  double theirs = Median(peer);
  std::printf("%-24s %8.1f MB/s  (%.3f s)\n", "zlib inflate", megabytes / theirs, theirs);
  std::printf("UnpackEngine at %.2f x the speed of zlib inflate (medians of %d alternating "
              "rounds)\n", theirs / mine, rounds);
  std::printf("processor time: UnpackEngine %.3f s, zlib inflate %.3f s: %.2f x the speed\n",
              Median(oursCpu), Median(peerCpu), Median(peerCpu) / Median(oursCpu));
#else
  std::printf("zlib not found: no peer figure\n");
#endif
  return 0;
}
