// The script's lines, parameters and text blocks, at their edges and past their buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Environment.h"
#include "sfx/ScriptSyntax.h"

namespace {

// The flag keeps "Name" and "Name=" apart, since both leave the value empty.
struct Line {
  std::string name;
  std::string value;
  bool assigned;
};

// Walks the text by feeding each returned position back in until null comes back. One pair of
// buffers serves all the lines, so each result is copied into strings before the next call
// overwrites it.
std::vector<Line> ReadAll(const char* text) {
  std::vector<Line> lines;
  std::vector<char> name(kScriptLineSize), value(kScriptLineSize);
  bool assigned = false;
  const char* p = text;
  while ((p = ReadScriptLine(p, name.data(), value.data(), &assigned)) != nullptr)
    lines.push_back({name.data(), value.data(), assigned});
  return lines;
}

// Prints the equals sign only for an assigned line, so "Name" shows as [Name] and "Name=" as
// [Name=]. An empty line shows as [].
std::string Show(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& l : lines) text += "[" + l.name + (l.assigned ? "=" + l.value : "") + "]";
  return text;
}

TEST(ScriptLineTest, SplitsNameAndValueAtTheFirstEqualsSign) {
  // Must be set before the table is read, because two cases expand it. The other name,
  // NOT_SET_ZEB, is expected to stay in the value with its percent signs.
  SetEnvironmentValue("ZEB_LINE_TEST", "v");
  struct {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {"Name=value", "[Name=value]"},
      {"Name", "[Name]"},
      {"Name=", "[Name=]"},
      {"a=b=c", "[a=b=c]"},
      {" Path = x ", "[ Path = x ]"},           // nothing trimmed
      {"A=1\r\nB=2\r\n", "[A=1][B=2]"},
      {"A=1\nB=2", "[A=1][B=2]"},                // LF alone, no end on the last line
      {"A=1\rB=2\r", "[A=1][B=2]"},              // CR alone keeps the next line whole
      {"A\r\n\r\nB", "[A][][B]"},                // an empty line is a line
      {"X=%ZEB_LINE_TEST%-%NOT_SET_ZEB%-50%", "[X=v-%NOT_SET_ZEB%-50%]"},
      {"%ZEB_LINE_TEST%=%ZEB_LINE_TEST%", "[%ZEB_LINE_TEST%=v]"},  // names are not expanded
  };
  for (const auto& c : cases) EXPECT_EQ(Show(ReadAll(c.text)), c.expected) << c.text;
}

// A null value buffer turns off both the split at the equals sign and the expansion, so "a=%PATH%"
// comes back whole. The returned position lies past the CR LF, at "b". Null text gives null again,
// which lets a caller's loop end without a check of its own.
TEST(ScriptLineTest, WithoutValueBufferTheWholeLineIsTheName) {
  char name[kScriptLineSize];
  const char* next = ReadScriptLine("a=%PATH%\r\nb", name, nullptr, nullptr);
  EXPECT_STREQ(name, "a=%PATH%");
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "b");
  EXPECT_EQ(ReadScriptLine(nullptr, name, nullptr, nullptr), nullptr);
}

TEST(ScriptLineTest, OverlongNameAndValueAreCutAndTheNextLineFollows) {
  // Both halves are longer than the buffers. The equals sign lies beyond the cut in the name and
  // must still be found, and the surplus of the value must be skipped up to the line end, or it
  // would show up as extra lines.
  std::string text = std::string(5000, 'n') + "=" + std::string(5000, 'v') + "\r\nNext=1";
  std::vector<Line> lines = ReadAll(text.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, std::string(kScriptLineSize - 1, 'n'));
  EXPECT_TRUE(lines[0].assigned);
  EXPECT_EQ(lines[0].value, std::string(kScriptLineSize - 1, 'v'));
  EXPECT_EQ(lines[1].name, "Next");
}

TEST(ScriptLineTest, ExpansionBeyondTheValueBufferIsCut) {
  // The script line itself is short; only the expanded text, 2 * 3000 characters, outgrows the
  // buffer. The limit therefore has to hold while variables are copied in, not just while the line
  // is read.
  SetEnvironmentValue("ZEB_LONG_TEST", std::string(3000, 'x').c_str());
  std::vector<Line> lines = ReadAll("V=%ZEB_LONG_TEST%%ZEB_LONG_TEST%");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, std::string(kScriptLineSize - 1, 'x'));
}

// Makes a fixed number of calls, even after the value has run out. From then on the position is
// null and each call must still write an empty parameter: "a,  \tb" gives a, b and four empty
// ones.
std::string SplitAll(const char* value, int count = 6) {
  std::string shown;
  char parameter[kScriptLineSize];
  const char* p = value;
  for (int i = 0; i < count; ++i) {
    p = SplitParameter(p, parameter);
    shown += std::string("<") + parameter + ">";
  }
  return shown;
}

TEST(SplitParameterTest, CommasSeparateAndQuotesGroup) {
  struct {
    const char* value;
    const char* expected;
  } const cases[] = {
      {"", "<><><><><><>"},
      {"D,\"a,b.exe\",,Desc", "<D><a,b.exe><><Desc><><>"},
      {"a,  \tb", "<a><b><><><><>"},                      // blanks after a comma skipped
      {"a ,b", "<a ><b><><><><>"},                         // but not before it
      {"\"say \"\"hi\"\"\",x", "<say \"hi\"><x><><><><>"},  // doubled quotes inside quotes
      {"\"\",x", "<><x><><><><>"},                         // an empty quoted parameter
      {"\"\"", "<><><><><><>"},
      {"a\"\"b", "<a\"b><><><><><>"},                      // doubled outside quotes
      {"5\" disk,x", "<5\" disk><x><><><><>"},             // a lone quote is literal
      {"\"open,x", "<\"open><x><><><><>"},
      {"1,2,3,4,5,6,7,8", "<1><2><3><4><5><6>"},  // the rest is ignored
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAll(c.value), c.expected) << c.value;
}

// The end is reported in two steps. The last parameter returns a position at the terminating zero;
// a call from there returns null and empties the buffer, so no old text is left in it.
TEST(SplitParameterTest, EndPositionThenNone) {
  char parameter[kScriptLineSize];
  const char* value = "only";
  const char* end = SplitParameter(value, parameter);
  EXPECT_STREQ(parameter, "only");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(SplitParameter(end, parameter), nullptr);
  EXPECT_STREQ(parameter, "");
}

TEST(SplitParameterTest, OverlongParameterIsCut) {
  std::string value = std::string(6000, 'p') + ",next";
  char parameter[kScriptLineSize];
  // The cut affects only what is stored. Scanning goes on to the comma, so the next parameter
  // starts at "next" and not in the middle of the surplus.
  const char* next = SplitParameter(value.c_str(), parameter);
  EXPECT_EQ(std::string(parameter), std::string(kScriptLineSize - 1, 'p'));
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "next");
}

// Also checks on each call that the returned length matches the zero-terminated text in the
// buffer. That expectation is not fatal, so the text is still returned for the caller to compare.
std::string Block(const std::string& text) {
  std::vector<char> block(kTextBlockSize);
  size_t length = ReadTextBlock(text.c_str(), block.data());
  EXPECT_EQ(length, std::string(block.data()).size());
  return block.data();
}

TEST(TextBlockTest, GathersLinesUntilTheClosingBrace) {
  struct {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"{\r\nOne\r\nTwo\r\n}\r\nAfter", "One\r\nTwo\r\n"},
      {"{\r\n{ still opening\r\nA\r\n}", "A\r\n"},                  // "{" lines before text
      {"A\r\n{\r\n}", "A\r\n{\r\n"},                                 // "{" after text is text
      {"\r\n{\r\nA\r\n}", "\r\n{\r\nA\r\n"},                         // an empty line first
      {"Trailing   \r\n  Leading\r\n} rest ignored", "Trailing\r\n  Leading\r\n"},
      {"Tab\t\r\n}", "Tab\t\r\n"},                                   // only blanks are removed
      {"No end", "No end\r\n"},
      {"A=%PATH%\r\n}", "A=%PATH%\r\n"},                             // nothing expanded
      {"}", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Block(c.text), c.expected) << c.text;
}

TEST(TextBlockTest, OverlongBlockIsCut) {
  std::string text;
  // Each line takes 102 characters with its CR LF, 102000 in all, and no closing brace follows.
  for (int i = 0; i < 1000; ++i) text += std::string(100, 'b') + "\r\n";
  std::string block = Block(text);
  EXPECT_EQ(block.size(), kTextBlockSize - 1);
  // The first 104 characters cover one full line, its line end and two characters of the next,
  // which shows that the lines before the cut are joined as usual.
  EXPECT_EQ(block.substr(0, 104), std::string(100, 'b') + "\r\n" + "bb");
}

}  // namespace
