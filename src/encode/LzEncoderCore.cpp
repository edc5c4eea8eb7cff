#include "encode/LzEncoderCore.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

// The buffer holds the window that matches may reach, the parser's lookahead, and room for new
// input; each slide moves about a window's worth of bytes, so moving stays a small cost per byte.
constexpr uint32_t kNewInputRoom = 4u << 20;
constexpr uint32_t kBufferSize = lz::kMaxDistance + LzParser::kLookahead + kNewInputRoom;

}  // namespace

// The chain levels look at few candidates: each one is a likely cache miss in the 16 MiB chain
// table, and on text most of what -m2 and -m3 gain over -m1 comes from the one lazy step and the
// short matches, not from deep chains. The tree levels stay as they are.
LzLevelConfig LevelConfig(int level) {
  LzLevelConfig c = {};
  switch (level) {
    case 1:
      c.parser = {LzStrategy::kGreedy, 0, {false, 4, 32, 20, false}};
      c.coder = {0, 0};
      break;
    case 2:
      c.parser = {LzStrategy::kLazy, 1, {false, 4, 24, 20, true}};
      c.coder = {1, 8192};
      break;
    case 3:
      c.parser = {LzStrategy::kLazy, 1, {false, 8, 32, 20, true}};
      c.coder = {2, 4096};
      break;
    case 4:
      c.parser = {LzStrategy::kOptimal, 0, {true, 16, 64, 20, true}};
      c.coder = {2, 4096};
      break;
    default:
      c.parser = {LzStrategy::kOptimal, 0, {true, 48, lz::kMaxMatch, 20, true}};
      c.coder = {3, 2048};
      break;
  }
  c.chunkTokens = 1u << 16;
  return c;
}

LzEncoderCore::LzEncoderCore(const LzLevelConfig& config, uint32_t positionLimit)
    : config_(config), positionLimit_(positionLimit), coder_(config.coder) {}

LzEncoderCore::~LzEncoderCore() { delete[] buffer_; }

bool LzEncoderCore::Allocate() {
  buffer_ = new (std::nothrow) uint8_t[kBufferSize];
  if (buffer_ == nullptr || !parser_.Init(config_.parser)) return false;
  tokens_.reserve(config_.chunkTokens + LzParser::kOptimalSpan);
  bufferBase_ = end_ = parsed_ = historyStart_ = coded_ = MatchFinder::kFirstPosition;
  parser_.SetData(buffer_, bufferBase_);
  ready_ = true;
  return true;
}

bool LzEncoderCore::BeginFile(bool solid, LzOutput& out) {
  if (!ready_ && !Allocate()) return false;
  if (!solid) {
    // A fresh stream shares nothing with what came before, so an earlier failure is over.
    failed_ = false;
    bits_.Reset();
    tokens_.clear();
    filters_.clear();
    parsed_ = end_;
    historyStart_ = end_;
    coded_ = end_;
  }
  if (failed_) return false;
  out_ = &out;
  beforeFile_ = coder_.State();
  coder_.BeginFile(solid);
  parser_.StartFile();
  parserReps_ = coder_.Reps();
  return true;
}

bool LzEncoderCore::Write(const uint8_t* data, size_t size) {
  while (size > 0 && !failed_) {
    uint32_t room = kBufferSize - (end_ - bufferBase_);
    if (room == 0) {
      if (!Process(false)) return false;
      Slide();
      if (end_ > positionLimit_ - kBufferSize && !RebasePositions()) return false;
      continue;
    }
    uint32_t take = static_cast<uint32_t>(std::min<size_t>(room, size));
    std::memcpy(buffer_ + (end_ - bufferBase_), data, take);
    end_ += take;
    data += take;
    size -= take;
  }
  return !failed_;
}

bool LzEncoderCore::EndFile() {
  if (failed_ || !Process(true) || !CodeTokens()) return false;
  assert(parsed_ == end_);
  coder_.EndFile(bits_);
  return Drain();
}

void LzEncoderCore::DiscardFile() {
  coder_.RestoreState(beforeFile_);
  // The unpacker never sees the discarded bytes, so nothing after may match into them. Older
  // history would still be valid, but the bytes it lies behind moved; dropping it is simpler.
  historyStart_ = end_;
  parsed_ = end_;
  coded_ = end_;
  tokens_.clear();
  filters_.clear();
  bits_.Reset();
  // Whatever failed concerned only the discarded file's output.
  failed_ = false;
}

bool LzEncoderCore::Process(bool final) {
  uint32_t limit = end_;
  if (!final) limit = end_ - parsed_ > LzParser::kLookahead ? end_ - LzParser::kLookahead : parsed_;
  LzParseRange range = {limit, end_, historyStart_};
  while (parsed_ < limit) {
    parsed_ = parser_.Parse(parsed_, range, coder_.Prices(), parserReps_, tokens_,
                            config_.chunkTokens);
    if (tokens_.size() >= config_.chunkTokens && !CodeTokens()) return false;
  }
  return !failed_;
}

void LzEncoderCore::DefineFilter(const FilterRecordFields& fields) {
  filters_.push_back({end_, fields});
}

bool LzEncoderCore::CodeTokens() {
  if (!tokens_.empty()) {
    if (!filters_.empty() && filters_.front().position < parsed_) {
      InsertFilterTokens();
      coder_.CodeChunk(merged_.data(), merged_.size(), bits_);
    } else {
      coder_.CodeChunk(tokens_.data(), tokens_.size(), bits_);
    }
    tokens_.clear();
  }
  coded_ = parsed_;
  return Drain();
}

void LzEncoderCore::InsertFilterTokens() {
  merged_.clear();
  size_t next = 0;
  uint32_t position = coded_;
  for (const LzToken& token : tokens_) {
    uint32_t length = token.length == 0 ? 1 : token.length;
    // A match may run across a block start; the record then comes before the match and its
    // offset (at most 256) says how far into the match the block begins. The unpacker flushes
    // with more free room than that ahead, so such a block never counts as the window's next lap.
    while (next < filters_.size() && filters_[next].position < position + length) {
      FilterRecordFields fields = filters_[next].fields;
      fields.offset = filters_[next].position - position;
      uint8_t first;
      std::vector<uint8_t> record;
      WriteFilterRecord(fields, first, record);
      merged_.push_back({kFilterToken, coder_.AddFilterRecord(first, std::move(record))});
      next++;
    }
    merged_.push_back(token);
    position += length;
  }
  filters_.erase(filters_.begin(), filters_.begin() + static_cast<std::ptrdiff_t>(next));
}

bool LzEncoderCore::Drain() {
  const std::vector<uint8_t>& bytes = bits_.Bytes();
  if (!bytes.empty() && !failed_) {
    if (!out_->WritePacked(bytes.data(), bytes.size())) failed_ = true;
  }
  bits_.DropBytes();
  return !failed_;
}

void LzEncoderCore::Slide() {
  uint32_t reach = parsed_ - bufferBase_ > lz::kMaxDistance ? parsed_ - lz::kMaxDistance : bufferBase_;
  uint32_t keepFrom = std::max(reach, historyStart_);
  uint32_t shift = keepFrom - bufferBase_;
  if (shift == 0) return;
  std::memmove(buffer_, buffer_ + shift, end_ - keepFrom);
  bufferBase_ = keepFrom;
  parser_.SetData(buffer_, bufferBase_);
}

bool LzEncoderCore::RebasePositions() {
  // The tokens parsed and not yet coded count from coded_, and a chunk of long matches reaches
  // back much further than the buffer holds (65536 of them cover 17 MB); the filters queued
  // among them are placed from coded_ on. Moved down with the rest, coded_ would wrap round and
  // put every filter record at the chunk's start. Coding them first (one chunk cut short every
  // few gigabytes) leaves nothing below the buffer that is still in use.
  if (!CodeTokens()) return false;
  // Nothing below the buffer can be matched any more; moving by whole windows keeps the
  // finder's chain slots (position modulo the window) in place.
  uint32_t amount = (bufferBase_ - MatchFinder::kFirstPosition) / lz::kWindowSize * lz::kWindowSize;
  if (amount == 0) return true;
  historyStart_ = std::max(historyStart_, bufferBase_);
  parser_.Rebase(amount, bufferBase_);
  bufferBase_ -= amount;
  end_ -= amount;
  parsed_ -= amount;
  coded_ -= amount;
  for (QueuedFilter& filter : filters_) filter.position -= amount;
  historyStart_ -= amount;
  parser_.SetData(buffer_, bufferBase_);
  return true;
}
