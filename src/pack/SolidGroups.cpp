#include "pack/SolidGroups.h"

#include <algorithm>
#include <cstring>

#include "pack/FileCollector.h"
#include "pack/PackScheduler.h"
#include "platform/OsBackend.h"

namespace {

bool StartsWith(const uint8_t* head, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(head, magic, length) == 0;
}

// Formats whose data is entropy-coded already: LZ finds only their repeats, the text model
// nothing at all.
bool LooksPacked(const uint8_t* head, size_t size) {
  static const struct {
    const char* magic;
    size_t length;
  } kMagics[] = {
      {"\x1f\x8b", 2},                  // gzip
      {"PK\x03\x04", 4},                // zip, jar, docx
      {"BZh", 3},                       // bzip2
      {"\xfd" "7zXZ\x00", 6},           // xz
      {"\x28\xb5\x2f\xfd", 4},          // zstd
      {"7z\xbc\xaf\x27\x1c", 6},        // 7z
      {"\x89PNG", 4},                   // PNG
      {"\xff\xd8\xff", 3},              // JPEG
      {"GIF8", 4},                      // GIF
      {"OggS", 4},                      // Ogg
      {"fLaC", 4},                      // FLAC
      {"\x04\x22\x4d\x18", 4},          // lz4
      {"Rar!", 4},                      // other archivers' archives
  };
  for (const auto& m : kMagics) {
    if (StartsWith(head, size, m.magic, m.length)) return true;
  }
  return false;
}

}  // namespace

EntryKind ClassifyHead(const uint8_t* head, size_t size) {
  if (size == 0) return EntryKind::kText;
  if (StartsWith(head, size, "MZ", 2) || StartsWith(head, size, "\x7f" "ELF", 4)) {
    return EntryKind::kProgram;
  }
  if (LooksPacked(head, size)) return EntryKind::kPacked;
  // The maker's test for text: control bytes other than tab, line breaks and form feed make at
  // most 1 % (bytes from 0x80 up count as text, for UTF-8 and the 8-bit code pages).
  size_t control = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = head[i];
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') ++control;
  }
  return control * 100 <= size ? EntryKind::kText : EntryKind::kOther;
}

SolidPlan PlanSolidGroups(const EntryKind* kinds, const uint64_t* sizes, size_t count,
                          uint64_t groupLimit) {
  SolidPlan plan;
  plan.order.reserve(count);
  constexpr EntryKind kKindOrder[] = {EntryKind::kText, EntryKind::kOther, EntryKind::kProgram,
                                      EntryKind::kPacked};
  for (EntryKind kind : kKindOrder) {
    size_t first = plan.order.size();
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
      if (kinds[i] != kind) continue;
      plan.order.push_back(i);
      total += sizes[i];
    }
    size_t end = plan.order.size();
    if (first == end) continue;
    // Packed data compresses only where it repeats, and the copies of one file that installers
    // carry have one size: by size, each copy comes right behind another, well within the
    // window, wherever the copies lie in the folders.
    if (kind == EntryKind::kPacked) {
      std::stable_sort(plan.order.begin() + static_cast<std::ptrdiff_t>(first), plan.order.end(),
                       [sizes](size_t a, size_t b) { return sizes[a] < sizes[b]; });
    }
    // Groups of about equal size: as many as the limit asks for, each closed once it holds its
    // share.
    uint64_t groups = groupLimit == 0 ? 1 : (total + groupLimit - 1) / groupLimit;
    if (groups == 0) groups = 1;
    uint64_t share = (total + groups - 1) / groups;
    size_t start = first;
    uint64_t held = 0;
    for (size_t at = first; at < end; ++at) {
      held += sizes[plan.order[at]];
      if (held >= share && at + 1 < end) {
        plan.groups.push_back({start, at + 1 - start, kind});
        start = at + 1;
        held = 0;
      }
    }
    plan.groups.push_back({start, end - start, kind});
  }
  return plan;
}

namespace {

// A file that cannot be read now is packed as data of no particular kind; the packer reports it.
EntryKind ClassifyFile(const InputEntry& input) {
  intptr_t file = os::OpenRegularFile(input.diskName, input.diskNameW);
  if (file == os::kInvalid) return EntryKind::kOther;
  uint8_t head[16 * 1024];
  int got = os::ReadFile(file, head, sizeof(head));
  os::CloseFile(file);
  return got < 0 ? EntryKind::kOther : ClassifyHead(head, static_cast<size_t>(got));
}

}  // namespace

void PlanPackUnits(const InputEntry* const* inputs, size_t count, bool solid, uint64_t groupLimit,
                   std::vector<const InputEntry*>& ordered, std::vector<PackUnit>& units) {
  ordered.clear();
  units.clear();
  if (!solid) {
    for (size_t i = 0; i < count; ++i) {
      units.push_back({ordered.size(), 1, false, false});
      ordered.push_back(inputs[i]);
    }
    return;
  }
  std::vector<size_t> files;
  for (size_t i = 0; i < count; ++i) {
    if (inputs[i]->isDirectory) {
      units.push_back({ordered.size(), 1, false, false});
      ordered.push_back(inputs[i]);
    } else {
      files.push_back(i);
    }
  }
  std::vector<EntryKind> kinds(files.size());
  std::vector<uint64_t> sizes(files.size());
  for (size_t f = 0; f < files.size(); ++f) {
    const InputEntry& input = *inputs[files[f]];
    kinds[f] = input.size == 0 ? EntryKind::kText : ClassifyFile(input);
    sizes[f] = input.size;
  }
  SolidPlan plan = PlanSolidGroups(kinds.data(), sizes.data(), files.size(), groupLimit);
  for (const SolidGroup& group : plan.groups) {
    units.push_back({ordered.size(), group.count, true, group.kind == EntryKind::kPacked});
    for (size_t at = group.first; at < group.first + group.count; ++at) {
      ordered.push_back(inputs[files[plan.order[at]]]);
    }
  }
}
