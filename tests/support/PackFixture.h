// A sandbox for maker tests: a source folder to pack from, the archives folder to pack into and
// the extraction destination of ExtractFixture to unpack the result again.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/BlockFormat.h"
#include "pack/PackLog.h"
#include "pack/PackRun.h"
#include "support/ExtractFixture.h"

namespace zebtest {

class CapturedPackLog : public PackLog {
 public:
  void Error(const char* text) override {
    OneCall call(*this);
    errors.push_back(text);
  }
  void Note(const char* text) override {
    OneCall call(*this);
    notes.push_back(text);
  }
  void Progress(uint64_t, uint64_t, const char* name) override {
    OneCall call(*this);
    ++progressCalls;
    if (progressNames.empty() || progressNames.back() != name) progressNames.push_back(name);
  }

  // A break request, as Ctrl+C makes one: set by a test, and from then on the run's answer.
  bool Cancelled() override {
    OneCall call(*this);
    return stopRequested;
  }

  // Empty again, for the next run of a test.
  void Clear() {
    errors.clear();
    notes.clear();
    stopRequested = false;
    progressCalls = 0;
    progressNames.clear();
    overlaps = 0;
  }

  std::vector<std::string> errors;
  std::vector<std::string> notes;
  // Set on the writing thread (a test's write hook) while the workers ask for it.
  std::atomic<bool> stopRequested{false};
  int progressCalls = 0;
  std::vector<std::string> progressNames;  // each name once per run of calls
  // Calls that began while another thread was inside the log, which the maker must never allow;
  // a test sets `lingerMicros` to keep each call inside longer, so that no overlap goes unseen.
  std::atomic<int> overlaps{0};
  int lingerMicros = 0;

 private:
  class OneCall {
   public:
    explicit OneCall(CapturedPackLog& log) : log_(log) {
      if (log_.inside_.fetch_add(1) > 0) ++log_.overlaps;
      if (log_.lingerMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(log_.lingerMicros));
    }
    ~OneCall() { log_.inside_.fetch_sub(1); }

   private:
    CapturedPackLog& log_;
  };
  std::atomic<int> inside_{0};
};

// The options of one maker run as a copyable value (PackOptions holds a password and is not).
struct PackSettings {
  int level = 0;
  bool keepArchiveLevel = false;  // no -m: an archive added to keeps its level
  bool solid = false;
  bool recurse = true;
  bool followLinks = false;
  std::string password;
  bool encryptHeaders = false;
  std::string commentFile;  // relative to the source folder
  uint64_t volumeSize = 0;
  bool oldNaming = false;
  bool overwrite = false;   // -ow: an archive under the name is made anew, not added to
  std::string module;       // full path
  bool ppmAlways = false;   // -mp
  bool ppmNever = false;    // -mp-
  int ppmOrder = 0;         // the maker's choice
  uint32_t ppmMegabytes = 64;
  unsigned threads = 0;     // -mt; 0: one per processor
  uint64_t solidGroupBytes = PackOptions::kDefaultSolidGroupBytes;  // -s=SIZE; 0: -s=1
};

class PackFixture : public ExtractFixture {
 public:
  // The tree under `folder` like TreeOf, reading files by their 16-bit names where the system
  // has them, so names outside the ANSI code page read back too.
  static Tree TreeAt(const std::filesystem::path& folder);
  static std::string ReadWide(const std::filesystem::path& path);
  static void WriteWide(const std::filesystem::path& path, const std::string& bytes);
  // Creates files ("<dir>" for folders) under `folder`; names are '/'-separated UTF-8.
  static void MakeTreeAt(const std::filesystem::path& folder, const Tree& tree);

 protected:
  void SetUp() override;

  // Creates files ("<dir>" for folders) under the source folder; names are '/'-separated UTF-8.
  void MakeSource(const Tree& tree);
  // Packs `inputs` (as typed in the source folder) into archives/`archiveName`; returns the
  // run's exit code. The current folder is the source folder meanwhile.
  int Pack(const PackSettings& settings, const std::string& archiveName,
           const std::vector<std::string>& inputs, PackSummary* summary = nullptr);
  std::string ArchivePath(const std::string& name) const { return (archives / name).string(); }
  // Every file and folder block of the archive (not following volumes), read by the reader.
  // `broken` receives whether any header failed its checks.
  std::vector<FileHeader> ReadHeaders(const std::string& path, const std::string& password = "",
                                      bool* broken = nullptr);
  // Files in the archives folder, sorted.
  std::vector<std::string> ArchiveFolder() const;
  Tree Extracted() const { return TreeAt(dest); }

  CapturedPackLog packLog;
  std::filesystem::path source;
};

std::string RandomBytes(size_t size, uint32_t seed);
// Text that compresses well but is not trivially repetitive.
std::string CompressibleText(size_t size, uint32_t seed);

}  // namespace zebtest
