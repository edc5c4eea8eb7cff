// The built module with names and texts in any language: its own folder, the destination typed,
// given or proposed, the temporary folder, the script, the message block and the password keep
// every character, whatever the ANSI code page (Windows-1252 here).
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <shlobj.h>

#include "sfx/win32/ResourceIds.h"
#include "support/BlockWriter.h"
#include "support/MadeOnLinux.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

// Folders and texts that no Western code page can write.
const char kJapanese[] = "\xE6\x97\xA5\xE6\x9C\xAC";                                // 日本
const char kTemporary[] = "\xE4\xB8\xB4\xE6\x99\x82";                               // 临時
const char kCyrillicFolder[] = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";          // Папка
const char kCyrillicTarget[] = "\xD0\xA6\xD0\xB5\xD0\xBB\xD1\x8C";                  // Цель
const char kGreekFolder[] = "\xCE\xA6\xCE\xAC\xCE\xBA\xCE\xB5\xCE\xBB\xCE\xBF\xCF\x82";  // Φάκελος
const char kTail[] = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD1\x80";  // параметр

// Runs under /quiet get this long; one that would wait for a person fails its exit code.
constexpr int kRunSeconds = 60;

std::string ModulePath() { return ModuleUnderTest(ZEBSFX_MODULE_PATH); }

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// The recorder's lines (see support/recorder), each split at "|".
std::vector<std::vector<std::string>> RecordedAt(const fs::path& log) {
  std::vector<std::vector<std::string>> lines;
  std::stringstream in(PackFixture::ReadWide(log));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// Sets variables of this process, which the module inherits, for one test; puts them back.
class ScopedVariables {
 public:
  explicit ScopedVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& variable : variables) {
      std::wstring name = WideString(variable.first);
      wchar_t old[32768];
      DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32768);
      saved_.push_back({name, std::wstring(old, length < 32768 ? length : 0), length > 0});
      SetEnvironmentVariableW(name.c_str(), WideString(variable.second).c_str());
    }
  }
  ~ScopedVariables() {
    for (const Saved& s : saved_) SetEnvironmentVariableW(s.name.c_str(), s.was ? s.value.c_str() : nullptr);
  }

 private:
  struct Saved {
    std::wstring name, value;
    bool was;
  };
  std::vector<Saved> saved_;
};

class UnicodeRun : public PackFixture {
 protected:
  Tree Sample() const {
    return {{"readme.txt", CompressibleText(3000, 7)}, {"docs", kDirMark}, {"docs/guide.txt", "a guide"}};
  }

  // An installer of the sample (and `extra` files) made by `zeb a` with `options`, in the
  // archives folder.
  std::string MakeInstaller(const std::vector<std::string>& options, const Tree& extra = {}) {
    Tree files = Sample();
    files.insert(extra.begin(), extra.end());
    MakeSource(files);
    std::vector<std::string> arguments = {"a", "-r", "-m3"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string installer = ArchivePath("setup.exe");
    arguments.insert(arguments.end(), {"-sfx", ModulePath(), installer});
    for (const auto& file : files) {
      if (file.first.find('/') == std::string::npos) arguments.push_back(file.first);
    }
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return installer;
  }

  // An installer whose comment is stored as `comment`, 8-bit as older makers stored every
  // script, beside one file.
  std::string InstallerWithRawComment(const std::string& comment) {
    std::string installer = ArchivePath("setup.exe");
    Bytes archive = SimpleArchive({Entry::Service("CMT", ToBytes(comment)), Entry::File("readme.txt", "read me")});
    WriteWide(installer, ReadWide(ModulePath()) + std::string(archive.begin(), archive.end()));
    return installer;
  }

  // `names` (UTF-8) under the root, made.
  fs::path Folder(std::initializer_list<const char*> names) {
    fs::path folder = root;
    for (const char* name : names) folder /= fs::u8path(name);
    fs::create_directories(folder);
    return folder;
  }
  static std::string Utf8Path(const fs::path& path) { return path.u8string(); }
};

// Started from a folder named in Japanese: /s installs there, /d= into a Cyrillic folder, with or
// without windows; the log may lie in such a folder too.
TEST_F(UnicodeRun, InstallsFromACjkFolderIntoTheCurrentOrACyrillicFolder) {
  const fs::path started = Folder({kJapanese, kJapanese});
  const fs::path cyrillic = root / fs::u8path(kCyrillicFolder) / fs::u8path(kCyrillicTarget);
  struct Case {
    const char* name;
    std::string tail;
    fs::path installed;
  };
  const Case cases[] = {
      {"/s into the folder it was started in", " /s", started},
      {"/quiet /d= into a Cyrillic folder, with blanks",
       " /quiet /d=\"" + Utf8Path(cyrillic) + " 1\" /log=\"" + Utf8Path(started / "install.log") + "\"",
       fs::path(cyrillic.native() + L" 1")},
      {"/s /d= into a Cyrillic folder", " /s /d=" + Utf8Path(cyrillic) + "2", fs::path(cyrillic.native() + L"2")},
  };
  MakeInstaller({});
  const fs::path installer = started / "setup.exe";
  fs::copy_file(ArchivePath("setup.exe"), installer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleProcess module;
    ASSERT_TRUE(module.Start(Utf8Path(installer), c.tail, Utf8Path(started)));
    EXPECT_EQ(module.Wait(kRunSeconds), 0);
    Tree installed = TreeAt(c.installed);
    installed.erase("setup.exe");
    installed.erase("install.log");
    EXPECT_EQ(installed, Sample());
  }
  std::vector<std::string> log = LogLines(Utf8Path(started / "install.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Exit code 0: success");
}

// The Setup program gets the module's command-line tail as typed, and %sfxname% names the
// installer in its Japanese folder.
TEST_F(UnicodeRun, SetupGetsTheTailAndTheModulesPathInAnyLanguage) {
  const fs::path started = Folder({kJapanese});
  const fs::path log = root / "recorder.txt";
  ScopedVariables variables({{"ZEB_RECORDER_LOG", Utf8Path(log)}, {"ZEB_RECORDER_VARIABLE", "sfxname"}});
  std::ofstream(source / "script.txt") << "Setup=rec.exe\n";
  MakeInstaller({"-zscript.txt"}, {{"rec.exe", ReadWide(WindowsPath(ZEB_COMMAND_RECORDER))}});
  const fs::path installer = started / "setup.exe";
  fs::copy_file(ArchivePath("setup.exe"), installer);
  ModuleProcess module;
  ASSERT_TRUE(module.Start(Utf8Path(installer), std::string(" /s ") + kTail, Utf8Path(started)));
  EXPECT_EQ(module.Wait(kRunSeconds), 0);
  // Setup is not waited for outside TempMode: the recorder may still be on its way.
  WaitUntil([&] { return RecordedAt(log).size() >= 2; }, 20);
  auto lines = RecordedAt(log);
  ASSERT_EQ(lines.size(), 2u) << ReadWide(log);
  ASSERT_EQ(lines[0].size(), 4u);
  EXPECT_EQ(fs::u8path(lines[0][2]), started);
  EXPECT_NE(lines[0][3].find(std::string(" /s ") + kTail), std::string::npos) << lines[0][3];
  EXPECT_EQ(lines[1], (std::vector<std::string>{"variable", "sfxname", Utf8Path(installer)}));
}

std::string SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? Utf8String(path) : "";
}

// A link's target and description, read back through the shell's own link object.
bool ReadLink(const fs::path& linkPath, std::string* target, std::string* description) {
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&link))) &&
              SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Load(linkPath.wstring().c_str(), STGM_READ));
  if (read) {
    // From the item list, which holds the names as they are (the path copy beside it may be kept
    // in the ANSI code page).
    wchar_t text[MAX_PATH * 2] = {};
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(link->GetIDList(&list)) && list != nullptr) {
      SHGetPathFromIDListW(list, text);
      CoTaskMemFree(list);
    }
    *target = Utf8String(text);
    text[0] = 0;
    link->GetDescription(text, MAX_PATH * 2);
    *description = Utf8String(text);
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return read;
}

// The script's Path and the destination given are remembered in the registry as written, and the
// next run proposes that destination; a shortcut named in Japanese points into it.
TEST_F(UnicodeRun, RememberedDestinationAndShortcutInAnyLanguage) {
  const fs::path proposed = root / fs::u8path(kCyrillicFolder);
  const fs::path given = root / fs::u8path(kGreekFolder);
  const std::string description = "\xD0\x9E\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5";  // Описание
  // Wine's desktop is the Unix user's, shared by every suite that runs at the same time.
  const std::string linkName = kJapanese + std::to_string(GetCurrentProcessId());
  const fs::path link = fs::u8path(SpecialFolder(CSIDL_DESKTOPDIRECTORY)) / fs::u8path(linkName + ".lnk");
  ASSERT_FALSE(link.parent_path().empty());
  fs::remove(link);
  WriteWide(source / "script.txt", "Path=" + Utf8Path(proposed) + "\nSavePath\nShortcut=D, readme.txt, , " +
                                       description + ", " + linkName + "\n");
  std::string installer = MakeInstaller({"-zscript.txt"});
  {
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /s /d=" + Utf8Path(given), Utf8Path(Folder({"started"}))));
    EXPECT_EQ(module.Wait(kRunSeconds), 0);
  }
  EXPECT_EQ(TreeAt(given), Sample());
  std::string target, shown;
  EXPECT_TRUE(ReadLink(link, &target, &shown));
  EXPECT_EQ(fs::u8path(target), given / "readme.txt");
  EXPECT_EQ(shown, description);
  fs::remove(link);
  {
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", Utf8Path(Folder({"started"}))));
    HWND dialog = module.WaitForDialog(kStartDialogCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fs::u8path(ControlText(dialog, IDC_DESTINATION)), given);
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(module.Wait(kRunSeconds), 255);
  }
  // The value is named after the script's path, with its separators and colon as "%".
  std::wstring name = proposed.wstring();
  for (wchar_t& c : name) c = c == L':' || c == L'\\' || c == L'/' ? L'%' : c;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kolbix SFX", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, name.c_str()), ERROR_SUCCESS);
  RegCloseKey(key);
}

// TempMode under a temporary folder named in Chinese, as a user's profile may be: the Setup
// program runs in the fresh folder there, and the folder goes afterwards.
TEST_F(UnicodeRun, TempModeUnderACjkTemporaryFolder) {
  const fs::path temporary = Folder({kTemporary});
  const fs::path started = Folder({"started"});
  const fs::path log = root / "recorder.txt";
  std::ofstream(source / "script.txt") << "TempMode\nSetup=rec.exe\n";
  std::string installer =
      MakeInstaller({"-zscript.txt"}, {{"rec.exe", ReadWide(WindowsPath(ZEB_COMMAND_RECORDER))}});
  ScopedVariables variables({{"TEMP", Utf8Path(temporary)},
                             {"TMP", Utf8Path(temporary)},
                             {"ZEB_RECORDER_LOG", Utf8Path(log)},
                             {"ZEB_RECORDER_PAUSE", "500"}});
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, " /s", Utf8Path(started)));
  EXPECT_EQ(module.Wait(kRunSeconds), 0);
  auto lines = RecordedAt(log);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 4u);
  const fs::path ranIn = fs::u8path(lines[0][2]);
  EXPECT_EQ(ranIn.parent_path(), temporary);
  EXPECT_EQ(ranIn.filename().u8string().compare(0, 6, "ZebSFX"), 0) << lines[0][2];
  EXPECT_EQ(lines[1], (std::vector<std::string>{"end", "folder kept"}));
  EXPECT_FALSE(fs::exists(ranIn));
  EXPECT_TRUE(fs::is_empty(temporary));
}

// A destination typed into the start dialog in Greek, one character message at a time as the
// keyboard sends them, is the folder the files go to.
TEST_F(UnicodeRun, DestinationTypedInGreekInTheStartDialog) {
  std::string installer = MakeInstaller({});
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, "", Utf8Path(Folder({"started"}))));
  HWND dialog = module.WaitForDialog(kStartDialogCaption);
  ASSERT_NE(dialog, nullptr);
  const fs::path typed = root / fs::u8path(kGreekFolder) / fs::u8path(kGreekFolder);
  SetControlText(dialog, IDC_DESTINATION, "");
  TypeText(EditOf(dialog, IDC_DESTINATION), Utf8Path(typed));
  ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_DESTINATION) == Utf8Path(typed); }, 20))
      << ControlText(dialog, IDC_DESTINATION);
  PressButton(dialog, IDOK);
  EXPECT_EQ(module.Wait(kRunSeconds), 0);
  EXPECT_EQ(TreeAt(typed), Sample());
}

// A script with Cyrillic and the euro sign in its Title, Text and Path: shown in the start
// dialog and used for the destination as written, whether the maker stored it as UTF-16 or an
// older one stored its UTF-8 as it was; a Windows-1252 script shows as it always did.
TEST_F(UnicodeRun, ScriptTextsShowAndInstallAsWritten) {
  const std::string title = "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0 5 \xE2\x82\xAC";
  const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80: 10 \xE2\x82\xAC";
  const fs::path path = root / fs::u8path("\xD0\x9A\xD0\xB0\xD1\x84\xD0\xB5 \xE2\x82\xAC");  // Кафе €
  const std::string utf8Script = "Title=" + title + "\r\nText=" + text + "\r\nPath=" + Utf8Path(path) + "\r\n";
  const fs::path latinPath = root / fs::u8path("Caf\xC3\xA9 \xC3\x9Cnicode");
  const std::string cp1252Script = "Title=Gr\xFC\xDF" "e aus K\xF6ln\r\nText=Caf\xE9 f\xFCr 5 \x80\r\nPath=" +
                                   root.string() + "\\Caf\xE9 \xDCnicode\r\n";
  struct Case {
    const char* name;
    std::function<std::string()> make;
    std::string title, text;
    fs::path path;
  };
  const Case cases[] = {
      {"UTF-8, stored as UTF-16 by the maker",
       [&] {
         WriteWide(source / "script.txt", utf8Script);
         return MakeInstaller({"-zscript.txt"});
       },
       title, text, path},
      {"UTF-8 stored as 8-bit text", [&] { return InstallerWithRawComment(utf8Script); }, title, text, path},
      {"UTF-8 with a byte order mark, stored as 8-bit text",
       [&] { return InstallerWithRawComment("\xEF\xBB\xBF" + utf8Script); }, title, text, path},
      {"Windows-1252", [&] { return InstallerWithRawComment(cp1252Script); }, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
       "Caf\xC3\xA9 f\xC3\xBCr 5 \xE2\x82\xAC", latinPath},
  };
  if (GetACP() != 1252) GTEST_SKIP() << "the Windows-1252 script needs that ANSI code page";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(c.path);
    std::string installer = c.make();
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", Utf8Path(Folder({"started"}))));
    HWND dialog = module.WaitForDialog(c.title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Holds(Lines(ControlText(dialog, IDC_TEXT_PANE)), c.text)) << ControlText(dialog, IDC_TEXT_PANE);
    EXPECT_EQ(fs::u8path(ControlText(dialog, IDC_DESTINATION)), c.path);
    if (&c == &cases[0]) KeepScreenshot(TakePicture(dialog), "start-dialog-cyrillic.png");
    PressButton(dialog, IDOK);
    EXPECT_EQ(module.Wait(kRunSeconds), 0);
    EXPECT_TRUE(fs::exists(c.path / "readme.txt"));
    fs::remove(ArchivePath("setup.exe"));
  }
}

// A message block written in UTF-8, saved as UTF-16, or written in Windows-1252 as blocks always
// were: each translates the start dialog as written.
TEST_F(UnicodeRun, MessageBlockInUtf8Utf16OrTheCodePage) {
  const std::string install = "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C";  // Установить
  const std::string cancel = "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0";  // Отмена
  const std::string utf8 = MessageBlockEntry('$', "STARTDLG", "Install", install) +
                           MessageBlockEntry('$', "STARTDLG", "Cancel", cancel);
  std::string utf16 = "\xFF\xFE";
  for (wchar_t unit : WideString(utf8)) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  struct Case {
    const char* name;
    std::string file;
    std::string install, cancel;
  };
  const Case cases[] = {
      {"UTF-8", utf8, install, cancel},
      {"UTF-16", utf16, install, cancel},
      {"Windows-1252",
       MessageBlockEntry('$', "STARTDLG", "Install", "Los geht\x92s") +
           MessageBlockEntry('$', "STARTDLG", "Cancel", "Schlie\xDF" "en"),
       "Los geht\xE2\x80\x99s", "Schlie\xC3\x9F" "en"},
  };
  if (GetACP() != 1252) GTEST_SKIP() << "the Windows-1252 block needs that ANSI code page";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWide(source / "messages.txt", c.file);
    std::string installer = MakeInstaller({"-sfxmsg", "messages.txt"});
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", Utf8Path(Folder({"started"}))));
    HWND dialog = module.WaitForDialog(kStartDialogCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IDOK), c.install);
    EXPECT_EQ(ControlText(dialog, IDCANCEL), c.cancel);
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(module.Wait(kRunSeconds), 255);
    fs::remove(installer);
  }
}

// A password typed into the password dialog in Cyrillic opens an archive that zeb made on Linux
// with that password; one character less does not.
TEST_F(UnicodeRun, PasswordTypedInCyrillicOpensAnArchiveMadeOnLinux) {
  const std::string installer = ArchivePath("setup.exe");
  WriteWide(installer, ReadWide(ModulePath()) + PasswordArchiveMadeOnLinux());
  const std::string password = kLinuxPassword;
  const struct {
    const char* name;
    std::string typed;
    int exitCode;
  } cases[] = {
      {"as it was made", password, 0},
      {"without the euro sign", password.substr(0, password.size() - 3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = Folder({"target", c.name});
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, " /s", Utf8Path(target)));
    HWND ask = module.WaitForDialog(kPasswordDialogCaption);
    ASSERT_NE(ask, nullptr);
    TypeText(GetDlgItem(ask, IDC_PASSWORD), c.typed);
    ASSERT_TRUE(WaitUntil([&] {
      return SendDlgItemMessageW(ask, IDC_PASSWORD, WM_GETTEXTLENGTH, 0, 0) ==
             static_cast<LRESULT>(WideString(c.typed).size());
    }, 20));
    PressButton(ask, IDOK);
    EXPECT_EQ(AcknowledgeToEnd(module), c.exitCode);
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadWide(target / kLinuxSecretName), kLinuxSecretContent);
    } else {
      EXPECT_FALSE(fs::exists(target / kLinuxSecretName));
    }
  }
}

}  // namespace

#endif
