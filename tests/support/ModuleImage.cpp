#include "support/ModuleImage.h"

namespace zebtest {

namespace {

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

std::string ModuleImage(size_t size, char filler) {
  std::string image(64, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;  // the PE header follows at once
  image += std::string("PE\0\0", 4);
  image += std::string(28, filler);
  // A version resource string: length fields, key, zero, (already aligned) value, zero.
  image += std::string(6, '\0');
  image += Utf16("OriginalFilename") + std::string(2, '\0');
  image += Utf16("zebsfx.exe") + std::string(2, '\0');
  if (image.size() < size) image += std::string(size - image.size(), filler);
  return image;
}

}  // namespace zebtest
