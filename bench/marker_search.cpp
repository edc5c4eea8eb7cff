// The archive-marker search over one full window (512 KiB), the work the module does once at
// start-up to find its archive, beside a plain memchr scan of the same buffer for the first
// marker byte (the floor any first-byte search sits on).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "archive/MarkerSearch.h"

namespace {

using Clock = std::chrono::steady_clock;

// A memchr pass over the whole buffer for a byte that is not in it.
size_t PlainScan(const uint8_t* data, size_t size, uint8_t byte) {
  const void* hit = std::memchr(data, byte, size);
  return hit == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
}

template <typename Work>
double MegabytesPerSecond(size_t bytes, int rounds, Work work) {
  volatile int64_t sink = 0;
  work();  // warm the caches
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) sink = sink + work();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(bytes) * rounds / seconds / 1e6;
}

void Report(const char* what, const std::vector<uint8_t>& window, uint8_t absentByte) {
  const int rounds = 2000;
  const int64_t found = FindArchiveMarker(window.data(), window.size());
  const double search = MegabytesPerSecond(window.size(), rounds, [&] {
    return FindArchiveMarker(window.data(), window.size());
  });
  const double scan = MegabytesPerSecond(window.size(), rounds, [&] {
    return static_cast<int64_t>(PlainScan(window.data(), window.size(), absentByte));
  });
  std::printf("%-34s found at %8lld   marker search %9.0f MB/s   memchr scan %9.0f MB/s   (%.2fx)\n",
              what, static_cast<long long>(found), search, scan, scan / search);
}

}  // namespace

int main() {
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  std::vector<uint8_t> window(kMarkerSearchWindow);
  std::mt19937 random(12345);

  // Module-like bytes: random, so the first marker byte turns up about once in 256 positions.
  for (uint8_t& b : window) b = static_cast<uint8_t>(random());
  // The plain scan looks for a byte that is nowhere in the buffer, so it runs the whole length.
  std::vector<uint8_t> scanTarget = window;
  for (uint8_t& b : scanTarget) {
    if (b == 0xFF) b = 0xFE;
  }
  for (size_t i = 0; i + kMarkerSize <= scanTarget.size(); ++i) {
    if (std::memcmp(scanTarget.data() + i, marker, kMarkerSize) == 0) scanTarget[i] ^= 1;
  }
  Report("random bytes, no marker", scanTarget, 0xFF);

  std::vector<uint8_t> atEnd = scanTarget;
  std::memcpy(atEnd.data() + atEnd.size() - kMarkerSize, marker, kMarkerSize);
  Report("random bytes, marker at the end", atEnd, 0xFF);

  // Worst case for a first-byte search: every position starts a near-miss of the marker.
  std::vector<uint8_t> nearMisses(kMarkerSearchWindow);
  for (size_t i = 0; i < nearMisses.size(); ++i) nearMisses[i] = i % 2 == 0 ? marker[0] : 0x20;
  Report("first marker byte at every 2nd byte", nearMisses, 0xFF);
  return 0;
}
