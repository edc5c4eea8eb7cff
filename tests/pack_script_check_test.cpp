// The maker's script check: each line that the module would ignore or misread is named with its
// line number, and a script the module reads as it looks draws no warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/ScriptCheck.h"

namespace {

struct Expected {
  int line;
  const char* part;  // a piece of the warning's text
};

struct Case {
  const char* name;
  std::string script;
  std::vector<Expected> warnings;
};

std::string Show(const std::vector<ScriptWarning>& warnings) {
  std::string text;
  for (const ScriptWarning& w : warnings) text += std::to_string(w.line) + ": " + w.text + "\n";
  return text;
}

TEST(ScriptCheck, NamesEachMisreadLine) {
  const Case cases[] = {
      {"a script the module reads as written",
       "Path=%LOCALAPPDATA%\\Programs\\Demo\r\nSavePath\r\nsilent=1\r\nOverwrite\r\nTitle=Demo\r\n"
       "Text\r\n{\r\n<b>Hello</b>, a=b\r\n  indented text\r\n}\r\n"
       "License=Terms\r\n{\r\n1. Use it.\r\n2. Share it.\r\n}\r\n"
       "Shortcut=P, demo.exe -window, Demo, Starts the demo, Demo\r\n"
       "Shortcut=d, \"a,b.exe\", , \"Desc, with a comma\", Read me\r\n"
       "Setup=after.cmd\r\nDelete=*.log\r\nExtSign\r\nremarks in free text\r\n\r\n",
       {}},
      {"unknown commands, with and without a near one",
       "Paht=C:\\X\nTitel=Demo\nIcon=demo.ico\nSavePth\nSome remark\n=x\n",
       {{1, "unknown command \"Paht\" (did you mean \"Path\"?)"},
        {2, "did you mean \"Title\"?"},
        {3, "unknown command \"Icon\": the module ignores the line (it knows Delete, Text,"},
        {4, "did you mean \"SavePath\"?"},
        {6, "names no command"}}},
      {"blanks around the equals sign and the name",
       "Path = C:\\X\r\n Silent=1\r\nPath= C:\\X\r\nSilent= 1\r\nText= <b>blank kept</b>\r\nSavePath \r\n",
       {{1, "blanks around \"=\": the module reads the name \"Path \" and ignores the line; write \"Path=C:\\X\""},
        {2, "blanks around \"=\""},
        {3, "the value of Path starts with a blank"},
        {4, "the value of Silent starts with a blank"},
        {6, "blanks around the command"}}},
      {"a block opened on the command's own line", "Text {\nHello\n}\n",
       {{1, "put \"{\" on a line of its own"}}},
      {"values that do nothing or the wrong thing", "Path=\nSetup=\nOverwrite=yes\nOverwrite=2\n",
       {{1, "the destination becomes the program-files folder itself"},
        {2, "Setup has no value"},
        {3, "Overwrite=yes changes nothing"}}},
      {"shortcuts",
       "Shortcut=D\nShortcut=X, a.exe\nShortcut=, a.exe\nShortcut=D, a.exe, , Fast, small, free, Demo, icon.ico\n"
       "Shortcut=T, a.exe, , , , icon.ico\n",
       {{1, "needs at least a kind and a source"},
        {2, "kind \"X\" is none of D (desktop)"},
        {3, "kind \"\" is none of"},
        {4, "Shortcut has 8 fields"}}},
      {"blocks never closed",
       "Text\n{\nHello\nLicense\n{\nTerms\n",
       {{1, "the Text block is never closed"},
        {4, "inside the Text block (line 1), the module also runs this line as the command License"}}},
      {"a license block never closed", "License=Terms\n{\nTerms\n", {{1, "the License block is never closed"}}},
      {"command lines inside a block",
       "Text\n{\nSilent=1 makes the installer quiet\nsetup\nPath is a word, Path=x\n}\nSilent=0\n",
       {{3, "inside the Text block (line 1), the module also runs this line as the command Silent"},
        {4, "as the command Setup"}}},
      {"an empty line before the brace", "License\n\n{\nTerms\n}\n",
       {{3, "this \"{\" is part of the License text"}}},
      // The module reads UTF-8 (its mark dropped) as it is, every other 8-bit script in each
      // machine's own code page.
      {"a UTF-8 script reads as written", "Title=Gr\xC3\xBC\xC3\x9F" "e\nText=caf\xC3\xA9 5 \xE2\x82\xAC\nPath=C:\\X\n", {}},
      {"a UTF-8 script with a byte order mark", "\xEF\xBB\xBFPath=C:\\X\nSilent=1\nPaht=C:\\Y\n",
       {{3, "unknown command \"Paht\""}}},
      {"a Windows-1252 script depends on the machine's code page",
       "Title=Gr\xFC\xDF" "e\nPath=C:\\Caf\xE9\nText=plain\nText=5 \x80\n",
       {{1, "the script is no UTF-8: text such as \"Title=Gr\xC3\xBC\xC3\x9F" "e\" is read in the Windows code page of "
            "each machine the installer runs on"}}},
      {"one warning for all such lines", "Title=Gr\xFC\xDF" "e\nPath=C:\\Caf\xE9\nText=plain\nText=5 \x80\n",
       {{1, "save the script as UTF-8, which the maker stores as UTF-16 (and on 2 more lines)"}}},
      {"a line longer than the module reads", "Title=" + std::string(5000, 'x') + "\n",
       {{1, "the line is 5006 bytes long: the module reads only its first 4095"}}},
      {"a zero byte ends the script", std::string("Path=C:\\X\r\nSilent=1\0Setup=x\n", 29),
       {{2, "holds a zero byte here"}}},
      {"lone CR line ends count as lines", "Path=C:\\X\rPaht=C:\\Y\r\n",
       {{2, "unknown command \"Paht\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScriptWarning> found = CheckScript(c.script.data(), c.script.size());
    ASSERT_EQ(found.size(), c.warnings.size()) << Show(found);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.warnings[i].line) << Show(found);
      EXPECT_NE(found[i].text.find(c.warnings[i].part), std::string::npos) << Show(found);
    }
  }
}

}  // namespace
