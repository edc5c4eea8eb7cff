// The script's commands, each acting only in its phases: a table of scripts, the phases run in
// order, and what the settings and the host show afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Environment.h"
#include "sfx/Script.h"
#include "sfx/ScriptSettings.h"
#include "support/RecordingScriptHost.h"

namespace {

using P = ScriptPhase;

// The settings that differ from their initial state, then the host's calls.
std::string Describe(const RecordingScriptHost& host) {
  const ScriptSettings& s = Settings();
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (s.silentMode != 0) add("silent=" + std::to_string(s.silentMode));
  if (s.overwriteAll) add("overwriteAll");
  if (s.skipExisting) add("skipExisting");
  if (s.tempMode) add("tempMode");
  if (s.tempDeclined) add("tempDeclined");
  if (s.savePath) add("savePath");
  if (s.introText.Present()) add("intro[" + std::string(s.introText.Text()) + "]");
  if (s.licenseText.Present()) add("license[" + std::string(s.licenseText.Text()) + "]");
  if (s.scriptPath[0] != 0) add("scriptPath=" + std::string(s.scriptPath));
  if (!host.calls.empty()) add("| " + host.Calls());
  return text;
}

struct ScriptCase {
  const char* script;
  std::vector<ScriptPhase> phases;
  const char* expected;
  int silentBefore = 0;
  bool silentFromCommandLine = false;
  bool tempAnswer = true;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  std::string Run(const ScriptCase& c) {
    ResetSettings();
    Settings().silentMode = c.silentBefore;
    Settings().silentFromCommandLine = c.silentFromCommandLine;
    host.tempAnswer = c.tempAnswer;
    host.calls.clear();
    for (ScriptPhase phase : c.phases) ExecuteScript(host, c.script, phase);
    return Describe(host);
  }

  RecordingScriptHost host;
};

constexpr P kAll[] = {P::Scan,     P::Intro,      P::LicensePage, P::Prepare,
                      P::PreExtract, P::CleanTarget, P::PostExtract, P::Finish};
const std::vector<ScriptPhase> kEveryPhase(std::begin(kAll), std::end(kAll));

TEST_F(ScriptTest, CommandsActInTheirPhases) {
  host.programFiles = "C:\\Program Files";
  const ScriptCase cases[] = {
      // Names compare without case, whole, untrimmed.
      {"path=C:\\Inst", {P::Intro}, "scriptPath=C:\\Inst | Destination(C:\\Inst); Choice(C:\\Inst)"},
      {"Path =C:\\Inst", {P::Intro}, ""},
      {" Path=C:\\Inst", {P::Intro}, ""},
      {"Path=C:\\Inst", {P::Scan, P::Prepare, P::PreExtract, P::Finish}, ""},
      // Path resolution.
      {"Path=Program", {P::Intro},
       "scriptPath=C:\\Program Files\\Program | Destination(C:\\Program Files\\Program); "
       "Choice(C:\\Program Files\\Program)"},
      {"Path=.\\sub", {P::Intro}, "scriptPath=sub | Destination(sub); Choice(sub)"},
      {"Path=\"D:\\Quoted Dir\"", {P::Intro},
       "scriptPath=D:\\Quoted Dir | Destination(D:\\Quoted Dir); Choice(D:\\Quoted Dir)"},
      {"Path=\\\\server\\share", {P::Intro},
       "scriptPath=\\\\server\\share | Destination(\\\\server\\share); Choice(\\\\server\\share)"},
      {"Path=%ZEB_SCRIPT_TEST%\\x", {P::Intro},
       "scriptPath=E:\\Env\\x | Destination(E:\\Env\\x); Choice(E:\\Env\\x)"},
      // SavePath acts in Scan, so it counts even below Path; the remembered folder is proposed
      // and the script's own stays in the list.
      {"Path=C:\\A\r\nSavePath", {P::Scan, P::Intro},
       "savePath scriptPath=C:\\A | LoadPath(C:\\A); Destination(R:\\Kept); Choice(C:\\A); "
       "Choice(R:\\Kept)"},
      {"SavePath", {P::Intro, P::Prepare, P::Finish}, ""},
      // Text: a line, a block, several joined by <br>; block lines are command lines too.
      {"Text=Hello\r\nText\r\n{\r\nLine one  \r\nLine two\r\n}\r\n", {P::Intro},
       "intro[Hello<br>Line one\r\nLine two\r\n]"},
      {"Text\r\nFirst\r\n}\r\nSecond", {P::Intro}, "intro[First\r\n]"},
      {"Text\r\n\r\n{\r\nA\r\n}", {P::Intro}, "intro[\r\n{\r\nA\r\n]"},
      {"Text\r\n{\r\nSilent=1\r\n}", {P::Intro}, "silent=1 intro[Silent=1\r\n]"},
      {"Text=Hello", {P::Scan, P::LicensePage, P::Prepare, P::Finish}, ""},
      // Title.
      {"Title=My setup", {P::Intro}, "| Title(My setup)"},
      {"Title=", {P::Intro}, "| Title()"},
      {"title=x", {P::Scan, P::LicensePage, P::PostExtract}, ""},
      // Silent and Overwrite act in every phase; the last line wins.
      {"Silent", {P::Finish}, "silent=2"},
      {"Silent=", {P::Scan}, "silent=2"},
      {"Silent=7", {P::PostExtract}, "silent=7"},
      {"Silent=x", {P::Intro}, "silent=2"},
      {"Silent=1\r\nSilent=0", {P::Intro}, "silent=1"},
      {"Silent=0", {P::Intro}, "silent=1", 1, true},
      {"Silent=2", {P::Intro}, "silent=1", 1, true},
      {"Overwrite", {P::CleanTarget}, "overwriteAll"},
      {"Overwrite=2", {P::Prepare}, "skipExisting"},
      {"Overwrite=3", {P::Intro}, ""},
      {"Overwrite=2\r\nOverwrite=0", {P::Intro}, ""},
      {"Overwrite=2\r\nOverwrite=1", {P::Intro}, "overwriteAll"},
      // Programs, deletion and shortcuts.
      {"Setup=setup.exe /q", {P::Finish}, "| Setup(setup.exe /q)"},
      {"Setup=setup.exe", {P::Scan, P::Intro, P::PreExtract, P::PostExtract}, ""},
      {"Setup=a.exe\r\nSetup=b.exe", {P::Finish}, "| Setup(a.exe); Setup(b.exe)"},
      {"Presetup=prep", {P::PreExtract}, "| Presetup(prep)"},
      {"Presetup=prep", {P::Finish, P::CleanTarget}, ""},
      {"Delete=*.tmp", {P::CleanTarget}, "| Delete(*.tmp)"},
      {"Delete=*.tmp", {P::PreExtract, P::PostExtract}, ""},
      {"Shortcut=D,\"a,b.exe\",,Desc", {P::PostExtract}, "| Shortcut(D|a,b.exe||Desc||)"},
      {"Shortcut=P,tool.exe -x,Apps,,,tool.ico", {P::PostExtract},
       "| Shortcut(P|tool.exe -x|Apps|||tool.ico)"},
      {"Shortcut=D,x", {P::Finish, P::CleanTarget}, ""},
      // TempMode: flags in Scan (silent 2 only from 0), folder and question in Prepare.
      {"TempMode", {P::Scan}, "silent=2 tempMode"},
      {"TempMode\r\nSilent=0", {P::Scan}, "tempMode"},
      {"Silent=0\r\nTempMode", {P::Scan}, "silent=2 tempMode"},
      {"TempMode", {P::Prepare}, "| Destination(T:\\ZebSFX0)"},
      {"TempMode=Install now?@Setup", {P::Prepare},
       "| Destination(T:\\ZebSFX0); Ask(Install now?|Setup)"},
      {"TempMode=Question,Title", {P::Prepare}, "| Destination(T:\\ZebSFX0); Ask(Question|Title)"},
      {"TempMode=Line one\\nLine two\\\\end\\x@T", {P::Prepare},
       "| Destination(T:\\ZebSFX0); Ask(Line one\nLine two\\end\\x|T)"},
      {"TempMode=Q@", {P::Prepare}, "| Destination(T:\\ZebSFX0); Ask(Q@|)"},
      {"TempMode=Q@T", {P::Prepare}, "tempDeclined | Destination(T:\\ZebSFX0); Ask(Q|T); Break",
       0, false, false},
      {"TempMode=Q@T", {P::Prepare}, "silent=1 | Destination(T:\\ZebSFX0)", 1, true},
      {"TempMode=Q@T", {P::Intro, P::LicensePage, P::PreExtract, P::Finish}, ""},
      // License: caption when given, the block after it; the last one wins.
      {"License=Terms\r\n{\r\nRead  \r\n}", {P::LicensePage}, "license[Read\r\n] | LicenseCaption(Terms)"},
      {"License\r\nOne\r\n}\r\nLicense\r\nTwo\r\n}", {P::LicensePage}, "license[Two\r\n]"},
      {"License=Terms\r\nx", {P::Scan, P::Intro, P::Prepare, P::Finish}, ""},
      // Known but inert, and unknown names.
      {"ExtSign=anything", kEveryPhase, ""},
      {"{\r\nRemark line\r\nUnknown=1\r\n}", kEveryPhase, ""},
      // Line ends: none at the end, a CR at the very end, LF alone, CR alone.
      {"Title=A\nTitle=B\rTitle=C\r", {P::Intro}, "| Title(A); Title(B); Title(C)"},
  };
  SetEnvironmentValue("ZEB_SCRIPT_TEST", "E:\\Env");
  host.rememberedPath = "R:\\Kept";
  for (const ScriptCase& c : cases) EXPECT_EQ(Run(c), c.expected) << c.script;
}

TEST_F(ScriptTest, PathJoinsTheProgramFilesFolderOnce) {
  struct {
    const char* programFiles;
    const char* expected;
  } const cases[] = {
      {"C:\\PF", "C:\\PF\\App"},
      {"C:\\PF\\", "C:\\PF\\App"},
      {"", "App"},  // unreadable: relative to the current folder
  };
  for (const auto& c : cases) {
    host.programFiles = c.programFiles;
    ResetSettings();
    ExecuteScript(host, "Path=App", ScriptPhase::Intro);
    EXPECT_STREQ(Settings().scriptPath, c.expected) << c.programFiles;
  }
}

TEST_F(ScriptTest, NullTextDoesNothing) {
  ExecuteScript(host, nullptr, ScriptPhase::Intro);
  EXPECT_EQ(Describe(host), "");
}

TEST_F(ScriptTest, OverlongValuesAreCut) {
  // A Path value far beyond the line and path buffers, and a Text block beyond its buffer.
  std::string script = "Path=C:\\" + std::string(9000, 'p') + "\r\nText\r\n";
  for (int i = 0; i < 1200; ++i) script += std::string(80, 't') + "\r\n";
  script += "}\r\nTitle=after";
  ExecuteScript(host, script.c_str(), ScriptPhase::Intro);
  EXPECT_EQ(std::string(Settings().scriptPath), "C:\\" + std::string(1020, 'p'));
  EXPECT_EQ(Settings().introText.Length(), 65535u);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back(), "Title(after)");  // the walk goes on after the cut
}

// Every Text line without "=" gathers the rest of the script as its block, and each line of that
// block is read as a command again: 10,900 such lines (65 KB) gathered 356 MB. The intro text
// stops at its limit, as the first bytes of what it would have been, and the walk goes on.
TEST_F(ScriptTest, ManyTextBlocksStopAtTheIntroLimit) {
  std::string script;
  for (int i = 0; i < 10900; ++i) script += "Text\r\n";
  script += "Title=after";
  ExecuteScript(host, script.c_str(), ScriptPhase::Intro);
  const ScriptText& intro = Settings().introText;
  ASSERT_EQ(intro.Length(), kIntroTextLimit);
  // The first block is everything after its line; the second begins after its "<br>".
  const std::string first = script.substr(6, script.size() - 6 - 11) + "Title=after\r\n";
  const std::string text(intro.Text(), intro.Length());
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_EQ(text.substr(first.size(), 10), "<br>Text\r\n");
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back(), "Title(after)");
}

}  // namespace
