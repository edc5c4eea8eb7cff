// The help texts of zeb read back into their parts, for the manual page and the shell completion:
// rows of switches or operands with their descriptions, notes, and examples (HelpText.h says how
// the texts are laid out).
#pragma once

#include <string>
#include <vector>

struct HelpItem {
  enum class Kind { Row, Note, Examples, Example };
  Kind kind;
  std::string term;  // Row: "-p PASSWORD", "-c, -so", "DEST"; Example: the line as written
  std::string text;  // Row: the description; Note: the paragraph (wrapped lines joined)
};

std::vector<HelpItem> ReadHelpItems(const char* text);

// What a row's term offers: its switches ("-m0 .. -m5" is -m0 to -m5, "-mp[ORDER[:MB]]" is -mp)
// and the value a switch takes as the next argument ("FILE" of "-z FILE"); no switches for an
// operand such as "DEST".
struct SwitchTerm {
  std::vector<std::string> names;
  std::string value;
};

SwitchTerm ReadSwitchTerm(const std::string& term);

// Every switch of the rows of `text`, each once, in the order of the text.
std::vector<std::string> SwitchNames(const char* text);
