/*
 * Gives each test object its own temporary folder and removes it with the object. The root is kept
 * with '\' separators; Path extends it in that form, and Native turns the result into what the
 * system's file calls accept, which each file helper does before touching the disk. Wide is a
 * separate helper that turns UTF-8 into UTF-16 units.
 */
#include "support/PlatformSandbox.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace zebtest {

namespace fs = std::filesystem;

namespace {

std::string EngineForm(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

PlatformSandbox::PlatformSandbox() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The clock stamp separates test processes and the shared counter separates sandboxes within
    // one process. The remainder keeps the stamp to ten digits at most.
    fs::path candidate = fs::temp_directory_path() / ("zebplat-" + std::to_string(stamp % 1000000007) +
                                                      "-" + std::to_string(counter++));
    std::error_code error;
    // An existing folder makes this return false, so a name already taken leads to another attempt
    // with the next counter value.
    if (fs::create_directory(candidate, error)) {
      root_ = EngineForm(candidate.string());
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// The error_code overloads keep file system failures from throwing out of the destructor.
PlatformSandbox::~PlatformSandbox() {
  std::error_code error;
  // Read-only entries left by a test must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(Native(root_), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(Native(root_), error);
}

std::string PlatformSandbox::Path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "\\" + relative;
}

std::string PlatformSandbox::Native(const std::string& engineName) {
#ifdef _WIN32
  return engineName;
#else
  std::string native = engineName;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
#endif
}

// Binary mode keeps line ends as given. The parent folder must exist already, since opening a file
// does not create it; otherwise this throws.
void PlatformSandbox::WriteText(const std::string& relative, const std::string& content) const {
  std::string path = Native(Path(relative));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::string PlatformSandbox::ReadText(const std::string& relative) const {
  std::string path = Native(Path(relative));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  std::fclose(f);
  return content;
}

bool PlatformSandbox::ExistsNative(const std::string& relative) const {
  std::error_code error;
  return fs::exists(fs::u8path(Native(Path(relative))), error);
}

bool PlatformSandbox::IsFolderNative(const std::string& relative) const {
  std::error_code error;
  return fs::is_directory(fs::u8path(Native(Path(relative))), error);
}

// Expects well-formed UTF-8: the lead byte alone decides the length, and continuation bytes are
// not checked. For E2 82 AC the code grows from 2 to 0x82 to 0x20AC.
std::u16string Wide(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t code;
    size_t length;
    if (c < 0x80) {
      code = c;
      length = 1;
    } else if (c < 0xE0) {
      code = c & 0x1F;
      length = 2;
    } else if (c < 0xF0) {
      code = c & 0x0F;
      length = 3;
    } else {
      code = c & 0x07;
      length = 4;
    }
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += length;
    // Codes above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and
    // 0xDE00. The low half can skip the subtraction because 0x10000 has no bits in the lowest ten.
    if (code > 0xFFFF) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace zebtest
