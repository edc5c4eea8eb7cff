// The machinery behind LzEncoder: the input buffer that holds the window plus lookahead, the
// parser, the block coder and the bit output. Kept apart from the public interface so tests
// can reach the position bookkeeping.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/BitWriter.h"
#include "encode/FilterTransforms.h"
#include "encode/LzBlockCoder.h"
#include "encode/LzEncoder.h"
#include "encode/LzParser.h"

struct LzLevelConfig {
  LzParserConfig parser;
  LzCoderOptions coder;
  uint32_t chunkTokens;  // tokens coded together (and split into blocks as they differ)
};

LzLevelConfig LevelConfig(int level);

class LzEncoderCore {
 public:
  // Stream positions are rebased before they pass `positionLimit`; tests lower it to reach
  // the rebase without gigabytes of input.
  static constexpr uint32_t kDefaultPositionLimit = 0xF0000000u;

  explicit LzEncoderCore(const LzLevelConfig& config,
                         uint32_t positionLimit = kDefaultPositionLimit);
  ~LzEncoderCore();
  LzEncoderCore(const LzEncoderCore&) = delete;
  LzEncoderCore& operator=(const LzEncoderCore&) = delete;

  bool BeginFile(bool solid, LzOutput& out);
  bool Write(const uint8_t* data, size_t size);
  // A filter whose block starts with the next byte written. The record's offset is filled in
  // when the tokens around that position are coded.
  void DefineFilter(const FilterRecordFields& fields);
  bool EndFile();
  void DiscardFile();

  const LzCodingStats& Stats() const { return coder_.Stats(); }
  // Stream position of the next byte received (tests watch it come down after a rebase).
  uint32_t EndPosition() const { return end_; }

 private:
  bool Allocate();
  // Parses and codes what the buffer holds; unless `final`, a lookahead stays unparsed.
  bool Process(bool final);
  bool CodeTokens();
  // Puts a filter token before the token that covers each queued filter's block start.
  void InsertFilterTokens();
  bool Drain();
  // Makes room at the buffer's end by dropping bytes no match can reach any more.
  void Slide();
  // Moves every stream position down by whole windows; false when the output refused the
  // tokens coded first.
  bool RebasePositions();

  LzLevelConfig config_;
  uint32_t positionLimit_;
  bool ready_ = false;
  bool failed_ = false;
  LzParser parser_;
  LzBlockCoder coder_;
  BitWriter bits_;
  std::vector<LzToken> tokens_;
  LzOutput* out_ = nullptr;

  uint8_t* buffer_ = nullptr;
  uint32_t bufferBase_ = 0;    // stream position of buffer_[0]
  uint32_t end_ = 0;           // stream position after the last byte received
  uint32_t parsed_ = 0;        // stream position of the next byte to parse
  uint32_t historyStart_ = 0;  // matches may not reach before this
  uint32_t coded_ = 0;         // stream position of tokens_[0]
  lz::RepState parserReps_;    // repeated distances after the tokens parsed so far
  struct QueuedFilter {
    uint32_t position;
    FilterRecordFields fields;
  };
  std::vector<QueuedFilter> filters_;  // in position order, not yet coded
  std::vector<LzToken> merged_;
  LzBlockCoder::StreamState beforeFile_;  // restored by DiscardFile
};
