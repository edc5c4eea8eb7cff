// Encrypts an entry's packed bytes on a second thread, so that the packer reads and compresses
// the next megabyte while the last one is encrypted and spooled. CBC chains each block to the one
// before, so one worker takes the slots strictly in order; two slots let the packer fill one
// while the worker empties the other. The bytes that reach the sink are exactly those of the
// entry encryptor used directly.
//
// The worker uses the encryptor and the sink only from the first Write of a pass to its Finish
// or Settle: outside that span they belong to the caller alone again.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pack/HeaderCrypt.h"
#include "platform/Types.h"

class EncryptStage {
 public:
  EncryptStage(EntryEncryptor& encryptor, EntryEncryptor::Sink& sink);
  ~EncryptStage();  // waits for the worker and ends it
  EncryptStage(const EncryptStage&) = delete;
  EncryptStage& operator=(const EncryptStage&) = delete;

  // Hands packed bytes on; false once a write to the sink has failed.
  bool Write(const uint8_t* data, size_t size);
  // Waits until everything handed on is in the sink, then pads and writes the last block; false
  // when any write failed.
  bool Finish();
  // Waits until the worker is idle and drops what was not handed on yet, and the failure: for a
  // pass that is abandoned before the sink is emptied for the next one.
  void Settle();

  // Bytes per slot: a whole number of cipher blocks, large enough that handing a slot over costs
  // little beside encrypting it.
  static constexpr size_t kSlotSize = 1 << 20;

 private:
  struct Slot {
    uint8_t* data = nullptr;
    size_t size = 0;
    bool full = false;
  };

  void HandOver();
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  void Work();

  EntryEncryptor& encryptor_;
  EntryEncryptor::Sink& sink_;
  Slot slots_[2];
  int filling_ = 0;  // the slot the caller fills; the worker takes them in turn from slot 0
  int taking_ = 0;
  bool busy_ = false;  // the worker holds a slot
  bool failed_ = false;
  bool quit_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
};

// Whether the maker encrypts through the stage (on) or on its own thread (off); tests and the
// benchmark compare the two.
void UseEncryptStage(bool on);
bool EncryptStageInUse();
