// zeb: lists, tests, extracts and creates archives from the command line.
#include <cstdio>
#include <cstring>

#include "BreakSignals.h"
#include "Commands.h"
#include "HelpText.h"
#include "StandardOutput.h"
#include "host/ErrorReporter.h"
#include "platform/Strings.h"

namespace {

const ToolCommand kCommands[] = {
    {"l", ListCommand}, {"x", ExtractCommand}, {"t", TestCommand}, {"c", CommentCommand}, {"a", AddCommand},
};

const ToolCommand* FindCommand(const char* name) {
  for (const ToolCommand& command : kCommands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

bool IsHelpSwitch(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// "zeb x --help" anywhere before "--" asks for help instead of running the command.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (IsHelpSwitch(argv[i])) return true;
  }
  return false;
}

int Help(const char* command) {
  if (command == nullptr) {
    PrintOverview(stdout);
    return CheckedOutput(kExitSuccess);
  }
  if (PrintCommandHelp(command, stdout)) return CheckedOutput(kExitSuccess);
  std::fprintf(stderr, "zeb: unknown command '%s'\nRun 'zeb --help' for the commands.\n", command);
  return kExitUsage;
}

}  // namespace

int CheckedOutput(int code) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return code;
  // A reader that went away (head, grep -q, a pager that was quit) took what it wanted: the
  // command ends as its work went, as ls does. The data of x -c ends earlier, at its write.
  if (StandardOutputReaderGone()) return code;
  // A listing cut short by a full disk must not pass for a complete one.
  std::fputs("zeb: cannot write the output\n", stderr);
  return code == kExitSuccess || code == kExitWarning ? kExitWrite : code;
}

int UsageError(const char* name) {
  const char* usage = UsageLine(name);
  if (usage == nullptr) return kExitUsage;
  std::fprintf(stderr, "usage: %s\nRun 'zeb %s --help' for its switches.\n", usage, name);
  return kExitUsage;
}

int main(int argc, char** argv) {
  IgnoreWriteSignals();
  BuildLeadByteTable();
  if (argc < 2 || IsHelpSwitch(argv[1])) return Help(nullptr);
  if (std::strcmp(argv[1], "help") == 0) return Help(argc > 2 ? argv[2] : nullptr);
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zeb %s\n", ToolVersion());
    return CheckedOutput(kExitSuccess);
  }
  const ToolCommand* command = FindCommand(argv[1]);
  if (command == nullptr) {
    std::fprintf(stderr, "zeb: unknown command '%s'\nRun 'zeb --help' for the commands.\n", argv[1]);
    return kExitUsage;
  }
  if (AsksForHelp(argc - 2, argv + 2)) return Help(command->name);
  InstallBreakSignals();
  int code = command->run(argc - 2, argv + 2);
  // A run that was interrupted where nothing checks (a listing) still says so.
  if (BreakSignalled() && (code == kExitSuccess || code == kExitWarning)) {
    std::fputs("zeb: Interrupted\n", stderr);
    code = kExitUserBreak;
  }
  return CheckedOutput(code);
}
