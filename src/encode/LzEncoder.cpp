/*
 * Passes each file's bytes to one LzEncoderCore, directly or through a FilterStage built on top of
 * it. BeginFile creates both on demand and must come first: without a core, Write and EndFile
 * return false. The core is kept for later files, so solid ones can continue its stream.
 */
#include "encode/LzEncoder.h"

#include <new>

#include "encode/FilterStage.h"
#include "encode/LzEncoderCore.h"

LzEncoder::LzEncoder(int level)
    : level_(level < kMinLevel ? kMinLevel : level > kMaxLevel ? kMaxLevel : level) {}

LzEncoder::~LzEncoder() {
  // The stage was built over *core_, so it goes first.
  delete filters_;
  delete core_;
}

bool LzEncoder::BeginFile(bool solid, LzOutput& out) {
  if (core_ == nullptr) {
    core_ = new (std::nothrow) LzEncoderCore(LevelConfig(level_));
    if (core_ == nullptr) return false;
  }
  // The filter numbering lives as long as the stream, so filters start or stop only with a new
  // stream.
  if (!solid && filtersWanted_ != (filters_ != nullptr)) {
    delete filters_;
    filters_ = filtersWanted_ ? new (std::nothrow) FilterStage(*core_) : nullptr;
    if (filtersWanted_ && filters_ == nullptr) return false;
  }
  if (!core_->BeginFile(solid, out)) return false;
  if (filters_ != nullptr) filters_->BeginFile(solid);
  return true;
}

bool LzEncoder::Write(const uint8_t* data, size_t size) {
  if (core_ == nullptr) return false;
  return filters_ != nullptr ? filters_->Write(data, size) : core_->Write(data, size);
}

bool LzEncoder::EndFile() {
  if (core_ == nullptr) return false;
  // The core's EndFile codes the end-of-file marker, so the stage has to finish first.
  if (filters_ != nullptr && !filters_->EndFile()) return false;
  return core_->EndFile();
}

void LzEncoder::DiscardFile() {
  if (core_ != nullptr) core_->DiscardFile();
  if (filters_ != nullptr) filters_->DiscardFile();
}

bool LzEncoder::Encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) {
  LzVectorOutput sink(out);
  // A failure part-way can leave some packed bytes in `out`.
  return BeginFile(solid, sink) && Write(data, size) && EndFile();
}
