// `zeb x` and `zeb t`: the module's extraction run from the command line.
//   zeb x ARCHIVE [DEST [PATTERN...]]   one archive, into DEST (default: the current folder)
//   zeb x -d DEST ARCHIVE...            several archives; patterns with -n
//   zeb x -c ARCHIVE [PATTERN...]       the data of the files taken to standard output
//   zeb t ARCHIVE...                    decode and check, ending with a summary
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <filesystem>

#include "ArchiveInput.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "OutputText.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMsgFolderNotAccessible = 130;

struct ExtractArguments {
  std::vector<char*> archives;
  const char* destination = nullptr;
  std::vector<std::string> patterns;  // in the archive's form
  Password password;
  bool overwriteAll = false;
  bool skipExisting = false;
  bool assumeYes = false;
  bool toStandardOutput = false;
  bool verbose = false;
};

bool ParseArguments(int argc, char** argv, bool testOnly, ExtractArguments* out) {
  CommandLine line(argc, argv);
  bool destinationSwitch = false;
  while (char* option = line.NextSwitch()) {
    SwitchResult password = TakePasswordSwitch(line, option, out->password);
    if (password == SwitchResult::Bad) return false;
    if (password == SwitchResult::Taken) continue;
    if (std::strncmp(option, "-n", 2) == 0) {
      const char* pattern = line.Value(2);
      if (pattern == nullptr) return false;
      out->patterns.push_back(ArchivePath(pattern));
    } else if (testOnly && std::strcmp(option, "-v") == 0) {
      out->verbose = true;
    } else if (testOnly) {
      std::fprintf(stderr, "zeb: unknown switch %s\n", option);
      return false;
    } else if (std::strcmp(option, "-o+") == 0) {
      out->overwriteAll = true;
    } else if (std::strcmp(option, "-o-") == 0) {
      out->skipExisting = true;
    } else if (std::strcmp(option, "-y") == 0) {
      out->assumeYes = true;
    } else if (std::strcmp(option, "-c") == 0 || std::strcmp(option, "-so") == 0) {
      out->toStandardOutput = true;
    } else if (std::strncmp(option, "-d", 2) == 0) {
      out->destination = line.Value(2);
      if (out->destination == nullptr) return false;
      destinationSwitch = true;
    } else {
      std::fprintf(stderr, "zeb: unknown switch %s\n", option);
      return false;
    }
  }
  const std::vector<char*>& operands = line.Operands();
  if (operands.empty()) return false;
  if (testOnly || destinationSwitch) {
    // Every operand is an archive.
    if (destinationSwitch && out->toStandardOutput) return false;
    out->archives = operands;
    return true;
  }
  out->archives.push_back(operands[0]);
  size_t next = 1;
  // Standard output takes no destination: the operands after the archive are patterns.
  if (!out->toStandardOutput && operands.size() > 1) out->destination = operands[next++];
  for (; next < operands.size(); ++next) out->patterns.push_back(ArchivePath(operands[next]));
  return true;
}

bool FolderExists(const char* path) { return IsDirectoryAttr(ReadAttributes(path, nullptr)); }

// The folder the run extracts into: made with all its parents and made current. `made` tells
// whether it was made here, so that a run that extracts nothing can take it away again.
bool EnterDestination(const char* destination, std::string* made) {
  char path[kNameSize];
  FullPathOf(destination, path);
  if (!FolderExists(path)) *made = path;
  MakePath(path, nullptr, false);
  if (SetCurrentFolder(path, nullptr)) return true;
  LogError("\"%s\": %s", destination, GetString(kMsgFolderNotAccessible));
  Errors().RecordCode(kExitWarning);
  return false;
}

// Removes `folder` when it holds nothing but empty folders (links are never followed).
bool PruneEmptyFolders(const fs::path& folder) {
  std::error_code error;
  bool empty = true;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const bool isFolder = it->is_directory(error) && !it->is_symlink(error);
    if (!isFolder || !PruneEmptyFolders(it->path())) empty = false;
  }
  return !error && empty && fs::remove(folder, error);
}

// Takes away the destination the run made when nothing is left in it (a wrong password, no
// match): only when this run made it, so that nothing the user had is touched. Parents made on
// the way stay, as mkdir -p would leave them.
void RemoveIfEmpty(const std::string& folder) {
  if (folder.empty()) return;
  // The run's current folder cannot be removed everywhere: step out of it first.
  char parent[kNameSize];
  StrCopyN(parent, folder.c_str(), kNameSize - 1);
  parent[kNameSize - 1] = 0;
  *NamePart(parent) = 0;
  if (parent[0] == 0 || !SetCurrentFolder(parent, nullptr)) return;
  PruneEmptyFolders(fs::u8path(DisplayPath(AnsiToUtf8(folder.c_str()))));
}

void PrintTestSummary(const ExtractionSummary& summary) {
  if (Errors().exitCode == kExitSuccess) {
    if (!QuietOutput()) std::printf("All OK\n");
    return;
  }
  if (summary.failedEntries > 0) {
    std::fprintf(stderr, "zeb: %u of %u entries failed\n", static_cast<unsigned>(summary.failedEntries),
                 static_cast<unsigned>(summary.extractedCount));
  }
}

int RunFromCommandLine(const char* name, int argc, char** argv, bool testOnly) {
  ExtractArguments args;
  if (!ParseArguments(argc, argv, testOnly, &args)) return UsageError(name);

  std::vector<std::string> starts;
  int code = kExitSuccess;
  if (!ResolveArchives(args.archives, &starts, &code)) return code;

  ConsoleApp app;
  app.overwriteAll = args.overwriteAll;
  app.skipExisting = args.skipExisting;
  app.assumeYes = args.assumeYes;
  app.hidePlainLines = args.toStandardOutput || (testOnly && !args.verbose);

  // The archive paths must survive the change of the current folder.
  std::vector<std::string> fullPaths;
  for (const std::string& start : starts) {
    char full[kNameSize];
    FullPathOf(start.c_str(), full);
    fullPaths.push_back(full);
  }
  std::vector<const char*> archives;
  for (const std::string& path : fullPaths) archives.push_back(path.c_str());
  std::vector<const char*> patterns;
  for (const std::string& pattern : args.patterns) patterns.push_back(pattern.c_str());

  DiskFile standardOutput;
  if (args.toStandardOutput && !standardOutput.OpenStandardOutput("standard output")) {
    std::fputs("zeb: cannot write to standard output\n", stderr);
    return kExitWrite;
  }
  std::string madeFolder;
  if (!testOnly && !args.toStandardOutput &&
      !EnterDestination(args.destination != nullptr ? args.destination : ".", &madeFolder)) {
    return Errors().exitCode;
  }

  ExtractionRequest request;
  request.password = &args.password;
  request.testOnly = testOnly;
  request.patterns = patterns.data();
  request.patternCount = patterns.size();
  request.dataOutput = args.toStandardOutput ? &standardOutput : nullptr;
  ExtractionSummary summary = RunExtraction(archives.data(), archives.size(), request);
  if (summary.unrecognisedArchives > 0) LogErrorIfRunning(GetString(kMsgBadArchive));
  // Extraction stays quiet about it: such archives are valid. A test is asked whether the
  // archive is whole.
  if (testOnly && summary.archivesWithoutEnd > 0) PrintNoEndWarning();
  if (summary.extractedCount == 0 || summary.wrongPassword) RemoveIfEmpty(madeFolder);

  if (Errors().exitCode == kExitSuccess && app.GetRunState() != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
  if (testOnly) PrintTestSummary(summary);
  return Errors().exitCode;
}

}  // namespace

int ExtractCommand(int argc, char** argv) { return RunFromCommandLine("x", argc, argv, false); }

int TestCommand(int argc, char** argv) { return RunFromCommandLine("t", argc, argv, true); }
