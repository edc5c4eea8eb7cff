// Runs the zeb command-line tool as a child process, the same way on every platform: each
// argument reaches the tool as one argument whatever characters it holds, standard input is the
// null device (so the tool never waits for an answer), and stdout and stderr are captured apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zebtest {

struct ToolRun {
  int exitCode;     // -1 when the tool could not be started or did not end normally
  std::string out;  // stdout and stderr as written; on Windows the text mode's "\r\n" reads as "\n"
  std::string err;
  std::string outBytes;  // stdout exactly as written, for binary data
};

// How the tool is started, beyond its arguments and folder.
struct ToolSetup {
  // Variables set for the tool alone (name, value).
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard output is a pipe whose reader has already closed it (ToolRun::out stays empty).
  bool closedOutputPipe = false;
  // POSIX only: the largest file the tool may write (RLIMIT_FSIZE), which stops its writes as a
  // full disk would; 0 for none.
  uint64_t fileSizeLimit = 0;
};

// The tool's path as this platform's programs spell it.
std::string ToolPath();

// Runs the tool with `arguments` in `folder` (the current folder when empty).
ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
                const ToolSetup& setup = {});
// The same for a copy of the tool at `tool` (this platform's spelling), as an installation holds it.
ToolRun RunToolAt(const std::string& tool, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder = {}, const ToolSetup& setup = {});

// A relative '/'-separated path in the platform's own form ("..\\out" on Windows).
std::string NativeRelative(const std::string& slashPath);

}  // namespace zebtest
