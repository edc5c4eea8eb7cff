#include "pack/ResourceTree.h"

#include <algorithm>

#include "pack/ImageBytes.h"

namespace {

constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kDataEntry = 16;
// Resource data is aligned as the resource compiler aligns it: the loader hands out pointers
// into it, and templates and icon directories are read as structures.
constexpr size_t kDataAlignment = 8;

class TreeReader {
 public:
  TreeReader(const uint8_t* section, size_t size, uint32_t rva, std::string* error)
      : s_(section), size_(size), rva_(rva), error_(error) {}

  bool Read(ResourceTree* tree) {
    std::vector<Entry> types;
    if (!Directory(0, &types)) return false;
    for (const Entry& type : types) {
      if (!type.subdirectory) return Fail("a resource type without its names");
      ResourceType out;
      if (!Key(type, &out.key)) return false;
      std::vector<Entry> names;
      if (!Directory(type.offset, &names)) return false;
      for (const Entry& name : names) {
        if (!name.subdirectory) return Fail("a resource without its languages");
        ResourceEntry entry;
        if (!Key(name, &entry.key)) return false;
        std::vector<Entry> languages;
        if (!Directory(name.offset, &languages)) return false;
        for (const Entry& language : languages) {
          ResourceLanguage leaf;
          if (language.subdirectory || !Key(language, &leaf.key) || !Data(language.offset, &leaf)) {
            return error_->empty() ? Fail("a resource language that holds no data") : false;
          }
          entry.languages.push_back(std::move(leaf));
        }
        out.entries.push_back(std::move(entry));
      }
      tree->types.push_back(std::move(out));
    }
    return true;
  }

 private:
  struct Entry {
    uint32_t nameField;
    bool subdirectory;
    uint32_t offset;
  };

  bool Fail(const char* why) {
    *error_ = std::string("the module's resources are damaged: ") + why;
    return false;
  }

  bool Directory(uint32_t at, std::vector<Entry>* entries) {
    // Each directory is visited once from its parent; a cycle would need more visits than there
    // can be directories in the section.
    if (++visited_ > size_ / kDirectoryHeader + 1) return Fail("a directory that refers to itself");
    if (at > size_ || size_ - at < kDirectoryHeader) return Fail("a directory outside the section");
    const size_t count = Field16(s_, size_, at + 12) + Field16(s_, size_, at + 14);
    if ((size_ - at - kDirectoryHeader) / kDirectoryEntry < count) return Fail("a directory cut short");
    for (size_t i = 0; i < count; ++i) {
      const size_t e = at + kDirectoryHeader + i * kDirectoryEntry;
      const uint32_t target = Field32(s_, size_, e + 4);
      entries->push_back({Field32(s_, size_, e), (target & kSubdirectory) != 0, target & ~kSubdirectory});
    }
    return true;
  }

  bool Key(const Entry& entry, ResourceKey* key) {
    if ((entry.nameField & kSubdirectory) == 0) {
      key->id = static_cast<uint16_t>(entry.nameField);
      return true;
    }
    const size_t at = entry.nameField & ~kSubdirectory;
    const size_t length = Field16(s_, size_, at);
    if (at > size_ || (size_ - at) / 2 < length + 1 || length == 0) return Fail("a resource name outside the section");
    for (size_t i = 0; i < length; ++i) key->name += static_cast<char16_t>(Field16(s_, size_, at + 2 + 2 * i));
    return true;
  }

  bool Data(uint32_t at, ResourceLanguage* leaf) {
    if (at > size_ || size_ - at < kDataEntry) return Fail("a data entry outside the section");
    const uint32_t rva = Field32(s_, size_, at), length = Field32(s_, size_, at + 4);
    if (rva < rva_ || rva - rva_ > size_ || size_ - (rva - rva_) < length) {
      return Fail("resource data outside the section");
    }
    leaf->codePage = Field32(s_, size_, at + 8);
    leaf->data.assign(s_ + (rva - rva_), s_ + (rva - rva_) + length);
    return true;
  }

  const uint8_t* s_;
  size_t size_;
  uint32_t rva_;
  std::string* error_;
  size_t visited_ = 0;
};

bool SameKey(const ResourceKey& key, uint16_t id) { return key.name.empty() && key.id == id; }

// Writes the section in the usual order: every directory, then the names, then the data
// entries, then the data, so that each part can be placed once the sizes before it are known.
class TreeWriter {
 public:
  TreeWriter(const ResourceTree& tree, uint32_t rva) : tree_(tree), rva_(rva) {}

  std::vector<uint8_t> Write() {
    // Sizes of the directory part and of the names, to place everything behind them.
    size_t directories = Directory(tree_.types.size());
    size_t names = 0, leaves = 0;
    auto nameSize = [](const ResourceKey& key) { return key.name.empty() ? 0 : 2 + 2 * key.name.size(); };
    for (const ResourceType& type : tree_.types) {
      directories += Directory(type.entries.size());
      names += nameSize(type.key);
      for (const ResourceEntry& entry : type.entries) {
        directories += Directory(entry.languages.size());
        names += nameSize(entry.key);
        for (const ResourceLanguage& language : entry.languages) names += nameSize(language.key);
        leaves += entry.languages.size();
      }
    }
    nameAt_ = directories;
    leafAt_ = AlignUp(static_cast<uint32_t>(directories + names), 4);
    dataAt_ = AlignUp(static_cast<uint32_t>(leafAt_ + leaves * kDataEntry), kDataAlignment);
    out_.assign(dataAt_, 0);

    // Directories in the order types, then each type's names, then each name's languages.
    size_t next = Directory(tree_.types.size());
    std::vector<size_t> typeAt, entryAt;
    for (const ResourceType& type : tree_.types) {
      typeAt.push_back(next);
      next += Directory(type.entries.size());
    }
    for (const ResourceType& type : tree_.types) {
      for (const ResourceEntry& entry : type.entries) {
        entryAt.push_back(next);
        next += Directory(entry.languages.size());
      }
    }
    Header(0, tree_.types);
    size_t entryIndex = 0;
    for (size_t t = 0; t < tree_.types.size(); ++t) {
      const ResourceType& type = tree_.types[t];
      Link(0, t, type.key, kSubdirectory | static_cast<uint32_t>(typeAt[t]));
      Header(typeAt[t], type.entries);
      for (size_t e = 0; e < type.entries.size(); ++e, ++entryIndex) {
        const ResourceEntry& entry = type.entries[e];
        Link(typeAt[t], e, entry.key, kSubdirectory | static_cast<uint32_t>(entryAt[entryIndex]));
        Header(entryAt[entryIndex], entry.languages);
        for (size_t l = 0; l < entry.languages.size(); ++l) {
          Link(entryAt[entryIndex], l, entry.languages[l].key, static_cast<uint32_t>(Leaf(entry.languages[l])));
        }
      }
    }
    return std::move(out_);
  }

 private:
  static size_t Directory(size_t entries) { return kDirectoryHeader + entries * kDirectoryEntry; }

  template <typename Items>
  void Header(size_t at, const Items& items) {
    size_t named = 0;
    for (const auto& item : items) named += item.key.name.empty() ? 0 : 1;
    Store16At(out_, at + 12, static_cast<uint32_t>(named));
    Store16At(out_, at + 14, static_cast<uint32_t>(items.size() - named));
  }

  void Link(size_t directory, size_t index, const ResourceKey& key, uint32_t target) {
    const size_t at = directory + kDirectoryHeader + index * kDirectoryEntry;
    uint32_t name = key.id;
    if (!key.name.empty()) {
      name = kSubdirectory | static_cast<uint32_t>(nameAt_);
      Store16At(out_, nameAt_, static_cast<uint32_t>(key.name.size()));
      for (size_t i = 0; i < key.name.size(); ++i) Store16At(out_, nameAt_ + 2 + 2 * i, key.name[i]);
      nameAt_ += 2 + 2 * key.name.size();
    }
    Store32At(out_, at, name);
    Store32At(out_, at + 4, target);
  }

  size_t Leaf(const ResourceLanguage& language) {
    const size_t at = leafAt_;
    leafAt_ += kDataEntry;
    PadTo(out_, kDataAlignment);
    Store32At(out_, at, rva_ + static_cast<uint32_t>(out_.size()));
    Store32At(out_, at + 4, static_cast<uint32_t>(language.data.size()));
    Store32At(out_, at + 8, language.codePage);
    out_.insert(out_.end(), language.data.begin(), language.data.end());
    return at;
  }

  const ResourceTree& tree_;
  uint32_t rva_;
  std::vector<uint8_t> out_;
  size_t nameAt_ = 0, leafAt_ = 0, dataAt_ = 0;
};

}  // namespace

const std::vector<uint8_t>* ResourceTree::Find(uint16_t type, uint16_t id) const {
  for (const ResourceType& t : types) {
    if (!SameKey(t.key, type)) continue;
    for (const ResourceEntry& e : t.entries) {
      if (SameKey(e.key, id) && !e.languages.empty()) return &e.languages[0].data;
    }
  }
  return nullptr;
}

const std::vector<uint8_t>* ResourceTree::FindNamed(uint16_t type, const char* name) const {
  const std::u16string wanted(name, name + std::char_traits<char>::length(name));
  for (const ResourceType& t : types) {
    if (!SameKey(t.key, type)) continue;
    for (const ResourceEntry& e : t.entries) {
      if (e.key.name == wanted && !e.languages.empty()) return &e.languages[0].data;
    }
  }
  return nullptr;
}

uint16_t ResourceTree::LanguageOf(uint16_t type, uint16_t id, uint16_t fallback) const {
  for (const ResourceType& t : types) {
    if (!SameKey(t.key, type)) continue;
    for (const ResourceEntry& e : t.entries) {
      if (SameKey(e.key, id) && !e.languages.empty()) return e.languages[0].key.id;
    }
  }
  return fallback;
}

void ResourceTree::Set(uint16_t type, uint16_t id, uint16_t language, std::vector<uint8_t> data) {
  // Named entries come before numbered ones, each kind in ascending order.
  auto typeBefore = [](const ResourceKey& key, uint16_t wanted) { return !key.name.empty() || key.id < wanted; };
  auto t = std::find_if(types.begin(), types.end(), [&](const ResourceType& x) { return SameKey(x.key, type); });
  if (t == types.end()) {
    t = std::find_if(types.begin(), types.end(), [&](const ResourceType& x) { return !typeBefore(x.key, type); });
    ResourceType added;
    added.key.id = type;
    t = types.insert(t, std::move(added));
  }
  auto e = std::find_if(t->entries.begin(), t->entries.end(), [&](const ResourceEntry& x) { return SameKey(x.key, id); });
  if (e == t->entries.end()) {
    e = std::find_if(t->entries.begin(), t->entries.end(),
                     [&](const ResourceEntry& x) { return !typeBefore(x.key, id); });
    ResourceEntry added;
    added.key.id = id;
    e = t->entries.insert(e, std::move(added));
  }
  ResourceLanguage leaf;
  leaf.key.id = language;
  leaf.data = std::move(data);
  e->languages.assign(1, std::move(leaf));
}

void ResourceTree::RemoveType(uint16_t type) {
  types.erase(std::remove_if(types.begin(), types.end(), [&](const ResourceType& x) { return SameKey(x.key, type); }),
              types.end());
}

void ResourceTree::Remove(uint16_t type, uint16_t id) {
  for (ResourceType& t : types) {
    if (!SameKey(t.key, type)) continue;
    t.entries.erase(std::remove_if(t.entries.begin(), t.entries.end(),
                                   [&](const ResourceEntry& x) { return SameKey(x.key, id); }),
                    t.entries.end());
  }
}

bool ReadResourceTree(const uint8_t* section, size_t size, uint32_t sectionRva, ResourceTree* tree,
                      std::string* error) {
  error->clear();
  tree->types.clear();
  return TreeReader(section, size, sectionRva, error).Read(tree);
}

std::vector<uint8_t> WriteResourceTree(const ResourceTree& tree, uint32_t sectionRva) {
  return TreeWriter(tree, sectionRva).Write();
}
