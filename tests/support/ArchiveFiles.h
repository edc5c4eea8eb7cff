// A temporary folder for tests that write archives to disk; removed with everything in it.
#pragma once

#include <string>

#include "support/BlockWriter.h"

namespace zebtest {

class ArchiveFiles {
 public:
  ArchiveFiles();
  ~ArchiveFiles();
  ArchiveFiles(const ArchiveFiles&) = delete;
  ArchiveFiles& operator=(const ArchiveFiles&) = delete;

  // The folder, without a trailing separator, in the platform's own form.
  const std::string& Folder() const { return folder_; }
  // The full path of `name` inside the folder.
  std::string PathOf(const std::string& name) const;
  // Writes `bytes` as `name` and returns its full path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string folder_;
};

}  // namespace zebtest
