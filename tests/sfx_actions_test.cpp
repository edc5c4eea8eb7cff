// What an installer does after extracting: the names and commands its script hands to the
// actions (on every system), and the actions themselves on Windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Strings.h"
#include "sfx/DeleteMask.h"
#include "sfx/ProgramCommand.h"
#include "sfx/RememberedPath.h"
#include "sfx/ShortcutPaths.h"

namespace {

// The split works in place: it ends the program name by writing a terminator into the command
// buffer, so each row also pins what is left there. For "a b"/x in quotes the closing quote is
// overwritten, which leaves the opening quote and a b in the buffer, while the file is a b and the
// parameters are /x.
TEST(ProgramCommandTest, SplitsProgramAndParameters) {
  struct {
    const char* command;
    const char* file;
    const char* parameters;
    const char* bufferAfter;  // what a second attempt reads: up to the first terminator
  } const cases[] = {
      {"setup.exe /s", "setup.exe", "/s", "setup.exe"},
      {"setup.exe", "setup.exe", "", "setup.exe"},
      {"\"C:\\My Files\\setup.exe\" /x", "C:\\My Files\\setup.exe", " /x",
       "\"C:\\My Files\\setup.exe"},
      {"\"C:\\My Files\\setup.exe\"", "C:\\My Files\\setup.exe", "", "\"C:\\My Files\\setup.exe"},
      {"\"C:\\My Files\\setup.exe", "C:\\My Files\\setup.exe", "", "\"C:\\My Files\\setup.exe"},
      {"\"a b\"/x", "a b", "/x", "\"a b"},
      // A bare name with a slash behind it is cut there; a path keeps its slashes.
      {"setup/s", "setup", "/s", "setup/s"},
      {"C:/Tools/x.exe /s", "C:/Tools/x.exe /s", "/Tools/x.exe /s", "C:/Tools/x.exe /s"},
      {"readme.txt  two", "readme.txt", " two", "readme.txt"},
  };
  for (const auto& c : cases) {
    // A writable copy is needed because the split modifies its input, and the string literals in
    // the table must not be written to.
    char command[4096];
    StrCopy(command, c.command);
    char file[4096], parameters[4096];
    SplitProgramCommand(command, file, sizeof file, parameters, sizeof parameters);
    EXPECT_STREQ(file, c.file) << c.command;
    EXPECT_STREQ(parameters, c.parameters) << c.command;
    EXPECT_STREQ(command, c.bufferAfter) << c.command;
  }
}

// Each size counts the terminator: five bytes hold "abcd" and four hold "ijk". The parameters
// still start behind the space of the full command, not behind the point where the file name was
// cut.
TEST(ProgramCommandTest, CutsToTheGivenSizes) {
  char command[] = "abcdefgh ijklmnop";
  char file[5], parameters[4];
  SplitProgramCommand(command, file, sizeof file, parameters, sizeof parameters);
  EXPECT_STREQ(file, "abcd");
  EXPECT_STREQ(parameters, "ijk");
}

// What exists in the current folder of the shortcut cases.
const std::set<std::string> kExisting = {"tool.exe", "My Tool", "My Tool\\run.exe", "a"};
// Takes the place of a disk lookup, so the cases give the same result on every system. The match
// is exact, including case and the backslash.
bool InExisting(const char* name) { return kExisting.count(name) != 0; }

// Quotes alone decide where a quoted target ends: Program.exe is not in kExisting and is still
// split off. Without quotes the lookup decides. "My Tool" and "My Tool\run.exe" both exist, so the
// longer one becomes the target, and when no prefix exists the whole source does. Spaces before
// the arguments are dropped only in the unquoted form.
TEST(ShortcutPathsTest, SplitsTargetAndArguments) {
  struct {
    const char* source;
    const char* target;
    const char* arguments;
  } const cases[] = {
      {"tool.exe", "tool.exe", ""},
      {"tool.exe -x", "tool.exe", "-x"},
      {"tool.exe    -x -y", "tool.exe", "-x -y"},
      {"tool.exe/x", "tool.exe", "/x"},
      {"\"Program.exe\"", "Program.exe", ""},
      {"\"My Tool\\run.exe\" -a b", "My Tool\\run.exe", " -a b"},
      {"\"unclosed -x", "unclosed -x", ""},
      // The last position whose prefix exists wins.
      {"My Tool\\run.exe now", "My Tool\\run.exe", "now"},
      {"a b c", "a", "b c"},
      {"missing.exe -x", "missing.exe -x", ""},
  };
  for (const auto& c : cases) {
    char target[1024], arguments[1024];
    // One size serves both output buffers, so the two arrays must stay equally long.
    SplitShortcutSource(c.source, InExisting, target, arguments, sizeof target);
    EXPECT_STREQ(target, c.target) << c.source;
    EXPECT_STREQ(arguments, c.arguments) << c.source;
  }
}

TEST(ShortcutPathsTest, LinkStaysUnderItsSpecialFolder) {
  struct {
    const char* folder;
    const char* name;
    const char* source;
    const char* link;  // null: no link is made
  } const cases[] = {
      {"", "My Program", "\"Program.exe\"", "D:\\Desk\\My Program.lnk"},
      {"", "", "setup.exe", "D:\\Desk\\setup.exe.lnk"},
      {"", "", "tool.exe -x", "D:\\Desk\\tool.exe -x.lnk"},
      {"", "", "\"Program.exe\"", "D:\\Desk\\Program.exe.lnk"},
      {"", "Name.LNK", "x", "D:\\Desk\\Name.LNK"},
      {"Apps", "", "tool.exe", "D:\\Desk\\Apps\\tool.exe.lnk"},
      {"Apps\\", "", "tool.exe", "D:\\Desk\\Apps\\tool.exe.lnk"},
      {"..\\..\\Windows", "x", "y", "D:\\Desk\\Windows\\x.lnk"},
      {"C:\\Windows\\System32", "x", "y", "D:\\Desk\\Windows\\System32\\x.lnk"},
      {"\\\\server\\share\\in", "x", "y", "D:\\Desk\\in\\x.lnk"},
      {"", "..\\..\\evil", "y", "D:\\Desk\\evil.lnk"},
      {"", "..", "y", nullptr},
      {"", "a:stream", "y", "D:\\Desk\\stream.lnk"},
      {"", "ab:stream", "y", nullptr},
      {"", "", "", nullptr},
  };
  for (const auto& c : cases) {
    char link[1024];
    bool made = MakeLinkPath("D:\\Desk", c.folder, c.name, c.source, link, sizeof link);
    if (c.link == nullptr) {
      // The message is put together only if the check fails, which means a link was made and the
      // buffer has been filled.
      EXPECT_FALSE(made) << c.folder << " | " << c.name << " -> " << link;
    } else {
      EXPECT_TRUE(made) << c.folder << " | " << c.name;
      EXPECT_STREQ(link, c.link) << c.folder << " | " << c.name;
    }
  }
  char small[16];
  EXPECT_FALSE(MakeLinkPath("D:\\Desk", "", "a long link name", "", small, sizeof small));
}

// Parent steps count only as whole path components, so a..b.log is accepted. Components of several
// dots, or of dots and spaces, are refused as well, because Windows strips trailing dots and
// spaces from names. A colon anywhere rules a mask out: C:x depends on the current folder of
// another drive and file.txt:stream names a stream. An empty mask is refused too.
TEST(DeleteMaskTest, OnlyMasksInsideTheFolderAreCarriedOut) {
  struct {
    const char* mask;
    bool inside;
  } const cases[] = {
      {"*.log", true},        {"*.*", true},          {"sub\\*.tmp", true},
      {"sub/old.txt", true},  {".\\*.log", true},     {"a..b.log", true},
      {"..\\*.log", false},   {"sub\\..\\..\\x", false}, {"../x", false},
      {"\\Windows\\*", false}, {"/etc/x", false},      {"C:\\x", false},
      {"C:x", false},          {"\\\\server\\share\\x", false}, {"file.txt:stream", false},
      {"...\\x", false},       {"sub\\. .\\x", false},  {"..", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMaskInsideFolder(c.mask), c.inside) << c.mask;
}

TEST(RememberedPathTest, ValueNameReplacesDriveAndSeparators) {
  struct {
    const char* path;
    size_t size;
    const char* name;
  } const cases[] = {
      {"C:\\Apps\\Tool", 64, "C%%Apps%Tool"},
      {"\\\\srv\\share/x", 64, "%%srv%share%x"},
      {"plain", 64, "plain"},
      {"C:\\Apps", 5, "C%%A"},
  };
  for (const auto& c : cases) {
    char name[64];
    // The size comes from the case and not from the array, so that cutting can be tried: 5 leaves
    // room for the four characters C%%A and the terminator.
    RememberedPathValueName(c.path, name, c.size);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

}  // namespace

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH) && \
    defined(ZEB_COMMAND_RECORDER)

#include <windows.h>

#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/Registry.h"
#include "sfx/win32/ResourceIds.h"
#include "support/Links.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

// Relative to HKEY_CURRENT_USER. The helpers below read and delete here directly, so it has to
// match the key the actions write to.
const char kRememberedKey[] = "Software\\Kolbix SFX";
// The module tests find the start dialog by this caption.
const char kStartCaption[] = "Kolbix self-extracting archive";

// The current folder for one test step, as the module has it while the script's actions run.
class InFolder {
 public:
  // The current folder belongs to the whole process, so the change is tied to a scope. The scope
  // must close before the folder is deleted or rebuilt, because Windows does not remove a folder
  // that is some process's current one.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }

 private:
  // Set in the initializer list, which runs before the constructor body changes the folder.
  fs::path before_;
};

// Returns an empty string when the shell cannot name the folder. Callers assert on that before
// building a path, since an empty base would give a path relative to the current folder.
std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path)) ? path : "";
}

// What a saved link holds, read back through the shell's own link object.
struct LinkContents {
  std::string target, arguments, description, workingFolder;
};

// Returns false and leaves the output untouched if any step of creating the object or loading the
// file fails. The chain stops at the first failure, and both pointers start as null, so the
// cleanup releases exactly the interfaces that were obtained.
bool ReadLink(const fs::path& linkPath, LinkContents* out) {
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&link))) &&
              SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Load(linkPath.wstring().c_str(), STGM_READ));
  if (read) {
    char text[MAX_PATH * 2] = {};
    // SLGP_RAWPATH asks for the path as stored, without expanding environment variables. The
    // buffer is emptied before each later query so that a call that writes nothing cannot pass off
    // the previous field as its own.
    link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    out->target = text;
    text[0] = 0;
    link->GetArguments(text, sizeof text);
    out->arguments = text;
    text[0] = 0;
    link->GetDescription(text, sizeof text);
    out->description = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, sizeof text);
    out->workingFolder = text;
  }
  // Both interfaces have to be released before CoUninitialize, which may unload the code behind
  // them.
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return read;
}

// A missing value, a value of another type and one too long for the buffer all come back as an
// empty string, the same as a stored empty string. The tests read an empty result as "nothing was
// saved".
std::string ReadRemembered(const std::string& valueName) {
  char text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueA(HKEY_CURRENT_USER, kRememberedKey, valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                   text, &size) != ERROR_SUCCESS) {
    return "";
  }
  return text;
}

// A missing key or value is no error. Tests call this before they start as well as at the end, so
// a value left by an interrupted run cannot influence the next one.
void ForgetRemembered(const std::string& valueName) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, valueName.c_str());
    RegCloseKey(key);
  }
}

// The entries named ZebSFX... in the temporary folder.
std::set<std::string> TemporaryFolders() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    std::string name = entry.path().filename().string();
    // For names shorter than six characters compare uses what there is and reports a difference,
    // so no length check is needed.
    if (name.compare(0, 6, "ZebSFX") == 0) names.insert(entry.path().string());
  }
  return names;
}

// Calls the actions directly in the test process, with the current folder moved into the
// destination by InFolder. The fixture after it runs the same actions through a built installer.
class ActionsInFolder : public PackFixture {
 protected:
  // The destination's files before each Delete: old logs, a folder, and a log beside it.
  void MakeTarget() {
    // Starting from nothing gives every mask the same tree, whatever the previous one removed.
    fs::remove_all(dest);
    fs::create_directories(dest / "sub");
    fs::create_directories(dest / "old" / "deep");
    for (const char* name : {"a.log", "b.log", "keep.txt", "sub/c.log", "sub/d.txt",
                             "old/deep/e.txt"}) {
      // Each file contains its own relative name, so the comparison of whole trees also notices
      // contents that ended up under another name.
      WriteWide(dest / fs::u8path(name), name);
    }
    // Lies beside the destination and matches *.log, so a mask that climbs out would delete it.
    WriteWide(dest.parent_path() / "outside.log", "outside");
  }
};

// The expected tree is the full one minus the listed names, which checks both that the matches are
// gone and that everything else stayed. *.log does not descend: sub/c.log remains. A mask that
// matches a folder takes its whole contents along.
TEST_F(ActionsInFolder, DeleteRemovesWhatTheMaskNamesAndNothingOutside) {
  const Tree all = {{"a.log", "a.log"},         {"b.log", "b.log"},
                    {"keep.txt", "keep.txt"},   {"sub", kDirMark},
                    {"sub/c.log", "sub/c.log"}, {"sub/d.txt", "sub/d.txt"},
                    {"old", kDirMark},          {"old/deep", kDirMark},
                    {"old/deep/e.txt", "old/deep/e.txt"}};
  struct {
    const char* mask;
    std::vector<std::string> removed;
  } const cases[] = {
      {"*.log", {"a.log", "b.log"}},
      {"sub\\*.log", {"sub/c.log"}},
      {"old", {"old", "old/deep", "old/deep/e.txt"}},
      {"*", {"a.log", "b.log", "keep.txt", "sub", "sub/c.log", "sub/d.txt", "old", "old/deep",
             "old/deep/e.txt"}},
      // Out of the destination: nothing at all.
      {"..\\outside.log", {}},
      {"..\\*.log", {}},
      {"sub\\..\\..\\*.log", {}},
      {"missing.txt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    MakeTarget();
    {
      InFolder inside(dest);
      DeleteByMask(c.mask);
    }
    Tree expected = all;
    for (const std::string& name : c.removed) expected.erase(name);
    EXPECT_EQ(TreeAt(dest), expected);
    EXPECT_TRUE(fs::exists(dest.parent_path() / "outside.log"));
  }
  // An absolute mask naming the outside file is refused too.
  MakeTarget();
  {
    InFolder inside(dest);
    DeleteByMask((dest.parent_path() / "outside.log").string().c_str());
  }
  EXPECT_TRUE(fs::exists(dest.parent_path() / "outside.log"));
}

TEST_F(ActionsInFolder, LinksAreRemovedThemselvesNeverWhatTheyPointTo) {
  fs::path outside = root / "elsewhere";
  fs::create_directories(outside);
  WriteWide(outside / "precious.txt", "precious");
  fs::create_directories(dest);
  std::string why;
  // Creating symbolic links can need a privilege on Windows, so a refusal skips the test. The
  // second link below is asserted instead, because by then one has already been made.
  if (!MakeSymbolicLink(dest / "linked", outside, true, &why)) GTEST_SKIP() << why;
  {
    InFolder inside(dest);
    DeleteByMask("linked\\*");  // through the link: refused
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    DeleteByMask("*");
  }
  // fs::exists follows links. The folder behind this one still stands, so a link that had survived
  // would answer true here.
  EXPECT_FALSE(fs::exists(dest / "linked"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  fs::path tree = root / "tree";
  fs::create_directories(tree / "inner");
  ASSERT_TRUE(MakeSymbolicLink(tree / "inner" / "linked", outside, true, &why)) << why;
  // Here the link sits one level down, so the recursive removal has to recognize it while walking
  // the tree, not just at the top. The cast relies on wchar_t being 16 bits wide on Windows.
  EXPECT_TRUE(RemoveTree(reinterpret_cast<const wchar16*>(tree.wstring().c_str())));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST_F(ActionsInFolder, ShortcutReadsBackThroughTheShellLink) {
  fs::create_directories(dest);
  WriteWide(dest / "Program.exe", "not really a program");
  fs::path link = root / "links" / "made.lnk";
  fs::create_directories(link.parent_path());
  std::string target = (dest / "Program.exe").string();
  ASSERT_TRUE(CreateShellLink(target.c_str(), link.string().c_str(), "Start it", "-x -y", ""));
  LinkContents contents;
  ASSERT_TRUE(ReadLink(link, &contents));
  // Compared as paths, not as text, so that a different choice of separator does not count as a
  // difference.
  EXPECT_EQ(fs::path(contents.target), fs::path(target));
  EXPECT_EQ(contents.arguments, "-x -y");
  EXPECT_EQ(contents.description, "Start it");
  EXPECT_EQ(fs::path(contents.workingFolder), dest);

  // The script's form: kind D, the quoted source, an empty folder, a description and a name.
  std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  fs::path placed = fs::path(desktop) / "My Program (actions test).lnk";
  // Removes a link left by an earlier run; otherwise a call that creates nothing could still pass.
  fs::remove(placed);
  {
    // The script's source is a bare file name, so it must be resolved against the current folder.
    // The link is expected to hold the full path in the destination.
    InFolder inside(dest);
    ShortcutParameters parameters = {"D", "\"Program.exe\"", "", "Start it",
                                     "My Program (actions test)", ""};
    CreateScriptShortcut(parameters);
  }
  LinkContents scripted;
  ASSERT_TRUE(ReadLink(placed, &scripted));
  fs::remove(placed);
  EXPECT_EQ(fs::path(scripted.target), fs::path(target));
  EXPECT_EQ(scripted.description, "Start it");
  EXPECT_EQ(fs::path(scripted.workingFolder), dest);
}

TEST_F(ActionsInFolder, SavePathWritesTheValueThatALaterRunReads) {
  // The settings are shared by the whole process, so the test resets them at both ends to keep its
  // values away from other tests.
  ResetSettings();
  const char scriptPath[] = "C:\\Kolbix actions test\\Tool";
  const std::string valueName = "C%%Kolbix actions test%Tool";
  ForgetRemembered(valueName);
  StrCopy(Settings().scriptPath, scriptPath);
  SaveRememberedPath("D:\\chosen");  // SavePath not given: nothing is written
  EXPECT_EQ(ReadRemembered(valueName), "");

  Settings().savePath = true;
  SaveRememberedPath("D:\\chosen");
  EXPECT_EQ(ReadRemembered(valueName), "D:\\chosen");
  char path[1024];
  StrCopy(path, scriptPath);
  // The buffer goes in holding the script's path and comes out holding the remembered folder. That
  // is why it is filled again below before the second load, which finds no value and must leave it
  // unchanged.
  LoadRememberedPath(path, sizeof path);
  EXPECT_STREQ(path, "D:\\chosen");
  ForgetRemembered(valueName);
  StrCopy(path, scriptPath);
  LoadRememberedPath(path, sizeof path);
  EXPECT_STREQ(path, scriptPath);
  ResetSettings();
}

TEST_F(ActionsInFolder, TempFolderIsFreshAndRemovedWithItsContents) {
  char first[1024], second[1024];
  CreateTempFolder(first, sizeof first);
  CreateTempFolder(second, sizeof second);
  // An empty result is how a failed creation shows.
  ASSERT_NE(first[0], 0);
  ASSERT_NE(second[0], 0);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(fs::path(first).filename().string().compare(0, 6, "ZebSFX"), 0);
  EXPECT_TRUE(fs::is_directory(first));
  fs::remove(first);  // only the last one made is the process's own

  fs::create_directories(fs::path(second) / "docs");
  WriteWide(fs::path(second) / "docs" / "guide.txt", "guide");
  fs::path before = fs::current_path();
  fs::current_path(second);  // as after Install
  // The current folder is inside the tree to be removed, which would block the deletion on
  // Windows. The call is expected to step out to the parent first, as the last check shows.
  RemoveTempFolder();
  // Must be read before the test restores its own folder in the next line.
  fs::path after = fs::current_path();
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(after, fs::path(second).parent_path());
}

// ---- The built module with scripts that use the actions -------------------------------------

class ModuleActions : public PackFixture {
 protected:
  // Passes settings to the recorder program through the environment, which the module inherits
  // from the test and hands on to the programs it starts. The pause is cleared so that it applies
  // only in tests that set it. The base set-up comes first because it provides root.
  void SetUp() override {
    PackFixture::SetUp();
    log = root / "recorder.txt";
    SetEnvironmentVariableA("ZEB_RECORDER_LOG", log.string().c_str());
    SetEnvironmentVariableA("ZEB_RECORDER_PAUSE", nullptr);
  }
  // The variables live in the test process and would otherwise reach the programs started by later
  // tests.
  void TearDown() override {
    SetEnvironmentVariableA("ZEB_RECORDER_LOG", nullptr);
    SetEnvironmentVariableA("ZEB_RECORDER_PAUSE", nullptr);
  }

  // An installer of `files` (name and contents, or the recorder for "<recorder>") with `script`.
  std::string MakeInstaller(const Tree& files, const std::string& script,
                            const std::vector<std::string>& options = {"-m3"}) {
    // Files from an earlier installer in the same test must not remain in the source folder. The
    // tool runs in that folder, so the script and the file names are given relative to it, and
    // only the names in files are packed, not script.txt.
    fs::remove_all(source);
    Tree tree;
    for (const auto& file : files) {
      tree[file.first] = file.second == "<recorder>" ? Recorder() : file.second;
    }
    MakeSource(tree);
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the tool reads it.
    std::ofstream(source / "script.txt") << script;
    std::vector<std::string> arguments = {"a"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("-zscript.txt");
    arguments.push_back("-sfx");
    arguments.push_back(WindowsPath(ZEBSFX_MODULE_PATH));
    std::string installer = ArchivePath("setup.exe");
    arguments.push_back(installer);
    for (const auto& file : files) arguments.push_back(file.first);
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return installer;
  }

  static std::string Recorder() { return ReadWide(WindowsPath(ZEB_COMMAND_RECORDER)); }

  // The recorder's lines, each split at "|".
  std::vector<std::vector<std::string>> Recorded() const {
    // In a starting line, field 1 is the program's path, field 2 its current folder and field 3
    // its command line; the closing line is "end" and the state of the folder. If the recorder
    // never ran there is no log and the result is empty, so tests assert the counts before
    // indexing.
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream split(line);
      std::string field;
      while (std::getline(split, field, '|')) fields.push_back(field);
      lines.push_back(fields);
    }
    return lines;
  }

  fs::path Folder(const std::string& name) {
    fs::path folder = root / name;
    fs::create_directories(folder);
    return folder;
  }

  fs::path log;
};

bool EndsWith(const std::string& text, const std::string& end) {
  // The length check must come first: with a shorter text the unsigned subtraction would wrap and
  // compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Presses OK (or Close) on whatever the module shows until it ends; its exit code.
int PressOkUntilEnd(ModuleProcess& module) {
  // Looks at all windows again in each round, because closing one can bring up the next. 1200
  // rounds of 100 ms limit the loop to about two minutes of sleeping, so a stuck module cannot
  // hang the test here.
  for (int i = 0; i < 1200 && module.Running(); ++i) {
    for (HWND window : module.Windows()) {
      HWND ok = GetDlgItem(window, IDOK);
      if (ok != nullptr && IsWindowEnabled(ok)) PressButton(window, IDOK);
    }
    Sleep(100);
  }
  return module.Wait(10);
}

// The first example: an absolute Path, silent, replacing, cleaning old logs, a setup
// command file and a desktop link.
TEST_F(ModuleActions, InstallerCleansExtractsRunsSetupAndPlacesTheLink) {
  fs::path target = Folder("Installed Tool");
  for (const char* name : {"old.log", "older.log", "keep.txt", "readme.txt"}) {
    WriteWide(target / name, "from before");
  }
  // Matches the Delete mask but lies next to the destination, so it must survive.
  WriteWide(root / "beside.log", "not the installer's");
  std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  // Wine's desktop is the Unix user's, shared by every suite that runs at the same time.
  const std::string name = "name" + std::to_string(GetCurrentProcessId());
  fs::path link = fs::path(desktop) / (name + ".lnk");
  fs::remove(link);
  std::string installer = MakeInstaller(
      {{"readme.txt", "Read me first.\r\n"},
       {"after.cmd", "@echo off\r\ncd > setup-ran.txt\r\necho args:%*>> setup-ran.txt\r\n"}},
      "Path=" + target.string() + "\nSilent=1\nOverwrite=1\nDelete=*.log\nSetup=after.cmd\n" +
          "Shortcut=D, readme.txt, , Description, " + name + "\n");
  ModuleProcess module;
  // Started from an unrelated folder, so that results in the target can only come from the
  // script's Path.
  ASSERT_TRUE(module.Start(installer, " -x", Folder("started here").string()));
  EXPECT_EQ(module.Wait(), 0);
  EXPECT_FALSE(fs::exists(target / "old.log"));
  EXPECT_FALSE(fs::exists(target / "older.log"));
  EXPECT_TRUE(fs::exists(target / "keep.txt"));
  EXPECT_TRUE(fs::exists(root / "beside.log"));
  EXPECT_EQ(ReadWide(target / "readme.txt"), "Read me first.\r\n");
  // The command file runs in the destination, with the module's tail.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(target / "setup-ran.txt"); }, 30));
  std::string ran;
  // The command file writes its folder first and appends the arguments in a second step, so the
  // file can exist while still incomplete. The module may already have ended by then, hence the
  // polling.
  ASSERT_TRUE(WaitUntil([&] {
    ran = ReadWide(target / "setup-ran.txt");
    return ran.find("args:") != std::string::npos;
  }, 10));
  EXPECT_EQ(ran, target.string() + "\r\nargs:-x\r\n");
  LinkContents contents;
  ASSERT_TRUE(ReadLink(link, &contents));
  fs::remove(link);
  EXPECT_EQ(fs::path(contents.target), target / "readme.txt");
  EXPECT_EQ(contents.description, "Description");
}

// The second example: TempMode with a command file, run with /s.
TEST_F(ModuleActions, TempModeRunsSetupInsideTheFreshFolderAndRemovesIt) {
  std::set<std::string> before = TemporaryFolders();
  fs::path out = root / "from-setup.txt";
  // The command file reports to a place outside the temporary folder, because that folder and
  // everything in it is gone before the test can look.
  SetEnvironmentVariableA("ZEB_ACTIONS_OUT", out.string().c_str());
  std::string installer = MakeInstaller(
      {{"readme.txt", "Read me first.\r\n"},
       {"inside.cmd",
        "@echo off\r\ncd >> \"%ZEB_ACTIONS_OUT%\"\r\n"
        "if exist readme.txt echo extracted>> \"%ZEB_ACTIONS_OUT%\"\r\n"}},
      "TempMode\nSetup=inside.cmd\n");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, " /s", Folder("started here").string()));
  EXPECT_EQ(module.Wait(), 0);
  SetEnvironmentVariableA("ZEB_ACTIONS_OUT", nullptr);
  std::string lines = ReadWide(out);
  size_t end = lines.find("\r\n");
  ASSERT_NE(end, std::string::npos) << lines;
  fs::path ranIn = lines.substr(0, end);
  // Appending an empty component gives both paths a trailing separator, so they compare equal
  // whether or not the system's temporary path ends in one.
  EXPECT_EQ(ranIn.parent_path() / "", fs::temp_directory_path() / "");
  EXPECT_EQ(ranIn.filename().string().compare(0, 6, "ZebSFX"), 0) << ranIn;
  EXPECT_EQ(lines.substr(end + 2), "extracted\r\n");
  EXPECT_FALSE(fs::exists(ranIn));
  EXPECT_EQ(TemporaryFolders(), before);
}

// Setup in temporary mode is started by its full path, with the tail, and waited for: the
// folder is still there when the program ends.
TEST_F(ModuleActions, SetupInTempModeIsWaitedForBeforeTheFolderGoes) {
  // Keeps the program running for a while, so that a module that did not wait would try to remove
  // the folder during the pause.
  SetEnvironmentVariableA("ZEB_RECORDER_PAUSE", "1500");
  std::string installer = MakeInstaller({{"rec.exe", "<recorder>"}},
                                        "TempMode\nSetup=rec.exe first second\n");
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, " /s", Folder("started here").string()));
  EXPECT_EQ(module.Wait(), 0);
  auto lines = Recorded();
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 4u);
  fs::path folder = lines[0][2];
  EXPECT_EQ(folder.filename().string().compare(0, 6, "ZebSFX"), 0) << folder;
  EXPECT_EQ(fs::path(lines[0][1]), folder / "rec.exe");
  EXPECT_NE(lines[0][3].find(lines[0][1]), std::string::npos) << lines[0][3];
  // The script's own parameters come first and the module's command line follows: "first second"
  // and then " /s".
  EXPECT_TRUE(EndsWith(lines[0][3], "first second /s")) << lines[0][3];
  EXPECT_EQ(lines[1], (std::vector<std::string>{"end", "folder kept"}));
  EXPECT_FALSE(fs::exists(folder));
}

// Presetup starts the program that is in the destination, not one of that name beside the
// installer, and the module waits for it: the log it leaves is gone by the Delete after it.
TEST_F(ModuleActions, PresetupStartsTheDestinationsProgramAndIsWaitedFor) {
  SetEnvironmentVariableA("ZEB_RECORDER_PAUSE", "1000");
  fs::path target = Folder("target");
  std::string installer = MakeInstaller(
      {{"readme.txt", "Read me first.\r\n"}},
      "Path=" + target.string() + "\nSilent=1\nOverwrite=1\nPresetup=prep\nDelete=*.log\n");
  // Put into the destination by hand, not packed: Presetup runs before extraction, so its program
  // has to be there already. The script says only prep, so the .exe ending has to be found as
  // well.
  WriteWide(target / "prep.exe", Recorder());
  WriteWide(archives / "prep.exe", Recorder());  // planted beside the installer
  ModuleProcess module;
  // The current folder at the start is the one with the other prep.exe, so a lookup that began
  // there would record the wrong path.
  ASSERT_TRUE(module.Start(installer, " /x", archives.string()));
  EXPECT_EQ(module.Wait(), 0);
  auto lines = Recorded();
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 4u);
  EXPECT_EQ(fs::path(lines[0][1]), target / "prep.exe");
  EXPECT_EQ(fs::path(lines[0][2]), target);
  EXPECT_TRUE(EndsWith(lines[0][3], " /x")) << lines[0][3];
  EXPECT_EQ(lines[1], (std::vector<std::string>{"end", "folder kept"}));
  EXPECT_FALSE(fs::exists(target / "recorder-was-here.log"));
  EXPECT_TRUE(fs::exists(target / "readme.txt"));
}

// A fatal error in temporary mode: the folder is removed when the user closes the module.
TEST_F(ModuleActions, TempFolderIsRemovedAfterAFatalError) {
  std::set<std::string> before = TemporaryFolders();
  std::string installer = MakeInstaller({{"noise.bin", RandomBytes(40000, 5)}}, "TempMode\n",
                                        {"-m0", "-v", "16k", "-vo"});
  // 40000 bytes of noise do not shrink and need more than two volumes of 16384 bytes. Overwriting
  // a later volume leaves the start of the archive intact, so the module gets as far as creating
  // its folder before it fails.
  WriteWide(archives / "setup.z00", RandomBytes(16384, 3));
  ModuleProcess module;
  ASSERT_TRUE(module.Start(installer, " /s", Folder("started here").string()));
  // While the module waits for Close, its folder is there.
  ASSERT_TRUE(WaitUntil([&] { return TemporaryFolders().size() == before.size() + 1; }));
  EXPECT_EQ(PressOkUntilEnd(module), 2);
  EXPECT_EQ(TemporaryFolders(), before);
}

// The folder the user chose is remembered for the script's Path and proposed by the next run.
TEST_F(ModuleActions, SavePathRemembersTheChosenFolderForTheNextRun) {
  fs::path proposed = root / "proposed";
  fs::path chosen = root / "chosen";
  std::string valueName = proposed.string();
  // Builds the value name by its own copy of the rule instead of calling RememberedPathValueName,
  // so a change of the stored format shows up here.
  for (char& c : valueName) c = (c == ':' || c == '\\' || c == '/') ? '%' : c;
  ForgetRemembered(valueName);
  std::string installer = MakeInstaller({{"readme.txt", "Read me first.\r\n"}},
                                        "Path=" + proposed.string() + "\nSavePath\n");
  {
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", root.string()));
    HWND dialog = module.WaitForDialog(kStartCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IDC_DESTINATION), proposed.string());
    SetControlText(dialog, IDC_DESTINATION, chosen.string());
    PressButton(dialog, IDOK);
    EXPECT_EQ(module.Wait(), 0);
  }
  EXPECT_TRUE(fs::exists(chosen / "readme.txt"));
  // The value is filed under the path proposed by the script, not under the chosen one. This is
  // what lets the next run find it, since that run again knows only the script's path.
  EXPECT_EQ(ReadRemembered(valueName), chosen.string());
  {
    ModuleProcess module;
    ASSERT_TRUE(module.Start(installer, "", root.string()));
    HWND dialog = module.WaitForDialog(kStartCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IDC_DESTINATION), chosen.string());
    PressButton(dialog, IDCANCEL);
    // Cancelling the dialog ends the module with 255, which sets it apart from success (0) and
    // from the fatal error above (2).
    EXPECT_EQ(module.Wait(), 255);
  }
  ForgetRemembered(valueName);
}

}  // namespace

#endif
