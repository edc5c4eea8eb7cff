// zeb: lists, tests, extracts and creates archives from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
// Would rename the platform layer's conversions.
#undef OemToAnsi
#undef AnsiToOem
#endif

#include "BreakSignals.h"
#include "Commands.h"
#include "ConsoleText.h"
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
  PrintText(stderr, "zeb: unknown command '%s'\nRun 'zeb --help' for the commands.\n", command);
  return kExitUsage;
}

}  // namespace

int CheckedOutput(int code) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return code;
  // A reader that went away (head, grep -q, a pager that was quit) took what it wanted: the
  // command ends as its work went, as ls does. The data of x -c ends earlier, at its write.
  if (StandardOutputReaderGone()) return code;
  // A listing cut short by a full disk must not pass for a complete one.
  PutText("zeb: cannot write the output\n", stderr);
  return code == kExitSuccess || code == kExitWarning ? kExitWrite : code;
}

int UsageError(const char* name) {
  // A command line that could not be taken in because an interrupt ended a wait (for a password
  // from a pipe) is no usage error.
  if (BreakSignalled()) return kExitUserBreak;
  const char* usage = UsageLine(name);
  if (usage == nullptr) return kExitUsage;
  PrintText(stderr, "usage: %s\nRun 'zeb %s --help' for its switches.\n", usage, name);
  return kExitUsage;
}

namespace {

int ToolMain(int argc, char** argv) {
  IgnoreWriteSignals();
  BuildLeadByteTable();
  if (argc < 2 || IsHelpSwitch(argv[1])) return Help(nullptr);
  if (std::strcmp(argv[1], "help") == 0) return Help(argc > 2 ? argv[2] : nullptr);
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintText(stdout, "zeb %s\n", ToolVersion());
    return CheckedOutput(kExitSuccess);
  }
  const ToolCommand* command = FindCommand(argv[1]);
  if (command == nullptr) {
    PrintText(stderr, "zeb: unknown command '%s'\nRun 'zeb --help' for the commands.\n", argv[1]);
    return kExitUsage;
  }
  if (AsksForHelp(argc - 2, argv + 2)) return Help(command->name);
  InstallBreakSignals();
  int code = command->run(argc - 2, argv + 2);
  // A run that was interrupted where nothing checks (a listing) still says so.
  if (BreakSignalled() && (code == kExitSuccess || code == kExitWarning)) {
    PutText("zeb: Interrupted\n", stderr);
    code = kExitUserBreak;
  }
  return CheckedOutput(code);
}

}  // namespace

#ifdef _WIN32
// The arguments as the system holds them, in UTF-16, each made the tool's text (UTF-8): a name in
// any language arrives whole, where the C runtime's 8-bit arguments would have squeezed it through
// the ANSI code page.
int wmain(int argc, wchar_t** wide) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], bytes, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    arguments.push_back(std::move(text));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  return ToolMain(argc, argv.data());
}
#else
int main(int argc, char** argv) { return ToolMain(argc, argv); }
#endif
