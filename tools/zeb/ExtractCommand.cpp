// `zeb x` and `zeb t`: the module's extraction run from the command line.
#include <cstdio>
#include <cstring>

#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "OutputText.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

constexpr int kMsgFolderNotAccessible = 130;

struct ExtractArguments {
  const char* archive = nullptr;
  const char* destination = nullptr;
  Password password;
  bool overwriteAll = false;
  bool skipExisting = false;
  bool assumeYes = false;
};

bool ParseArguments(int argc, char** argv, bool withDestination, ExtractArguments* out) {
  CommandLine line(argc, argv);
  while (char* option = line.NextSwitch()) {
    SwitchResult password = TakePasswordSwitch(line, option, out->password);
    if (password == SwitchResult::Bad) return false;
    if (password == SwitchResult::Taken) continue;
    if (withDestination && std::strcmp(option, "-o+") == 0) {
      out->overwriteAll = true;
    } else if (withDestination && std::strcmp(option, "-o-") == 0) {
      out->skipExisting = true;
    } else if (withDestination && std::strcmp(option, "-y") == 0) {
      out->assumeYes = true;
    } else {
      return false;
    }
  }
  const std::vector<char*>& operands = line.Operands();
  if (operands.empty() || operands.size() > (withDestination ? 2u : 1u)) return false;
  out->archive = operands[0];
  if (operands.size() > 1) out->destination = operands[1];
  return true;
}

// The folder the run extracts into: made with all its parents and made current.
bool EnterDestination(const char* destination) {
  char path[kNameSize];
  FullPathOf(destination, path);
  MakePath(path, nullptr, false);
  if (SetCurrentFolder(path, nullptr)) return true;
  LogError("\"%s\": %s", destination, GetString(kMsgFolderNotAccessible));
  Errors().RecordCode(kExitWarning);
  return false;
}

int RunFromCommandLine(const char* name, int argc, char** argv, bool testOnly) {
  ExtractArguments args;
  if (!ParseArguments(argc, argv, !testOnly, &args)) return UsageError(name);

  ConsoleApp app;
  app.overwriteAll = args.overwriteAll;
  app.skipExisting = args.skipExisting;
  app.assumeYes = args.assumeYes;

  // The archive path must survive the change of the current folder.
  char archive[kNameSize];
  FullPathOf(args.archive, archive);
  if (!testOnly && !EnterDestination(args.destination != nullptr ? args.destination : ".")) {
    return Errors().exitCode;
  }

  ExtractionRequest request;
  request.password = &args.password;
  request.testOnly = testOnly;
  ExtractionSummary summary = RunExtraction(archive, request);
  if (summary.unrecognisedArchives > 0) LogErrorIfRunning(GetString(kMsgBadArchive));
  // Extraction stays quiet about it: such archives are valid. A test is asked whether the
  // archive is whole.
  if (testOnly && summary.archivesWithoutEnd > 0) PrintNoEndWarning();

  if (Errors().exitCode == kExitSuccess && app.GetRunState() != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
  return Errors().exitCode;
}

}  // namespace

int ExtractCommand(int argc, char** argv) { return RunFromCommandLine("x", argc, argv, false); }

int TestCommand(int argc, char** argv) { return RunFromCommandLine("t", argc, argv, true); }
