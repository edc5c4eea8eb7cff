// `zeb c`: prints the archive comment (the installation script of a module); with --check it
// checks that script as the module will read it instead.
#include <cstdio>
#include <cstring>
#include <string>

#include "ArchiveInput.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "ConsoleText.h"
#include "OutputText.h"
#include "ScriptReport.h"
#include "archive/Archive.h"
#include "extract/RunPasswords.h"
#include "extract/ServiceData.h"
#include "host/ErrorReporter.h"
#include "platform/Crc32.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

// Parses the switches first, so a usage error returns before the archive is opened. The comment is
// then read as wide text and converted to UTF-8, and `check` decides whether that text is reported
// on or printed.
int CommentCommand(int argc, char** argv) {
  Password password;
  bool check = false;
  CommandLine line(argc, argv);
  while (char* option = line.NextSwitch()) {
    if (std::strcmp(option, "--check") == 0) {
      check = true;
      continue;
    }
    const SwitchResult result = TakePasswordSwitch(line, option, password);
    if (result == SwitchResult::Taken) continue;
    // Only an unknown switch is named here; for a bad password value the usage line follows
    // whatever TakePasswordSwitch printed.
    if (result == SwitchResult::NotMine) PrintText(stderr, "zeb: unknown switch %s\n", option);
    return UsageError("c");
  }
  if (line.Operands().size() != 1) return UsageError("c");
  if (!CheckReadable(line.Operands()[0])) return kExitOpen;

  // Declared before the archive and so destroyed after it: the application that answers password
  // questions stays registered for the archive's whole life.
  ConsoleApp app;
  InitCrc32Table();
  Errors().Reset();
  RunPasswords passwords(password);
  Archive archive(&passwords);
  const bool opened = archive.Open(line.Operands()[0]);
  if (Errors().Failure() != kExitSuccess) Errors().FailAndExit(Errors().Failure());
  // An archive that did not open never returns success, even when no error code was recorded.
  if (!opened) return Errors().exitCode != kExitSuccess ? Errors().exitCode : kExitWarning;
  DynArray<wchar16> wide;
  StoredEncoding stored = StoredEncoding::kAscii;
  const bool read = ReadCommentWide(archive, passwords.Text(), wide, &stored);
  const std::string text = read ? WideToUtf8(wide.Data()) : std::string();
  // Checked again because failures can also be recorded after the opening, as CannotAsk and
  // PumpOneMessage do.
  if (Errors().Failure() != kExitSuccess) Errors().FailAndExit(Errors().Failure());
  if (check) {
    archive.Close();
    // A recorded error code wins even when the text was read; a failed read without one becomes
    // kExitFatal.
    if (!read || Errors().exitCode != kExitSuccess) return Errors().exitCode != kExitSuccess ? Errors().exitCode : kExitFatal;
    const size_t warnings = ReportScriptWarnings(line.Operands()[0], text.data(), text.size(), stored);
    if (!QuietOutput()) {
      // An empty text gives "no script" whatever the count; otherwise 1 gives "1 warning" and 3
      // gives "3 warnings".
      PrintText(stdout, "%s: %s\n", DisplayPath(AnsiToUtf8(line.Operands()[0])).c_str(),
                  text.empty()        ? "no script"
                  : warnings == 0     ? "the script reads as written"
                                      : (std::to_string(warnings) + (warnings > 1 ? " warnings" : " warning")).c_str());
    }
    // Under -q the exit code still tells of warnings.
    return CheckedOutput(warnings > 0 ? kExitWarning : kExitSuccess);
  }
  if (!text.empty()) {
    const std::string comment = ForTextStream(text);
    PutText(comment, stdout);
    if (comment.back() != '\n') std::fputc('\n', stdout);
  }
  archive.Close();
  return Errors().exitCode;
}
