#include "support/ExtractFixture.h"

#include <cstdio>
#include <random>

#include "host/Application.h"
#include "host/ErrorReporter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zebtest {

namespace {

// The test program's own path: two builds running the same test at once must not share a root.
std::string ProgramPath() {
  // Zero-filled and read one byte short, so the text stays terminated even when cut off; a failed
  // lookup gives an empty string.
  char path[4096] = {};
#ifdef _WIN32
  GetModuleFileNameA(nullptr, path, sizeof path - 1);
#else
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) path[n] = 0;
#endif
  return path;
}

// Paths may hold characters the ANSI code page cannot show: open them by their wide form there.
FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace

void ExtractFixture::SetUp() {
  // Read only here, so a test class has to set stableRoot before SetUp runs, for example in its
  // constructor.
  if (stableRoot) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    size_t where = std::hash<std::string>()(ProgramPath()) % 1000000;
    root = fs::temp_directory_path() / ("zeb_death_" + name + "_" + std::to_string(where));
    std::error_code ignored;
    // The path is the same on each run, so leftovers of an earlier one must go first.
    fs::remove_all(root, ignored);
  } else {
    std::random_device seed;
    std::mt19937_64 random(seed());
    root = fs::temp_directory_path() / ("zeb_extract_" + std::to_string(random() % 1000000000ull));
  }
  dest = root / "level1" / "level2" / "dest";
  archives = root / "archives";
  fs::create_directories(dest);
  fs::create_directories(archives);
  savedCwd_ = fs::current_path();
  Errors().Reset();
}

void ExtractFixture::TearDown() {
  std::error_code ignored;
  // Must precede the removal: Windows does not delete a folder that is the current directory.
  fs::current_path(savedCwd_, ignored);
  // Read-only files left by a test must not keep the folder alive. A failed step ends the walk:
  // an iterator that cannot advance (Wine lists some names it cannot open) would spin forever.
  std::error_code step;
  for (auto it = fs::recursive_directory_iterator(root, step);
       !step && it != fs::recursive_directory_iterator(); it.increment(step)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root, ignored);
}

std::string ExtractFixture::WriteArchive(const Bytes& bytes, const std::string& name) {
  fs::path path = archives / name;
  // Has to match the key TreeOf produces for this file, relative to the root and with '/', or
  // OutsideTree would report the archive.
  writtenArchives_.insert("archives/" + name);
  FILE* f = OpenFile(path, "wb");
  EXPECT_NE(f, nullptr);
  // EXPECT_NE records the failure but does not stop the function, so the null handle needs its own
  // exit.
  if (f == nullptr) return path.string();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path.string();
}

int ExtractFixture::Extract(const std::string& archivePath, const ExtractionRequest& request) {
  fs::current_path(dest);
  const ExtractionSummary summary = RunExtraction(archivePath.c_str(), request);
  // As the module's top does: a failure that ended the run ends the process with its code.
  if (summary.failure != 0) Errors().FailAndExit(summary.failure);
  fs::current_path(savedCwd_);
  int code = Errors().exitCode;
  if (code == 0 && App().GetRunState() != kRunning) code = 255;
  return code;
}

void ExtractFixture::PutFile(const std::string& relative, const std::string& content) {
  // `relative` is UTF-8, the same form as the keys of a Tree.
  fs::path path = dest / fs::u8path(relative);
  fs::create_directories(path.parent_path());
  FILE* f = OpenFile(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::string ExtractFixture::ReadFile(const fs::path& path) {
  std::string out;
  FILE* f = OpenFile(path, "rb");
  // A marker instead of an empty string, so a file that cannot be opened does not look like an
  // empty one.
  if (f == nullptr) return "<unreadable>";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

Tree ExtractFixture::TreeOf(const fs::path& folder) {
  Tree tree;
  std::error_code step;  // a failed step ends the walk instead of repeating it forever
  for (auto it = fs::recursive_directory_iterator(folder, step);
       !step && it != fs::recursive_directory_iterator(); it.increment(step)) {
    std::string relative = fs::relative(it->path(), folder).generic_u8string();
    tree[relative] = it->is_directory() ? kDirMark : ReadFile(it->path());
  }
  return tree;
}

Tree ExtractFixture::OutsideTree() const {
  Tree tree = TreeOf(root);
  for (auto it = tree.begin(); it != tree.end();) {
    const std::string& name = it->first;
    // The rfind at position 0 is a prefix test. "level1/level2/dest/a.txt" is dropped, while
    // "level1/a.txt", written by an entry that climbed out, stays and is reported.
    bool expected = name == "level1" || name == "level1/level2" || name == "level1/level2/dest" ||
                    name.rfind("level1/level2/dest/", 0) == 0 || name == "archives" ||
                    writtenArchives_.count(name) != 0;
    it = expected ? tree.erase(it) : std::next(it);
  }
  return tree;
}

}  // namespace zebtest
