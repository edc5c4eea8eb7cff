// The publisher's own resources for an installer's module, each checked for what the module and
// Windows can use and turned into its resource form: the icon, the side picture, the version
// information and the manifest's execution level.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

struct IconImage {
  std::vector<uint8_t> data;  // the image as an icon resource holds it (a DIB or a PNG file)
  uint8_t width, height, colours;
  uint16_t planes, bitCount;
};

// The images of an .ico file. False with the reason when the module could not show it.
bool ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error);
// The icon group resource for `images`, which the icon resources firstId, firstId + 1, ... hold.
std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, uint16_t firstId);

// A .bmp file as a bitmap resource (the file without its file header, pixels right behind the
// colours). False with the reason when the module could not show it. `width` and `height` are
// the picture's size in pixels.
bool ReadPictureFile(const std::vector<uint8_t>& file, std::vector<uint8_t>* resource, int* width,
                     int* height, std::string* error);

// The version strings a publisher sets: "Key=value" pairs separated by ';' (as one argument) or by
// line ends (as a file: text that holds no '=' is taken as the file's name). Keys are the
// standard ones, in any case. False with the reason for an unknown key, one the module must keep,
// or a version number that is not one.
struct VersionStrings {
  std::vector<std::pair<std::string, std::u16string>> values;  // canonical key, value
};
bool ParseVersionStrings(const std::string& text, bool oneArgument, VersionStrings* strings,
                         std::string* error);

// The module's version resource with `strings` set over its own; its fixed file and product
// versions follow FileVersion and ProductVersion (ProductVersion follows FileVersion when only
// that is given). False with the reason when the module's resource cannot be read.
bool MergeVersion(const std::vector<uint8_t>& resource, const VersionStrings& strings,
                  std::vector<uint8_t>* merged, std::string* error);
// The strings of a version resource (the first string table), for checks and tests.
bool ReadVersionStrings(const std::vector<uint8_t>& resource,
                        std::vector<std::pair<std::u16string, std::u16string>>* strings,
                        uint32_t fixed[4]);

// The manifest with the execution level that asks for administrator rights. False when the
// manifest names no execution level to change.
bool RequireAdministrator(std::vector<uint8_t>* manifest, std::string* error);

// UTF-8 (or, where the text is not valid UTF-8, Windows-1252) as UTF-16.
std::u16string TextToUtf16(const std::string& text);
