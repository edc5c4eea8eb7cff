#include "pack/ModuleBranding.h"

#include <algorithm>

#include "pack/BrandingResources.h"
#include "pack/ImageBytes.h"
#include "pack/ResourceTree.h"
#include "platform/OsBackend.h"

namespace {

constexpr uint16_t kIconGroupId = 100;
constexpr uint16_t kPictureId = 101;
constexpr uint16_t kVersionId = 1;
constexpr uint16_t kManifestId = 1;
constexpr uint16_t kEnglishUs = 0x409;
constexpr size_t kLargestBrandingFile = 4u << 20;
// The dialogs' picture slot at 100 %, in pixels; other sizes are stretched to it.
constexpr int kSlotWidth = 93;
constexpr int kSlotHeight = 302;

constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr int kRelocationDirectory = 5;
constexpr size_t kSectionHeader = 40;

bool Fail(std::string* error, std::string why) {
  *error = std::move(why);
  return false;
}

struct Section {
  size_t header;  // where its header lies in the image
  uint32_t virtualSize, rva, rawSize, rawAt;
};

// The parts of an executable's headers that a rewrite of its resource section touches.
struct ImageLayout {
  size_t optional = 0;     // the optional header
  size_t directories = 0;  // the data directories
  uint32_t directoryCount = 0;
  uint32_t sectionAlignment = 0, fileAlignment = 0;
  std::vector<Section> sections;  // in the order of the section table, which is by address

  uint32_t DirectoryRva(int index, const std::vector<uint8_t>& b) const {
    return index < int(directoryCount) ? Field32(b.data(), b.size(), directories + 8 * index) : 0;
  }
  uint32_t DirectorySize(int index, const std::vector<uint8_t>& b) const {
    return index < int(directoryCount) ? Field32(b.data(), b.size(), directories + 8 * index + 4) : 0;
  }
};

bool ReadLayout(const std::vector<uint8_t>& b, ImageLayout* layout, std::string* error) {
  const uint8_t* d = b.data();
  const size_t size = b.size();
  const size_t pe = Field32(d, size, 0x3C);
  if (size < 0x40 || d[0] != 'M' || d[1] != 'Z' || Field32(d, size, pe) != 0x4550) {
    return Fail(error, "the module is no Windows executable");
  }
  const size_t sectionCount = Field16(d, size, pe + 6);
  const size_t optionalSize = Field16(d, size, pe + 20);
  layout->optional = pe + 24;
  const uint32_t magic = Field16(d, size, layout->optional);
  if (magic != 0x10B && magic != 0x20B) return Fail(error, "the module's headers are of an unknown kind");
  const bool wide = magic == 0x20B;
  layout->sectionAlignment = Field32(d, size, layout->optional + 32);
  layout->fileAlignment = Field32(d, size, layout->optional + 36);
  layout->directoryCount = Field32(d, size, layout->optional + (wide ? 108 : 92));
  layout->directories = layout->optional + (wide ? 112 : 96);
  const size_t table = layout->optional + optionalSize;
  if (layout->directoryCount > 16 || layout->directories + 8 * layout->directoryCount > table ||
      table + sectionCount * kSectionHeader > size || layout->fileAlignment == 0 ||
      layout->sectionAlignment < layout->fileAlignment) {
    return Fail(error, "the module's headers are damaged");
  }
  for (size_t i = 0; i < sectionCount; ++i) {
    const size_t h = table + i * kSectionHeader;
    Section s{h, Field32(d, size, h + 8), Field32(d, size, h + 12), Field32(d, size, h + 16), Field32(d, size, h + 20)};
    if (s.rawSize > 0 && (s.rawAt > size || size - s.rawAt < s.rawSize)) {
      return Fail(error, "a section of the module lies outside its file");
    }
    if (!layout->sections.empty() && s.rva <= layout->sections.back().rva) {
      return Fail(error, "the module's sections are out of order");
    }
    layout->sections.push_back(s);
  }
  return true;
}

bool ReadFileBytes(const char* path, const char* what, std::vector<uint8_t>* out, std::string* error) {
  const intptr_t file = os::OpenFile(path, nullptr, false, true);
  if (file == os::kInvalid) return Fail(error, std::string("Cannot open the ") + what + " " + path);
  int64_t length = 0;
  bool ok = os::SeekFile(file, 0, 2, &length) && os::SeekFile(file, 0, 0, nullptr);
  if (ok && (length < 1 || length > int64_t(kLargestBrandingFile))) {
    os::CloseFile(file);
    return Fail(error, std::string("The ") + what + " " + path + " must be 1 byte to 4 MiB long");
  }
  out->resize(ok ? static_cast<size_t>(length) : 0);
  for (size_t done = 0; ok && done < out->size();) {
    const int got = os::ReadFile(file, out->data() + done, static_cast<int>(out->size() - done));
    ok = got > 0;
    done += ok ? static_cast<size_t>(got) : 0;
  }
  os::CloseFile(file);
  return ok || Fail(error, std::string("Cannot read the ") + what + " " + path);
}

// The section holding the resources, and the sections after it, which move down when it moves
// to the end: allowed only for the base relocations, which hold nothing that refers to their own
// place.
bool FindResourceSection(const std::vector<uint8_t>& b, const ImageLayout& layout, size_t* index, std::string* error) {
  const uint32_t rva = layout.DirectoryRva(kResourceDirectory, b);
  *index = layout.sections.size();
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    if (layout.sections[i].rva == rva && rva != 0) *index = i;
  }
  if (*index == layout.sections.size()) return Fail(error, "the module has no resource section of its own");
  const uint32_t relocations = layout.DirectoryRva(kRelocationDirectory, b);
  for (size_t i = *index + 1; i < layout.sections.size(); ++i) {
    if (layout.sections[i].rva != relocations) {
      return Fail(error, "the module's resource section is followed by sections the maker cannot move");
    }
  }
  // No other table of the image may lie in what moves.
  const uint32_t movedFrom = layout.sections[*index].rva;
  for (int d = 0; d < int(layout.directoryCount); ++d) {
    if (d == kResourceDirectory || d == kRelocationDirectory || d == kSecurityDirectory) continue;
    if (layout.DirectoryRva(d, b) >= movedFrom) return Fail(error, "a table of the module lies behind its resources");
  }
  return true;
}

// The checksum Windows computes for an image: 16-bit words added with their carries folded,
// the checksum field itself skipped, plus the length.
uint32_t ImageChecksum(const std::vector<uint8_t>& b, size_t checksumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    if (i == checksumAt || i == checksumAt + 2) continue;
    sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + b.size());
}

bool ApplyIcon(const char* path, ResourceTree& tree, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path, "icon", &file, error)) return false;
  std::vector<IconImage> images;
  if (!ReadIconFile(file, &images, error)) return Fail(error, std::string("The icon ") + path + " cannot be used: " + *error);
  const uint16_t language = tree.LanguageOf(kResourceIconGroup, kIconGroupId, kEnglishUs);
  // The images the old group names go with it; any other group keeps its own.
  if (const std::vector<uint8_t>* old = tree.Find(kResourceIconGroup, kIconGroupId)) {
    const size_t count = Field16(old->data(), old->size(), 4);
    for (size_t i = 0; i < count; ++i) {
      tree.Remove(kResourceIcon, static_cast<uint16_t>(Field16(old->data(), old->size(), 6 + 14 * i + 12)));
    }
  }
  uint16_t firstId = 1;
  for (const ResourceType& type : tree.types) {
    if (!type.key.name.empty() || type.key.id != kResourceIcon) continue;
    for (const ResourceEntry& entry : type.entries) {
      if (entry.key.name.empty() && entry.key.id >= firstId) firstId = static_cast<uint16_t>(entry.key.id + 1);
    }
  }
  for (size_t i = 0; i < images.size(); ++i) {
    tree.Set(kResourceIcon, static_cast<uint16_t>(firstId + i), language, images[i].data);
  }
  tree.Set(kResourceIconGroup, kIconGroupId, language, IconGroup(images, firstId));
  return true;
}

bool ApplyPicture(const char* path, ResourceTree& tree, std::string* error, std::vector<std::string>* notes) {
  std::vector<uint8_t> file, resource;
  if (!ReadFileBytes(path, "picture", &file, error)) return false;
  int width = 0, height = 0;
  if (!ReadPictureFile(file, &resource, &width, &height, error)) {
    return Fail(error, std::string("The picture ") + path + " cannot be used: " + *error);
  }
  // The dialogs stretch the picture to their slot: a picture of another shape is distorted.
  const double shape = double(width) * kSlotHeight / (double(height) * kSlotWidth);
  if (shape < 0.9 || shape > 1.1) {
    notes->push_back(std::string("The picture ") + path + " is " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels: the dialogs stretch it to their " + std::to_string(kSlotWidth) +
                     " x " + std::to_string(kSlotHeight) + " slot (at 100 %), which changes its shape");
  }
  tree.Set(kResourceBitmap, kPictureId, tree.LanguageOf(kResourceBitmap, kPictureId, kEnglishUs), std::move(resource));
  return true;
}

bool ApplyVersion(const char* info, ResourceTree& tree, std::string* error) {
  std::string text(info);
  const bool oneArgument = text.find('=') != std::string::npos;
  if (!oneArgument) {
    std::vector<uint8_t> file;
    if (!ReadFileBytes(info, "version file", &file, error)) return false;
    text.assign(file.begin(), file.end());
  }
  VersionStrings strings;
  if (!ParseVersionStrings(text, oneArgument, &strings, error)) return Fail(error, "-sfxversion: " + *error);
  const std::vector<uint8_t>* old = tree.Find(kResourceVersion, kVersionId);
  std::vector<uint8_t> merged;
  if (old == nullptr) return Fail(error, "the module has no version resource");
  if (!MergeVersion(*old, strings, &merged, error)) return false;
  tree.Set(kResourceVersion, kVersionId, tree.LanguageOf(kResourceVersion, kVersionId, kEnglishUs), std::move(merged));
  return true;
}

bool ApplyAdministrator(ResourceTree& tree, std::string* error) {
  const std::vector<uint8_t>* old = tree.Find(kResourceManifest, kManifestId);
  if (old == nullptr) return Fail(error, "the module has no manifest");
  std::vector<uint8_t> manifest = *old;
  if (!RequireAdministrator(&manifest, error)) return false;
  tree.Set(kResourceManifest, kManifestId, tree.LanguageOf(kResourceManifest, kManifestId, 0), std::move(manifest));
  return true;
}

}  // namespace

bool ReadModuleResources(const std::vector<uint8_t>& module, ResourceTree* tree, std::string* error) {
  ImageLayout layout;
  if (!ReadLayout(module, &layout, error)) return false;
  size_t index;
  if (!FindResourceSection(module, layout, &index, error)) return false;
  const Section& s = layout.sections[index];
  const size_t bytes = std::min(s.rawSize, s.virtualSize != 0 ? s.virtualSize : s.rawSize);
  return ReadResourceTree(module.data() + s.rawAt, bytes, s.rva, tree, error);
}

bool BrandModule(std::vector<uint8_t>& module, const ModuleBranding& branding, std::string* error,
                 std::vector<std::string>* notes) {
  ImageLayout layout;
  size_t index;
  ResourceTree tree;
  if (!ReadLayout(module, &layout, error) || !FindResourceSection(module, layout, &index, error) ||
      !ReadModuleResources(module, &tree, error)) {
    return false;
  }
  if ((branding.iconPath != nullptr && !ApplyIcon(branding.iconPath, tree, error)) ||
      (branding.picturePath != nullptr && !ApplyPicture(branding.picturePath, tree, error, notes)) ||
      (branding.versionInfo != nullptr && !ApplyVersion(branding.versionInfo, tree, error)) ||
      (branding.requireAdministrator && !ApplyAdministrator(tree, error))) {
    return false;
  }

  // What lies behind the sections: a signature (its directory holds a file offset) goes, since
  // it no longer matches; anything else would be lost, so it is refused.
  uint32_t imageEnd = 0;
  for (const Section& s : layout.sections) imageEnd = std::max(imageEnd, s.rawAt + s.rawSize);
  const uint32_t signatureAt = layout.DirectoryRva(kSecurityDirectory, module);
  const size_t contentEnd = signatureAt != 0 ? signatureAt : module.size();
  if (contentEnd != imageEnd) return Fail(error, "the module has data behind its image");
  if (signatureAt != 0) notes->push_back("The module's signature is dropped: sign the installer as the last step");

  // The sections behind the resources move down into their place, and the resources follow them.
  const Section resources = layout.sections[index];
  std::vector<uint8_t> out(module.begin(), module.begin() + resources.rawAt);
  uint32_t rva = resources.rva;
  std::vector<Section> placed;
  for (size_t i = index + 1; i < layout.sections.size(); ++i) {
    Section s = layout.sections[i];
    const std::vector<uint8_t> raw(module.begin() + s.rawAt, module.begin() + s.rawAt + s.rawSize);
    if (layout.DirectoryRva(kRelocationDirectory, module) == s.rva) {
      Store32At(out, layout.directories + 8 * kRelocationDirectory, rva);
    }
    s.rva = rva;
    s.rawAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), raw.begin(), raw.end());
    rva += AlignUp(std::max(s.virtualSize, s.rawSize), layout.sectionAlignment);
    placed.push_back(s);
  }
  const std::vector<uint8_t> section = WriteResourceTree(tree, rva);
  Section rewritten = resources;
  rewritten.rva = rva;
  rewritten.rawAt = static_cast<uint32_t>(out.size());
  rewritten.virtualSize = static_cast<uint32_t>(section.size());
  rewritten.rawSize = AlignUp(rewritten.virtualSize, layout.fileAlignment);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(rewritten.rawAt + rewritten.rawSize, 0);
  placed.push_back(rewritten);

  // The section table in address order: the headers of the moved sections take the places from
  // the resource section's on, each with its name and flags.
  std::vector<std::vector<uint8_t>> headers;
  for (size_t i = index + 1; i < layout.sections.size(); ++i) {
    const size_t h = layout.sections[i].header;
    headers.emplace_back(module.begin() + h, module.begin() + h + kSectionHeader);
  }
  headers.emplace_back(module.begin() + resources.header, module.begin() + resources.header + kSectionHeader);
  for (size_t k = 0; k < placed.size(); ++k) {
    const size_t h = layout.sections[index + k].header;
    std::copy(headers[k].begin(), headers[k].end(), out.begin() + h);
    Store32At(out, h + 8, placed[k].virtualSize);
    Store32At(out, h + 12, placed[k].rva);
    Store32At(out, h + 16, placed[k].rawSize);
    Store32At(out, h + 20, placed[k].rawAt);
  }
  Store32At(out, layout.directories + 8 * kResourceDirectory, rewritten.rva);
  Store32At(out, layout.directories + 8 * kResourceDirectory + 4, rewritten.virtualSize);
  if (layout.directoryCount > kSecurityDirectory) {
    Store32At(out, layout.directories + 8 * kSecurityDirectory, 0);
    Store32At(out, layout.directories + 8 * kSecurityDirectory + 4, 0);
  }
  const uint32_t initialised = Field32(out.data(), out.size(), layout.optional + 8);
  Store32At(out, layout.optional + 8, initialised + rewritten.rawSize - resources.rawSize);
  Store32At(out, layout.optional + 56, AlignUp(rewritten.rva + rewritten.virtualSize, layout.sectionAlignment));
  const size_t checksumAt = layout.optional + 64;
  if (Field32(out.data(), out.size(), checksumAt) != 0) Store32At(out, checksumAt, ImageChecksum(out, checksumAt));
  module.swap(out);
  return true;
}
