// zebdoc: writes the manual page or the bash completion of zeb from its help texts, so that
// both describe exactly the switches the tool's own help does. Run by the build, not installed.
//
//   zebdoc man FILE
//   zebdoc bash-completion FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "BashCompletion.h"
#include "DefaultModule.h"
#include "HelpText.h"
#include "ManPage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zebdoc man|bash-completion FILE\n", stderr);
    return 2;
  }
  std::string text;
  if (std::strcmp(argv[1], "man") == 0) {
    text = ManPage(AllHelpTexts(), {ToolVersion(), ZEB_MODULE_FOLDER});
  } else if (std::strcmp(argv[1], "bash-completion") == 0) {
    text = BashCompletion(AllHelpTexts());
  } else {
    std::fprintf(stderr, "zebdoc: unknown kind '%s'\n", argv[1]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "zebdoc: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
