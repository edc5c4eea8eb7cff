// The manual page and the shell completion are made from the help texts: nothing of the help may
// be lost on the way, and no help text may turn into a roff request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZEB_DOC_TESTS

#include "HelpItems.h"
#include "HelpText.h"
#include "ManPage.h"

namespace {

using Kind = HelpItem::Kind;

// The words a reader sees on the page: requests dropped (but for the text of .B), escapes undone.
std::vector<std::string> PageWords(const std::string& page) {
  // All lines are joined into one text before splitting, so a sentence matches wherever the page
  // breaks it.
  std::string plain;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".B ", 0) == 0) {
      line = line.substr(3);
    } else if (!line.empty() && line[0] == '.') {
      // A request goes with its arguments, so words that stand only in such a line are not found
      // by HoldsInOrder.
      continue;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      // A backslash at the very end of a line has nothing to escape and is kept as text. For an
      // escape not listed below, only the backslash is dropped and the next character is kept.
      if (line[i] != '\\' || i + 1 == line.size()) {
        plain += line[i];
      } else if (line[i + 1] == 'f') {
        // Lands on the font letter, and the loop's own step moves past it: "\fB\-k\fR" becomes
        // "-k".
        i += 2;  // \fB, \fI, \fR
      } else if (line[i + 1] == '-') {
        plain += '-';
        ++i;
      } else if (line[i + 1] == 'e') {
        plain += '\\';
        ++i;
      } else if (line[i + 1] == '&') {
        ++i;
      }
    }
    // Stands for the line break; without it the last word of a line would join the first of the
    // next.
    plain += ' ';
  }
  std::vector<std::string> words;
  std::istringstream split(plain);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

// Splits at white space just as PageWords does, so line breaks and column padding in the help text
// do not matter.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream split(text);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

// The words must follow each other without a gap, not merely appear in order. An empty text is
// found on any page that has words.
bool HoldsInOrder(const std::vector<std::string>& page, const std::string& text) {
  const std::vector<std::string> words = Words(text);
  return std::search(page.begin(), page.end(), words.begin(), words.end()) != page.end();
}

std::string Page(const HelpTexts& texts) { return ManPage(texts, {"9.9", "../share/zeb/"}); }

// An indented line starts a row, a deeper one continues it, and text at the margin is a note until
// a blank line ends it. The first note's closing colon must not make it a heading; only
// "Examples:" opens the examples.
TEST(HelpItems, RowsNotesAndExamples) {
  const char details[] =
      "  -z FILE           the comment from FILE, which may run\n"
      "                    over two lines\n"
      "  DEST              the folder\n"
      "A note that is wrapped\n"
      "over two lines, ending in a colon:\n"
      "\n"
      "Another note.\n"
      "Examples:\n"
      "  zeb a -z c.txt x.zeb  with a comment\n"
      "After the examples.\n";
  const std::vector<HelpItem> items = ReadHelpItems(details);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].kind, Kind::Row);
  EXPECT_EQ(items[0].term, "-z FILE");
  EXPECT_EQ(items[0].text, "the comment from FILE, which may run over two lines");
  EXPECT_EQ(items[1].kind, Kind::Row);
  EXPECT_EQ(items[1].term, "DEST");
  EXPECT_EQ(items[2].kind, Kind::Note);
  EXPECT_EQ(items[2].text, "A note that is wrapped over two lines, ending in a colon:");
  EXPECT_EQ(items[3].text, "Another note.");
  EXPECT_EQ(items[4].kind, Kind::Examples);
  EXPECT_EQ(items[5].kind, Kind::Example);
  // The two spaces that part term and text in a row do not split an example; the command line is
  // kept whole.
  EXPECT_EQ(items[5].term, "zeb a -z c.txt x.zeb  with a comment");
  EXPECT_EQ(items[6].kind, Kind::Note);
}

TEST(HelpItems, SwitchTerms) {
  struct Case {
    const char* term;
    std::vector<std::string> names;
    // The argument typed as a separate word, without its optional brackets: "-sfx [MODULE]" gives
    // "MODULE". A value attached to the switch, as in "-mp[ORDER[:MB]]", leaves this empty.
    const char* value;
  };
  const Case cases[] = {
      {"-m0 .. -m3", {"-m0", "-m1", "-m2", "-m3"}, ""},
      {"-mp[ORDER[:MB]]", {"-mp"}, ""},
      {"-mf- | -mf+", {"-mf-", "-mf+"}, ""},
      {"-c, -so", {"-c", "-so"}, ""},
      {"-sfx [MODULE]", {"-sfx"}, "MODULE"},
      {"--password-fd N", {"--password-fd"}, "N"},
      {"-p @FILE", {"-p"}, "@FILE"},
      {"DEST", {}, ""},
  };
  for (const Case& c : cases) {
    const SwitchTerm term = ReadSwitchTerm(c.term);
    EXPECT_EQ(term.names, c.names) << c.term;
    EXPECT_EQ(term.value, c.value) << c.term;
  }
}

// Captures the help through a temporary file because PrintCommandHelp writes to a FILE. If none
// can be made the result is empty, which the caller's ASSERT reports as a failure.
std::string PrintedHelp(const char* command) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return std::string();
  PrintCommandHelp(command, file);
  std::string text;
  // Also required between writing and reading the same stream, not just to return to the start.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// Every word of every command's help, in its order, and every exit code with its meaning.
TEST(ManPage, HoldsTheWholeHelp) {
  const HelpTexts& texts = AllHelpTexts();
  const std::string roff = Page(texts);
  const std::vector<std::string> page = PageWords(roff);
  // Without this an empty command table would pass, as the loop would check nothing.
  ASSERT_GT(texts.commandCount, 0u);
  for (size_t i = 0; i < texts.commandCount; ++i) {
    const CommandHelp& command = texts.commands[i];
    ASSERT_FALSE(PrintedHelp(command.name).empty());
    EXPECT_TRUE(HoldsInOrder(page, command.summary)) << command.name;
    EXPECT_TRUE(HoldsInOrder(page, command.usage)) << command.name;
    EXPECT_TRUE(HoldsInOrder(page, command.details)) << command.name;
    // The switch names printed by `zeb help` are on the page as the tool takes them.
    for (const std::string& word : Words(PrintedHelp(command.name))) {
      if (word.size() > 1 && word[0] == '-' && word != "--") {
        // Cuts off what is attached to the name: "-mp[ORDER[:MB]]" gives "-mp" and "-c," gives
        // "-c".
        const std::string name = word.substr(0, word.find_first_of("[,)"));
        // The name must be the whole word or be followed by one of the same delimiters, so "-mp"
        // on the page does not satisfy "-m".
        EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&name](const std::string& shown) {
          return shown.compare(0, name.size(), name) == 0 &&
                 (shown.size() == name.size() || std::strchr("[,)", shown[name.size()]) != nullptr);
        })) << command.name << ": " << name;
      }
    }
  }
  EXPECT_TRUE(HoldsInOrder(page, texts.switchRules));
  EXPECT_TRUE(HoldsInOrder(page, texts.passwordSwitches));
  for (size_t i = 0; i < texts.exitCodeCount; ++i) {
    // Code and meaning are searched as one run, such as "0 success", so a meaning listed beside
    // the wrong code fails.
    EXPECT_TRUE(HoldsInOrder(page, std::to_string(texts.exitCodes[i].code) + " " + texts.exitCodes[i].meaning))
        << texts.exitCodes[i].code;
  }
  // Searched in the raw page, quotes included, because PageWords discards request lines.
  EXPECT_NE(roff.find("\"zeb 9.9\""), std::string::npos);  // the version the build gives
}

// In roff a line that begins with a dot or an apostrophe is a request, and a backslash starts an
// escape. The made-up command has one line for each case, and the page must show all of them as
// plain text.
TEST(ManPage, HelpTextStaysText) {
  const CommandHelp command = {"k", "keep a self-extracting file", "zeb k FILE",
                               "  -k PATH           a path such as C:\\Tools\n"
                               ".so /etc/passwd is a note, not a request\n"
                               "'quoted note\n"
                               "With --follow-links, a self-extracting file.\n"};
  const ExitCodeHelp exits[] = {{0, "success"}};
  const HelpTexts texts = {"keeps files", &command, 1, "", "", exits, 1};
  const std::string page = Page(texts);
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line; the same characters further
    // along are harmless to roff and allowed.
    EXPECT_NE(line.rfind(".so", 0), 0u) << line;
    EXPECT_NE(line.rfind("'quoted", 0), 0u) << line;
  }
  // The page must hold C:\eTools, where \e prints a backslash; a bare \T would be read as an
  // escape.
  EXPECT_NE(page.find("C:\\eTools"), std::string::npos);
  // A switch is typed with minus signs; a word's hyphen stays a hyphen.
  EXPECT_NE(page.find("\\-\\-follow\\-links"), std::string::npos);
  // Checks the other half of the rule: escaping every hyphen would break this phrase.
  EXPECT_NE(page.find("a self-extracting file"), std::string::npos);
  EXPECT_NE(page.find("\\-k"), std::string::npos);
}

}  // namespace

#endif  // ZEB_DOC_TESTS
