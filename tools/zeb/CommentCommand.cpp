// `zeb c`: prints the archive comment (the installation script of a module).
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "ConsoleApp.h"
#include "OutputText.h"
#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "extract/ExtractOptions.h"
#include "platform/Crc32.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

int CommentCommand(int argc, char** argv) {
  ExtractOptions options;
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
      ++i;
      StrCopyN(options.password, argv[i], sizeof options.password - 1);
      options.password[sizeof options.password - 1] = 0;
      SecureWipe(argv[i], std::strlen(argv[i]));
    } else {
      return UsageError("c");
    }
  }
  if (i + 1 != argc) return UsageError("c");

  ConsoleApp app;
  InitCrc32Table();
  Errors().Reset();
  Archive archive(&options);
  if (!archive.Open(argv[i])) {
    return Errors().exitCode != kExitSuccess ? Errors().exitCode : kExitWarning;
  }
  DynArray<char> text;
  if (archive.ReadComment(text) && text.Size() > 0) {
    std::string comment(text.Data(), text.Size());
#ifdef _WIN32
    comment = AnsiToUtf8(comment.c_str());
#endif
    comment = ForTextStream(comment);
    std::fwrite(comment.data(), 1, comment.size(), stdout);
    if (comment.back() != '\n') std::fputc('\n', stdout);
  }
  archive.Close();
  return Errors().exitCode;
}
