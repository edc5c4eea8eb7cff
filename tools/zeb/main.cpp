// zeb: lists, tests, extracts and creates archives from the command line.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "BreakSignals.h"
#include "host/ErrorReporter.h"
#include "platform/Strings.h"

namespace {

const ToolCommand kCommands[] = {
    {"l", ListCommand, "[-j] [-p PASSWORD] ARCHIVE"},
    {"x", ExtractCommand, "[-p PASSWORD] [-o+|-o-] [-y] ARCHIVE [DEST]"},
    {"t", TestCommand, "[-p PASSWORD] ARCHIVE"},
    {"c", CommentCommand, "[-p PASSWORD] ARCHIVE"},
    {"a", AddCommand, "[-m0..-m5 | -mp[ORDER[:MB]]] [-mf-] [-s] [-r [--follow-links]] [-p PW | -hp PW] [-z FILE] [-v SIZE [-vo]] [-sfx [MODULE]] [-sfxmsg FILE] ARCHIVE FILES..."},
};

const ToolCommand* FindCommand(const char* name) {
  for (const ToolCommand& command : kCommands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

int PrintUsage() {
  std::fputs("usage: zeb <command> [options] ARCHIVE ...\n", stderr);
  for (const ToolCommand& command : kCommands) {
    std::fprintf(stderr, "  zeb %s %s\n", command.name, command.usage);
  }
  std::fputs("Instead of -p PASSWORD, which other users may see on the command line:\n"
             "  -p @FILE          the first line of FILE\n"
             "  --password-fd N   the first line read from file descriptor N\n"
             "  --password-env    the ZEB_PASSWORD environment variable\n",
             stderr);
  return kExitUsage;
}

}  // namespace

int CheckedOutput(int code) {
  // A listing cut short by a full disk or a closed pipe must not pass for a complete one.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return code;
  std::fputs("zeb: cannot write the output\n", stderr);
  return code == kExitSuccess || code == kExitWarning ? kExitWrite : code;
}

int UsageError(const char* name) {
  const ToolCommand* command = FindCommand(name);
  if (command == nullptr) return PrintUsage();
  std::fprintf(stderr, "usage: zeb %s %s\n", command->name, command->usage);
  return kExitUsage;
}

int main(int argc, char** argv) {
  BuildLeadByteTable();
  if (argc < 2) return PrintUsage();
  const ToolCommand* command = FindCommand(argv[1]);
  if (command == nullptr) return PrintUsage();
  InstallBreakSignals();
  int code = command->run(argc - 2, argv + 2);
  // A run that was interrupted where nothing checks (a listing) still says so.
  if (BreakSignalled() && (code == kExitSuccess || code == kExitWarning)) code = kExitUserBreak;
  return CheckedOutput(code);
}
