#include "HelpItems.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

size_t Indent(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string Trimmed(const std::string& text) {
  size_t begin = Indent(text);
  size_t end = text.size();
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

void AppendWords(std::string& to, const std::string& words) {
  if (!to.empty() && !words.empty()) to += ' ';
  to += words;
}

// "-m0" .. "-m5": the switches between two that differ only in their last digit.
bool ExpandRange(const std::string& first, const std::string& last, std::vector<std::string>& names) {
  if (first.size() != last.size() || first.size() < 2) return false;
  const size_t at = first.size() - 1;
  if (first.compare(0, at, last, 0, at) != 0 || !std::isdigit(static_cast<unsigned char>(first[at])) ||
      !std::isdigit(static_cast<unsigned char>(last[at])) || first[at] >= last[at]) {
    return false;
  }
  for (char digit = char(first[at] + 1); digit < last[at]; ++digit) names.push_back(first.substr(0, at) + digit);
  return true;
}

}  // namespace

std::vector<HelpItem> ReadHelpItems(const char* text) {
  std::vector<HelpItem> items;
  bool inExamples = false;
  bool paragraphOpen = false;  // the last note may go on in the next line
  for (const char* at = text; *at != 0;) {
    const char* end = std::strchr(at, '\n');
    const std::string line(at, end != nullptr ? end : at + std::strlen(at));
    at += line.size() + (end != nullptr ? 1 : 0);

    const size_t indent = Indent(line);
    if (indent == line.size()) {
      paragraphOpen = false;
      continue;
    }
    if (indent == 0) {
      const std::string trimmed = Trimmed(line);
      if (trimmed == "Examples:" || trimmed == "Example:") {
        items.push_back({HelpItem::Kind::Examples, trimmed, std::string()});
        inExamples = true;
        paragraphOpen = false;
      } else if (paragraphOpen) {
        AppendWords(items.back().text, trimmed);
      } else {
        items.push_back({HelpItem::Kind::Note, std::string(), trimmed});
        inExamples = false;
        paragraphOpen = true;
      }
      continue;
    }
    paragraphOpen = false;
    if (inExamples) {
      items.push_back({HelpItem::Kind::Example, Trimmed(line), std::string()});
    } else if (indent > 2 && !items.empty() && items.back().kind == HelpItem::Kind::Row) {
      AppendWords(items.back().text, Trimmed(line));  // the description goes on
    } else {
      // The term ends where two blanks set the description apart.
      const size_t gap = line.find("  ", indent);
      HelpItem row{HelpItem::Kind::Row, Trimmed(line.substr(0, gap)), std::string()};
      if (gap != std::string::npos) row.text = Trimmed(line.substr(gap));
      items.push_back(row);
    }
  }
  return items;
}

SwitchTerm ReadSwitchTerm(const std::string& term) {
  std::vector<std::string> words;
  std::string word;
  for (char c : term + ' ') {
    if (c == ' ' || c == ',' || c == '|') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  SwitchTerm result;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w[0] == '-' && w.size() > 1) {
      result.names.push_back(w.substr(0, w.find('[')));
    } else if (w == ".." && !result.names.empty() && i + 1 < words.size()) {
      const std::string first = result.names.back();  // the list grows under it
      ExpandRange(first, words[i + 1], result.names);
    } else if (!result.names.empty() && result.value.empty()) {
      std::string value = w;
      value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '[' || c == ']'; }),
                  value.end());
      result.value = value;
    }
  }
  return result;
}

std::vector<std::string> SwitchNames(const char* text) {
  std::vector<std::string> names;
  for (const HelpItem& item : ReadHelpItems(text)) {
    if (item.kind != HelpItem::Kind::Row) continue;
    for (const std::string& name : ReadSwitchTerm(item.term).names) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}
