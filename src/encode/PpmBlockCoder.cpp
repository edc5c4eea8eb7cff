/*
 * Writes the block header as plain bytes, then appends everything else to the same vector as
 * model-coded symbols. StartBlock comes first, because it sets up the model and the escape byte
 * the other methods rely on. Ending a block flushes the range coder but leaves the model, so a
 * later block can continue it with `reset` false.
 */
#include "encode/PpmBlockCoder.h"

#include "encode/PpmSymbolEncoder.h"

bool PpmBlockCoder::ValidOrder(int order) {
  if (order < 2 || order > ppm::kMaxOrder) return false;
  return order <= 16 || (order - 16) % 3 == 0;
}

bool PpmBlockCoder::StartBlock(bool reset, int order, uint32_t megabytes, uint8_t escape) {
  if (reset) {
    if (!ValidOrder(order) || megabytes < 1 || megabytes > 256) return false;
    if (!model_.Memory().Start(megabytes)) {
      started_ = false;
      return false;
    }
  } else if (!started_) {
    return false;
  }
  // Orders above 16 count in threes: 16 gives 15, 19 gives 16 and 64 gives 31, so the code fits
  // the five bits below 0x20.
  int code = order <= 16 ? order - 1 : (order - 16) / 3 + 15;
  uint8_t flags = uint8_t(0x80 | (reset ? 0x20 : 0) | (escape != escape_ ? 0x40 : 0) | code);
  out_.push_back(flags);
  if (reset) out_.push_back(uint8_t(megabytes - 1));
  if (escape != escape_) out_.push_back(escape);
  escape_ = escape;
  coder_.Start();
  if (reset) {
    model_.Start(order);
    started_ = true;
  }
  return true;
}

void PpmBlockCoder::Symbol(uint8_t symbol) { EncodePpmSymbol(model_, coder_, symbol); }

void PpmBlockCoder::Literal(uint8_t byte) {
  Symbol(byte);
  if (byte == escape_) Symbol(kLiteralEscape);
}

void PpmBlockCoder::Match(uint32_t distance, uint32_t length) {
  // Distance 2 is sent as 0, which lets the largest, 0xFFFFFF + 2, fit three bytes.
  uint32_t d = distance - kMinMatchDistance;
  Symbol(escape_);
  Symbol(kMatch);
  Symbol(uint8_t(d >> 16));
  Symbol(uint8_t(d >> 8));
  Symbol(uint8_t(d));
  Symbol(uint8_t(length - kMinMatch));
}

void PpmBlockCoder::Run(uint32_t length) {
  Symbol(escape_);
  Symbol(kRun);
  Symbol(uint8_t(length - kMinRun));
}

void PpmBlockCoder::Filter(uint8_t first, const uint8_t* record, uint32_t length) {
  Symbol(escape_);
  Symbol(kFilter);
  Symbol(first);
  // Values 1..6 send no length, so `first` alone carries it; 7 adds one byte holding length - 7,
  // and 8 adds two, high byte first.
  uint32_t sized = (first & 7u) + 1;
  if (sized == 7) {
    Symbol(uint8_t(length - 7));
  } else if (sized == 8) {
    Symbol(uint8_t(length >> 8));
    Symbol(uint8_t(length));
  }
  for (uint32_t i = 0; i < length; i++) Symbol(record[i]);
}

void PpmBlockCoder::EndFile() {
  Symbol(escape_);
  Symbol(kEndOfFile);
  coder_.Flush();
}

void PpmBlockCoder::EndBlockForNewHeader() {
  Symbol(escape_);
  Symbol(kNewBlock);
  coder_.Flush();
}
