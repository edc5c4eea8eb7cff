// `zeb c`: prints the archive comment (the installation script of a module).
#include <cstdio>
#include <cstring>
#include <string>

#include "ArchiveInput.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "OutputText.h"
#include "archive/Archive.h"
#include "extract/RunPasswords.h"
#include "extract/ServiceData.h"
#include "host/ErrorReporter.h"
#include "platform/Crc32.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

// Opens the one archive named, reads its comment and writes it to stdout. An archive without a
// comment prints nothing, and the exit code is whatever the error reporter holds at the end.
int CommentCommand(int argc, char** argv) {
  Password password;
  CommandLine line(argc, argv);
  while (char* option = line.NextSwitch()) {
    const SwitchResult result = TakePasswordSwitch(line, option, password);
    if (result == SwitchResult::Taken) continue;
    if (result == SwitchResult::NotMine) std::fprintf(stderr, "zeb: unknown switch %s\n", option);
    return UsageError("c");
  }
  if (line.Operands().size() != 1) return UsageError("c");
  if (!CheckReadable(line.Operands()[0])) return kExitOpen;

  // Installs itself as the application, so it has to exist before the archive is opened: password
  // questions and messages go through it.
  ConsoleApp app;
  InitCrc32Table();
  Errors().Reset();
  RunPasswords passwords(password);
  Archive archive(&passwords);
  if (!archive.Open(line.Operands()[0])) {
    // A failed open that recorded no error still must not look like success, so it ends as a
    // warning.
    return Errors().exitCode != kExitSuccess ? Errors().exitCode : kExitWarning;
  }
  DynArray<char> text;
  if (ReadComment(archive, passwords.Text(), text) && text.Size() > 0) {
    std::string comment(text.Data(), text.Size());
#ifdef _WIN32
    comment = AnsiToUtf8(comment.c_str());
#endif
    comment = ForTextStream(comment);
    std::fwrite(comment.data(), 1, comment.size(), stdout);
    // Ends the output with a line break, without doubling one the comment already has.
    if (comment.back() != '\n') std::fputc('\n', stdout);
  }
  archive.Close();
  return Errors().exitCode;
}
