// zeb: lists, tests, extracts and creates archives from the command line.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "platform/Strings.h"

namespace {

const ToolCommand kCommands[] = {
    {"l", ListCommand, "[-j] [-p PASSWORD] ARCHIVE"},
    {"x", ExtractCommand, "[-p PASSWORD] [-o+|-o-] [-y] ARCHIVE [DEST]"},
    {"t", TestCommand, "[-p PASSWORD] ARCHIVE"},
    {"c", CommentCommand, "[-p PASSWORD] ARCHIVE"},
    {"a", AddCommand, "[-m0..-m5] [-s] [-r] [-p PW | -hp PW] [-z FILE] [-v SIZE [-vo]] [-sfx [MODULE]] [-sfxmsg FILE] ARCHIVE FILES..."},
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
  return kExitUsage;
}

}  // namespace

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
  return command->run(argc - 2, argv + 2);
}
