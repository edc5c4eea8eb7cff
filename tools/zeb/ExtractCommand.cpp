// `zeb x` and `zeb t`: the module's extraction run from the command line.
//   zeb x ARCHIVE [DEST [PATTERN...]]   one archive, into DEST (default: the current folder)
//   zeb x -d DEST ARCHIVE...            several archives; patterns with -n
//   zeb x -c ARCHIVE [PATTERN...]       the data of the files taken to standard output
//   zeb t ARCHIVE...                    decode and check, ending with a summary
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveInput.h"
#include "BackgroundWriter.h"
#include "BreakSignals.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "ConsoleText.h"
#include "OutputText.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

struct ExtractArguments {
  std::vector<char*> archives;
  const char* destination = nullptr;
  bool destinationOperand = false;    // the destination came as the operand after the archive
  std::vector<std::string> patterns;  // in the archive's form
  std::vector<const char*> typedPatterns;  // as the user typed them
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
      out->typedPatterns.push_back(pattern);
    } else if (testOnly && std::strcmp(option, "-v") == 0) {
      out->verbose = true;
    } else if (testOnly) {
      PrintText(stderr, "zeb: unknown switch %s\n", option);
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
      PrintText(stderr, "zeb: unknown switch %s\n", option);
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
  if (!out->toStandardOutput && operands.size() > 1) {
    out->destination = operands[next++];
    out->destinationOperand = true;
  }
  for (; next < operands.size(); ++next) {
    out->patterns.push_back(ArchivePath(operands[next]));
    out->typedPatterns.push_back(operands[next]);
  }
  return true;
}

bool FolderExists(const char* path) { return IsDirectoryAttr(ReadAttributes(path, nullptr)); }

// The folder the run extracts into: made with all its parents and made current. `made` tells
// whether it was made here, so that a run that extracts nothing can take it away again. When it
// cannot be, nothing can be created in it: the run ends before it starts.
bool EnterDestination(const ExtractArguments& args, std::string* made) {
  const char* destination = args.destination != nullptr ? args.destination : ".";
  char path[kNameSize];
  FullPathOf(destination, path);
  if (!FolderExists(path)) *made = path;
  MakePath(path, nullptr, false);
  if (SetCurrentFolder(path, nullptr)) return true;
  const std::string shown = EscapeControls(DisplayPath(AnsiToUtf8(destination)));
  const uint32_t attributes = ReadAttributes(path, nullptr);
  if (attributes != kNoAttributes && !IsDirectoryAttr(attributes)) {
    PrintText(stderr, "zeb: Cannot create folder %s: a file of that name is in the way\n", shown.c_str());
    // "zeb x a.zeb notes.txt" asks for an entry more often than for a destination.
    if (args.destinationOperand) {
      PrintText(stderr,
                   "zeb: the operand after the archive is the destination; to extract %s into the "
                   "current folder: zeb x %s . %s (or -n %s)\n",
                   shown.c_str(), EscapeControls(AnsiToUtf8(args.archives[0])).c_str(), shown.c_str(),
                   shown.c_str());
    }
  } else {
    PrintText(stderr, "zeb: Cannot create folder %s, or cannot enter it: check its path and permissions\n",
                 shown.c_str());
  }
  return false;
}

// Each pattern quoted as it was typed: 'docs/*.txt' 'README'.
std::string QuotedPatterns(const std::vector<const char*>& patterns) {
  std::string text;
  for (const char* pattern : patterns) text += (text.empty() ? "'" : " '") + EscapeControls(AnsiToUtf8(pattern)) + "'";
  return text;
}

// What a volume that was not there left undone, and what to do about it.
void PrintMissingVolumes(const ConsoleApp& app, const ExtractionSummary& summary, bool testOnly) {
  for (size_t i = 0; i < app.MissingVolumes().size(); ++i) {
    const bool last = i + 1 == app.MissingVolumes().size();
    if (last && summary.cutShortEntries > 0) {
      PrintText(stderr,
                   "zeb: %s is missing: the entry that continues in it was not %s, and the entries "
                   "after it were not reached; put the volume beside the others\n",
                   app.MissingVolumes()[i].c_str(), testOnly ? "tested" : "extracted");
    } else {
      PrintText(stderr,
                   "zeb: %s is missing: its entries and those after it were not reached; put the "
                   "volume beside the others\n",
                   app.MissingVolumes()[i].c_str());
    }
  }
  if (!app.MissingVolumes().empty()) Errors().RecordCode(kExitOpen);
}

void PrintTestSummary(const ExtractionSummary& summary) {
  if (Errors().exitCode == kExitSuccess) {
    if (!QuietOutput()) PrintText(stdout, "All OK\n");
    return;
  }
  // An entry cut short by a missing volume is told with the volume.
  const uint32_t failed = summary.failedEntries - summary.cutShortEntries;
  if (failed > 0) {
    PrintText(stderr, "zeb: %u of %u entries failed\n", static_cast<unsigned>(failed),
                 static_cast<unsigned>(summary.extractedCount - summary.cutShortEntries));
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
  app.dataOnStandardOutput = args.toStandardOutput;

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
    PutText("zeb: cannot write to standard output\n", stderr);
    return kExitWrite;
  }
  std::string madeFolder;
  if (!testOnly && !args.toStandardOutput && !EnterDestination(args, &madeFolder)) return kExitCreate;
  app.madeFolder = madeFolder;

  ExtractionRequest request;
  request.testOnly = testOnly;
  request.patterns = patterns.data();
  request.patternCount = patterns.size();
  request.dataOutput = args.toStandardOutput ? &standardOutput : nullptr;
  // Files on disk are written on a thread of their own while the next block is decoded; a test
  // writes nothing, and standard output keeps its single writer, whose waits a break can cut.
  // ZEB_DIRECT_WRITES=1 writes them on the run's thread, for comparison.
  std::unique_ptr<BackgroundWriter> writer;
  const char* direct = std::getenv("ZEB_DIRECT_WRITES");
  if (!testOnly && !args.toStandardOutput && !(direct != nullptr && std::strcmp(direct, "1") == 0)) {
    writer.reset(new BackgroundWriter);
    request.fileWriter = writer.get();
  }
  ExtractionRun run(args.password, request);
  ExtractionSummary summary = run.Run(archives.data(), archives.size());
  // While the run still holds the file it was writing: the end of the process removes it, and
  // says so.
  if (summary.failure != kExitSuccess) Errors().FailAndExit(summary.failure);
  if (summary.unrecognisedArchives > 0) LogErrorIfRunning(GetString(kMsgBadArchive));
  // Extraction stays quiet about it: such archives are valid. A test is asked whether the
  // archive is whole.
  if (testOnly && summary.archivesWithoutEnd > 0 && app.MissingVolumes().empty()) PrintNoEndWarning();
  if (summary.extractedCount == 0 || summary.wrongPassword) app.RemoveMadeFolderIfEmpty();
  // Only when the archives could be read through: a wrong password for the names, say, has
  // its own message.
  if (!args.patterns.empty() && summary.matchedEntries == 0 && Errors().exitCode <= kExitWarning &&
      summary.unopenedArchives == 0 && summary.unrecognisedArchives == 0) {
    PrintText(stderr, "zeb: No files matched: %s\n", QuotedPatterns(args.typedPatterns).c_str());
  }

  if (Errors().exitCode == kExitSuccess && app.GetRunState() != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
  if (testOnly) PrintTestSummary(summary);
  PrintMissingVolumes(app, summary, testOnly);
  // Stopped between two entries: the files before are complete, nothing is half written.
  if (BreakSignalled()) {
    PutText("zeb: Interrupted\n", stderr);
    if (Errors().exitCode == kExitWarning) Errors().exitCode = kExitUserBreak;
  }
  return Errors().exitCode;
}

}  // namespace

int ExtractCommand(int argc, char** argv) { return RunFromCommandLine("x", argc, argv, false); }

int TestCommand(int argc, char** argv) { return RunFromCommandLine("t", argc, argv, true); }
