#include "ManPage.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "CommandLine.h"
#include "HelpItems.h"

namespace {

bool IsSwitchStart(const std::string& text, size_t at) {
  if (text[at] != '-' || at + 1 >= text.size()) return false;
  const bool wordStart = at == 0 || std::strchr(" ([\"'|,", text[at - 1]) != nullptr;
  const char next = text[at + 1];
  return wordStart && (std::isalnum(static_cast<unsigned char>(next)) || next == '-');
}

bool IsSwitchChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-+_=", c); }

// One character as roff text. A switch's hyphens are minus signs, so that what the reader copies
// from the page is what the tool takes; the hyphen of a word stays a hyphen.
void PutChar(std::string& out, char c, bool inSwitch) {
  if (c == '\\') {
    out += "\\e";
  } else if (c == '-' && inSwitch) {
    out += "\\-";
  } else {
    out += c;
  }
}

// Text of the help as roff: switches in bold when `markSwitches`, placeholders (FILE, SIZE) in
// italics when `markValues`.
std::string Roff(const std::string& text, bool markSwitches, bool markValues) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (IsSwitchStart(text, i)) {
      size_t end = i;
      while (end < text.size() && IsSwitchChar(text[end])) ++end;
      if (markSwitches) out += "\\fB";
      for (; i < end; ++i) PutChar(out, text[i], true);
      if (markSwitches) out += "\\fR";
      continue;
    }
    if (markValues && std::isupper(static_cast<unsigned char>(text[i])) &&
        (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      size_t end = i;
      while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      // A word in capitals only (FILE, N); "Ctrl" or "JSON instead" stay as they are.
      if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) {
        out += "\\fI" + text.substr(i, end - i) + "\\fR";
        i = end;
        continue;
      }
    }
    PutChar(out, text[i], false);
    ++i;
  }
  return out;
}

// A line of the page's text; one that starts like a request would be read as one.
void TextLine(std::string& page, const std::string& roff) {
  if (!roff.empty() && (roff[0] == '.' || roff[0] == '\'')) page += "\\&";
  page += roff;
  page += '\n';
}

// "zeb x [SWITCHES] -d DEST ARCHIVE...": the command in bold, as in the synopsis of other pages.
std::string UsageRoff(const std::string& usage) {
  size_t commandEnd = usage.find(' ', usage.rfind("zeb", 0) == 0 ? 4 : 0);
  if (commandEnd == std::string::npos) commandEnd = usage.size();
  return "\\fB" + Roff(usage.substr(0, commandEnd), false, false) + "\\fR" +
         Roff(usage.substr(commandEnd), true, true);
}

void Rows(std::string& page, const std::vector<HelpItem>& items) {
  bool examples = false;
  for (const HelpItem& item : items) {
    if (examples && item.kind != HelpItem::Kind::Example) {
      page += ".fi\n.RE\n";
      examples = false;
    }
    switch (item.kind) {
      case HelpItem::Kind::Row:
        page += ".TP\n";
        TextLine(page, Roff(item.term, true, true));
        TextLine(page, Roff(item.text, true, false));
        break;
      case HelpItem::Kind::Note:
        page += ".PP\n";
        TextLine(page, Roff(item.text, true, false));
        break;
      case HelpItem::Kind::Examples:
        page += ".PP\n";
        TextLine(page, item.term);
        page += ".RS\n.nf\n";
        examples = true;
        break;
      case HelpItem::Kind::Example:
        TextLine(page, Roff(item.term, false, false));
        break;
    }
  }
  if (examples) page += ".fi\n.RE\n";
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  for (const char* at = text; *at != 0;) {
    const char* end = std::strchr(at, '\n');
    std::string line(at, end != nullptr ? end : at + std::strlen(at));
    at += line.size() + (end != nullptr ? 1 : 0);
    size_t begin = line.find_first_not_of(' ');
    if (begin != std::string::npos) lines.push_back(line.substr(begin));
  }
  return lines;
}

}  // namespace

std::string ManPage(const HelpTexts& texts, const ManPageFacts& facts) {
  std::string page;
  page += ".\\\" Made in the build from the help texts of zeb (tools/zeb/HelpText.cpp): edit those.\n";
  page += ".TH ZEB 1 \"\" \"zeb " + std::string(facts.version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nzeb \\- " + Roff(texts.summary, false, false) + "\n";

  page += ".SH SYNOPSIS\n.nf\n";
  for (size_t i = 0; i < texts.commandCount; ++i) {
    for (const std::string& usage : Lines(texts.commands[i].usage)) TextLine(page, UsageRoff(usage));
  }
  TextLine(page, UsageRoff("zeb help [COMMAND]"));
  TextLine(page, UsageRoff("zeb --version"));
  page += ".fi\n";

  page += ".SH DESCRIPTION\n";
  TextLine(page, "\\fBzeb\\fR " + Roff(texts.summary, false, false) + ".");
  page += ".PP\n";
  Rows(page, ReadHelpItems(texts.switchRules));
  Rows(page, ReadHelpItems(texts.passwordSwitches));
  page += ".PP\n";
  TextLine(page, "\\fBzeb\\fR, \\fBzeb \\-\\-help\\fR and \\fBzeb help\\fR print an overview; \\fBzeb help\\fR "
                 "\\fICOMMAND\\fR and \\fBzeb\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR describe the switches "
                 "of a command, as this page does.");

  page += ".SH COMMANDS\n";
  for (size_t i = 0; i < texts.commandCount; ++i) {
    const CommandHelp& command = texts.commands[i];
    page += ".SS\n";
    TextLine(page, "\\fB" + Roff(command.name, false, false) + "\\fR: " + Roff(command.summary, true, false));
    page += ".nf\n";
    for (const std::string& usage : Lines(command.usage)) TextLine(page, UsageRoff(usage));
    page += ".fi\n";
    Rows(page, ReadHelpItems(command.details));
  }

  page += ".SH ENVIRONMENT\n";
  page += ".TP\n.B " + Roff(kPasswordVariable, false, false) + "\nThe password of \\fB\\-\\-password\\-env\\fR.\n";
  page += ".TP\n.B SOURCE_DATE_EPOCH\nSeconds since 1970: the time \\fBzeb a\\fR gives the blocks it "
          "makes itself, such as the comment, so that the same inputs make the same archive.\n";

  page += ".SH FILES\n.TP\n";
  TextLine(page, "\\fI" + Roff(std::string(facts.moduleFolder) + "zebsfx.exe", false, false) + "\\fR");
  page += "from the folder that holds \\fBzeb\\fR: the i686 self-extracting module that \\fBzeb a \\-sfx\\fR "
          "takes when no module is named; without it, the \\fIzebsfx.exe\\fR beside \\fBzeb\\fR. "
          "\\fIzebsfx64.exe\\fR beside it, where installed, is the x86_64 module, taken when named.\n";

  page += ".SH EXIT STATUS\n";
  for (size_t i = 0; i < texts.exitCodeCount; ++i) {
    page += ".TP\n.B " + std::to_string(texts.exitCodes[i].code) + "\n";
    TextLine(page, Roff(texts.exitCodes[i].meaning, true, false));
  }
  return page;
}
