/*
 * Creates a uniquely named folder under the system's temporary directory, writes test files into
 * it and deletes it with its contents on destruction. Failures to create or write throw, so a test
 * can't go on with incomplete input.
 */
#include "support/ArchiveFiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace zebtest {

namespace fs = std::filesystem;

ArchiveFiles::ArchiveFiles() {
  // Shared by all instances, so names within one process differ even when the clock stamp repeats.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("zebarc-" + std::to_string(stamp % 1000000007) + "-" +
                          std::to_string(counter++));
    std::error_code error;
    // False also means the name is already taken; the next attempt uses a new number.
    if (fs::create_directory(candidate, error)) {
      folder_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

ArchiveFiles::~ArchiveFiles() {
  // Receives any removal error, which keeps the destructor from throwing.
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::string ArchiveFiles::PathOf(const std::string& name) const {
  return (fs::path(folder_) / name).string();
}

std::string ArchiveFiles::Write(const std::string& name, const Bytes& bytes) const {
  std::string path = PathOf(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (written != bytes.size()) throw std::runtime_error("short write " + path);
  return path;
}

}  // namespace zebtest
