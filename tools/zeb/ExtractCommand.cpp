// `zeb x` and `zeb t`: the module's extraction run from the command line.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "ConsoleApp.h"
#include "crypt/KeyDerivation.h"
#include "host/ErrorReporter.h"
#include "extract/ExtractionRun.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

constexpr int kMsgFolderNotAccessible = 130;

struct ExtractArguments {
  const char* archive = nullptr;
  const char* destination = nullptr;
  char password[kPasswordSize] = {};
  bool overwriteAll = false;
  bool skipExisting = false;
  bool assumeYes = false;

  ~ExtractArguments() { SecureWipe(password, sizeof password); }
};

// Takes the password out of the argument vector, so it does not stay readable in the process's
// argument list longer than needed.
void TakePassword(char* argument, ExtractArguments* out) {
  StrCopyN(out->password, argument, sizeof out->password - 1);
  out->password[sizeof out->password - 1] = 0;
  SecureWipe(argument, std::strlen(argument));
}

bool ParseArguments(int argc, char** argv, bool withDestination, ExtractArguments* out) {
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "-p") == 0 && i + 1 < argc) {
      TakePassword(argv[++i], out);
    } else if (std::strncmp(option, "-p", 2) == 0 && option[2] != 0) {
      TakePassword(argv[i] + 2, out);
    } else if (withDestination && std::strcmp(option, "-o+") == 0) {
      out->overwriteAll = true;
    } else if (withDestination && std::strcmp(option, "-o-") == 0) {
      out->skipExisting = true;
    } else if (withDestination && std::strcmp(option, "-y") == 0) {
      out->assumeYes = true;
    } else {
      return false;
    }
  }
  if (i >= argc) return false;
  out->archive = argv[i++];
  if (withDestination && i < argc) out->destination = argv[i++];
  return i == argc;
}

// The folder the run extracts into: made with all its parents and made current.
bool EnterDestination(const char* destination) {
  char path[kNameSize];
  FullPathOf(destination, path);
  MakePath(path, nullptr, false);
  if (SetCurrentFolder(path, nullptr)) return true;
  LogError("\"%s\"\n%s", destination, GetString(kMsgFolderNotAccessible));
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
  request.password = args.password;
  request.testOnly = testOnly;
  ExtractionSummary summary = RunExtraction(archive, request);
  if (summary.unrecognisedArchives > 0) LogErrorIfRunning(GetString(kMsgBadArchive));

  if (Errors().exitCode == kExitSuccess && app.GetRunState() != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
  return Errors().exitCode;
}

}  // namespace

int ExtractCommand(int argc, char** argv) { return RunFromCommandLine("x", argc, argv, false); }

int TestCommand(int argc, char** argv) { return RunFromCommandLine("t", argc, argv, true); }
