// Packs the new inputs of an archive on several threads and hands the results to the writer in
// archive order. The work comes in units: a file of a non-solid archive, or a solid group (which
// starts a stream of its own, see SolidGroups.h). Each worker owns its encoders and packs whole
// units, so what a unit becomes does not depend on which worker packed it or on how many there
// are: the archive is the same bytes for any thread count.
//
// The writer runs on the calling thread. A worker starts a unit only while it is at most as many
// units ahead of the writer as there are workers, or the input between the writer's unit and it
// holds at most kInputAheadPerThread per worker, so memory stays bounded: per worker the encoders
// (up to 45 MiB for LZ at -m5, plus the text model's 64 MiB arena where used) and the packed data
// of the units waiting for the writer, of which at most kEntryMemory per entry is held in memory
// (the rest waits in a temporary file beside the archive).
//
// Messages about an entry are kept with its result and given to the log when the entry is
// written, so they come in archive order; progress and cancelling reach the log at once, one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/PpmEncoder.h"
#include "pack/EntryPacker.h"
#include "pack/PackLog.h"
#include "pack/Spool.h"

struct InputEntry;

struct PackUnit {
  size_t first;  // index into the scheduler's entry list
  size_t count;
  bool solid;    // the unit's files share one stream
  bool packedData = false;  // its files hold data that is packed already (EntryPacker::KeepLarger)
};

class TemporaryNames;

struct PackSettings {
  int level = 3;            // 0 stores
  bool filters = false;     // the LZ encoder's standard filters
  bool packing = true;      // false: everything is stored
  PpmUse ppmUse = PpmUse::kNever;
  PpmOptions ppm;
  const char* password = "";
  unsigned threads = 1;
  const char* tempBase = "";  // temporary files are named after it
  const TemporaryNames* temporary = nullptr;  // and tagged as this run's own
};

// Receives each entry, in order, on the calling thread.
class PackedEntryWriter {
 public:
  virtual ~PackedEntryWriter() = default;
  // `result` and `packed` are what EntryPacker::Pack gave (nothing for folders); `data` holds the
  // packed bytes. Returns the run's exit code so far (kPackOk to go on).
  virtual int Write(const InputEntry& input, PackResult result, const PackedEntry& packed,
                    Spool& data) = 0;
};

class PackScheduler {
 public:
  static constexpr size_t kEntryMemory = 4u << 20;
  static constexpr uint64_t kInputAheadPerThread = 64u << 20;

  PackScheduler(const PackSettings& settings, PackLog& log);
  ~PackScheduler();
  PackScheduler(const PackScheduler&) = delete;
  PackScheduler& operator=(const PackScheduler&) = delete;

  // Progress counts on from `done` bytes out of `total`.
  void SetProgress(uint64_t done, uint64_t total) {
    progressDone_ = done;
    progressTotal_ = total;
  }
  // Packs and writes `entries` unit by unit; stops at the first result other than kPackOk from
  // the writer and returns it.
  int Run(const InputEntry* const* entries, const PackUnit* units, size_t unitCount,
          PackedEntryWriter& writer);
  // Input bytes packed so far.
  uint64_t ProgressDone() const { return progressDone_; }

 private:
  struct Worker;
  struct Slot;
  class UnitLog;
  struct Shared;

  void PackUnitOn(Worker& worker, size_t unit);
  void WorkerLoop(Worker& worker);
  int WriteSlot(size_t index, PackedEntryWriter& writer);

  PackSettings settings_;
  PackLog& log_;
  uint64_t progressDone_ = 0;
  uint64_t progressTotal_ = 0;
  Shared* shared_ = nullptr;
};
