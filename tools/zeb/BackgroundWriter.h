// The tool's writer of extracted files: the decoder fills a buffer while one thread of its own
// writes the previous ones, so that `zeb x` does not wait for the disk between two blocks. A few
// buffers of a fixed size bound the memory; a file is handed back whole (Flush) before the run
// finishes it, so its time, attributes and final name come only after its last byte. The thread
// reports nothing: a write that fails there goes back to the run's thread, which asks or reports
// as a direct write would, under the same file's name.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "extract/FileWriter.h"
#include "platform/FailureHook.h"

class BackgroundWriter : public FileWriter {
 public:
  // Three buffers of 2 MiB: the decoder's chunks are smaller, so one buffer holds several; each
  // hand-over wakes the thread, which costs far less than writing 2 MiB; and with one buffer
  // being written and one waiting, the decoder rarely waits for a free one.
  static constexpr size_t kBufferSize = 2 << 20;
  static constexpr int kBuffers = 3;
  static constexpr int kMaxBuffers = 8;

  explicit BackgroundWriter(size_t bufferSize = kBufferSize, int buffers = kBuffers);
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // The last buffer of a file is written while the run waits for it, and every byte costs a copy:
  // below four buffers what the overlap gains, the copy and the hand-overs take back (measured
  // with bench/installer_bench.sh).
  static constexpr int kSmallestTakenInBuffers = 4;
  bool Takes(uint64_t size) const override {
    return usableBuffers_ > 0 && size >= static_cast<uint64_t>(kSmallestTakenInBuffers) * bufferSize_;
  }
  bool Write(DiskFile& file, const uint8_t* data, size_t count) override;
  bool Flush(DiskFile& file) override;
  void Abandon() override;

  // How many buffers went to the thread so far (a file that fits one buffer is written directly).
  uint64_t HandedOver() const { return handedOver_; }

 private:
  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    DiskFile* file = nullptr;
  };

  // The failures the platform reports while this writer exists: those of the run's thread as
  // before; a wait of the writer's thread never gives way (it writes only to disk files, and the
  // break is taken on the run's thread).
  class ThreadAwareFailures : public FailureHook {
   public:
    ThreadAwareFailures(FailureHook& inner, std::thread::id owner) : inner_(inner), owner_(owner) {}
    void OpenFailed(const char* name) override { inner_.OpenFailed(name); }
    void CreateFailed(const char* name) override { inner_.CreateFailed(name); }
    bool RetryWrite(const char* name) override { return inner_.RetryWrite(name); }
    void CloseFailed(const char* name) override { inner_.CloseFailed(name); }
    void ReadFailed(const char* name) override { inner_.ReadFailed(name); }
    void WriteFailed(const char* name) override { inner_.WriteFailed(name); }
    void SeekFailed(const char* name) override { inner_.SeekFailed(name); }
    [[noreturn]] void OutOfMemory() override {
      inner_.OutOfMemory();
      std::abort();  // not reached: the inner hook ends the process
    }
    bool StopWaiting() override { return std::this_thread::get_id() == owner_ && inner_.StopWaiting(); }

   private:
    FailureHook& inner_;
    std::thread::id owner_;
  };

  // The buffer being filled, taken from the free ones (waiting for one); false when a failed
  // write was reported meanwhile.
  bool TakeFree();
  // Hands the filled buffer to the thread (started with the first); false when it had to be
  // written here, and that failed.
  bool HandOver();
  // With the lock held and a failed write waiting: asks or reports it on this thread. True when
  // the write is to be made again (the thread goes on), false when the file has failed.
  bool SettleFailure(std::unique_lock<std::mutex>& lock);
  void DropQueued();
  void Run();
  static void AbandonCurrent();

  const size_t bufferSize_;
  const int bufferCount_;
  Buffer buffers_[kMaxBuffers];
  int usableBuffers_ = 0;  // those whose memory could be had
  int filling_ = -1;  // the buffer being filled on the run's thread, -1: none
  uint64_t handedOver_ = 0;
  FailureHook& previousFailures_;
  ThreadAwareFailures failures_;

  // Under mutex_: the buffers handed over (in order, from queueHead_), the free ones, the thread's
  // state.
  std::mutex mutex_;
  std::condition_variable workCame_;
  std::condition_variable workDone_;
  int queue_[kMaxBuffers];
  int queueHead_ = 0;
  int queued_ = 0;
  int free_[kMaxBuffers];
  int freeCount_ = 0;
  bool writing_ = false;  // the thread is writing the buffer at the head of the queue
  // The write of the buffer at the head failed after `failedWritten_` of its bytes: the thread
  // waits until the run's thread has settled it.
  bool failed_ = false;
  uint32_t failedWritten_ = 0;
  bool abandoning_ = false;  // the thread takes no more buffers
  bool quit_ = false;
  std::thread thread_;  // started with the first buffer handed over
};
