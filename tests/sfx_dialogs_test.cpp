// The module's questions as a user meets them: the password, the replace and rename questions,
// the next volume, the folder browser, and the message block's texts, scale and direction in
// every dialog. Each test drives a built installer through its windows.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sfx/win32/ResourceIds.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

const char kReplaceCaption[] = "Confirm file replace";
const char kRenameCaption[] = "Rename";
const char kNextVolumeCaption[] = "Next volume is required";
// The open-file dialog's caption: string "Next volume".
const char kVolumeBrowserCaption[] = "Next volume";
// The file name field of the system's open-file dialog (its combo box "cmb13").
constexpr int kOpenFileNameField = 0x47C;

// Local times far apart, so that a date in a dialog tells which file it belongs to.
const SYSTEMTIME kArchivedTime = {2019, 6, 0, 15, 12, 0, 0, 0};
const SYSTEMTIME kExistingTime = {2021, 3, 0, 10, 9, 30, 0, 0};

void SetModifiedTime(const fs::path& file, const SYSTEMTIME& time) {
  FILETIME local, utc;
  SystemTimeToFileTime(&time, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE handle = CreateFileW(file.wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << file;
  SetFileTime(handle, nullptr, nullptr, &utc);
  CloseHandle(handle);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DialogRun : public PackFixture {
 protected:
  // Small enough to extract at once, large enough for two volumes when stored in 24 KiB parts.
  static Tree Sample() {
    return {{"readme.txt", CompressibleText(900, 1)},
            {"noise.bin", RandomBytes(40000, 2)},
            {"docs", kDirMark},
            {"docs/guide.txt", CompressibleText(700, 3)}};
  }

  // `zeb a` with `options` over the sample into archives/setup.exe; the installer's path.
  std::string MakeInstaller(const std::vector<std::string>& options) {
    MakeSource(Sample());
    for (const char* name : {"readme.txt", "noise.bin", "docs/guide.txt"}) {
      SetModifiedTime(source / name, kArchivedTime);
    }
    std::string installer = ArchivePath("setup.exe");
    std::vector<std::string> arguments = {"a", "-r", "-sfx", WindowsPath(ZEBSFX_MODULE_PATH)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {installer, "readme.txt", "noise.bin", "docs"});
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return installer;
  }

  fs::path Folder(const std::string& name) {
    fs::path folder = root / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }
};

// ---- Password ----

struct PasswordAnswer {
  const char* asked;  // the file the question names; null: the installer itself
  const char* typed;  // null presses Cancel
};

// One run of an installer: the answers given in turn, the exit code and the tree it leaves.
template <typename Answer>
struct AnsweredRun {
  const char* name;
  std::vector<Answer> answers;
  int exitCode;
  Tree expected;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Encrypted entries (-p) and encrypted headers (-hp): the password is asked once, and the answer
// decides the run; a wrong one is named in the log as what it most likely is.
TEST_F(DialogRun, PasswordIsAskedOnceAndDecidesTheRun) {
  const Tree sample = Sample();
  struct Encryption {
    const char* option;
    std::vector<AnsweredRun<PasswordAnswer>> runs;
    const char* wrongMessage;  // the start of the log's line after a wrong password
  };
  const Encryption encryptions[] = {
      {"-p",
       {
           {"right", {{"readme.txt", "Sesam"}}, 0, sample},
           // The first entry that fails with the typed password ends the run: nothing after it.
           {"wrong", {{"readme.txt", "nope"}}, 3, {}},
           {"cancelled", {{"readme.txt", nullptr}}, 255, {}},
           // An empty answer is no password: that file is skipped and the next one asks again.
           {"empty, then right",
            {{"readme.txt", ""}, {"noise.bin", "Sesam"}},
            3,
            {{"noise.bin", sample.at("noise.bin")},
             {"docs", kDirMark},
             {"docs/guide.txt", sample.at("docs/guide.txt")}}},
       },
       "Wrong password for readme.txt"},
      {"-hp",
       {
           {"right", {{nullptr, "Sesam"}}, 0, sample},
           {"wrong", {{nullptr, "nope"}}, 3, {}},
           {"cancelled", {{nullptr, nullptr}}, 255, {}},
       },
       "CRC failed in the encrypted file "},
  };
  for (const Encryption& encryption : encryptions) {
    SCOPED_TRACE(encryption.option);
    fs::remove(ArchivePath("setup.exe"));
    std::string installer = MakeInstaller({"-m3", encryption.option, "Sesam"});
    for (const AnsweredRun<PasswordAnswer>& c : encryption.runs) {
      SCOPED_TRACE(c.name);
      fs::path target = Folder(std::string("password-") + encryption.option + "-" + c.name);
      fs::path log = root / (std::string(encryption.option) + "-" + c.name + ".log");
      ModuleProcess module;
      ASSERT_TRUE(module.Start(installer, " /s /log=\"" + log.string() + "\"", target.string()));
      for (const PasswordAnswer& answer : c.answers) {
        HWND ask = module.WaitForDialog(kPasswordDialogCaption);
        ASSERT_NE(ask, nullptr);
        std::string asked = ControlText(ask, IDC_PASSWORD_NAME);
        if (answer.asked != nullptr) {
          EXPECT_EQ(asked, answer.asked);
        } else {
          EXPECT_TRUE(EndsWith(asked, "setup.exe")) << asked;
        }
        if (answer.typed == nullptr) {
          PressButton(ask, IDCANCEL);
        } else {
          if (std::string(c.name) == "right" && answer.asked != nullptr) {
            KeepScreenshot(TakePicture(ask), "password-dialog.png");
          }
          SetControlText(ask, IDC_PASSWORD, answer.typed);
          PressButton(ask, IDOK);
        }
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(ask); }, 10));
      }
      // The answer is kept for the rest of the run: no file asks again.
      EXPECT_EQ(module.WaitForDialog(kPasswordDialogCaption, 2), nullptr);
      EXPECT_EQ(AcknowledgeToEnd(module), c.exitCode);
      EXPECT_EQ(TreeAt(target), c.expected);
      std::vector<std::string> lines = LogLines(log.string());
      if (lines.empty()) lines.push_back("(no log)");
      EXPECT_EQ(lines.back().rfind("Exit code " + std::to_string(c.exitCode) + ": ", 0), 0u)
          << lines.back();
      if (std::string(c.name) == "wrong") {
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                 return line.rfind(encryption.wrongMessage, 0) == 0;
                               }),
                  lines.end());
      }
    }
  }
}

// ---- Replace and rename ----

struct ReplaceStep {
  const char* asked;  // the name the question shows
  int button;
  const char* newName = nullptr;  // typed into the rename dialog after "Rename"
  bool renameAccepted = true;     // OK or Cancel in the rename dialog
};

TEST_F(DialogRun, ReplaceQuestionAnswersDecideEachFile) {
  const Tree sample = Sample();
  const Tree existing = {{"readme.txt", "old readme"},
                         {"noise.bin", "old noise"},
                         {"docs", kDirMark},
                         {"docs/guide.txt", "old guide"}};
  auto with = [&](Tree tree, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& change : changes) tree[change.first] = change.second;
    return tree;
  };
  const std::string newReadme = sample.at("readme.txt");
  const AnsweredRun<ReplaceStep> cases[] = {
      {"yes, no, yes",
       {{"readme.txt", IDC_REPLACE_YES},
        {"noise.bin", IDC_REPLACE_NO},
        {"docs\\guide.txt", IDC_REPLACE_YES}},
       0,
       with(existing, {{"readme.txt", newReadme}, {"docs/guide.txt", sample.at("docs/guide.txt")}})},
      {"yes to all", {{"readme.txt", IDC_REPLACE_YES_ALL}}, 0, sample},
      {"no to all", {{"readme.txt", IDC_REPLACE_NO}, {"noise.bin", IDC_REPLACE_NO_ALL}}, 0, existing},
      {"rename into a folder",
       {{"readme.txt", IDC_REPLACE_RENAME, "kept\\readme.txt"}, {"noise.bin", IDC_REPLACE_NO_ALL}},
       0,
       with(existing, {{"kept", kDirMark}, {"kept/readme.txt", newReadme}})},
      {"rename out of the destination stays inside",
       {{"readme.txt", IDC_REPLACE_RENAME, "..\\outside.txt"}, {"noise.bin", IDC_REPLACE_NO_ALL}},
       0,
       with(existing, {{"outside.txt", newReadme}})},
      {"rename cancelled asks again",
       {{"readme.txt", IDC_REPLACE_RENAME, "never.txt", false},
        {"readme.txt", IDC_REPLACE_YES},
        {"noise.bin", IDC_REPLACE_NO_ALL}},
       0,
       with(existing, {{"readme.txt", newReadme}})},
      {"cancel", {{"readme.txt", IDC_REPLACE_CANCEL}}, 255, existing},
  };
  std::string installer = MakeInstaller({"-m3"});
  for (const AnsweredRun<ReplaceStep>& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = Folder(std::string("replace-") + c.name);
    MakeTreeAt(target, existing);
    SetModifiedTime(target / "readme.txt", kExistingTime);
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /s", target.string()));
    bool first = true;
    for (const ReplaceStep& step : c.answers) {
      SCOPED_TRACE(step.asked);
      HWND ask = module.WaitForDialog(kReplaceCaption);
      ASSERT_NE(ask, nullptr);
      EXPECT_EQ(ControlText(ask, IDC_REPLACE_NAME), step.asked);
      if (first) {
        // The existing readme beside the archived one.
        EXPECT_EQ(ControlText(ask, IDC_REPLACE_OLD_SIZE), "10 bytes");
        EXPECT_EQ(ControlText(ask, IDC_REPLACE_NEW_SIZE), "900 bytes");
        std::string oldTime = ControlText(ask, IDC_REPLACE_OLD_TIME);
        std::string newTime = ControlText(ask, IDC_REPLACE_NEW_TIME);
        EXPECT_EQ(oldTime.rfind("modified on ", 0), 0u) << oldTime;
        EXPECT_EQ(newTime.rfind("modified on ", 0), 0u) << newTime;
        EXPECT_TRUE(Contains(oldTime, "2021")) << oldTime;
        EXPECT_TRUE(Contains(newTime, "2019")) << newTime;
        EXPECT_NE(SendDlgItemMessageA(ask, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0), 0);
        if (c.answers.size() == 3 && step.button == IDC_REPLACE_YES) {
          KeepScreenshot(TakePicture(ask), "replace-dialog.png");
        }
        first = false;
      }
      PressButton(ask, step.button);
      if (step.newName != nullptr) {
        HWND rename = module.WaitForDialog(kRenameCaption);
        ASSERT_NE(rename, nullptr);
        EXPECT_EQ(ControlText(rename, IDC_RENAME_OLD), step.asked);
        SetControlText(rename, IDC_RENAME_NEW, step.newName);
        if (std::string(c.name) == "rename into a folder") {
          KeepScreenshot(TakePicture(rename), "rename-dialog.png");
        }
        PressButton(rename, step.renameAccepted ? IDOK : IDCANCEL);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(rename); }, 10));
      }
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(ask); }, 10));
    }
    EXPECT_EQ(AcknowledgeToEnd(module), c.exitCode);
    EXPECT_EQ(TreeAt(target), c.expected);
    EXPECT_FALSE(fs::exists(root / "outside.txt"));
  }
}

// ---- Next volume ----

enum class VolumeAnswer { Typed, Browsed, Cancelled };

TEST_F(DialogRun, NextVolumeIsTypedBrowsedToOrCancelled) {
  struct Case {
    const char* name;
    VolumeAnswer answer;
    int exitCode;
    Tree expected;
  };
  const Tree sample = Sample();
  const Case cases[] = {
      {"typed", VolumeAnswer::Typed, 0, sample},
      {"browsed to", VolumeAnswer::Browsed, 0, sample},
      // The file split across the volumes cannot be finished and is removed; the run stops.
      {"cancelled", VolumeAnswer::Cancelled, 3, {{"readme.txt", sample.at("readme.txt")}}},
  };
  MakeInstaller({"-m0", "-v", "24k"});
  // Every volume after the first is moved away from where its name says.
  fs::path elsewhere = Folder("elsewhere");
  std::string first;
  std::vector<std::string> moved;
  for (const auto& entry : fs::directory_iterator(archives)) {
    std::string name = entry.path().filename().string();
    if (name.find("part1") != std::string::npos) {
      first = entry.path().string();
    } else {
      fs::rename(entry.path(), elsewhere / name);
      moved.push_back(name);
    }
  }
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(moved.size(), 1u);
  std::string second = (elsewhere / moved[0]).string();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = Folder(std::string("volume-") + c.name);
    ModuleProcess module;
    ASSERT_TRUE(module.Start(first, " /s", target.string()));
    HWND ask = module.WaitForDialog(kNextVolumeCaption);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(fs::path(ControlText(ask, IDC_VOLUME_NAME)).filename().string(), moved[0]);
    EXPECT_TRUE(IsControlEnabled(ask, IDC_VOLUME_BROWSE));
    switch (c.answer) {
      case VolumeAnswer::Typed:
        KeepScreenshot(TakePicture(ask), "next-volume-dialog.png");
        SetControlText(ask, IDC_VOLUME_NAME, second);
        PressButton(ask, IDOK);
        break;
      case VolumeAnswer::Browsed: {
        PressButton(ask, IDC_VOLUME_BROWSE);
        HWND browser = module.WaitForDialog(kVolumeBrowserCaption, 20);
        ASSERT_NE(browser, nullptr);
        KeepScreenshot(TakePicture(browser), "next-volume-browser.png");
        SetControlText(browser, kOpenFileNameField, second);
        PressButton(browser, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return ControlText(ask, IDC_VOLUME_NAME) == second; }, 20))
            << ControlText(ask, IDC_VOLUME_NAME);
        PressButton(ask, IDOK);
        break;
      }
      case VolumeAnswer::Cancelled:
        PressButton(ask, IDCANCEL);
        break;
    }
    EXPECT_EQ(AcknowledgeToEnd(module), c.exitCode);
    EXPECT_EQ(TreeAt(target), c.expected);
  }
}

// ---- The folder browser ----

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(WindowText(child));
  return TRUE;
}

std::vector<std::string> ChildTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

TEST_F(DialogRun, BrowseShowsTheFolderBrowserWithItsTitle) {
  std::string installer = MakeInstaller({"-m3"});
  fs::path started = Folder("started");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", started.string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  std::string destination = ControlText(dialog, IDC_DESTINATION);
  PressButton(dialog, IDC_BROWSE);
  HWND browser = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (browser = FindMessageBox(module)) != nullptr; }, 20));
  std::vector<std::string> texts = ChildTexts(browser);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Select destination folder"), texts.end());
  KeepScreenshot(TakePicture(browser), "folder-browser.png");
  PressButton(browser, IDCANCEL);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(browser); }, 10));
  EXPECT_EQ(ControlText(dialog, IDC_DESTINATION), destination);
  PressButton(dialog, IDCANCEL);
  EXPECT_EQ(module.Wait(), 255);
  EXPECT_TRUE(fs::is_empty(started));
}

// ---- The message block in the small dialogs ----

// A translation that renames a button and the caption of the replace question, widens it by
// 20 % and heightens it by 10 %, and turns every dialog right-to-left. The start dialog keeps
// its size and serves as the measure: both templates use the same font and so the same units.
TEST_F(DialogRun, MessageBlockRenamesScalesAndMirrorsTheReplaceQuestion) {
  // The first line shares the marker's line in the block and is never an entry.
  std::ofstream(source / "messages.txt")
      << "; Kolbix test translation\n"
      << MessageBlockEntry('$', "REPLACEFILEDLG", "", "120*110")
      << MessageBlockEntry('$', "REPLACEFILEDLG", "&Yes", "&Ja")
      << MessageBlockEntry('$', "REPLACEFILEDLG", kReplaceCaption, "Datei ersetzen")
      << MessageBlockEntry('$', "LTR", "LTR", "RTL");
  std::string installer = MakeInstaller({"-m3", "-sfxmsg", "messages.txt"});
  fs::path target = Folder("translated");
  PackFixture::WriteWide(target / "readme.txt", "old readme");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", target.string()));
  HWND start = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(start, nullptr);
  RECT startClient;
  GetClientRect(start, &startClient);
  PressButton(start, IDOK);

  HWND ask = module.WaitForDialog("Datei ersetzen");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ControlText(ask, IDC_REPLACE_YES), "&Ja");
  EXPECT_EQ(ControlText(ask, IDC_REPLACE_NO), "&No");
  EXPECT_NE(GetWindowLongPtrA(ask, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  // Template sizes in dialog units: start 347 x 224, replace 168 x 145, a button 50 wide.
  RECT client, button;
  GetClientRect(ask, &client);
  GetWindowRect(GetDlgItem(ask, IDC_REPLACE_YES), &button);
  double unitX = startClient.right / 347.0, unitY = startClient.bottom / 224.0;
  EXPECT_NEAR(client.right, 168 * unitX * 1.2, 4.0);
  EXPECT_NEAR(client.bottom, 145 * unitY * 1.1, 4.0);
  EXPECT_NEAR(button.right - button.left, 50 * unitX * 1.2, 3.0);
  // Mirrored, and still inside the dialog: "&Ja", first in its row, is the rightmost button.
  RECT frame, rename, cancel;
  GetWindowRect(ask, &frame);
  GetWindowRect(GetDlgItem(ask, IDC_REPLACE_RENAME), &rename);
  GetWindowRect(GetDlgItem(ask, IDC_REPLACE_CANCEL), &cancel);
  EXPECT_GT(button.left, rename.right);
  EXPECT_LE(button.right, frame.right);
  EXPECT_GE(rename.left, frame.left);
  EXPECT_GE(cancel.left, frame.left);
  KeepScreenshot(TakePicture(ask), "replace-dialog-translated.png");
  PressButton(ask, IDC_REPLACE_YES);
  EXPECT_EQ(AcknowledgeToEnd(module), 0);
  EXPECT_EQ(PackFixture::ReadWide(target / "readme.txt"), Sample().at("readme.txt"));
}

}  // namespace

#endif
