// A Windows image's resources as a tree of three levels (type, name, language), read from the
// bytes of its resource section and written back as a new section. The maker uses it to brand
// the module of an installer (icon, picture, version, manifest) without a resource compiler.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// The resource types the maker touches.
constexpr uint16_t kResourceBitmap = 2;
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceDialog = 5;
constexpr uint16_t kResourceIconGroup = 14;
constexpr uint16_t kResourceVersion = 16;
constexpr uint16_t kResourceManifest = 24;

// A type, name or language: a number, or a name (UTF-16) when `name` is not empty.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string name;
};

struct ResourceLanguage {
  ResourceKey key;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

struct ResourceEntry {
  ResourceKey key;
  std::vector<ResourceLanguage> languages;
};

struct ResourceType {
  ResourceKey key;
  std::vector<ResourceEntry> entries;
};

struct ResourceTree {
  std::vector<ResourceType> types;

  // The first language's data of resource `id` of `type`, or null.
  const std::vector<uint8_t>* Find(uint16_t type, uint16_t id) const;
  // The resource named `name` (ASCII) of `type`, or null.
  const std::vector<uint8_t>* FindNamed(uint16_t type, const char* name) const;
  // The language of resource `id` of `type`, or `fallback` when there is none.
  uint16_t LanguageOf(uint16_t type, uint16_t id, uint16_t fallback) const;
  // Resource `id` of `type` becomes `data` in the one language `language` (the others go);
  // numbered entries stay in ascending order, as the loader's search expects.
  void Set(uint16_t type, uint16_t id, uint16_t language, std::vector<uint8_t> data);
  void RemoveType(uint16_t type);
  void Remove(uint16_t type, uint16_t id);
};

// Reads the resource directory at the start of `section` (`size` bytes, loaded at `sectionRva`).
// False with the reason in `error` when it is damaged or holds a data entry outside the section.
bool ReadResourceTree(const uint8_t* section, size_t size, uint32_t sectionRva, ResourceTree* tree,
                      std::string* error);
// The bytes of a resource section holding `tree`, to be loaded at `sectionRva`.
std::vector<uint8_t> WriteResourceTree(const ResourceTree& tree, uint32_t sectionRva);
