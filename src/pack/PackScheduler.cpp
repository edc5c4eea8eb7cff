#include "pack/PackScheduler.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "crypt/CryptTables.h"
#include "pack/FileCollector.h"
#include "pack/PackRun.h"
#include "pack/TemporaryNames.h"
#include "platform/Crc32.h"
#include "platform/Strings.h"

struct PackScheduler::Slot {
  PackResult result = PackResult::kPacked;
  PackedEntry packed;
  std::unique_ptr<Spool> data;
  struct Message {
    bool error;
    std::string text;
  };
  std::vector<Message> messages;
  bool ready = false;
};

struct PackScheduler::Shared {
  std::mutex mutex;  // guards everything below and the slots' ready flags
  std::condition_variable changed;
  const InputEntry* const* entries = nullptr;
  const PackUnit* units = nullptr;
  size_t unitCount = 0;
  std::vector<Slot> slots;
  size_t nextUnit = 0;      // the next unit a worker takes
  size_t writtenUnits = 0;  // units the writer is done with
  size_t ahead = 1;         // a worker may always start a unit this close to the writer's
  uint64_t aheadBytes = 0;  // and farther ones while the input between holds no more bytes
  std::vector<uint64_t> unitEnds;  // input bytes of units 0..u, at u
  std::atomic<bool> stop{false};  // set by the writer: take no more units, give up the ones at hand
  uint32_t spoolNumber = 0;
  std::mutex logMutex;      // one thread at a time in the run's log
};

// The log a worker's packer reports to: messages are kept with the entry at hand, progress and
// cancelling go to the run's log.
class PackScheduler::UnitLog : public PackLog {
 public:
  UnitLog(PackScheduler& owner) : owner_(owner) {}
  void StartPacker() { lastDone_ = 0; }
  void SetSlot(Slot* slot) { slot_ = slot; }

  void Error(const char* text) override { slot_->messages.push_back({true, text}); }
  void Note(const char* text) override { slot_->messages.push_back({false, text}); }
  void Progress(uint64_t done, uint64_t, const char* name) override {
    uint64_t step = done - lastDone_;
    lastDone_ = done;
    std::lock_guard<std::mutex> lock(owner_.shared_->logMutex);
    owner_.progressDone_ += step;
    owner_.log_.Progress(owner_.progressDone_, owner_.progressTotal_, name);
  }
  bool Cancelled() override {
    std::lock_guard<std::mutex> lock(owner_.shared_->logMutex);
    return owner_.shared_->stop || owner_.log_.Cancelled();
  }

 private:
  PackScheduler& owner_;
  Slot* slot_ = nullptr;
  uint64_t lastDone_ = 0;
};

struct PackScheduler::Worker {
  Worker(PackScheduler& owner, const PackSettings& settings, const char* spoolName)
      : lz(settings.level > 0 ? settings.level : LzEncoder::kMinLevel),
        ppm(settings.ppm),
        spool(spoolName, kEntryMemory),
        log(owner) {
    lz.SetFilters(settings.filters);
  }
  LzEncoder lz;
  PpmEncoder ppm;
  Spool spool;
  UnitLog log;
  std::thread thread;
};

PackScheduler::PackScheduler(const PackSettings& settings, PackLog& log)
    : settings_(settings), log_(log) {}

PackScheduler::~PackScheduler() { delete shared_; }

void PackScheduler::PackUnitOn(Worker& worker, size_t unitIndex) {
  Shared& shared = *shared_;
  const PackUnit& unit = shared.units[unitIndex];
  EntryPacker packer(settings_.packing ? &worker.lz : nullptr, unit.solid, settings_.password,
                     worker.spool, worker.log);
  if (settings_.ppmUse != PpmUse::kNever) packer.UsePpm(&worker.ppm, settings_.ppmUse);
  packer.KeepLarger(unit.packedData);
  worker.log.StartPacker();
  for (size_t i = unit.first; i < unit.first + unit.count; ++i) {
    Slot& slot = shared.slots[i];
    const InputEntry& input = *shared.entries[i];
    char name[kNameSize];
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      char kind[32];
      Format(kind, sizeof(kind), "spool.%u", static_cast<unsigned>(++shared.spoolNumber));
      // A name too long to be made stays empty: the spool then fails when it first needs its file.
      if (!settings_.temporary->Make(settings_.tempBase, kind, name, sizeof(name))) name[0] = 0;
    }
    slot.data.reset(new Spool(name, kEntryMemory));
    worker.log.SetSlot(&slot);
    if (!input.isDirectory) {
      slot.result = packer.Pack(input, slot.packed);
      slot.data->Swap(worker.spool);
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    slot.ready = true;
    shared.changed.notify_all();
  }
}

void PackScheduler::WorkerLoop(Worker& worker) {
  Shared& shared = *shared_;
  for (;;) {
    size_t unit;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] {
        if (shared.stop || shared.nextUnit >= shared.unitCount) return true;
        if (shared.nextUnit < shared.writtenUnits + shared.ahead) return true;
        // Input from the writer's unit up to this one: one large file must not hold the other
        // workers back while the small ones behind it are packed and waiting.
        uint64_t written = shared.writtenUnits > 0 ? shared.unitEnds[shared.writtenUnits - 1] : 0;
        return shared.unitEnds[shared.nextUnit] - written <= shared.aheadBytes;
      });
      if (shared.stop || shared.nextUnit >= shared.unitCount) return;
      unit = shared.nextUnit++;
    }
    PackUnitOn(worker, unit);
  }
}

int PackScheduler::WriteSlot(size_t index, PackedEntryWriter& writer) {
  Slot& slot = shared_->slots[index];
  for (const Slot::Message& message : slot.messages) {
    if (message.error) {
      log_.Error(message.text.c_str());
    } else {
      log_.Note(message.text.c_str());
    }
  }
  int result = writer.Write(*shared_->entries[index], slot.result, slot.packed, *slot.data);
  slot.data.reset();
  slot.messages.clear();
  return result;
}

int PackScheduler::Run(const InputEntry* const* entries, const PackUnit* units, size_t unitCount,
                       PackedEntryWriter& writer) {
  delete shared_;
  shared_ = new Shared;
  Shared& shared = *shared_;
  shared.entries = entries;
  shared.units = units;
  shared.unitCount = unitCount;
  size_t entryCount = 0;
  for (size_t u = 0; u < unitCount; ++u) entryCount += units[u].count;
  shared.slots.resize(entryCount);
  uint64_t bytes = 0;
  for (size_t u = 0; u < unitCount; ++u) {
    for (size_t i = units[u].first; i < units[u].first + units[u].count; ++i) bytes += entries[i]->size;
    shared.unitEnds.push_back(bytes);
  }

  unsigned threads = settings_.threads > 0 ? settings_.threads : 1;
  if (threads > unitCount) threads = unitCount > 0 ? static_cast<unsigned>(unitCount) : 1;
  shared.ahead = threads + 1;
  shared.aheadBytes = uint64_t{threads} * kInputAheadPerThread;
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned t = 0; t < threads; ++t) {
    char name[kNameSize];
    // The first worker's spool has the name of the run's own, which a test can block.
    char kind[32];
    if (t == 0) {
      StrCopy(kind, "spool");
    } else {
      Format(kind, sizeof(kind), "spool-%u", t);
    }
    if (!settings_.temporary->Make(settings_.tempBase, kind, name, sizeof(name))) name[0] = 0;
    workers.emplace_back(new Worker(*this, settings_, name));
  }

  // The CRC and crypt tables and the processor checks are made on first use and marked ready as
  // they go; made here, before any worker or encryption stage runs, no thread sees a mark before
  // what it stands for, and none writes them while another reads.
  InitCrc32Table();
  InitCryptTables();
  int result = kPackOk;
  if (threads == 1) {
    // One thread packs and writes in turn; no second thread is needed for that.
    for (size_t u = 0; u < unitCount && result == kPackOk; ++u) {
      PackUnitOn(*workers[0], u);
      for (size_t i = units[u].first; i < units[u].first + units[u].count && result == kPackOk; ++i) {
        result = WriteSlot(i, writer);
      }
    }
    return result;
  }

  for (auto& worker : workers) {
    Worker* w = worker.get();
    w->thread = std::thread([this, w] { WorkerLoop(*w); });
  }
  for (size_t u = 0; u < unitCount && result == kPackOk; ++u) {
    for (size_t i = units[u].first; i < units[u].first + units[u].count && result == kPackOk; ++i) {
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.slots[i].ready; });
      }
      result = WriteSlot(i, writer);
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.writtenUnits = u + 1;
    shared.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.stop = true;
    shared.changed.notify_all();
  }
  for (auto& worker : workers) worker->thread.join();
  // Units given up after a failure may leave spools behind; they go with their slots.
  shared.slots.clear();
  return result;
}
