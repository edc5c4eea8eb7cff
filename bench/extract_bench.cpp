// Extraction throughput of a large stored archive beside `cp` of the same bytes, and the peak
// memory of the extracting process, which must not grow with the file size.
//
//   extract_bench [MiB ...]     (default: 64 1024)
//
// Each size is written as a one-file stored archive into a temporary folder, extracted in a
// child process (so that its peak resident size is its own), copied with cp, and deleted.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/BlockFormat.h"
#include "host/ErrorReporter.h"
#include "extract/ExtractionRun.h"
#include "platform/Crc32.h"

#ifdef ZEB_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Unit for writing the payload and for timing the CRC. It has to stay a multiple of 8 because
// FillChunk stores eight bytes at a time.
constexpr size_t kChunk = 1 << 20;

// Low byte first, whatever the byte order of the host; Put4 builds on this with the low half
// first.
void Put2(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put4(std::vector<uint8_t>& b, uint32_t v) {
  Put2(b, v & 0xFFFF);
  Put2(b, v >> 16);
}

// Fills the two bytes reserved at the front with the low 16 bits of the CRC of everything after
// them. It must run last, since any later change to the header would make the sum stale. Crc32
// works on the raw register, so the caller supplies the all-ones start and the final inversion.
void SealHeader(std::vector<uint8_t>& h) {
  uint16_t crc = static_cast<uint16_t>(~Crc32(0xFFFFFFFFu, h.data() + 2, h.size() - 2));
  h[0] = static_cast<uint8_t>(crc);
  h[1] = static_cast<uint8_t>(crc >> 8);
}

// Builds the header of the single stored file. Packed and unpacked sizes are equal for stored
// data, which is why each size is put twice. The header's length depends on `size` but not on
// `crc`, and WriteArchive relies on that.
std::vector<uint8_t> FileHeaderFor(uint64_t size, uint32_t crc) {
  const char name[] = "payload.bin";
  const uint16_t nameLength = sizeof name - 1;
  // A size beyond 32 bits is split: the low halves stay in the normal fields and the high halves
  // follow in eight extra bytes, announced by the flag. 4096 MiB gives low 0 and high 1, while
  // 1024 MiB still fits without them.
  const bool large = size > 0xFFFFFFFFu;
  std::vector<uint8_t> h = {0, 0, kBlockFile};
  Put2(h, 0x8000 | (large ? kFileLargeSizes : 0));
  // The header's full length: 32 fixed bytes, 8 more for large sizes, and the 11 characters of the
  // name without its terminator, so 43 or 51.
  Put2(h, 32 + (large ? 8 : 0) + nameLength);
  Put4(h, static_cast<uint32_t>(size));
  Put4(h, static_cast<uint32_t>(size));
  h.push_back(2);  // host
  Put4(h, crc);
  Put4(h, 0x58A56A4Fu);
  h.push_back(29);
  h.push_back(kMethodStored);
  Put2(h, nameLength);
  Put4(h, 0x20);
  if (large) {
    Put4(h, static_cast<uint32_t>(size >> 32));
    Put4(h, static_cast<uint32_t>(size >> 32));
  }
  h.insert(h.end(), name, name + nameLength);
  SealHeader(h);
  return h;
}

// Cheap, incompressible-looking bytes that differ from chunk to chunk.
void FillChunk(std::vector<uint8_t>& chunk, uint64_t index) {
  // The multiplier is odd, so different indexes give different starting values, and the same index
  // gives the same bytes again.
  uint64_t x = 0x9E3779B97F4A7C15ull ^ (index + 1) * 0xBF58476D1CE4E5B9ull;
  for (size_t i = 0; i < chunk.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&chunk[i], &x, 8);
  }
}

// Writes marker, main block, file header, payload and end block in that order, then goes back to
// the file header. The payload is produced chunk by chunk, so memory use here does not depend on
// `size`.
bool WriteArchive(const std::string& path, uint64_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  std::fwrite(marker, 1, kMarkerSize, f);
  std::vector<uint8_t> main = {0, 0, kBlockMain};
  Put2(main, 0);
  // 13 is the block's whole length: 2 bytes of CRC, 1 of type, 2 of flags, 2 of length, then the 2
  // and 4 zero bytes below.
  Put2(main, 13);
  Put2(main, 0);
  Put4(main, 0);
  SealHeader(main);
  std::fwrite(main.data(), 1, main.size(), f);

  long headerAt = std::ftell(f);
  // The payload's CRC is not known yet, so a header with CRC 0 holds the place.
  std::vector<uint8_t> header = FileHeaderFor(size, 0);
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<uint8_t> chunk(kChunk);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t done = 0, index = 0; done < size; done += kChunk, ++index) {
    FillChunk(chunk, index);
    size_t n = static_cast<size_t>(size - done < kChunk ? size - done : kChunk);
    crc = Crc32(crc, chunk.data(), n);
    std::fwrite(chunk.data(), 1, n, f);
  }
  std::vector<uint8_t> end = {0, 0, kBlockEnd};
  Put2(end, 0);
  Put2(end, 7);
  SealHeader(end);
  std::fwrite(end.data(), 1, end.size(), f);

  // Same length as the placeholder, so it overwrites exactly those bytes and leaves the payload
  // untouched.
  header = FileHeaderFor(size, ~crc);
  std::fseek(f, headerAt, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), f);
  return std::fclose(f) == 0;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The defaults describe a run that did not happen: exit code -1 is reported as a failure, and zero
// seconds is printed as a speed of 0.0.
struct Figures {
  double extractSeconds = 0;
  long peakKiB = 0;
  int exitCode = -1;
  double copySeconds = 0;
};

// Extracts in a child process; its peak resident size comes back through wait4.
Figures ExtractInChild(const std::string& archive, const std::string& dest) {
  Figures figures;
  // The pipe carries the child's own timing, which leaves out fork and process exit; the exit
  // status has room only for a small code.
  int times[2];
  if (pipe(times) != 0) return figures;
  pid_t child = fork();
  if (child == 0) {
    close(times[0]);
    // RunExtraction gets no destination, so the child moves into the folder first. The archive
    // path must therefore be absolute.
    if (chdir(dest.c_str()) != 0) _exit(100);
    Clock::time_point start = Clock::now();
    RunExtraction(archive.c_str());
    double seconds = Seconds(start);
    if (write(times[1], &seconds, sizeof seconds) != sizeof seconds) _exit(101);
    // _exit skips the flush of stdio buffers inherited from the parent, which could otherwise
    // print the table's heading twice.
    _exit(Errors().exitCode);
  }
  // With the parent's write end closed, the read below sees end of file if the child died before
  // reporting, instead of blocking forever.
  close(times[1]);
  int status = 0;
  struct rusage usage {};
  // Waiting before reading cannot deadlock, because one double fits in the pipe's buffer. wait4
  // reports this child alone, so an earlier, larger run does not hide its peak.
  wait4(child, &status, 0, &usage);
  if (read(times[0], &figures.extractSeconds, sizeof figures.extractSeconds) !=
      sizeof figures.extractSeconds) {
    figures.extractSeconds = 0;
  }
  close(times[0]);
  figures.peakKiB = usage.ru_maxrss;
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

// Runs one size from start to end inside `folder`. Every size uses the same file names, so the
// files are removed before the next one begins.
Figures Measure(const std::string& folder, uint64_t mib) {
  const uint64_t size = mib << 20;
  std::string archive = folder + "/bench.zeb";
  std::string dest = folder + "/out";
  mkdir(dest.c_str(), 0777);
  Figures figures;
  if (!WriteArchive(archive, size)) {
    std::fprintf(stderr, "cannot write %s\n", archive.c_str());
    return figures;
  }
  // Each timed step starts without the previous one's dirty pages waiting to be written.
  sync();
  figures = ExtractInChild(archive, dest);
  struct stat info {};
  // A clean exit code is not enough: the extracted file must exist with the full size, or the run
  // is marked as failed.
  if (stat((dest + "/payload.bin").c_str(), &info) != 0 || static_cast<uint64_t>(info.st_size) != size) {
    std::fprintf(stderr, "extracted file missing or of the wrong size\n");
    figures.exitCode = -1;
  }
  std::remove((dest + "/payload.bin").c_str());

  sync();
  Clock::time_point start = Clock::now();
  // The time includes starting the shell and cp. If cp fails, copySeconds stays 0 and the table
  // shows 0.0.
  std::string copy = "cp '" + archive + "' '" + dest + "/copy.bin'";
  if (std::system(copy.c_str()) == 0) figures.copySeconds = Seconds(start);
  std::remove((dest + "/copy.bin").c_str());
  std::remove(archive.c_str());
  // rmdir removes only an empty folder, so the files have to go first.
  rmdir(dest.c_str());
  return figures;
}

// The data CRC is on the extraction's path for every byte; its own speed bounds the run.
void PrintCrcFigures() {
  std::vector<uint8_t> chunk(kChunk);
  FillChunk(chunk, 7);
  const int rounds = 256;
  Clock::time_point start = Clock::now();
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < rounds; ++i) crc = Crc32(crc, chunk.data(), chunk.size());
  double ours = Seconds(start);
  // 256 rounds over 1 MiB make about 268.4 decimal MB.
  double mb = rounds * static_cast<double>(kChunk) / 1e6;
  std::printf("CRC-32 alone: engine %.1f MB/s", mb / ours);
#ifdef ZEB_HAVE_ZLIB
  start = Clock::now();
  // zlib inverts at the start and end of each call itself, so it begins at 0 and its result is
  // compared with the inverted `crc`.
  uLong z = crc32(0L, Z_NULL, 0);
  for (int i = 0; i < rounds; ++i) z = crc32(z, chunk.data(), static_cast<uInt>(chunk.size()));
  double peer = Seconds(start);
  std::printf(", zlib %.1f MB/s%s", mb / peer, (~crc == z) ? "" : " (MISMATCH)");
#endif
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {64, 1024};

  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char folderTemplate[] = "/tmp/zeb_extract_bench_XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string folder = folderTemplate;

  std::printf("%10s  %14s  %10s  %16s\n", "size", "zeb x (MB/s)", "cp (MB/s)", "peak RSS (KiB)");
  std::vector<Figures> results;
  bool ok = true;
  for (uint64_t mib : sizes) {
    Figures f = Measure(folder, mib);
    results.push_back(f);
    // Sizes are given in MiB but speeds use decimal megabytes: 64 MiB counts as 67.1 MB.
    double mb = static_cast<double>(mib << 20) / 1e6;
    std::printf("%6llu MiB  %14.1f  %10.1f  %16ld%s\n", static_cast<unsigned long long>(mib),
                f.extractSeconds > 0 ? mb / f.extractSeconds : 0.0,
                f.copySeconds > 0 ? mb / f.copySeconds : 0.0, f.peakKiB,
                f.exitCode == 0 ? "" : "  (extraction failed)");
    // A failed size makes the program return 1, but the remaining sizes are still measured.
    ok = ok && f.exitCode == 0;
  }
  rmdir(folder.c_str());
  PrintCrcFigures();
  if (results.size() >= 2) {
    // Compares the first and last sizes as given on the command line, so the verdict makes sense
    // when they are in ascending order. Growth below 1024 KiB counts as flat.
    long growth = results.back().peakKiB - results.front().peakKiB;
    std::printf("peak memory from %llu MiB to %llu MiB: %+ld KiB (%s)\n",
                static_cast<unsigned long long>(sizes.front()),
                static_cast<unsigned long long>(sizes.back()), growth,
                growth < 1024 ? "flat: memory does not grow with the file size"
                              : "GROWS with the file size");
  }
  return ok ? 0 : 1;
}
