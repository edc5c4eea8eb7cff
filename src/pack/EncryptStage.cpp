#include "pack/EncryptStage.h"

#include "crypt/CryptTables.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

namespace {
// Off unless asked for: with the processor's AES instructions, encryption is a few per cent of a
// run, and handing the slots between threads cost about as much as it saved (measured on two
// cores, stored and -m3: 1.01x and 1.06x the serial time).
bool stageInUse = false;
}  // namespace

void UseEncryptStage(bool on) { stageInUse = on; }
bool EncryptStageInUse() { return stageInUse; }

EncryptStage::EncryptStage(EntryEncryptor& encryptor, EntryEncryptor::Sink& sink)
    : encryptor_(encryptor), sink_(sink) {}

EncryptStage::~EncryptStage() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  // The slots held the plain packed data of an encrypted entry.
  for (Slot& slot : slots_) {
    if (slot.data == nullptr) continue;
    SecureWipe(slot.data, kSlotSize);
    Free(slot.data);
  }
}

bool EncryptStage::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    Slot& slot = slots_[filling_];
    if (slot.data == nullptr) {
      slot.data = static_cast<uint8_t*>(Alloc(kSlotSize));
      if (slot.data == nullptr) RaiseOutOfMemory();
    }
    size_t take = kSlotSize - slot.size < size ? kSlotSize - slot.size : size;
    MemCopy(slot.data + slot.size, data, take);
    slot.size += take;
    data += take;
    size -= take;
    if (slot.size == kSlotSize) {
      HandOver();
      std::lock_guard<std::mutex> lock(mutex_);
      if (failed_) return false;
    }
  }
  return true;
}

void EncryptStage::HandOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!worker_.joinable()) {
    InitCryptTables();  // the worker then only reads what the cipher builds on first use
    worker_ = std::thread(&EncryptStage::Work, this);
  }
  slots_[filling_].full = true;
  filling_ ^= 1;
  changed_.notify_all();
  // The next slot to fill is the one the worker took before: wait until it is written.
  changed_.wait(lock, [this] { return !slots_[filling_].full; });
}

void EncryptStage::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_ && !slots_[0].full && !slots_[1].full; });
}

bool EncryptStage::Finish() {
  bool ok;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    ok = !failed_;
    failed_ = false;
  }
  // Everything handed over is written, so the rest goes straight from this thread: a small
  // entry never waits for the worker at all.
  Slot& slot = slots_[filling_];
  if (ok && slot.size > 0) ok = encryptor_.Write(slot.data, slot.size, sink_);
  slot.size = 0;
  return ok && encryptor_.Finish(sink_);
}

void EncryptStage::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  failed_ = false;
  slots_[filling_].size = 0;
}

void EncryptStage::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || slots_[taking_].full; });
    if (!slots_[taking_].full) return;  // quitting with nothing left
    Slot& slot = slots_[taking_];
    busy_ = true;
    // After a failed write the entry is lost anyway: the rest is dropped, not written.
    bool skip = failed_;
    lock.unlock();
    bool ok = skip || encryptor_.Write(slot.data, slot.size, sink_);
    lock.lock();
    if (!ok) failed_ = true;
    slot.size = 0;
    slot.full = false;
    busy_ = false;
    taking_ ^= 1;
    changed_.notify_all();
  }
}
