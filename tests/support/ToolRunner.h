// Runs the zeb command-line tool as a child process, the same way on every platform: each
// argument reaches the tool as one argument whatever characters it holds, standard input is the
// null device (so the tool never waits for an answer), and stdout and stderr are captured apart.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zebtest {

struct ToolRun {
  int exitCode;     // -1 when the tool could not be started or did not end normally
  std::string out;  // stdout and stderr as written; on Windows the text mode's "\r\n" reads as "\n"
  std::string err;
  std::string outBytes;  // stdout exactly as written, for binary data
};

// The tool's path as this platform's programs spell it.
std::string ToolPath();

// Runs the tool with `arguments` in `folder` (the current folder when empty).
ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {});
// The same for a copy of the tool at `tool` (this platform's spelling), as an installation holds it.
ToolRun RunToolAt(const std::string& tool, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder = {});

// A relative '/'-separated path in the platform's own form ("..\\out" on Windows).
std::string NativeRelative(const std::string& slashPath);

}  // namespace zebtest
