#include "support/PackFixture.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "archive/Archive.h"
#include "extract/ExtractOptions.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;

namespace zebtest {

void PackFixture::SetUp() {
  ExtractFixture::SetUp();
  source = root / "source";
  fs::create_directories(source);
}

void PackFixture::MakeSource(const Tree& tree) {
  for (const auto& [name, content] : tree) {
    fs::path path = source / fs::u8path(name);
    if (content == kDirMark) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
}

int PackFixture::Pack(const PackSettings& settings, const std::string& archiveName,
                      const std::vector<std::string>& inputs, PackSummary* summary) {
  PackOptions options;
  options.level = settings.level;
  options.solid = settings.solid;
  options.recurse = settings.recurse;
  StrCopyN(options.password, settings.password.c_str(), kPasswordSize - 1);
  options.encryptHeaders = settings.encryptHeaders;
  options.commentFile = settings.commentFile.empty() ? nullptr : settings.commentFile.c_str();
  options.volumeSize = settings.volumeSize;
  options.oldNaming = settings.oldNaming;
  options.modulePath = settings.module.empty() ? nullptr : settings.module.c_str();

  std::vector<const char*> names;
  for (const std::string& input : inputs) names.push_back(input.c_str());
  fs::path saved = fs::current_path();
  fs::current_path(source);
  std::string archive = ArchivePath(archiveName);
  int code = CreateArchive(options, archive.c_str(), names.data(), names.size(), packLog, summary);
  fs::current_path(saved);
  return code;
}

std::vector<FileHeader> PackFixture::ReadHeaders(const std::string& path,
                                                 const std::string& password, bool* broken) {
  std::vector<FileHeader> headers;
  ExtractOptions options;
  StrCopyN(options.password, password.c_str(), kPasswordSize - 1);
  Archive archive(&options);
  if (!archive.Open(path.c_str())) {
    ADD_FAILURE() << "cannot open " << path;
    return headers;
  }
  while (archive.ReadBlock() > 0) {
    if (archive.lastBlockType == kBlockEnd) break;
    if (archive.lastBlockType == kBlockFile) headers.push_back(archive.fileHeader);
    archive.SkipToNextBlock();
  }
  if (broken != nullptr) *broken = archive.brokenHeader;
  archive.Close();
  return headers;
}

std::vector<std::string> PackFixture::ArchiveFolder() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(archives)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
