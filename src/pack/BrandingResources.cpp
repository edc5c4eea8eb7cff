/*
 * Turns a publisher's .ico and .bmp files, version texts and manifest change into the byte forms
 * that Windows resources use, and refuses input whose sizes or offsets do not add up. Icons go
 * through ReadIconFile, which has each image checked, and then through IconGroup, which describes
 * the same list in the same order. Version texts pass from ParseVersionStrings into a
 * VersionStrings list; MergeVersion reads the existing resource into a tree of VersionNode,
 * changes the tree and writes it out again with fresh lengths. Nothing is kept between calls:
 * results travel through the out parameters, and a false return comes with a reason in `error`
 * wherever the function takes one.
 */
#include "pack/BrandingResources.h"

#include <cstring>

#include "pack/ImageBytes.h"
#include "pack/ScriptCheck.h"

namespace {

constexpr size_t kIconDirectory = 6;
constexpr size_t kIconDirectoryEntry = 16;
constexpr size_t kIconGroupEntry = 14;
// The message in ReadIconFile spells this limit out as text, so the two must change together.
constexpr size_t kMostIconImages = 32;
constexpr size_t kBitmapFileHeader = 14;
// Holds for width and height alike, and the message in ReadPictureFile repeats it. It also keeps
// Stride within 32 bits: 4096 pixels at 32 bits are 131072 bits.
constexpr int kLargestPicture = 4096;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Returns false so that a check can set the reason and leave in one statement. `error` is written
// without a test, so callers must pass a real string.
bool Fail(std::string* error, std::string why) {
  *error = std::move(why);
  return false;
}

// Bytes in one bitmap row, which is padded to a multiple of four. A row of 3 pixels at 24 bits has
// 72 bits: (72 + 31) / 32 gives 3 words, so 12 bytes rather than 9.
uint32_t Stride(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

bool IsPng(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
}

// PNG stores its numbers with the highest byte first, unlike the icon and bitmap headers.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Checks one image of an icon; its bit count into `bits`.
bool CheckIconImage(const uint8_t* image, size_t size, size_t index, uint16_t* bits, std::string* error) {
  const std::string which = "image " + std::to_string(index + 1) + " of the icon ";
  if (IsPng(image, size)) {
    // The PNG header chunk: width, height, bit depth, colour type.
    if (size < 29 || std::memcmp(image + 12, "IHDR", 4) != 0) return Fail(error, which + "is a damaged PNG image");
    const uint32_t width = Big32(image + 16), height = Big32(image + 20);
    if (width == 0 || height == 0 || width > 256 || height > 256) {
      return Fail(error, which + "is larger than the 256 x 256 pixels an icon can have");
    }
    // Channels per pixel, indexed by PNG colour type; types 1 and 5 do not exist and give 0.
    // Multiplied by the bit depth this is the pixel's bit count: type 6 at depth 8 gives 4 * 8 =
    // 32.
    static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint8_t type = image[25];
    *bits = static_cast<uint16_t>(image[24] * (type < 7 ? kChannels[type] : 0));
    return true;
  }
  const uint32_t header = Field32(image, size, 0);
  if (header != 40) return Fail(error, which + "is neither a Windows bitmap nor a PNG image");
  const int32_t width = static_cast<int32_t>(Field32(image, size, 4));
  // An icon's bitmap header counts the rows of the picture and of its one-bit mask together, so a
  // 32 pixel high image says 64 here. That is why the value must be even and may reach 512.
  const int32_t doubled = static_cast<int32_t>(Field32(image, size, 8));
  const uint32_t planes = Field16(image, size, 12), bitCount = Field16(image, size, 14);
  const uint32_t compression = Field32(image, size, 16), used = Field32(image, size, 32);
  if (width < 1 || width > 256 || doubled < 2 || doubled > 512 || doubled % 2 != 0 || planes != 1) {
    return Fail(error, which + "has a size an icon cannot have (1 to 256 pixels each way)");
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
    return Fail(error, which + "has " + std::to_string(bitCount) + " bits per pixel, which Windows cannot show");
  }
  if (compression != 0) return Fail(error, which + "is compressed, which an icon's bitmap cannot be");
  const uint32_t height = static_cast<uint32_t>(doubled) / 2;
  // Up to 8 bits, a colour count of zero stands for the full table, such as 256 entries at 8 bits.
  // Above that, zero means there is no table.
  const uint64_t colours = bitCount <= 8 ? (used != 0 ? used : 1u << bitCount) : used;
  // Header, colour table, picture rows and mask rows, summed in 64 bits so that a huge colour
  // count cannot wrap round. For 32 x 32 pixels at 32 bits: 40 + 0 + 128 * 32 + 4 * 32 = 4264
  // bytes.
  const uint64_t needed = 40 + colours * 4 + uint64_t(Stride(width, bitCount)) * height + uint64_t(Stride(width, 1)) * height;
  if (bitCount <= 8 && used > (1u << bitCount)) return Fail(error, which + "has more colours than its bits can index");
  if (needed > size) return Fail(error, which + "is cut short (its pixels or its mask are missing)");
  *bits = static_cast<uint16_t>(bitCount);
  return true;
}

// ---- Version resources: blocks of a length, a value length, a type, a key and a value. ----

struct VersionNode {
  std::u16string key;
  uint16_t type = 0;       // 1: the value is text
  // The raw bytes; for text they are UTF-16 units, low byte first, including any terminator that
  // was stored.
  std::vector<uint8_t> value;
  std::vector<VersionNode> children;
};

// Reads the block at offset `at` and, by calling itself, the blocks inside it. `end` is the limit
// of the enclosing block, so a child cannot reach beyond its parent. The node must be fresh, since
// key and children are appended to it. The depth limit bounds the recursion on nested input; a
// string sits at depth 3, below the root, StringFileInfo and its table.
bool ReadNode(const uint8_t* data, size_t end, size_t at, VersionNode* node, int depth) {
  const size_t length = Field16(data, end, at);
  // Six bytes are the three 16-bit fields in front of the key. Refusing less also guarantees that
  // the loop over the children moves forward.
  if (depth > 4 || length < 6 || at + length > end) return false;
  const size_t blockEnd = at + length;
  const size_t valueLength = Field16(data, end, at + 2);
  node->type = static_cast<uint16_t>(Field16(data, end, at + 4));
  size_t p = at + 6;
  for (;;) {
    if (p + 2 > blockEnd) return false;
    const uint32_t c = Field16(data, end, p);
    p += 2;
    if (c == 0) break;
    node->key += static_cast<char16_t>(c);
  }
  p = AlignUp(static_cast<uint32_t>(p), 4);
  // The value length counts characters for text and bytes for binary data.
  size_t valueBytes = node->type == 1 ? valueLength * 2 : valueLength;
  // Rounding up can step past the end of a block without a value; without this line the
  // subtraction below would wrap to a huge number.
  if (p > blockEnd) p = blockEnd;
  // An overlong value length is cut to what the block holds instead of failing the whole resource:
  // a text length of 10 asks for 20 bytes, but takes 12 if only 12 are left.
  if (valueBytes > blockEnd - p) valueBytes = blockEnd - p;
  node->value.assign(data + p, data + p + valueBytes);
  p = AlignUp(static_cast<uint32_t>(p + valueBytes), 4);
  while (p + 6 <= blockEnd) {
    VersionNode child;
    if (!ReadNode(data, blockEnd, p, &child, depth + 1)) return false;
    // The child's own length leads to its next sibling, which starts on a multiple of four counted
    // from the start of the resource.
    p = AlignUp(static_cast<uint32_t>(p + Field16(data, end, p)), 4);
    node->children.push_back(std::move(child));
  }
  return true;
}

// Appends the node and its children in the layout ReadNode expects. The length is written as zero
// first and filled in at the end, when the size of the children is known.
void WriteNode(const VersionNode& node, std::vector<uint8_t>& out) {
  // Padding comes before `start`, so it counts towards the parent's length but not towards this
  // block's own.
  PadTo(out, 4);
  const size_t start = out.size();
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(node.type == 1 ? node.value.size() / 2 : node.value.size()));
  Put16(out, node.type);
  for (char16_t c : node.key) Put16(out, c);
  Put16(out, 0);
  PadTo(out, 4);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) WriteNode(child, out);
  Store16At(out, start, static_cast<uint32_t>(out.size() - start));
}

std::u16string Ascii16(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::vector<uint8_t> TextValue(const std::u16string& text) {
  std::vector<uint8_t> value;
  for (char16_t c : text) Put16(value, c);
  Put16(value, 0);
  return value;
}

// Stops at the first zero character, so a stored terminator and whatever follows it are dropped;
// an odd last byte is ignored.
std::u16string ValueText(const std::vector<uint8_t>& value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.size(); i += 2) {
    char16_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Folds only the letters A to Z, which is enough for the fixed key names and does not depend on
// the locale.
bool SameNoCase(const std::u16string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The pointer goes into node.children and becomes invalid as soon as that vector grows.
VersionNode* Child(VersionNode& node, const char* key) {
  for (VersionNode& child : node.children) {
    if (SameNoCase(child.key, key)) return &child;
  }
  return nullptr;
}

// "1.2.3.4" (one to four numbers up to 65535, text may follow) as the fixed info's two words.
bool VersionNumbers(const std::u16string& text, uint32_t* high, uint32_t* low) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t i = 0;
  int count = 0;
  while (count < 4 && i < text.size() && text[i] >= '0' && text[i] <= '9') {
    uint32_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      n = n * 10 + uint32_t(text[i] - '0');
      // Tested after each digit, so that a long run of digits is refused before `n` can overflow.
      if (n > 0xFFFF) return false;
    }
    parts[count++] = n;
    // A dot continues the number only when a digit follows, so "1.2." ends after two parts instead
    // of failing.
    if (i < text.size() && text[i] == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      ++i;
    } else {
      break;
    }
  }
  if (count == 0) return false;
  *high = parts[0] << 16 | parts[1];
  *low = parts[2] << 16 | parts[3];
  return true;
}

// The spelling here is what ParseVersionStrings stores and MergeVersion compares exactly, whatever
// case the publisher typed. OriginalFilename is left out because it is refused with a reason of
// its own.
const char* const kVersionKeys[] = {
    "Comments",       "CompanyName",     "FileDescription", "FileVersion",  "InternalName", "LegalCopyright",
    "LegalTrademarks", "PrivateBuild",   "ProductName",     "ProductVersion", "SpecialBuild",
};

// Removing '\r' lets a file with Windows line ends be split at '\n' alone.
std::string Trim(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(start, end - start);
}

}  // namespace

std::u16string TextToUtf16(const std::string& text) {
  const std::string utf8 = IsValidUtf8(text) ? text : Cp1252ToUtf8(text);
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow. No bounds check is made for them: the text has
    // passed IsValidUtf8 or come from Cp1252ToUtf8, so the sequences must be complete.
    const size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += extra + 1;
    // Characters beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
    // bits give 0xD83D and its lower ten bits 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | c >> 10);
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error) {
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (size < kIconDirectory || Field16(d, size, 0) != 0 || Field16(d, size, 2) != 1) {
    return Fail(error, "it is not an icon file (.ico)");
  }
  const size_t count = Field16(d, size, 4);
  if (count == 0) return Fail(error, "the icon file holds no image");
  if (count > kMostIconImages) return Fail(error, "the icon file holds more than 32 images");
  if (size < kIconDirectory + count * kIconDirectoryEntry) return Fail(error, "the icon file is cut short");
  bool anyBitmap = false;
  // From here on a failure leaves the images accepted so far in the list, so callers should use it
  // only after a true return.
  images->clear();
  for (size_t i = 0; i < count; ++i) {
    const size_t e = kIconDirectory + i * kIconDirectoryEntry;
    const uint32_t length = Field32(d, size, e + 8), offset = Field32(d, size, e + 12);
    // Subtracting after the offset test avoids the sum offset + length, which could wrap in 32
    // bits.
    if (length == 0 || offset > size || size - offset < length) {
      return Fail(error, "image " + std::to_string(i + 1) + " of the icon lies outside the file");
    }
    IconImage image;
    // The bit count comes from the image itself, not from the directory entry, whose own field is
    // not read.
    if (!CheckIconImage(d + offset, length, i, &image.bitCount, error)) return false;
    anyBitmap = anyBitmap || !IsPng(d + offset, length);
    // Width and height are copied as the directory's single bytes, in which 0 stands for 256.
    image.width = d[e];
    image.height = d[e + 1];
    image.colours = d[e + 2];
    image.planes = 1;
    image.data.assign(d + offset, d + offset + length);
    images->push_back(std::move(image));
  }
  if (!anyBitmap) {
    return Fail(error, "the icon holds only PNG images, which Windows before Vista cannot show; add a "
                       "32 x 32 and a 16 x 16 image in bitmap form");
  }
  return true;
}

// An entry looks like one of the .ico directory, except that a 16-bit resource id takes the place
// of the 32-bit file offset: hence 14 bytes instead of 16. Image i gets firstId + i, so the icon
// resources must be stored in the order of `images`.
std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, uint16_t firstId) {
  std::vector<uint8_t> group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    group.push_back(image.width);
    group.push_back(image.height);
    group.push_back(image.colours);
    group.push_back(0);
    Put16(group, image.planes);
    Put16(group, image.bitCount);
    Put32(group, static_cast<uint32_t>(image.data.size()));
    Put16(group, static_cast<uint32_t>(firstId + i));
  }
  static_assert(kIconGroupEntry == 14, "an icon group entry is 14 bytes");
  return group;
}

bool ReadPictureFile(const std::vector<uint8_t>& file, std::vector<uint8_t>* resource, int* width,
                     int* height, std::string* error) {
  const uint8_t* d = file.data();
  const size_t size = file.size();
  if (size < kBitmapFileHeader + 12 || d[0] != 'B' || d[1] != 'M') return Fail(error, "it is not a bitmap file (.bmp)");
  const uint32_t pixelsAt = Field32(d, size, 10);
  const uint32_t header = Field32(d, size, kBitmapFileHeader);
  const uint8_t* h = d + kBitmapFileHeader;
  const size_t hs = size - kBitmapFileHeader;
  int32_t w, ht;
  uint32_t planes, bits, compression = 0, used = 0, imageSize = 0;
  // The oldest header form has 16-bit sizes without a sign and no compression or colour count, so
  // those keep their zero defaults and such a picture is never top down.
  if (header == 12) {
    w = static_cast<int32_t>(Field16(h, hs, 4));
    ht = static_cast<int32_t>(Field16(h, hs, 6));
    planes = Field16(h, hs, 8);
    bits = Field16(h, hs, 10);
  } else if (header == 40 || header == 52 || header == 56 || header == 108 || header == 124) {
    w = static_cast<int32_t>(Field32(h, hs, 4));
    ht = static_cast<int32_t>(Field32(h, hs, 8));
    planes = Field16(h, hs, 12);
    bits = Field16(h, hs, 14);
    compression = Field32(h, hs, 16);
    imageSize = Field32(h, hs, 20);
    used = Field32(h, hs, 32);
  } else {
    return Fail(error, "its bitmap header is of a kind Windows does not read");
  }
  if (hs < header) return Fail(error, "the bitmap file is cut short");
  const bool topDown = ht < 0;
  // Negated in 64 bits because the lowest 32-bit value has no positive counterpart; it becomes
  // 2147483648 rows and fails the size check.
  const int64_t rows = topDown ? -int64_t(ht) : ht;
  if (w < 1 || rows < 1 || w > kLargestPicture || rows > kLargestPicture || planes != 1) {
    return Fail(error, "a picture must be 1 to 4096 pixels each way");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Fail(error, "it has " + std::to_string(bits) + " bits per pixel, which Windows cannot show");
  }
  // Windows shows uncompressed and run-length-coded bitmaps; JPEG and PNG inside a bitmap are
  // only for printers.
  const bool rle = compression == 1 || compression == 2;
  const bool fits = compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                    (compression == 3 && (bits == 16 || bits == 32));
  if (!fits) {
    return Fail(error, "its compression (" + std::to_string(compression) + ") is not one a window can show: save it "
                       "uncompressed or run-length coded");
  }
  if (rle && topDown) return Fail(error, "a run-length-coded bitmap cannot be stored top down");
  if (bits <= 8 && used > (1u << bits)) return Fail(error, "it has more colours than its bits can index");
  // Colour entries are three bytes behind the 12-byte header and four behind the others.
  const uint64_t entry = header == 12 ? 3 : 4;
  const uint64_t colours = bits <= 8 ? (used != 0 ? used : 1u << bits) : used;
  // With the 40-byte header the three colour masks follow as 12 extra bytes; the longer headers
  // already contain them.
  const uint64_t masks = compression == 3 && header == 40 ? 12 : 0;
  // For 8 bits per pixel with a 40-byte header and a full table this is 14 + 40 + 0 + 256 * 4 =
  // 1078.
  const uint64_t tableEnd = kBitmapFileHeader + uint64_t(header) + masks + colours * entry;
  // The length of run-length-coded rows does not follow from the picture's size, so the header
  // must state it; a stated length of zero is refused below.
  const uint64_t pixels = rle ? imageSize : uint64_t(Stride(static_cast<uint32_t>(w), bits)) * uint64_t(rows);
  if (pixels == 0 || tableEnd > pixelsAt || pixelsAt > size || size - pixelsAt < pixels) {
    return Fail(error, "the bitmap file is cut short or its pixels lie outside it");
  }
  // Two separate copies, because a file may leave a gap between its colours and its pixels, while
  // in a resource the pixels are expected right behind the table.
  resource->assign(d + kBitmapFileHeader, d + tableEnd);
  resource->insert(resource->end(), d + pixelsAt, d + pixelsAt + pixels);
  *width = w;
  *height = static_cast<int>(rows);
  return true;
}

// Adds to `strings` without clearing it, so a later call overrides keys set by an earlier one. On
// failure the pairs read before the bad one remain.
bool ParseVersionStrings(const std::string& text, bool oneArgument, VersionStrings* strings,
                         std::string* error) {
  const char separator = oneArgument ? ';' : '\n';
  size_t start = 0;
  // The last item ends at text.size(), which puts `start` one past it and ends the loop. Equality
  // is still allowed: it gives an empty item, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string item = Trim(text.substr(start, end - start));
    start = end + 1;
    // Comment lines exist only in the file form; in an argument a leading '#' is part of the key.
    if (item.empty() || (!oneArgument && item[0] == '#')) continue;
    // Only the first '=' separates, so a value may contain more of them.
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return Fail(error, "\"" + item + "\" is no Key=value pair");
    const std::string key = Trim(item.substr(0, equals));
    const char* canonical = nullptr;
    for (const char* known : kVersionKeys) {
      if (SameNoCase(Ascii16(key.c_str()), known)) canonical = known;
    }
    if (SameNoCase(Ascii16(key.c_str()), "OriginalFilename")) {
      return Fail(error, "OriginalFilename stays zebsfx.exe: it is how zeb recognises the module (-sfx)");
    }
    if (canonical == nullptr) {
      std::string list;
      for (const char* known : kVersionKeys) list += std::string(list.empty() ? "" : ", ") + known;
      return Fail(error, "\"" + key + "\" is no version key (the keys are " + list + ")");
    }
    const std::u16string value = TextToUtf16(Trim(item.substr(equals + 1)));
    uint32_t high, low;
    if ((std::strcmp(canonical, "FileVersion") == 0 || std::strcmp(canonical, "ProductVersion") == 0) &&
        !VersionNumbers(value, &high, &low)) {
      return Fail(error, std::string(canonical) + " must start with numbers such as 1.2.3.4 (each up to 65535)");
    }
    // Keeps each key at most once in the list: the last value given wins, in the place of the
    // first.
    bool replaced = false;
    for (auto& pair : strings->values) {
      if (pair.first == canonical) {
        pair.second = value;
        replaced = true;
      }
    }
    if (!replaced) strings->values.emplace_back(canonical, value);
  }
  return true;
}

bool MergeVersion(const std::vector<uint8_t>& resource, const VersionStrings& strings,
                  std::vector<uint8_t>* merged, std::string* error) {
  VersionNode root;
  if (!ReadNode(resource.data(), resource.size(), 0, &root, 0) || root.value.size() < 52 ||
      Field32(root.value.data(), root.value.size(), 0) != kFixedInfoSignature) {
    return Fail(error, "the module's version resource cannot be read");
  }
  VersionNode* info = Child(root, "StringFileInfo");
  if (info == nullptr || info->children.empty()) return Fail(error, "the module's version resource holds no strings");
  // Only the first string table is changed; further tables are written back as they were read.
  VersionNode& table = info->children[0];
  const std::u16string* fileVersion = nullptr;
  const std::u16string* productVersion = nullptr;
  for (const auto& pair : strings.values) {
    if (pair.first == "FileVersion") fileVersion = &pair.second;
    if (pair.first == "ProductVersion") productVersion = &pair.second;
  }
  // Overwrites the string in the table or appends a new text node. Growing table.children does not
  // move `table` itself, which lives in its parent's vector.
  auto set = [&](const std::string& key, const std::u16string& value) {
    VersionNode* node = Child(table, key.c_str());
    if (node == nullptr) {
      table.children.emplace_back();
      node = &table.children.back();
      node->key = Ascii16(key.c_str());
      node->type = 1;
    }
    node->value = TextValue(value);
  };
  for (const auto& pair : strings.values) set(pair.first, pair.second);
  if (fileVersion != nullptr && productVersion == nullptr) {
    set("ProductVersion", *fileVersion);
    // Lets the numeric product version below follow FileVersion too, not just the text.
    productVersion = fileVersion;
  }
  std::vector<uint8_t> fixed = root.value;
  uint32_t high, low;
  // The text is parsed again here because the list holds only texts; one that does not start with
  // numbers would leave the old numeric version in place.
  if (fileVersion != nullptr && VersionNumbers(*fileVersion, &high, &low)) {
    // Offsets 8 and 12 hold the two words of the file version, 16 and 20 those of the product
    // version. FileVersion "2.5" stores 0x00020005 and 0. The check for 52 bytes above keeps these
    // writes inside the value.
    Store32At(fixed, 8, high);
    Store32At(fixed, 12, low);
  }
  if (productVersion != nullptr && VersionNumbers(*productVersion, &high, &low)) {
    Store32At(fixed, 16, high);
    Store32At(fixed, 20, low);
  }
  root.value = fixed;
  merged->clear();
  WriteNode(root, *merged);
  return true;
}

bool ReadVersionStrings(const std::vector<uint8_t>& resource,
                        std::vector<std::pair<std::u16string, std::u16string>>* strings, uint32_t fixed[4]) {
  VersionNode root;
  if (!ReadNode(resource.data(), resource.size(), 0, &root, 0) || root.value.size() < 52) return false;
  // Yields file version high and low, then product version high and low. They are set before the
  // strings are looked up, so they may have changed even when the result is false.
  for (int i = 0; i < 4; ++i) fixed[i] = Field32(root.value.data(), root.value.size(), 8 + 4 * i);
  VersionNode* info = Child(root, "StringFileInfo");
  if (info == nullptr || info->children.empty()) return false;
  strings->clear();
  for (const VersionNode& node : info->children[0].children) strings->emplace_back(node.key, ValueText(node.value));
  return true;
}

// Works on the exact attribute text, double quotes included. A manifest that already asks for
// administrator rights is left untouched and counts as success, so calling this twice does no
// harm; a level other than these two fails.
bool RequireAdministrator(std::vector<uint8_t>* manifest, std::string* error) {
  const std::string text(manifest->begin(), manifest->end());
  const std::string invoker = "level=\"asInvoker\"";
  const std::string administrator = "level=\"requireAdministrator\"";
  if (text.find(administrator) != std::string::npos) return true;
  const size_t at = text.find(invoker);
  if (at == std::string::npos) return Fail(error, "the module's manifest names no execution level to change");
  // The new text is longer than the old, so the manifest is rebuilt rather than patched in place.
  // Only the first match is replaced.
  std::string changed = text.substr(0, at) + administrator + text.substr(at + invoker.size());
  manifest->assign(changed.begin(), changed.end());
  return true;
}
