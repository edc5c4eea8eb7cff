// The context-model compressor of the maker: turns file data into context-model blocks of unpack
// version 29 that UnpackEngine reads back. Same streaming interface and solid behaviour as
// LzEncoder: BeginFile, Write (any number of times), EndFile, and DiscardFile when the container
// stores the file instead.
//
// Beside plain bytes it sends two escape sequences where they are cheaper than modelling: runs of
// one byte and long repeats of earlier data. The escape byte is chosen per file from the first
// bytes seen, as the rarest byte there (kept from the previous solid file on a tie, which saves
// announcing it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/LzEncoder.h"
#include "encode/PpmBlockCoder.h"

struct PpmOptions {
  int order = 6;            // 2..16, 19, 22, ... 64
  uint32_t megabytes = 64;  // arena, 1..256
  // Shortest run and match sent as escapes; 0 sends none.
  uint32_t minRun = 24;
  uint32_t minMatch = 64;
};

class PpmEncoder {
 public:
  static constexpr int kDefaultOrder = 6;
  static constexpr uint32_t kDefaultMegabytes = 64;
  static constexpr int kUnpackVersion = 29;

  explicit PpmEncoder(const PpmOptions& options);
  ~PpmEncoder();
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  const PpmOptions& Options() const { return options_; }

  // False when the arena or the buffers cannot be had, or the options are invalid.
  bool BeginFile(bool solid, LzOutput& out);
  bool Write(const uint8_t* data, size_t size);
  bool EndFile();
  // Forgets the file just ended or failed: the next solid file starts a fresh model, since the
  // unpacker will never have seen this one.
  void DiscardFile();

  bool Encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out);

  // Restarts (the arena ran full) since the model was last built anew; tests watch it.
  uint32_t Restarts() const { return coder_.Model().Restarts(); }

 private:
  bool StartBlockNow();
  // Codes the buffered bytes up to `limit` (stream offset into history_).
  void CodeUpTo(size_t limit);
  bool Drain();
  void Slide();
  uint32_t HashAt(size_t i) const;

  PpmOptions options_;
  std::vector<uint8_t> packed_;
  PpmBlockCoder coder_;
  LzOutput* out_ = nullptr;
  bool failed_ = false;
  bool needReset_ = true;
  bool blockStarted_ = false;
  uint8_t escapeBefore_ = 2;  // restored by DiscardFile

  // The bytes the unpacker's window holds (up to its size) plus the file's unread tail.
  std::vector<uint8_t> history_;
  size_t historyStart_ = 0;  // matches may not reach before this offset
  size_t fileStart_ = 0;     // offset of the current file's first byte
  size_t coded_ = 0;         // offset of the next byte to code
  std::vector<uint32_t> hashHead_;  // offset + 1 of the last position with each hash
};
