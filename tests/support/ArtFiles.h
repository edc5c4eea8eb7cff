// Small icon and bitmap files for the branding tests, drawn in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zebtest {

struct Rgb {
  uint8_t r, g, b;
};

// A 24-bit .bmp file of `width` x `height` pixels, each the colour `pixel`(x, y) gives (y from
// the top).
std::string BitmapFile(int width, int height, const std::function<Rgb(int x, int y)>& pixel);
// The bitmap resource such a file becomes: the file without its 14-byte file header.
std::string BitmapResource(const std::string& bitmapFile);
// An .ico file with one 24-bit image of each size, all of `colour`.
std::string IconFile(const std::vector<int>& sizes, Rgb colour);
// The image bytes of entry `index` of an .ico file.
std::string IconImageBytes(const std::string& iconFile, int index);

}  // namespace zebtest
