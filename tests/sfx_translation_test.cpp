// A translation made from the maker's message block template reaches every dialog of the module:
// each text of the template, changed by the translator, is what the dialogs, boxes and buttons
// show.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sfx/win32/ResourceIds.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

const std::string kMark = "[de] ";

// The template with every text marked as a translator would change it; the scale and direction
// entries stay as they are.
std::string Translated(const std::string& templateText, int* entries) {
  std::istringstream lines(templateText);
  std::string line, block;
  *entries = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t quote = line.find("=\"");
    const bool entry = line.size() > 10 && line[0] != ';' && quote == 8;
    if (entry && line != line.substr(0, 8) + "=\"100*100\"" && line.substr(10) != "LTR\"") {
      line = line.substr(0, 10) + kMark + line.substr(10);
      ++*entries;
    }
    block += line + "\r\n";
  }
  return block;
}

// The controls that show what the run puts there (names, sizes, times, typed text), not a text of
// the template.
const std::map<std::string, std::set<int>> kFilledAtRun = {
    {"STARTDLG", {IDC_DESTINATION, IDC_TEXT_PANE}},
    {"LICENSEDLG", {IDC_LICENSE_TEXT}},
    {"GETPASSWORD1", {IDC_PASSWORD, IDC_PASSWORD_NAME}},
    {"ASKNEXTVOL", {IDC_VOLUME_NAME}},
    {"REPLACEFILEDLG",
     {IDC_REPLACE_NAME, IDC_REPLACE_OLD_SIZE, IDC_REPLACE_NEW_SIZE, IDC_REPLACE_OLD_TIME, IDC_REPLACE_NEW_TIME}},
    {"RENAMEDLG", {IDC_RENAME_OLD, IDC_RENAME_NEW}},
};

struct ChildText {
  int id;
  std::string text;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<ChildText>*>(list)->push_back({GetDlgCtrlID(child), WindowText(child)});
  return TRUE;
}

// Every text of the dialog that comes from its template, which must all be translated.
void ExpectTranslated(HWND dialog, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(WindowText(dialog).rfind(kMark, 0), 0u) << WindowText(dialog);
  std::vector<ChildText> children;
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
  int translated = 0;
  for (const ChildText& child : children) {
    if (kFilledAtRun.at(name).count(child.id) > 0 || child.text.empty() || GetParent(GetDlgItem(dialog, child.id)) != dialog) {
      continue;
    }
    EXPECT_EQ(child.text.rfind(kMark, 0), 0u) << child.id << ": " << child.text;
    ++translated;
  }
  EXPECT_GT(translated, 0);
}

class TranslatedRun : public PackFixture {};

TEST_F(TranslatedRun, TemplateTranslatesEveryDialog) {
  const std::string module = WindowsPath(ZEBSFX_MODULE_PATH);
  ToolRun made = RunTool({"a", "--sfxmsg-template", module});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  int entries = 0;
  const std::string block = Translated(made.out, &entries);
  EXPECT_GT(entries, 60);

  const Tree sample = {{"readme.txt", CompressibleText(900, 1)}, {"noise.bin", RandomBytes(40000, 2)}};
  MakeSource(sample);
  WriteWide(source / "german.txt", block);
  WriteWide(source / "script.txt", "License\r\n{\r\nTerms of use\r\n}\r\n");
  const std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-m0", "-v", "24k", "-p", "Sesam", "-zscript.txt", "-sfx", module, "-sfxmsg",
                         "german.txt", installer, "readme.txt", "noise.bin"},
                        source);
  ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
  // The second volume is not where the first one looks for it.
  std::string first;
  for (const auto& entry : fs::directory_iterator(archives)) {
    if (entry.path().filename().string().find("part1") == std::string::npos) {
      fs::rename(entry.path(), root / entry.path().filename());
    } else {
      first = entry.path().string();
    }
  }
  fs::path target = root / "target";
  fs::create_directories(target);
  WriteWide(target / "readme.txt", "an older readme");

  // The run, as a user answers it: accept, install, the password, rename (then cancel it) and
  // replace, cancel the missing volume, acknowledge, close.
  const std::map<std::string, std::string> dialogs = {
      {kMark + "License", "LICENSEDLG"},
      {kMark + kStartDialogCaption, "STARTDLG"},
      {kMark + kPasswordDialogCaption, "GETPASSWORD1"},
      {kMark + "Confirm file replace", "REPLACEFILEDLG"},
      {kMark + "Rename", "RENAMEDLG"},
      {kMark + "Next volume is required", "ASKNEXTVOL"},
  };
  std::set<std::string> seen;
  bool renamed = false, installing = false;
  std::vector<std::string> boxes;
  ModuleProcess run;
  ASSERT_TRUE(run.Start(first, "", root.string()));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (run.Running() && std::chrono::steady_clock::now() < end) {
    // The dialog the user can act in: visible and not disabled by a question above it.
    HWND active = nullptr;
    for (HWND window : run.Windows()) {
      if (IsWindowEnabled(window)) active = window;
    }
    const std::string caption = active != nullptr ? WindowText(active) : "";
    auto known = dialogs.find(caption);
    if (known == dialogs.end()) {
      if (active != nullptr && !caption.empty() && GetDlgItem(active, IDOK) != nullptr &&
          GetDlgItem(active, IDC_TEXT_PANE) == nullptr) {
        boxes.push_back(caption + ": " + ControlText(active, 0xFFFF));
        PressButton(active, IDOK);  // a message box
        WaitUntil([&] { return !IsWindow(active); }, 10);
      }
      Sleep(50);
      continue;
    }
    const std::string& name = known->second;
    if (name != "STARTDLG" || !installing) ExpectTranslated(active, name);
    seen.insert(name);
    if (name == "LICENSEDLG") {
      PressButton(active, IDOK);
    } else if (name == "STARTDLG") {
      if (!installing) {
        SetControlText(active, IDC_DESTINATION, target.string());
        PressButton(active, IDOK);
        installing = true;
      } else if (ControlText(active, IDOK) == kMark + "Close" && IsControlEnabled(active, IDOK)) {
        PressButton(active, IDOK);
      }
    } else if (name == "GETPASSWORD1") {
      SetControlText(active, IDC_PASSWORD, "Sesam");
      PressButton(active, IDOK);
    } else if (name == "REPLACEFILEDLG") {
      PressButton(active, renamed ? IDC_REPLACE_YES : IDC_REPLACE_RENAME);
      renamed = true;
    } else if (name == "RENAMEDLG") {
      PressButton(active, IDCANCEL);
    } else if (name == "ASKNEXTVOL") {
      PressButton(active, IDCANCEL);
    }
    WaitUntil([&] { return !IsWindow(active) || !IsWindowEnabled(active) || name == "STARTDLG"; }, 10);
    Sleep(100);
  }
  EXPECT_EQ(run.Wait(10), 3) << "a split file without its next volume";
  std::set<std::string> every;
  for (const auto& dialog : dialogs) every.insert(dialog.second);
  EXPECT_EQ(seen, every);
  // The summary box speaks the translation too.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().rfind(kMark + "Error: " + kMark + "Some installation files are corrupt.", 0), 0u)
      << boxes.back();
  EXPECT_EQ(PackFixture::ReadWide(target / "readme.txt"), sample.at("readme.txt"));
}

}  // namespace

#endif
