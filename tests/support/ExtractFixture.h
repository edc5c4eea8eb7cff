// A sandbox for extraction tests: a temporary root with a destination folder two levels down
// (so an entry that climbs out would land inside the root, where the test can see it), a
// scripted application, and helpers to run an extraction and read back what it wrote.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "extract/ExtractionRun.h"
#include "support/BlockWriter.h"
#include "support/ScriptedApp.h"

namespace zebtest {

// Relative path ('/'-separated, UTF-8) -> file content, or "<dir>" for a folder.
using Tree = std::map<std::string, std::string>;
constexpr const char* kDirMark = "<dir>";

class ExtractFixture : public ::testing::Test {
 public:
  static Tree TreeOf(const std::filesystem::path& folder);
  static std::string ReadFile(const std::filesystem::path& path);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes an archive next to (not inside) the destination; returns its full path.
  std::string WriteArchive(const Bytes& bytes, const std::string& name = "test.zeb");
  // Runs the extraction into the destination and returns the exit code the main flow would end
  // with (a break with no code recorded becomes 255). A failure that ends the run ends the
  // process with its code, as the module's top does.
  int Extract(const std::string& archivePath, const ExtractionRequest& request = {});
  // Writes a file inside the destination (creating its folders).
  void PutFile(const std::string& relative, const std::string& content);

  Tree DestTree() const { return TreeOf(dest); }
  // Everything under the root except the destination's own contents and the archives: must stay
  // empty apart from the folders leading to the destination.
  Tree OutsideTree() const;
  // A root whose path depends only on the test's name, so that a death test's child process (a
  // fresh run of the test on Windows) works in the very folder its parent inspects afterwards.
  bool stableRoot = false;

  ScriptedApp app;
  std::filesystem::path root;
  std::filesystem::path dest;
  std::filesystem::path archives;

 private:
  std::filesystem::path savedCwd_;
  std::set<std::string> writtenArchives_;
};

}  // namespace zebtest
