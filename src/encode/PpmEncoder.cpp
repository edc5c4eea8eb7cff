/*
 * Buffers file data in history_ and codes it greedily: at each position a long enough run wins,
 * then a match found through a one-entry hash table, then a literal. Write appends input, CodeUpTo
 * turns it into symbols in packed_, Drain passes those to the output and Slide trims old history.
 * The offsets coded_, fileStart_ and historyStart_ and the hash heads all index history_, so they
 * must move together. A failure is kept in failed_ and blocks further work until a non-solid
 * BeginFile or DiscardFile clears it.
 */
#include "encode/PpmEncoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes seen before the escape byte is chosen.
constexpr size_t kSample = 64 * 1024;
constexpr int kHashBits = 18;
// Only what the unpacker's window still holds may be copied; a margin keeps the copy's source
// clear of the bytes the copy writes.
constexpr size_t kWindowReach = 0x400000 - 512;
// The history is trimmed back to the window's reach once it holds this much.
constexpr size_t kHistoryLimit = 3 * 0x400000;
constexpr size_t kLookahead = PpmBlockCoder::kMaxMatch;

}  // namespace

PpmEncoder::PpmEncoder(const PpmOptions& options) : options_(options), coder_(packed_) {}

PpmEncoder::~PpmEncoder() = default;

uint32_t PpmEncoder::HashAt(size_t i) const {
  uint32_t v;
  std::memcpy(&v, history_.data() + i, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

bool PpmEncoder::BeginFile(bool solid, LzOutput& out) {
  if (!PpmBlockCoder::ValidOrder(options_.order) || options_.megabytes < 1 ||
      options_.megabytes > 256) {
    return false;
  }
  if (hashHead_.empty()) hashHead_.assign(size_t(1) << kHashBits, 0);
  if (!solid) {
    failed_ = false;
    needReset_ = true;
    coder_.SetEscapeInForce(2);
    history_.clear();
    // Heads are offsets into the history just cleared, so they have to go with it.
    std::fill(hashHead_.begin(), hashHead_.end(), 0);
    historyStart_ = 0;
  }
  if (failed_) return false;
  out_ = &out;
  escapeBefore_ = coder_.EscapeByte();
  fileStart_ = coded_ = history_.size();
  blockStarted_ = false;
  packed_.clear();
  return true;
}

bool PpmEncoder::StartBlockNow() {
  // The rarest byte of the sample; the one in force wins ties.
  size_t counts[256] = {};
  for (size_t i = fileStart_; i < history_.size() && i < fileStart_ + kSample; i++) counts[history_[i]]++;
  uint8_t escape = coder_.EscapeByte();
  for (int b = 0; b < 256; b++) {
    // Strictly less, so on a tie the escape byte in force stays and no new one is announced.
    if (counts[b] < counts[escape]) escape = uint8_t(b);
  }
  bool reset = needReset_ || !coder_.HasModel();
  if (!coder_.StartBlock(reset, options_.order, options_.megabytes, escape)) {
    failed_ = true;
    return false;
  }
  needReset_ = false;
  blockStarted_ = true;
  return true;
}

void PpmEncoder::CodeUpTo(size_t limit) {
  const uint8_t* data = history_.data();
  size_t end = history_.size();
  while (coded_ < limit) {
    size_t i = coded_;
    size_t room = std::min<size_t>(end - i, kLookahead);
    // A run repeats the byte before it, which must be one the unpacker holds.
    if (options_.minRun != 0 && i > historyStart_ && room >= options_.minRun) {
      uint8_t last = data[i - 1];
      size_t n = 0;
      size_t most = std::min<size_t>(room, PpmBlockCoder::kMaxRun);
      while (n < most && data[i + n] == last) n++;
      // With minRun at 24, a non-solid file of 30 equal bytes becomes one literal, which gives the
      // run its byte, and a run of 29.
      if (n >= options_.minRun) {
        coder_.Run(uint32_t(n));
        coded_ += n;
        continue;
      }
    }
    if (options_.minMatch != 0 && room >= 4) {
      uint32_t h = HashAt(i);
      size_t candidate = hashHead_[h];
      // Stored as offset + 1 so that 0 can mean an empty slot. Positions skipped inside a run or
      // match are not entered.
      hashHead_[h] = uint32_t(i + 1);
      if (candidate != 0 && room >= options_.minMatch) {
        size_t from = candidate - 1;
        // A head left by a discarded file can lie beyond `i`; the subtraction then wraps to a huge
        // value and the kWindowReach test rejects it.
        size_t distance = i - from;
        if (from >= historyStart_ && distance >= PpmBlockCoder::kMinMatchDistance &&
            distance <= kWindowReach) {
          size_t n = 0;
          while (n < room && data[from + n] == data[i + n]) n++;
          if (n >= options_.minMatch) {
            coder_.Match(uint32_t(distance), uint32_t(n));
            coded_ += n;
            continue;
          }
        }
      }
    }
    coder_.Literal(data[i]);
    coded_++;
  }
}

void PpmEncoder::Slide() {
  if (history_.size() < kHistoryLimit || coded_ < kWindowReach) return;
  size_t drop = coded_ - kWindowReach;
  history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(drop));
  // A head of drop + 1 becomes 1, the new offset 0; heads at or below `drop` point to erased bytes
  // and become empty.
  for (uint32_t& head : hashHead_) head = head > drop ? uint32_t(head - drop) : 0;
  coded_ -= drop;
  fileStart_ = fileStart_ > drop ? fileStart_ - drop : 0;
  historyStart_ = historyStart_ > drop ? historyStart_ - drop : 0;
}

bool PpmEncoder::Drain() {
  if (!packed_.empty() && !failed_ && !out_->WritePacked(packed_.data(), packed_.size())) {
    failed_ = true;
  }
  packed_.clear();
  return !failed_;
}

bool PpmEncoder::Write(const uint8_t* data, size_t size) {
  if (failed_ || out_ == nullptr) return false;
  while (size > 0) {
    size_t take = std::min<size_t>(size, 1 << 20);
    history_.insert(history_.end(), data, data + take);
    data += take;
    size -= take;
    if (!blockStarted_) {
      // Nothing is coded until the sample is full; EndFile starts the block for a shorter file.
      if (history_.size() - fileStart_ < kSample) continue;
      if (!StartBlockNow()) return false;
    }
    // The last 287 bytes wait for more input, so a match or run is not cut short at the edge of a
    // Write call.
    if (history_.size() > coded_ + kLookahead) CodeUpTo(history_.size() - kLookahead);
    if (!Drain()) return false;
    Slide();
  }
  return true;
}

bool PpmEncoder::EndFile() {
  if (failed_ || out_ == nullptr) return false;
  if (!blockStarted_ && !StartBlockNow()) return false;
  CodeUpTo(history_.size());
  coder_.EndFile();
  blockStarted_ = false;
  return Drain();
}

void PpmEncoder::DiscardFile() {
  // The model has learnt from bytes the unpacker never sees: the next file starts a new one.
  needReset_ = true;
  blockStarted_ = false;
  coder_.SetEscapeInForce(escapeBefore_);
  history_.resize(fileStart_);
  // Runs and matches of the next file may not reach back past this point, even though older bytes
  // stay in the buffer.
  historyStart_ = coded_ = history_.size();
  packed_.clear();
  failed_ = false;
}

bool PpmEncoder::Encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) {
  LzVectorOutput sink(out);
  return BeginFile(solid, sink) && Write(data, size) && EndFile();
}
