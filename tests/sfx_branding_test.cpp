// An installer with the publisher's icon, picture, version information and elevation: Windows
// reads its resources back as given, its module keeps the protections and imports of the built
// module, and it installs as before.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH) && defined(ZEB_TOOL_PATH)

#include <fstream>
#include <string>
#include <vector>

#include "pack/ModuleCheck.h"
#include "sfx/win32/ResourceIds.h"
#include "support/ArtFiles.h"
#include "support/ModuleDriver.h"
#include "support/PackFixture.h"
#include "support/PeImage.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

const Rgb kIconColour = {0, 160, 80};
const Rgb kPictureSky = {24, 64, 120};
const Rgb kPictureBand = {240, 180, 40};

// A clean side picture: a deep blue panel with a warm band, as a publisher might draw one.
std::string SidePicture() {
  return BitmapFile(93, 302, [](int, int y) { return y >= 230 && y < 250 ? kPictureBand : kPictureSky; });
}

std::string ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return "";
  HGLOBAL loaded = LoadResource(module, found);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return data != nullptr ? std::string(data, SizeofResource(module, found)) : "";
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* key) {
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) return L"<none>";
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

// The colour of an icon's middle pixel.
COLORREF IconCentre(HICON icon) {
  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) return CLR_INVALID;
  BITMAP size{};
  GetObject(parts.hbmColor, sizeof size, &size);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, parts.hbmColor);
  COLORREF colour = GetPixel(memory, size.bmWidth / 2, size.bmHeight / 2);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  return colour;
}

class BrandedInstaller : public PackFixture {
 protected:
  Tree Sample() const { return {{"readme.txt", CompressibleText(3000, 4)}, {"docs", kDirMark}, {"docs/a.txt", "a"}}; }
};

TEST_F(BrandedInstaller, ResourcesReadBackAsGivenAndItInstalls) {
  MakeSource(Sample());
  const std::string icon = IconFile({16, 32}, kIconColour);
  WriteWide(source / "brand.ico", icon);
  WriteWide(source / "side.bmp", SidePicture());
  // The file form of -sfxversion: one pair a line, a value may hold a ';'.
  WriteWide(source / "version.txt",
            "ProductName=Acme Tool\r\nCompanyName=Acme Ltd\r\nFileVersion=2.3.4.5\r\n"
            "LegalCopyright=\xC2\xA9 2027 Acme; all rights reserved\r\n");
  std::ofstream(source / "script.txt") << "Title=Acme Tool 2.3 Setup\nText\n{\n<b>Acme Tool 2.3</b><br>"
                                          "Installs the tool and its documents.\n}\n";
  const std::string module = WindowsPath(ZEBSFX_MODULE_PATH);
  const std::string moduleBefore = ReadWide(module);
  const std::string installer = ArchivePath("setup.exe");
  ToolRun add = RunTool({"a", "-r", "-zscript.txt", "-sfx", module, "-sfxicon", "brand.ico", "-sfxpicture", "side.bmp",
                         "-sfxversion", "version.txt", "-sfxadmin", installer, "readme.txt", "docs"},
                        source);
  ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
  EXPECT_EQ(ReadWide(module), moduleBefore) << "the module on disk is left as it was";

  // The module part: everything before the archive, held to the built module's checks.
  const std::string bytes = ReadWide(installer);
  const size_t archiveAt = bytes.find(std::string("Zeb!\x1a\x07\x00", 7));
  ASSERT_NE(archiveAt, std::string::npos);
  const PeImage image{bytes.substr(0, archiveAt)};
  EXPECT_TRUE(IsSelfExtractingModule(reinterpret_cast<const uint8_t*>(image.bytes.data()), image.bytes.size()));
  EXPECT_EQ(image.bytes.find(std::string("**") + "*messages**"), std::string::npos);
  ExpectImageProtections(image);
  ExpectSystemImportsOnly(image);
  EXPECT_GT(image.bytes.size(), moduleBefore.size()) << "the resource section grew";

  // Windows' own readers: the version information, the resources by type and number.
  std::wstring wide = fs::path(installer).wstring();
  std::vector<char> info(GetFileVersionInfoSizeW(wide.c_str(), nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Acme Tool");
  EXPECT_EQ(VersionString(info, L"CompanyName"), L"Acme Ltd");
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"2.3.4.5");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"2.3.4.5");
  EXPECT_EQ(VersionString(info, L"LegalCopyright"), L"\u00A9 2027 Acme; all rights reserved");
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"zebsfx.exe");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00040005u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020003u);

  HMODULE resources = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  const std::string group = ResourceBytes(resources, MAKEINTRESOURCEA(IDI_MODULE), RT_GROUP_ICON);
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  for (int i = 0; i < 2; ++i) {
    const int id = uint8_t(group[6 + 14 * i + 12]) | uint8_t(group[6 + 14 * i + 13]) << 8;
    EXPECT_EQ(uint8_t(group[6 + 14 * i]), i == 0 ? 16 : 32);
    EXPECT_EQ(ResourceBytes(resources, MAKEINTRESOURCEA(id), RT_ICON), IconImageBytes(icon, i));
  }
  EXPECT_EQ(ResourceBytes(resources, MAKEINTRESOURCEA(IDB_SIDE_PICTURE), RT_BITMAP), BitmapResource(SidePicture()));
  const std::string manifest = ResourceBytes(resources, MAKEINTRESOURCEA(1), RT_MANIFEST);
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_EQ(manifest.find("asInvoker"), std::string::npos);
  // Windows makes the icon from them: the window's icon at 32 x 32 is the publisher's colour.
  HICON loaded = static_cast<HICON>(LoadImageA(resources, MAKEINTRESOURCEA(IDI_MODULE), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(IconCentre(loaded), RGB(kIconColour.r, kIconColour.g, kIconColour.b));
  DestroyIcon(loaded);
  // The dialogs came along unchanged.
  EXPECT_FALSE(ResourceBytes(resources, "STARTDLG", RT_DIALOG).empty());
  FreeLibrary(resources);

  // It runs: the start dialog shows the picture in its slot, and it installs.
  fs::path target = root / "target";
  fs::create_directories(target);
  ModuleProcess run;
  ASSERT_TRUE(run.Start(installer, "", target.string()));
  HWND dialog = run.WaitForDialog("Acme Tool 2.3 Setup");
  ASSERT_NE(dialog, nullptr);
  RECT slot;
  GetClientRect(GetDlgItem(dialog, IDC_PICTURE), &slot);
  Picture picture = TakePicture(dialog);
  const size_t slotArea = static_cast<size_t>(slot.right) * static_cast<size_t>(slot.bottom);
  EXPECT_GT(picture.Count(kPictureSky.r, kPictureSky.g, kPictureSky.b), slotArea * 8 / 10);
  EXPECT_GT(picture.Count(kPictureBand.r, kPictureBand.g, kPictureBand.b), slotArea / 20);
  KeepScreenshot(picture, "branded-installer.png");
  PressButton(dialog, IDOK);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(TreeAt(target), Sample());
}

// What the module cannot use is refused with the reason, and nothing is written.
TEST_F(BrandedInstaller, UnusableIconOrPictureIsRefusedWithItsReason) {
  MakeSource(Sample());
  WriteWide(source / "photo.bmp", SidePicture().substr(0, 1000));
  WriteWide(source / "text.ico", "not an icon at all");
  struct Case {
    std::vector<std::string> options;
    const char* reason;
  } cases[] = {
      {{"-sfxicon", "text.ico"}, "The icon text.ico cannot be used: it is not an icon file (.ico)"},
      {{"-sfxpicture", "photo.bmp"}, "The picture photo.bmp cannot be used: the bitmap file is cut short"},
      {{"-sfxversion", "OriginalFilename=setup.exe"}, "OriginalFilename stays zebsfx.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> arguments = {"a", "-sfx", WindowsPath(ZEBSFX_MODULE_PATH)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {ArchivePath("setup.exe"), "readme.txt"});
    ToolRun add = RunTool(arguments, source);
    EXPECT_EQ(add.exitCode, 2) << add.err;
    EXPECT_NE(add.err.find(c.reason), std::string::npos) << add.err;
    EXPECT_FALSE(fs::exists(archives / "setup.exe"));
  }
}

}  // namespace

#endif
