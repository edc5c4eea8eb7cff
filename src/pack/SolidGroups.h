// Orders the files of a solid archive and cuts them into solid groups. Each group is one stream
// of its own (its first file starts afresh), so groups can be packed at the same time and each
// can take the method that suits its files: the text model for text, LZ with the code filters
// for programs, LZ alone for data that is packed already (which then still finds the copies of
// itself that installers carry).
//
// Files are grouped by kind, told from their first bytes, and keep their name order within a
// kind: files of one folder tend to resemble each other more than files of one extension from
// different folders (32- and 64-bit builds of one program, say). A kind larger than the group
// limit is cut into groups of about equal size. The plan depends on the inputs and the limit
// only, never on the number of threads, so the archive is the same bytes however it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class EntryKind : uint8_t { kText, kOther, kProgram, kPacked };

// The kind of a file from its first `size` bytes (a few kilobytes are enough).
EntryKind ClassifyHead(const uint8_t* head, size_t size);

struct SolidGroup {
  size_t first;  // index into the plan's order
  size_t count;
  EntryKind kind;
};

struct SolidPlan {
  std::vector<size_t> order;  // file indices in the order they are packed
  std::vector<SolidGroup> groups;
};

// `kinds` and `sizes` describe the files in their name order. `groupLimit` is the most bytes a
// group holds before the kind is cut (0: no cut; a file larger than the limit is a group alone).
SolidPlan PlanSolidGroups(const EntryKind* kinds, const uint64_t* sizes, size_t count,
                          uint64_t groupLimit);

struct InputEntry;
struct PackUnit;

// Puts `count` inputs (in name order) into the order they are packed and cuts them into units:
// without `solid` every input is a unit of its own and the order stays; with it folders come
// first, then the files in solid groups (their kinds read from the files' first bytes).
void PlanPackUnits(const InputEntry* const* inputs, size_t count, bool solid, uint64_t groupLimit,
                   std::vector<const InputEntry*>& ordered, std::vector<PackUnit>& units);
