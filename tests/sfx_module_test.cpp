// The built module as a process: installers made by `zeb a -sfx`, run silently and through the
// start dialog by a driver that reads and presses the controls as a user would.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "sfx/win32/ResourceIds.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/PeImage.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

// Every file of the sample gets this modification time, far from the time of the test run.
const fs::file_time_type kSampleTime =
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

std::string ModulePath() { return ModuleUnderTest(ZEBSFX_MODULE_PATH); }

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Flips one byte of `file` inside the first copy of `needle`.
bool DamageAt(const fs::path& file, const std::string& needle) {
  std::string bytes = PackFixture::ReadWide(file);
  size_t at = bytes.find(needle);
  if (at == std::string::npos) return false;
  bytes[at + needle.size() / 2] ^= 0x55;
  PackFixture::WriteWide(file, bytes);
  return true;
}

class ModuleRun : public PackFixture {
 protected:
  Tree Sample() const {
    return {{"readme.txt", CompressibleText(30000, 7)},
            {"noise.bin", RandomBytes(40000, 8)},
            {"docs", kDirMark},
            {"docs/guide.txt", CompressibleText(9000, 9)}};
  }

  void MakeSample() {
    MakeSource(Sample());
    for (const char* name : {"readme.txt", "noise.bin", "docs/guide.txt"}) {
      fs::last_write_time(source / fs::u8path(name), kSampleTime);
    }
  }

  // `zeb a` with `options`, the module and the sample; the installer's path.
  std::string MakeInstaller(const std::vector<std::string>& options,
                            const std::string& name = "setup.exe") {
    std::vector<std::string> arguments = {"a", "-r"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string installer = ArchivePath(name);
    for (const std::string& item : {std::string("-sfx"), ModulePath(), installer,
                                    std::string("readme.txt"), std::string("noise.bin"),
                                    std::string("docs")}) {
      arguments.push_back(item);
    }
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return installer;
  }

  // The times of the extracted files equal the sample's (to the stored precision).
  void ExpectSampleTimes(const fs::path& folder) {
    for (const char* name : {"readme.txt", "noise.bin", "docs/guide.txt"}) {
      auto difference = fs::last_write_time(folder / fs::u8path(name)) - kSampleTime;
      EXPECT_LT(std::chrono::abs(difference), std::chrono::seconds(2)) << name;
    }
  }

  fs::path Folder(const std::string& name) {
    fs::path folder = root / name;
    fs::create_directories(folder);
    return folder;
  }

  // Starts `installer` in `target` and presses Install; the start dialog once the run shows the
  // line of long.txt, an entry that takes seconds, or null (with a failure) when it does not.
  HWND StartInsideTheLongEntry(ModuleProcess& module, const std::string& installer,
                               const fs::path& target) {
    if (!module.Start(installer, "", target.string())) {
      ADD_FAILURE() << "cannot start " << installer;
      return nullptr;
    }
    HWND dialog = module.WaitForDialog(kStartDialogCaption);
    if (dialog == nullptr) {
      ADD_FAILURE() << "no start dialog";
      return nullptr;
    }
    PressButton(dialog, IDOK);
    const bool shown = WaitUntil([&] {
      return ControlText(dialog, IDC_TEXT_PANE).find("Extracting long.txt") != std::string::npos ||
             !module.Running();
    });
    if (!shown || !module.Running()) {
      ADD_FAILURE() << "the run did not stay in long.txt";
      return nullptr;
    }
    return dialog;
  }
};

struct SilentCase {
  const char* name;
  std::vector<std::string> options;
  const char* password;  // typed into the password dialog when not null
  const char* started;   // the file the user starts
};

TEST_F(ModuleRun, SilentSwitchInstallsIntoTheCurrentFolder) {
  const SilentCase cases[] = {
      {"stored", {"-m0"}, nullptr, "setup.exe"},
      {"packed", {"-m3"}, nullptr, "setup.exe"},
      {"solid", {"-m5", "-s"}, nullptr, "setup.exe"},
      {"volumes", {"-m0", "-v", "24k"}, nullptr, "setup.part1.exe"},
      {"volumes in the old naming", {"-m3", "-v", "16k", "-vo"}, nullptr, "setup.exe"},
      {"encrypted headers", {"-m3", "-hp", "Sesam"}, "Sesam", "setup.exe"},
  };
  MakeSample();
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archives);
    fs::create_directories(archives);
    MakeInstaller(c.options);
    std::string installer = ArchivePath(c.started);
    fs::path target = Folder(std::string("target-") + c.name);
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /s", target.string()));
    if (c.password != nullptr) {
      HWND ask = module.WaitForDialog(kPasswordDialogCaption);
      ASSERT_NE(ask, nullptr);
      SetControlText(ask, IDC_PASSWORD, c.password);
      PressButton(ask, IDOK);
    }
    EXPECT_EQ(module.Wait(), 0);
    EXPECT_EQ(TreeAt(target), Sample());
    ExpectSampleTimes(target);
  }
}

TEST_F(ModuleRun, ScriptWithPathSilentAndOverwriteInstallsWithoutTheSwitch) {
  MakeSample();
  fs::path scripted = root / "chosen by script";
  fs::create_directories(scripted);
  PackFixture::WriteWide(scripted / "readme.txt", "an older readme");
  std::ofstream(source / "script.txt")
      << "Path=" << scripted.string() << "\nSilent=1\nOverwrite=1\nText\n{\n<b>Hello</b>\n}\n";
  std::string installer = MakeInstaller({"-m3", "-zscript.txt"});
  fs::path elsewhere = Folder("started here");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", elsewhere.string()));
  EXPECT_EQ(module.Wait(), 0);
  EXPECT_EQ(TreeAt(scripted), Sample());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}


// The license text reaches its dialog through the text view (its plain rendering under wine);
// Accept goes on to the start dialog and installs, Decline ends the run with nothing extracted.
TEST_F(ModuleRun, LicenseDialogShowsTheTextAndAcceptOrDeclineDecides) {
  MakeSample();
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "decline");
    fs::path target = Folder(accept ? "accepted" : "declined");
    std::ofstream(source / "license.txt")
        << "Path=" << target.string() << "\nOverwrite=1\nLicense=Terms of use\n{\n"
        << "<p>You may <b>share</b> this demo.</p>\n}\n";
    std::string installer = MakeInstaller({"-m3", "-zlicense.txt"});
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", root.string()));
    HWND license = module.WaitForDialog("Terms of use");
    ASSERT_NE(license, nullptr);
    EXPECT_EQ(Lines(ControlText(license, IDC_LICENSE_TEXT)),
              std::vector<std::string>{"You may share this demo."});
    // The text is there to be read: nothing of it is selected.
    const DWORD selection =
        static_cast<DWORD>(SendDlgItemMessageA(license, IDC_LICENSE_TEXT, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), HIWORD(selection));
    if (accept) KeepScreenshot(TakePicture(license), "license-dialog.png");
    PressButton(license, accept ? IDOK : IDCANCEL);
    if (accept) {
      HWND start = module.WaitForDialog(kStartDialogCaption);
      ASSERT_NE(start, nullptr);
      PressButton(start, IDOK);
      EXPECT_EQ(module.Wait(), 0);
      EXPECT_EQ(TreeAt(target), Sample());
    } else {
      EXPECT_EQ(AcknowledgeToEnd(module), 255);
      EXPECT_FALSE(fs::exists(target) && !fs::is_empty(target));
    }
    fs::remove(ArchivePath("setup.exe"));
  }
}

// Each exit code a user can meet, provoked with the silent switch; boxes are acknowledged.
TEST_F(ModuleRun, ExitCodesOfSilentRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // Prepares the installer's folder and the target folder; false when that fails.
    std::function<bool(const fs::path& archives, const fs::path& target)> prepare;
    const char* started;
    int exitCode;
    const char* summary;  // the start of the last box's text
  };
  const Case cases[] = {
      {"a folder in the way of a file", {"-m3", "-zoverwrite.txt"},
       [](const fs::path&, const fs::path& target) {
         return fs::create_directory(target / "readme.txt");
       },
       "setup.exe", 9, "Some files could not be created."},
      {"a damaged stored file", {"-m0"},
       [](const fs::path& archives, const fs::path&) {
         return DamageAt(archives / "setup.exe", CompressibleText(30000, 7).substr(1000, 64));
       },
       "setup.exe", 3, "Some installation files are corrupt."},
      {"a next volume that is no archive", {"-m0", "-v", "16k", "-vo"},
       [](const fs::path& archives, const fs::path&) {
         PackFixture::WriteWide(archives / "setup.z00", RandomBytes(16384, 3));
         return true;
       },
       "setup.exe", 2, nullptr},
      {"a destination that cannot be made", {"-m3", "-zscript.txt"},
       nullptr,
       "setup.exe", 9, "\""},
      // Named in the module's own box, which the shell's "File not found." was not.
      {"a Setup that does not exist", {"-m3", "-zmissing.txt"}, nullptr, "setup.exe", 1,
       "Cannot start \"missing.exe\": "},
  };
  MakeSample();
  // The script of the last case puts the destination under a file.
  PackFixture::WriteWide(root / "a file", "not a folder");
  std::ofstream(source / "script.txt") << "Path=" << (root / "a file" / "sub").string() << "\n";
  // Replacing without a question makes a folder in the way an error of its own.
  std::ofstream(source / "overwrite.txt") << "Overwrite=1\n";
  std::ofstream(source / "missing.txt") << "Setup=missing.exe\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archives);
    fs::create_directories(archives);
    MakeInstaller(c.options);
    fs::path target = Folder(std::string("codes-") + c.name);
    if (c.prepare) {
      ASSERT_TRUE(c.prepare(archives, target));
    }
    ModuleProcess module;
    ASSERT_TRUE(module.Start(ArchivePath(c.started), " /s", target.string()));
    std::vector<Box> boxes;
    EXPECT_EQ(AcknowledgeToEnd(module, &boxes), c.exitCode);
    if (c.summary != nullptr) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().caption, "Error");
      EXPECT_TRUE(StartsWith(boxes.back().text, c.summary)) << boxes.back().text;
    }
  }
}

TEST_F(ModuleRun, CancelledPasswordForEncryptedHeadersIsAUserBreak) {
  MakeSample();
  MakeInstaller({"-m3", "-hp", "Sesam"});
  fs::path target = Folder("no password");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(ArchivePath("setup.exe"), " /s", target.string()));
  HWND ask = module.WaitForDialog(kPasswordDialogCaption);
  ASSERT_NE(ask, nullptr);
  PressButton(ask, IDCANCEL);
  EXPECT_EQ(AcknowledgeToEnd(module), 255);
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(ModuleRun, StartDialogShowsTheIntroAndInstallsIntoTheTypedFolder) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  fs::path started = Folder("started");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", started.string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  std::vector<std::string> intro = Lines(ControlText(dialog, IDC_TEXT_PANE));
  ASSERT_EQ(intro.size(), 3u) << ControlText(dialog, IDC_TEXT_PANE);
  EXPECT_EQ(intro[0], "- Press Install button to start extraction.");
  EXPECT_EQ(intro[1],
            "- Use Browse button to select the destination folder from the folders tree. It can be "
            "also entered manually.");
  EXPECT_EQ(fs::path(ControlText(dialog, IDC_DESTINATION)), started);
  EXPECT_EQ(ControlText(dialog, IDOK), "Install");
  Picture picture = TakePicture(dialog);
  EXPECT_GT(picture.Count(245, 166, 35), 600u);  // the side picture's amber parcel band and arrow: bitmap 101 shown
  KeepScreenshot(picture, "start-dialog.png");

  fs::path typed = root / "typed" / "two levels";
  SetControlText(dialog, IDC_DESTINATION, typed.string());
  PressButton(dialog, IDOK);
  EXPECT_EQ(module.Wait(), 0);
  EXPECT_EQ(TreeAt(typed), Sample());
  EXPECT_TRUE(fs::is_empty(started));
}

TEST_F(ModuleRun, ErrorsShowBoldDarkRedInTheLogAndInstallBecomesClose) {
  MakeSample();
  std::ofstream(source / "overwrite.txt") << "Overwrite=1\n";
  std::string installer = MakeInstaller({"-m3", "-zoverwrite.txt"});
  fs::path target = Folder("target");
  fs::create_directory(target / "noise.bin");  // a folder where a file goes
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", target.string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  PressButton(dialog, IDOK);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(module)) != nullptr; }));
  EXPECT_TRUE(StartsWith(ControlText(box, 0xFFFF), "Some files could not be created."));
  PressButton(box, IDOK);
  ASSERT_TRUE(WaitUntil([&] { return FindMessageBox(module) == nullptr; }));

  EXPECT_EQ(ControlText(dialog, IDOK), "Close");
  HWND pane = GetDlgItem(dialog, IDC_TEXT_PANE);
  std::vector<std::string> lines = Lines(WindowText(pane));
  int errorLine = -1, plainLine = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (StartsWith(lines[i], "Cannot create ")) errorLine = static_cast<int>(i);
    if (lines[i] == "Extracting readme.txt") plainLine = static_cast<int>(i);
  }
  ASSERT_GE(errorLine, 0) << WindowText(pane);
  ASSERT_GE(plainLine, 0) << WindowText(pane);
  KeepScreenshot(TakePicture(dialog), "after-errors.png");
  EXPECT_GT(TakePicture(pane).Count(160, 0, 0), 20u);  // the error text is drawn dark red

  HANDLE process = OpenForMemory(pane);
  ASSERT_NE(process, nullptr);
  LineFormat error{}, plain{};
  ASSERT_TRUE(ReadLineFormat(process, pane, errorLine, &error));
  ASSERT_TRUE(ReadLineFormat(process, pane, plainLine, &plain));
  CloseHandle(process);
  EXPECT_TRUE(error.bold);
  EXPECT_FALSE(error.autoColour);
  EXPECT_EQ(error.colour, RGB(160, 0, 0));
  EXPECT_FALSE(plain.bold);
  EXPECT_TRUE(plain.autoColour);

  PressButton(dialog, IDOK);
  EXPECT_EQ(module.Wait(), 9);
  EXPECT_EQ(PackFixture::ReadWide(target / "readme.txt"), Sample().at("readme.txt"));
}

// A silent run's dialog stays hidden while all goes well, and its log with it; when errors bring
// it up, every line of the run is there, in order.
TEST_F(ModuleRun, SilentRunWithErrorsShowsItsWholeLogWhenTheDialogAppears) {
  Tree many;
  for (int i = 0; i < 40; ++i) many["file" + std::to_string(100 + i) + ".txt"] = "line " + std::to_string(i);
  MakeSource(many);
  std::ofstream(source / "overwrite.txt") << "Overwrite=1\n";
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-m3", "-zoverwrite.txt", "-sfx", ModulePath(), installer, "."}, source);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  fs::path target = Folder("target");
  fs::create_directory(target / "file100.txt");  // a folder where the first file goes
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, " /s", target.string()));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(module)) != nullptr; }));
  EXPECT_TRUE(StartsWith(ControlText(box, 0xFFFF), "Some files could not be created."));
  PressButton(box, IDOK);
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  // Dressed as any start dialog: its picture, the rich-edit log.
  EXPECT_NE(SendDlgItemMessageW(dialog, IDC_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  char paneClass[32] = {};
  GetClassNameA(GetDlgItem(dialog, IDC_TEXT_PANE), paneClass, sizeof paneClass);
  EXPECT_STREQ(paneClass, "RichEdit20W");

  const std::string log = ControlText(dialog, IDC_TEXT_PANE);
  std::vector<std::string> extracting;
  int errors = 0;
  for (const std::string& line : Lines(log)) {
    if (StartsWith(line, "Extracting file")) extracting.push_back(line);
    if (StartsWith(line, "Cannot create ")) ++errors;
  }
  std::sort(extracting.begin(), extracting.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back("Extracting file" + std::to_string(100 + i) + ".txt");
  EXPECT_EQ(extracting, expected) << log;
  EXPECT_EQ(errors, 1) << log;
  PressButton(dialog, IDOK);
  EXPECT_EQ(module.Wait(), 9);
}

TEST_F(ModuleRun, CancelDuringTheRunStopsItWithAUserBreak) {
  Tree many;
  for (int i = 0; i < 1500; ++i) many["file" + std::to_string(i) + ".bin"] = RandomBytes(6000, i);
  MakeSource(many);
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-m0", "-sfx", ModulePath(), installer, "."}, source);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  fs::path target = Folder("target");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", target.string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  PressButton(dialog, IDOK);
  // A user presses Cancel once the log shows the run going.
  ASSERT_TRUE(WaitUntil([&] {
    return StartsWith(ControlText(dialog, IDC_TEXT_PANE), "Extracting ") || !module.Running();
  }));
  KeepScreenshot(TakePicture(dialog), "during-extraction.png");
  PressButton(dialog, IDCANCEL);
  EXPECT_EQ(AcknowledgeToEnd(module), 255);
  Tree extracted = TreeAt(target);
  EXPECT_LT(extracted.size(), many.size());
  for (const auto& entry : extracted) EXPECT_EQ(entry.second, many.at(entry.first)) << entry.first;
}

// Cancel while one entry takes seconds to unpack: the run ends within half a second, inside the
// entry. The module handles its window's messages only so often, to spare the extraction; this
// bounds how late a pressed Cancel may be seen. An entry before it is damaged, so that Cancel
// only asks for the break and the window stays to show the run's end (Close): without an error,
// Cancel also closes the window, and hiding a window without a window manager takes wine's X11
// driver two seconds of waiting, which no user on a desktop meets.
TEST_F(ModuleRun, CancelDuringALongEntryEndsTheRunWithinHalfASecond) {
  std::string damaged;
  while (damaged.size() < 10000) damaged += "the damaged entry ";
  // The text model unpacks tens of MB a second, so this one entry takes seconds.
  MakeSource({{"damaged.txt", damaged}, {"long.txt", CompressibleText(120u << 20, 11)}});
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-m0", "-sfx", ModulePath(), installer, "damaged.txt"}, source);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  add = RunTool({"a", "-m5", "-mp", installer, "long.txt"}, source);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  ASSERT_TRUE(DamageAt(installer, damaged));
  fs::path target = Folder("target");
  ModuleProcess module;
  HWND dialog = StartInsideTheLongEntry(module, installer, target);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(ControlText(dialog, IDOK), "Close");

  // The run has ended when the module shows its end: Close on the button, or a message.
  const auto pressed = std::chrono::steady_clock::now();
  PressButton(dialog, IDCANCEL);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - pressed < std::chrono::seconds(10)) {
    ended = !module.Running() || ControlText(dialog, IDOK) == "Close" ||
            FindMessageBox(module) != nullptr;
    if (!ended) Sleep(5);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  ASSERT_TRUE(ended) << "the run went on for 10 s after Cancel";
  EXPECT_LE(took.count(), 500) << "Cancel took " << took.count() << " ms to end the run";
  EXPECT_EQ(AcknowledgeToEnd(module), 255);
  // The entry was not finished, and nothing of it is left as if it were.
  EXPECT_EQ(TreeAt(target).count("long.txt"), 0u);
}

// Cancel before any file is finished: the run was broken, not found empty.
TEST_F(ModuleRun, CancelInTheFirstEntryIsAUserBreak) {
  // The text model unpacks tens of MB a second, so this one entry takes seconds.
  MakeSource({{"long.txt", CompressibleText(120u << 20, 11)}});
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-m5", "-mp", "-sfx", ModulePath(), installer, "long.txt"}, source);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  fs::path target = Folder("target");
  ModuleProcess module;
  HWND dialog = StartInsideTheLongEntry(module, installer, target);
  ASSERT_NE(dialog, nullptr);
  PressButton(dialog, IDCANCEL);
  EXPECT_EQ(AcknowledgeToEnd(module), 255);
  EXPECT_EQ(TreeAt(target).count("long.txt"), 0u);
}

TEST_F(ModuleRun, InaccessibleDestinationIsReportedAsAFolderThatCannotBeCreated) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  PackFixture::WriteWide(root / "plain file", "x");
  fs::path bad = root / "plain file" / "inside";
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", Folder("started").string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  SetControlText(dialog, IDC_DESTINATION, bad.string());
  PressButton(dialog, IDOK);
  std::vector<Box> boxes;
  EXPECT_EQ(AcknowledgeToEnd(module, &boxes), 9);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].text, "\"" + bad.string() + "\"\nfolder is not accessible");
}

// A library planted beside the installer under a system library's name is never loaded. Wine
// prefers its own system libraries to files of the same name anywhere; the overrides make it take
// a file from the search path first, as Windows does, so that a module that searched its own
// folder would load the planted one. (Windows ignores these keys.)
TEST_F(ModuleRun, LibrariesComeFromTheSystemFolderOnly) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  fs::path planted = WindowsPath(ZEB_PLANTED_LIBRARY);
  // The planted library does announce itself when it is loaded.
  fs::path control = Folder("control");
  {
    fs::path before = fs::current_path();
    fs::current_path(control);
    HMODULE loaded = LoadLibraryA(planted.string().c_str());
    fs::current_path(before);
    ASSERT_NE(loaded, nullptr);
    FreeLibrary(loaded);
  }
  ASSERT_TRUE(fs::exists(control / "planted-was-loaded"));

  // The rich-edit libraries: the module loads them by name itself, and nothing it imports does.
  const char* const names[] = {"riched20", "riched32"};
  HKEY overrides = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &overrides, nullptr),
            ERROR_SUCCESS);
  for (const char* name : names) {
    fs::copy_file(planted, archives / (std::string(name) + ".dll"));
    RegSetValueExA(overrides, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
  }
  ModuleProcess module;
  bool started = module.Start(installer, " /s", archives.string());
  int exitCode = started ? module.Wait() : -1;
  for (const char* name : names) RegDeleteValueA(overrides, name);
  RegCloseKey(overrides);
  ASSERT_TRUE(started);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(fs::exists(archives / "planted-was-loaded"));
  EXPECT_TRUE(fs::exists(archives / "readme.txt"));
}


TEST_F(ModuleRun, MessageBlockFromTheMakerTranslatesAndMirrorsTheDialog) {
  MakeSample();
  std::ofstream(source / "messages.txt")
      << "; Kolbix test translation\n"
      << MessageBlockEntry('$', "STARTDLG", "Install", "Installieren")
      << MessageBlockEntry('$', "STARTDLG", "Cancel", "Abbrechen")
      << MessageBlockEntry('$', "LTR", "LTR", "RTL");
  std::string installer = MakeInstaller({"-m3", "-sfxmsg", "messages.txt"});
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", Folder("started").string()));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ControlText(dialog, IDOK), "Installieren");
  EXPECT_EQ(ControlText(dialog, IDCANCEL), "Abbrechen");
  EXPECT_NE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  KeepScreenshot(TakePicture(dialog), "right-to-left.png");
  PressButton(dialog, IDCANCEL);
  EXPECT_EQ(module.Wait(), 255);
}

TEST_F(ModuleRun, MakerTakesTheModuleBesideItWhenNoneIsNamed) {
  MakeSample();
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-sfx", installer, "readme.txt"}, source);
  ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
  std::string module = PackFixture::ReadWide(WindowsPath(ZEBSFX_MODULE_PATH));
  std::string made = PackFixture::ReadWide(installer);
  ASSERT_GT(made.size(), module.size());
  EXPECT_EQ(made.compare(0, module.size(), module), 0);
  // A message block without the module is refused before anything is written.
  EXPECT_NE(RunTool({"a", "-sfxmsg", "readme.txt", ArchivePath("x.zeb"), "readme.txt"}, source)
                .exitCode, 0);
  EXPECT_FALSE(fs::exists(archives / "x.zeb"));
}

PeImage BuiltModule() { return PeImage{PackFixture::ReadWide(WindowsPath(ZEBSFX_MODULE_PATH))}; }

// ---- Unattended installs ----

// Under /quiet nothing may wait for a person: each run gets this long, and a run that would wait
// is ended by the bound and fails its exit code.
constexpr int kUnattendedSeconds = 60;

// The log's last line names the exit code; a run's code and its log agree.
void ExpectLogEndsWithCode(const std::vector<std::string>& log, int code) {
  ASSERT_FALSE(log.empty());
  const std::string named = "Exit code " + std::to_string(code) + ": ";
  EXPECT_TRUE(StartsWith(log.back(), named) && log.back().size() > named.size()) << log.back();
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    EXPECT_FALSE(StartsWith(log[i], "Exit code ")) << "line " << i << " of the log";
  }
}

// Whether `log` holds every line of `expected` in this order (other lines may come between).
bool HoldsInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& line : log) {
    if (at < expected.size() && StartsWith(line, expected[at])) ++at;
  }
  return at == expected.size();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class UnattendedRun : public ModuleRun {
 protected:
  // Starts `installer` with `tail` in `folder` and waits for its end within the bound; its exit
  // code, or -1 when it had to be ended.
  static int RunToEnd(const std::string& installer, const std::string& tail,
                      const fs::path& folder) {
    ModuleProcess module;
    if (!module.Start(installer, tail, folder.string())) return -2;
    return module.Wait(kUnattendedSeconds);
  }
};

TEST_F(UnattendedRun, QuietRunsEndByThemselvesWithTheCodeTheirLogNames) {
  struct Case {
    const char* name;
    const char* script;                // the installation script, or null for none
    std::vector<std::string> options;  // the maker's
    // Prepares the target folder; the switches after /quiet and /log=.
    std::function<std::string(const fs::path& target)> prepare;
    const char* started;
    int exitCode;
    std::vector<std::string> logHas;  // starts of lines that the log holds, in this order
    bool installed;                   // the sample is in the target afterwards
  };
  const auto none = [](const fs::path&) { return std::string(); };
  const Case cases[] = {
      {"files there before are replaced", nullptr, {"-m3"},
       [](const fs::path& target) {
         PackFixture::WriteWide(target / "readme.txt", "an older readme");
         fs::create_directories(target / "docs");
         PackFixture::WriteWide(target / "docs" / "guide.txt", "an older guide");
         return std::string();
       },
       "setup.exe", 0, {"Extracting readme.txt", "Extracting docs\\guide.txt"}, true},
      {"a license is taken as accepted", "License=Terms\n{\nYou may share it.\n}\n", {"-m3"}, none,
       "setup.exe", 0, {"Extracting readme.txt"}, true},
      {"the TempMode question is answered yes", "TempMode=Install it?,Demo\n", {"-m3"}, none,
       "setup.exe", 0, {"Extracting readme.txt"}, false},
      {"a destination that cannot be made", nullptr, {"-m3"},
       [](const fs::path& target) {
         PackFixture::WriteWide(target / "a file", "not a folder");
         return " /d=\"" + (target / "a file" / "sub").string() + "\"";
       },
       "setup.exe", 9, {"\"", "folder is not accessible"}, false},
      {"a Setup that does not exist", "Setup=missing.exe /x\n", {"-m3"}, none, "setup.exe", 1,
       {"Extracting readme.txt", "Cannot start \"missing.exe\": "}, true},
      {"a password it cannot ask for", nullptr, {"-m3", "-p", "Sesam"}, none, "setup.exe", 255,
       {"A password is needed for readme.txt, and /quiet asks no questions"}, false},
      {"encrypted headers", nullptr, {"-m3", "-hp", "Sesam"}, none, "setup.exe", 255,
       {"A password is needed for "}, false},
      {"a next volume that is not there", nullptr, {"-m0", "-v", "24k"},
       [this](const fs::path&) {
         fs::remove(archives / "setup.part2.zeb");
         return std::string();
       },
       "setup.part1.exe", 3, {"The required volume is absent: "}, false},
      {"a next volume that is no archive", nullptr, {"-m0", "-v", "16k", "-vo"},
       [this](const fs::path&) {
         PackFixture::WriteWide(archives / "setup.z00", RandomBytes(16384, 3));
         return std::string();
       },
       "setup.exe", 2, {}, false},
  };
  MakeSample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archives);
    fs::create_directories(archives);
    std::vector<std::string> options = c.options;
    if (c.script != nullptr) {
      std::ofstream(source / "script.txt") << c.script;
      options.push_back("-zscript.txt");
    }
    MakeInstaller(options);
    fs::path target = Folder(std::string("quiet-") + c.name);
    fs::path log = root / (std::string(c.name) + ".log");
    std::string switches = c.prepare(target);
    const std::string tail = " /quiet /log=\"" + log.string() + "\"" + switches;
    int exitCode = RunToEnd(ArchivePath(c.started), tail, target);
    EXPECT_EQ(exitCode, c.exitCode);
    std::vector<std::string> lines = LogLines(log.string());
    ExpectLogEndsWithCode(lines, exitCode);
    EXPECT_TRUE(HoldsInOrder(lines, c.logHas)) << Joined(lines);
    if (c.installed) {
      EXPECT_EQ(TreeAt(target), Sample());
    } else {
      EXPECT_NE(TreeAt(target), Sample());
    }
  }
}

// The log of a run with errors, line by line: every file, every error, the summary, the code;
// UTF-8 whatever the code page, CR LF after every line.
TEST_F(UnattendedRun, LogHoldsEveryLineAndTheExitCode) {
  Tree sample = Sample();
  sample["caf\xC3\xA9.txt"] = "a name outside ASCII";
  MakeSource(sample);
  std::ofstream(source / "overwrite.txt") << "Overwrite=1\n";
  std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-r", "-m3", "-zoverwrite.txt", "-sfx", ModulePath(), installer,
                         "readme.txt", "noise.bin", "docs", "caf\xC3\xA9.txt"},
                        source);
  ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
  fs::path target = Folder("target");
  fs::create_directory(target / "noise.bin");  // a folder where a file goes
  fs::path log = root / "run.log";
  PackFixture::WriteWide(log, "a log from before, replaced\r\n");
  EXPECT_EQ(RunToEnd(installer, " /quiet /log=" + log.string(), target), 9);
  EXPECT_EQ(LogLines(log.string()),
            (std::vector<std::string>{
                "Extracting readme.txt",
                "Extracting noise.bin",
                "Cannot create noise.bin",
                "Extracting docs",
                "Extracting docs\\guide.txt",
                "Extracting caf\xC3\xA9.txt",
                "Some files could not be created.",
                "Please close all applications, reboot Windows and restart this installation",
                "Exit code 9: a file or folder cannot be created",
            }));
}

// Errors that have no summary of their own (a damaged header here) end the log with the general
// one, which under /quiet points at the lines above: there is no information window to look at.
TEST_F(UnattendedRun, SummaryWithoutWindowsPointsAtTheLog) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  ASSERT_TRUE(DamageAt(installer, "guide.txt"));
  fs::path log = root / "damaged.log";
  EXPECT_EQ(RunToEnd(installer, " /quiet /log=" + log.string(), Folder("target")), 1);
  std::vector<std::string> lines = LogLines(log.string());
  EXPECT_TRUE(HoldsInOrder(lines, {"The file \"", "Errors encountered while performing the operation",
                                   "The lines above name each of them", "Exit code 1: "}))
      << Joined(lines);
  for (const std::string& line : lines) EXPECT_EQ(line.find("information window"), std::string::npos) << line;
}

TEST_F(UnattendedRun, SecondQuietRunReplacesTheFilesAndTheLog) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  fs::path target = Folder("twice");
  fs::path log = root / "twice.log";
  const std::string tail = " /quiet /log=" + log.string();
  ASSERT_EQ(RunToEnd(installer, tail, target), 0);
  PackFixture::WriteWide(target / "readme.txt", "changed since");
  EXPECT_EQ(RunToEnd(installer, tail, target), 0);
  EXPECT_EQ(TreeAt(target), Sample());
  std::vector<std::string> lines = LogLines(log.string());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Extracting readme.txt"), 1) << Joined(lines);
  ExpectLogEndsWithCode(lines, 0);
}

// /d= over the current folder and the script's Path, quoted with blanks or relative to the
// current folder, with /quiet or /s; TempMode keeps its own folder.
TEST_F(UnattendedRun, DestinationFromTheCommandLine) {
  const fs::path started = root / "started";
  const fs::path scripted = root / "from the script";
  struct Case {
    const char* name;
    std::string script;
    std::string switches;
    fs::path installed;  // empty: in none of the folders named here
  };
  const Case cases[] = {
      {"quoted with blanks", "Title=Demo\n",
       " /quiet /d=\"" + (root / "with blanks" / "Demo").string() + "\"",
       root / "with blanks" / "Demo"},
      {"relative, over Path=", "Path=" + scripted.string() + "\n", " /s /D=sub\\dir",
       started / "sub" / "dir"},
      // As programs that quote every argument with a blank pass it on.
      {"whole in quotes", "Title=Demo\n",
       " \"/d=" + (root / "quoted whole" / "Demo").string() + "\" /quiet",
       root / "quoted whole" / "Demo"},
      {"TempMode keeps its folder", "TempMode\n", " /quiet /d=" + (root / "ignored").string(), {}},
  };
  MakeSample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archives);
    fs::create_directories(archives);
    std::ofstream(source / "script.txt") << c.script;
    std::string installer = MakeInstaller({"-m3", "-zscript.txt"});
    fs::remove_all(started);
    fs::create_directories(started);
    EXPECT_EQ(RunToEnd(installer, c.switches, started), 0);
    if (!c.installed.empty()) {
      EXPECT_EQ(TreeAt(c.installed), Sample());
    }
    if (c.installed.parent_path().parent_path() != started) {
      EXPECT_TRUE(fs::is_empty(started));
    }
    EXPECT_FALSE(fs::exists(scripted));
    EXPECT_FALSE(fs::exists(root / "ignored"));
  }
}

// /? shows the switches and the exit codes and installs nothing; under /quiet only its log does.
TEST_F(UnattendedRun, HelpListsTheSwitchesAndTheExitCodes) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  fs::path started = Folder("started");
  {
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /?", started.string()));
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(module)) != nullptr; }, 30));
    EXPECT_EQ(WindowText(box), "setup.exe");
    std::string text = ControlText(box, 0xFFFF);
    for (const char* part : {"/s\t", "/quiet\t", "/d=FOLDER\t", "/log=FILE\t", "/?, /h\t",
                             "\n0\tsuccess\n", "\n9\ta file or folder cannot be created\n",
                             "\n255\t"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    }
    PressButton(box, IDOK);
    EXPECT_EQ(module.Wait(kUnattendedSeconds), 0);
  }
  fs::path log = root / "help.log";
  EXPECT_EQ(RunToEnd(installer, " /quiet /h /log=" + log.string(), started), 0);
  std::vector<std::string> lines = LogLines(log.string());
  EXPECT_TRUE(HoldsInOrder(lines, {"setup.exe [/s] [/quiet]", "/quiet\t", "Exit codes:", "0\t",
                                   "255\t", "Exit code 0: success"}))
      << Joined(lines);
  EXPECT_TRUE(fs::is_empty(started));
}

// A log that cannot be written is a warning, never a reason to stop.
TEST_F(UnattendedRun, LogThatCannotBeWrittenIsAWarning) {
  MakeSample();
  std::string installer = MakeInstaller({"-m3"});
  fs::path target = Folder("target");
  const fs::path log = root / "no such folder" / "x.log";
  EXPECT_EQ(RunToEnd(installer, " /quiet /log=\"" + log.string() + "\"", target), 1);
  EXPECT_EQ(TreeAt(target), Sample());
}

TEST(ModuleFile, HoldsNeitherTheArchiveMarkerNorTheMessageMarker) {
  std::string module = PackFixture::ReadWide(WindowsPath(ZEBSFX_MODULE_PATH));
  ASSERT_GT(module.size(), 10000u);
  const std::string archiveMarker("Zeb!\x1a\x07\x00", 7);
  const std::string messageMarker = std::string("**") + "*messages**";
  EXPECT_EQ(module.find(archiveMarker), std::string::npos);
  EXPECT_EQ(module.find(messageMarker), std::string::npos);
  // Each suite starts the module of its own build; the line says which one it tested.
  std::printf("zebsfx.exe (%s): %zu bytes\n", BuiltModule().Processor(), module.size());
}

// The module is linked with its own entry and section choices to stay small; none of that may
// cost the protections a downloaded installer should have: a randomised base address (which needs
// the relocations), data that cannot run, and code that cannot be written.
TEST(ModuleFile, KeepsRandomisedBaseAndSeparatesCodeFromWritableData) {
  ExpectImageProtections(BuiltModule());
}

// Libraries the module imports are loaded before any of its code runs, by the system's search,
// which looks in the installer's folder first for every library that is not one of the system's
// known ones. Everything else must be loaded by the module itself, from the system folder.
TEST(ModuleFile, ImportsOnlyLibrariesTheSystemAlwaysTakesFromItsOwnFolder) {
  ExpectSystemImportsOnly(BuiltModule());
}

}  // namespace

#endif
