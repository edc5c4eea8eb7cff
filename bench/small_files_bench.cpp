// Extracting many tiny files beside `tar x` of the same tree, in the same run. The per-entry
// costs (creating, naming, finishing a file) dominate here, not the data.
//
//   small_files_bench [COUNT]     (default: 100000)
//
// The archive holds COUNT one-byte stored files in folders of 1000. It is tested and extracted
// in a child process each; the extracted tree is then packed with `tar c`, removed, and
// unpacked again with `tar x` into a fresh folder. The goal is at most twice tar's time.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/BlockFormat.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "platform/Crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

void Put2(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put4(std::vector<uint8_t>& b, uint32_t v) {
  Put2(b, v & 0xFFFF);
  Put2(b, v >> 16);
}

void Seal(std::vector<uint8_t>& h) {
  uint16_t crc = static_cast<uint16_t>(~Crc32(0xFFFFFFFFu, h.data() + 2, h.size() - 2));
  h[0] = static_cast<uint8_t>(crc);
  h[1] = static_cast<uint8_t>(crc >> 8);
}

void AppendEntry(std::vector<uint8_t>& out, const std::string& name, uint8_t byte) {
  const uint32_t crc = ~Crc32(0xFFFFFFFFu, &byte, 1);
  std::vector<uint8_t> h = {0, 0, kBlockFile};
  Put2(h, 0x8000);
  Put2(h, static_cast<uint32_t>(32 + name.size()));
  Put4(h, 1);
  Put4(h, 1);
  h.push_back(2);
  Put4(h, crc);
  Put4(h, 0x58A56A4Fu);
  h.push_back(29);
  h.push_back(kMethodStored);
  Put2(h, static_cast<uint32_t>(name.size()));
  Put4(h, 0x20);
  h.insert(h.end(), name.begin(), name.end());
  Seal(h);
  out.insert(out.end(), h.begin(), h.end());
  out.push_back(byte);
}

bool WriteArchive(const std::string& path, int count) {
  std::vector<uint8_t> bytes(kMarkerSize);
  GetArchiveMarker(bytes.data());
  std::vector<uint8_t> main = {0, 0, kBlockMain};
  Put2(main, 0);
  Put2(main, 13);
  Put2(main, 0);
  Put4(main, 0);
  Seal(main);
  bytes.insert(bytes.end(), main.begin(), main.end());
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "d%03d\\f%06d.txt", i / 1000, i);
    AppendEntry(bytes, name, static_cast<uint8_t>('a' + i % 26));
  }
  std::vector<uint8_t> end = {0, 0, kBlockEnd};
  Put2(end, 0);
  Put2(end, 7);
  Seal(end);
  bytes.insert(bytes.end(), end.begin(), end.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Runs the extraction (or the test) in a child in `folder`; the time includes the child's start.
double RunInChild(const std::string& archive, const std::string& folder, bool testOnly, int* code) {
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(100);
    ExtractionRequest request;
    request.testOnly = testOnly;
    RunExtraction(archive.c_str(), request);
    _exit(Errors().exitCode);
  }
  int status = 0;
  waitpid(child, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return Seconds(start);
}

double Shell(const std::string& command, int* code) {
  sync();
  Clock::time_point start = Clock::now();
  int status = std::system(command.c_str());
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (count <= 0) {
    std::fprintf(stderr, "usage: small_files_bench [COUNT]\n");
    return 2;
  }
  char pattern[] = "/tmp/zeb_small_files_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string archive = folder + "/many.zeb";
  const std::string zebOut = folder + "/zeb_out";
  const std::string tarOut = folder + "/tar_out";
  mkdir(zebOut.c_str(), 0777);
  mkdir(tarOut.c_str(), 0777);
  if (!WriteArchive(archive, count)) {
    std::fprintf(stderr, "cannot write %s\n", archive.c_str());
    return 1;
  }

  int testCode = -1;
  int extractCode = -1;
  int tarCode = -1;
  int setupCode = -1;
  sync();
  double test = RunInChild(archive, zebOut, true, &testCode);
  sync();
  double extract = RunInChild(archive, zebOut, false, &extractCode);
  Shell("cd '" + zebOut + "' && tar cf ../many.tar . && cd .. && rm -rf '" + zebOut + "'", &setupCode);
  double tar = Shell("cd '" + tarOut + "' && tar xf ../many.tar", &tarCode);
  int cleanCode = 0;
  Shell("rm -rf '" + folder + "'", &cleanCode);

  std::printf("%d one-byte files in folders of 1000\n", count);
  std::printf("  zeb t      %8.2f s   (exit %d)\n", test, testCode);
  std::printf("  zeb x      %8.2f s   (exit %d)\n", extract, extractCode);
  std::printf("  tar x      %8.2f s   (exit %d)\n", tar, tarCode);
  if (tar > 0) std::printf("  zeb x / tar x = %.2f (goal: at most 2)\n", extract / tar);
  return testCode == 0 && extractCode == 0 && tarCode == 0 && setupCode == 0 ? 0 : 1;
}
