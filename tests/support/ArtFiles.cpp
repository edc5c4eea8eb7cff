#include "support/ArtFiles.h"

namespace zebtest {

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
uint32_t Get32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// A BITMAPINFOHEADER and 24-bit rows, bottom up; `heightField` is the height it states.
std::string Dib(int width, int height, int heightField, const std::function<Rgb(int, int)>& pixel) {
  std::string out;
  const uint32_t stride = (width * 3 + 3) / 4 * 4;
  Put32(out, 40);
  Put32(out, width);
  Put32(out, heightField);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, stride * height);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      Rgb c = pixel(x, y);
      row += static_cast<char>(c.b);
      row += static_cast<char>(c.g);
      row += static_cast<char>(c.r);
    }
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

}  // namespace

std::string BitmapFile(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
  std::string dib = Dib(width, height, height, pixel);
  std::string out = "BM";
  Put32(out, static_cast<uint32_t>(14 + dib.size()));
  Put32(out, 0);
  Put32(out, 14 + 40);
  return out + dib;
}

std::string BitmapResource(const std::string& bitmapFile) { return bitmapFile.substr(14); }

std::string IconFile(const std::vector<int>& sizes, Rgb colour) {
  std::vector<std::string> images;
  for (int size : sizes) {
    std::string image = Dib(size, size, 2 * size, [&](int, int) { return colour; });
    image += std::string(static_cast<size_t>((size + 31) / 32 * 4 * size), '\0');  // mask: all shown
    images.push_back(image);
  }
  std::string out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out += static_cast<char>(sizes[i] & 0xFF);
    out += static_cast<char>(sizes[i] & 0xFF);
    out += '\0';
    out += '\0';
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

std::string IconImageBytes(const std::string& iconFile, int index) {
  const size_t entry = 6 + 16 * static_cast<size_t>(index);
  return iconFile.substr(Get32(iconFile, entry + 12), Get32(iconFile, entry + 8));
}

}  // namespace zebtest
