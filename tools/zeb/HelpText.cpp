/*
 * Holds the tool's help as constant text and prints it in two forms, a survey of all commands or
 * one command in full. Both forms, and the lookup of a usage line, draw on the same table, so a
 * command added there appears in each of them. AllHelpTexts hands out the table and the shared
 * passages as pointers for callers that lay them out themselves. The texts carry their own line
 * breaks and indents, which the printing code relies on; only the exit code meanings are wrapped
 * here.
 */
#include "HelpText.h"

#include <cstring>

#include "Commands.h"
#include "DefaultModule.h"

#ifndef ZEB_VERSION_TEXT
// Used when the build defines no version. A definition from the build must be a quoted string,
// since ToolVersion returns it as text.
#define ZEB_VERSION_TEXT "0.0"
#endif

namespace {

// PrintOverview puts this in the middle of its first line and adds the full stop itself.
const char kSummary[] = "lists, tests, extracts and makes archives";

// Ends with a colon and a line break because PrintOverview prints the password rows directly after
// it. PrintCommandHelp leaves this passage out and gives the rows a heading of its own.
const char kSwitchRules[] =
    "Switches may stand anywhere among the arguments; \"--\" ends them. Every command takes\n"
    "-q (quiet) and the same password switches:\n";

// Printed by both help forms, so a change here shows in the overview and under every command. The
// rows are aligned by hand with those in the commands' details.
const char kPasswordSwitches[] =
    "  -p PASSWORD       the password (other users may see it on the command line; prefer:)\n"
    "  -p @FILE          the first line of FILE\n"
    "  --password-fd N   the first line read from the open file descriptor N\n"
    "  --password-env    the ZEB_PASSWORD environment variable\n";

// The order here is the order in the overview. Further usage forms start with seven spaces, the
// width of "Usage: ", so that they line up under the first form. Details must end with a line
// break, because PrintCommandHelp puts the password heading right after them. The module folder in
// the -sfx row is joined in as a string literal at compile time, so the help names the same folder
// that DefaultModulePlaces searches.
const CommandHelp kHelp[] = {
    {"l", "list the entries of archives", "zeb l [-j] [-q] [PASSWORD SWITCHES] ARCHIVE...",
     "  -j                JSON instead of a table (an array of archives when several are given)\n"
     "  -q                quiet: only the listing, errors and warnings\n"
     "Given any volume of a set, the whole set is listed from its first volume.\n"
     "Examples:\n"
     "  zeb l backup.zeb\n"
     "  zeb l -j setup.exe > entries.json\n"
     "  zeb l -p @key.txt a.zeb b.zeb\n"},
    {"x", "extract files", "zeb x [SWITCHES] ARCHIVE [DEST [PATTERN...]]\n"
                           "       zeb x [SWITCHES] -d DEST ARCHIVE...\n"
                           "       zeb x -c [SWITCHES] ARCHIVE [PATTERN...]",
     "  DEST              the folder to extract into (made when missing; default: the current one)\n"
     "  PATTERN           only matching entries: '*' and '?' as wildcards, a folder takes its\n"
     "                    contents; quote patterns so that the shell leaves them alone\n"
     "  -d DEST           the folder to extract into; then every operand is an archive\n"
     "  -n PATTERN        only matching entries (may be repeated; also with -d and -c)\n"
     "  -c, -so           write the data of the matching files to standard output, one after\n"
     "                    another; nothing is created, messages go to standard error\n"
     "  -o+               replace existing files without asking\n"
     "  -o-               keep existing files, skip those entries\n"
     "  -y                yes to every question (replace files, take the next volume)\n"
     "  -q                no per-file lines, only errors and warnings\n"
     "Without -o+, -o- or -y, an existing file is asked about on a terminal; without a terminal\n"
     "the run stops there with exit code 7. Given any volume of a set, extraction starts from the\n"
     "first volume. Patterns that match nothing are named, with exit code 1.\n"
     "Examples:\n"
     "  zeb x backup.zeb                          everything, into the current folder\n"
     "  zeb x backup.zeb out                      everything, into out/\n"
     "  zeb x backup.zeb out 'docs/*.txt' README  only those entries\n"
     "  zeb x -o+ -d out part1.zeb part2.zeb      two archives into out/, replacing files\n"
     "  zeb x -c backup.zeb docs/notes.txt | less the data of one file\n"},
    {"t", "test archives: decode every entry and check it", "zeb t [-v] [-q] [-n PATTERN] [PASSWORD SWITCHES] ARCHIVE...",
     "  -v                a line for every entry tested\n"
     "  -n PATTERN        only matching entries (may be repeated)\n"
     "  -q                no summary line, only errors and warnings\n"
     "The run ends with \"All OK\" or the number of entries that failed.\n"
     "Examples:\n"
     "  zeb t backup.zeb\n"
     "  zeb t -v --password-env backup.zeb\n"},
    {"c", "print the archive comment (a module's installation script)", "zeb c [--check] [-q] [PASSWORD SWITCHES] ARCHIVE",
     "  --check           check the installer's script as the module reads it: each line it would\n"
     "                    ignore or misread is named (exit code 1 when there is one)\n"
     "  -q                quiet: only the comment, errors and warnings\n"
     "Examples:\n"
     "  zeb c setup.exe\n"
     "  zeb c --check setup.exe\n"},
    {"a", "make an archive, or add files to one", "zeb a [SWITCHES] ARCHIVE FILES...",
     "  -m0 .. -m5        compression level: -m0 stores, -m5 packs best (default -m3, or the\n"
     "                    level of the archive added to)\n"
     "  -mp[ORDER[:MB]]   the text model instead of LZ (order 2 to 16, 19, 22, ... 64; 1 to 256 MB)\n"
     "  -mp-              LZ only: -m5 does not try the text model on text\n"
     "  -mf- | -mf+       without or with the data filters for executables, pictures and sound\n"
     "  -s                solid: files packed together in groups of their kind (smaller, but an\n"
     "                    entry is read from the start of its group)\n"
     "  -s=1 | -s=SIZE    solid in one stream, or in groups of about SIZE (default 32m)\n"
     "  -mt N             pack on N threads (default: one per processor; same archive for any N)\n"
     "  -r                take folders with their contents\n"
     "  --follow-links    enter links to folders while taking folders with -r\n"
     "  -ow               make the archive anew instead of adding to it\n"
     "  -p PASSWORD       encrypt the file data (any password switch below)\n"
     "  -hp PASSWORD      encrypt the file data and the names\n"
     "  -z FILE           the archive comment from FILE (a script saved as UTF-8 or UTF-16 is\n"
     "                    stored as UTF-16, which every module reads as written)\n"
     "  -v SIZE           volumes of SIZE bytes: 1440k, 100m, 5MB, 2g (powers of 1024)\n"
     "  -vo               volumes named .zeb, .z00, .z01 instead of .part1.zeb, .part2.zeb\n"
     "  -v                without a size: say which module -sfx takes\n"
     "  -sfx [MODULE]     a self-extracting program; without MODULE the zebsfx.exe installed with\n"
     "                    zeb (in " ZEB_MODULE_FOLDER " from zeb's folder), else the one beside zeb\n"
     "  -sfxmsg FILE      the module's texts in another language, from FILE, best in UTF-8\n"
     "                    (needs -sfx)\n"
     "  -sfxicon FILE     the installer's icon, from an .ico file (needs -sfx)\n"
     "  -sfxpicture FILE  the dialogs' side picture, from a .bmp file (93 x 302 pixels; needs -sfx)\n"
     "  -sfxversion TEXT  version information: \"ProductName=...;CompanyName=...;FileVersion=1.2.3.4\"\n"
     "                    or a file of such lines (needs -sfx)\n"
     "  -sfxadmin         the installer asks for administrator rights (needs -sfx)\n"
     "  --strict          refuse a script (-z, for an installer) that draws a warning\n"
     "  --sfxmsg-template [MODULE]  print a message block to translate (no archive is made)\n"
     "  -q                no summary line, only errors and warnings\n"
     "An archive already there is added to: new files are added, changed ones (size or time)\n"
     "replace their entries, the rest is kept. A solid archive is unpacked and packed again with\n"
     "the new files; an installer keeps its module; a volume set (name its first volume) is\n"
     "written anew in volumes of the first one's size. The new archive takes the old one's place\n"
     "only when it is complete, with its permission bits; one zeb a at a time changes an archive.\n"
     "Examples:\n"
     "  zeb a -r backup.zeb docs src\n"
     "  zeb a backup.zeb notes.txt\n"
     "  zeb a -m5 -s -v 100m big.zeb data\n"
     "  zeb a -sfx -z setup.txt setup.exe program\n"
     "  zeb a -sfx -sfxicon app.ico -sfxversion \"ProductName=App;FileVersion=2.1\" setup.exe program\n"
     "  zeb a --sfxmsg-template > german.txt\n"},
};

// The name must match exactly, case included, and must not be null. The result points into the
// table and stays valid for the whole run.
const CommandHelp* FindHelp(const char* name) {
  for (const CommandHelp& help : kHelp) {
    if (std::strcmp(help.name, name) == 0) return &help;
  }
  return nullptr;
}

// Prints `text` from column `indent` on, broken between words before column 79.
void PrintWrapped(std::FILE* stream, const char* text, int indent) {
  // The caller has already filled the line up to `indent`, so counting starts there. Widths are
  // counted in bytes, which equal columns only for plain ASCII text.
  constexpr int kWidth = 78;
  int column = indent;
  while (*text != 0) {
    const char* end = text;
    while (*end != 0 && *end != ' ') ++end;
    const int word = static_cast<int>(end - text);
    // The 1 is the space before the word. From column 70, a word of 7 letters ends at 78 and
    // stays, while one of 8 goes to the next line. The first word on a line is never moved, so a
    // word wider than the line is printed whole instead of causing breaks without end.
    if (column > indent && column + 1 + word > kWidth) {
      std::fprintf(stream, "\n%*s", indent, "");
      column = indent;
    } else if (column > indent) {
      std::fputc(' ', stream);
      ++column;
    }
    std::fprintf(stream, "%.*s", word, text);
    column += word;
    // Steps over one space, but stays on the terminating zero so that the loop ends there and does
    // not read past the text.
    text = *end == ' ' ? end + 1 : end;
  }
  std::fputc('\n', stream);
}

}  // namespace

const char* ToolVersion() { return ZEB_VERSION_TEXT; }

const HelpTexts& AllHelpTexts() {
  // The values follow the field order of HelpTexts. Several neighbours have the same type, such as
  // the switch rules and the password rows, so swapping them would still compile and print the
  // wrong passage.
  static const HelpTexts texts = {kSummary,     kHelp,          sizeof kHelp / sizeof kHelp[0],
                                  kSwitchRules, kPasswordSwitches, kExitCodeMeanings,
                                  kExitCodeMeaningCount};
  return texts;
}

void PrintOverview(std::FILE* stream) {
  std::fprintf(stream, "zeb %s: %s.\n\nCommands:\n", ToolVersion(), kSummary);
  // Names are not padded: the summaries line up because each name is one letter long. A longer
  // name would need a width here.
  for (const CommandHelp& help : kHelp) std::fprintf(stream, "  %s  %s\n", help.name, help.summary);
  std::fputs("\nUsage:\n", stream);
  for (const CommandHelp& help : kHelp) {
    // Further forms of a usage stand under the first, indented for "usage: ".
    for (const char* line = help.usage; *line != 0;) {
      while (*line == ' ') ++line;
      // For "x" this loop runs three times, once for each form. The last form has no line break,
      // so its length is measured to the end of the text.
      const char* end = std::strchr(line, '\n');
      const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
      std::fprintf(stream, "  %.*s\n", static_cast<int>(length), line);
      // The extra 1 passes the line break. After the last form there is none to pass, and `line`
      // stops on the terminating zero.
      line += length + (end != nullptr ? 1 : 0);
    }
  }
  std::fputc('\n', stream);
  std::fputs(kSwitchRules, stream);
  std::fputs(kPasswordSwitches, stream);
  std::fputs("\nExit codes:\n", stream);
  for (size_t i = 0; i < kExitCodeMeaningCount; ++i) {
    // Two spaces, a code padded to three places and two more spaces fill 7 columns, the indent
    // given to PrintWrapped below. The two must change together, or continued lines no longer
    // stand under the first.
    std::fprintf(stream, "  %3d  ", kExitCodeMeanings[i].code);
    PrintWrapped(stream, kExitCodeMeanings[i].meaning, 7);
  }
  std::fputs("\n\"zeb help COMMAND\" or \"zeb COMMAND --help\" describes every switch of a command.\n"
             "\"zeb --version\" prints the version.\n",
             stream);
}

// An unknown name returns before anything is written, so the caller can still print a message of
// its own to the same stream.
bool PrintCommandHelp(const char* name, std::FILE* stream) {
  const CommandHelp* help = FindHelp(name);
  if (help == nullptr) return false;
  // The usage goes out as stored, with its line breaks and indents, unlike in PrintOverview, which
  // strips the indents and sets its own.
  std::fprintf(stream, "zeb %s: %s\n\nUsage: %s\n\n%s", help->name, help->summary, help->usage, help->details);
  std::fputs("Passwords, for encrypted archives:\n", stream);
  std::fputs(kPasswordSwitches, stream);
  return true;
}

// The text may hold several lines, as it does for "x", and has no line break at its end. Further
// forms line up only when the caller prints seven characters before the first.
const char* UsageLine(const char* name) {
  const CommandHelp* help = FindHelp(name);
  return help != nullptr ? help->usage : nullptr;
}
