// The exit codes as the user reads them: the README's table is the code's own table, row for row
// (`zeb --help` prints the same table), so that neither can change without the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/ExitCodeMeanings.h"

namespace {

using Row = std::pair<int, std::string>;

std::string ReadText(std::string path) {
#ifdef _WIN32
  // A Unix path of the build seen from wine, where drive Z: maps the Unix root.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
#endif
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The rows of the Markdown table headed "| code | meaning |", with the backticks of code spans
// taken out (the help prints plain text).
std::vector<Row> ReadmeRows(const std::string& readme) {
  std::vector<Row> rows;
  size_t at = readme.find("\n| code | meaning |\n|---|---|\n");
  if (at == std::string::npos) return rows;
  at = readme.find("|---|---|\n", at) + 10;
  while (at < readme.size() && readme[at] == '|') {
    const size_t end = readme.find('\n', at);
    const std::string line = readme.substr(at, end - at);
    at = end == std::string::npos ? readme.size() : end + 1;
    const size_t middle = line.find(" | ");
    if (line.size() < 4 || middle == std::string::npos || line.compare(line.size() - 2, 2, " |") != 0) {
      rows.push_back({-1, line});  // not a row of two cells: fails the comparison with the line in sight
      continue;
    }
    std::string meaning = line.substr(middle + 3, line.size() - 2 - (middle + 3));
    std::string plain;
    for (char c : meaning) {
      if (c != '`') plain += c;
    }
    rows.push_back({std::atoi(line.c_str() + 1), plain});
  }
  return rows;
}

TEST(ExitCodes, TheReadmeTableIsTheCodesOwnTable) {
  const std::string readme = ReadText(ZEB_README_PATH);
  ASSERT_FALSE(readme.empty()) << "cannot read " << ZEB_README_PATH;
  std::vector<Row> own;
  for (size_t i = 0; i < kExitCodeMeaningCount; ++i) own.push_back({kExitCodeMeanings[i].code, kExitCodeMeanings[i].meaning});
  EXPECT_EQ(ReadmeRows(readme), own);
  // In ascending order, each code once, each with a meaning.
  for (size_t i = 1; i < own.size(); ++i) EXPECT_LT(own[i - 1].first, own[i].first);
  for (const Row& row : own) EXPECT_FALSE(row.second.empty()) << row.first;
}

}  // namespace
