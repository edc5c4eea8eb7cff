/*
 * Writes source trees to disk, runs the maker on them inside the test process, and reads the
 * outcome back as a folder tree or as block headers. MakeTreeAt and TreeAt convert between a Tree
 * and a folder in opposite directions, so a test can compare what it packed with what was
 * extracted. SetUp creates the source folder that Pack later enters.
 */
#include "support/PackFixture.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "archive/Archive.h"
#include "extract/RunPasswords.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;

namespace zebtest {

void PackFixture::SetUp() {
  // The base class goes first, since the source folder is created under its root.
  ExtractFixture::SetUp();
  source = root / "source";
  fs::create_directories(source);
}

void PackFixture::MakeSource(const Tree& tree) { MakeTreeAt(source, tree); }

void PackFixture::MakeTreeAt(const fs::path& folder, const Tree& tree) {
  for (const auto& [name, content] : tree) {
    fs::path path = folder / fs::u8path(name);
    if (content == kDirMark) {
      fs::create_directories(path);
      continue;
    }
    // Parents need no entry of their own: "a/b.txt" alone also makes the folder "a", which TreeAt
    // then reports as a separate kDirMark entry.
    fs::create_directories(path.parent_path());
    WriteWide(path, content);
  }
}

namespace {

// Windows paths hold 16-bit characters, hence _wfopen; binary mode keeps line ends in the content
// unchanged.
FILE* OpenWide(const fs::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

}  // namespace

std::string PackFixture::ReadWide(const fs::path& path) {
  std::string out;
  FILE* f = OpenWide(path, false);
  // A marker instead of an empty string, so that an unreadable file cannot pass for an empty one
  // in a comparison.
  if (f == nullptr) return "<unreadable>";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

void PackFixture::WriteWide(const fs::path& path, const std::string& bytes) {
  FILE* f = OpenWide(path, true);
  ASSERT_NE(f, nullptr) << path.u8string();
  // For empty content the "wb" open has already created the file.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

Tree PackFixture::TreeAt(const fs::path& folder) {
  Tree tree;
  std::error_code ignored;
  // With an error code the iterator becomes the end iterator on failure, so a missing folder gives
  // an empty tree instead of an exception.
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    std::string relative = fs::relative(it->path(), folder).generic_u8string();
    tree[relative] = it->is_directory() ? kDirMark : ReadWide(it->path());
  }
  return tree;
}

int PackFixture::Pack(const PackSettings& settings, const std::string& archiveName,
                      const std::vector<std::string>& inputs, PackSummary* summary) {
  PackOptions options;
  options.level = settings.level;
  options.keepArchiveLevel = settings.keepArchiveLevel;
  options.solid = settings.solid;
  options.recurse = settings.recurse;
  options.followLinks = settings.followLinks;
  options.password.Set(settings.password.c_str());
  options.encryptHeaders = settings.encryptHeaders;
  // This points into `settings`, which therefore has to outlive the CreateArchive call; nullptr
  // stands for no comment file.
  options.commentFile = settings.commentFile.empty() ? nullptr : settings.commentFile.c_str();
  options.volumeSize = settings.volumeSize;
  options.oldNaming = settings.oldNaming;
  options.overwrite = settings.overwrite;
  options.modulePath = settings.module.empty() ? nullptr : settings.module.c_str();
  options.ppmAlways = settings.ppmAlways;
  options.ppmNever = settings.ppmNever;
  options.ppmOrder = settings.ppmOrder;
  options.ppmMegabytes = settings.ppmMegabytes;
  options.threads = settings.threads;
  options.solidGroupBytes = settings.solidGroupBytes;

  std::vector<const char*> names;
  for (const std::string& input : inputs) names.push_back(input.c_str());
  fs::path saved = fs::current_path();
  // The current folder belongs to the whole process, so it is put back once the run returns.
  fs::current_path(source);
  std::string archive = ArchivePath(archiveName);
  int code = CreateArchive(options, archive.c_str(), names.data(), names.size(), packLog, summary);
  fs::current_path(saved);
  return code;
}

std::vector<FileHeader> PackFixture::ReadHeaders(const std::string& path,
                                                 const std::string& password, bool* broken) {
  std::vector<FileHeader> headers;
  Password known;
  known.Set(password.c_str());
  RunPasswords passwords(known);
  Archive archive(&passwords);
  // A failed open fails the test but lets it go on, with an empty list and `broken` left as the
  // caller had it.
  if (!archive.Open(path.c_str())) {
    ADD_FAILURE() << "cannot open " << path;
    return headers;
  }
  while (archive.ReadBlock() > 0) {
    if (archive.BlockType() == kBlockEnd) break;
    if (archive.BlockType() == kBlockFile) headers.push_back(archive.FileBlock());
    archive.SkipToNextBlock();
  }
  if (broken != nullptr) *broken = archive.BrokenHeader();
  archive.Close();
  return headers;
}

std::vector<std::string> PackFixture::ArchiveFolder() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(archives)) {
    names.push_back(entry.path().filename().u8string());
  }
  // The order in which directory_iterator yields entries is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

// The standard fixes the mt19937 sequence, so a size and seed give the same bytes on every
// platform.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

std::string CompressibleText(size_t size, uint32_t seed) {
  static const char* const words[] = {"archive ", "volume ", "header ", "block ",  "entry ",
                                      "salt ",    "window ", "folder ", "\n",      "setup ",
                                      "kolbix ",  "data ",   "stream ", "packed ", "name "};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += words[random() % (sizeof(words) / sizeof(words[0]))];
  out.resize(size);
  return out;
}

}  // namespace zebtest
