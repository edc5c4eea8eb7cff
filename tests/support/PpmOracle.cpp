/*
 * Produces two byte streams for the same input, one from the project's context model behind a
 * local range coder and one from a Python script run as a separate process. A caller compares them
 * byte by byte, so every rounding step in the coder matters. The script exchanges data through
 * temporary files.
 */
#include "support/PpmOracle.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "encode/PpmSymbolEncoder.h"

namespace {

// The range coder of LZMA: 33-bit low with a carry cache, normalising after every symbol. Its
// binary coding splits the range at (range >> 14) * p and gives the escape the remainder.
class LzmaStyleRangeEncoder {
 public:
  explicit LzmaStyleRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}
  void Encode(uint32_t low, uint32_t high, uint32_t scale) {
    range_ /= scale;
    // The offset needs the range per unit of scale, so it is added before the range is multiplied
    // by the symbol's width. With scale 4, low 1 and high 3, low_ moves up one quarter and the
    // range becomes two quarters.
    low_ += uint64_t(low) * range_;
    range_ *= high - low;
    Settle();
  }
  void EncodeShift(uint32_t low, uint32_t high, int shift) {
    // A low of 0 selects the first part, sized by high; otherwise low is the size of the part to
    // skip. With a full range, shift 14 and 8192, the bound is 0x3FFFF * 0x2000 = 0x7FFFE000.
    uint32_t bound = (range_ >> shift) * (low == 0 ? high : low);
    if (low == 0) {
      range_ = bound;
    } else {
      low_ += bound;
      range_ -= bound;
    }
    Settle();
  }
  void Normalize() {}
  void Flush() {
    // Five shifts push out the cached byte and the four bytes still in low_.
    for (int i = 0; i < 5; i++) ShiftLow();
  }

 private:
  void Settle() {
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      ShiftLow();
    }
  }
  void ShiftLow() {
    // A top byte of 0xFF without a carry is still undecided, since a later carry would turn it
    // into 0x00 and raise the byte before it. Such bytes are just counted in cacheSize_ until the
    // carry is known.
    if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      uint8_t carry = uint8_t(low_ >> 32);
      uint8_t byte = cache_;
      do {
        out_.push_back(uint8_t(byte + carry));
        byte = 0xFF;
      } while (--cacheSize_ != 0);
      cache_ = uint8_t(uint32_t(low_) >> 24);
    }
    cacheSize_++;
    low_ = uint32_t(low_) << 8;
  }

  std::vector<uint8_t>& out_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  uint64_t cacheSize_ = 1;
};

}  // namespace

std::vector<uint8_t> EncodeWithLzmaStyleCoder(const std::vector<uint8_t>& data, int order,
                                              uint32_t megabytes, uint32_t* restarts) {
  std::vector<uint8_t> out;
  PpmContextModel* model = new PpmContextModel();
  // The arena must exist before the model starts in it.
  if (!model->Memory().Start(megabytes)) std::abort();
  model->Start(order);
  LzmaStyleRangeEncoder coder(out);
  for (uint8_t byte : data) EncodePpmSymbol(*model, coder, byte);
  coder.Flush();
  if (restarts != nullptr) *restarts = model->Restarts();
  delete model;
  return out;
}

bool EncodeWithOracle(const std::vector<uint8_t>& data, int order, uint32_t megabytes,
                      std::vector<uint8_t>& out, std::string& why) {
#ifdef _WIN32
  why = "the outside library runs on the POSIX host only";
  return false;
#else
  char inName[] = "/tmp/zeb_ppm_oracle_in_XXXXXX";
  int fd = mkstemp(inName);
  if (fd < 0) {
    why = "no temporary file";
    return false;
  }
  FILE* f = fdopen(fd, "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  std::string outName = std::string(inName) + ".out";
  // The script gets the arena size in bytes; the shift is done in 64 bits because 4096 MiB would
  // already overflow 32.
  std::string command = std::string("/usr/bin/python3 ") + ZEB_TEST_SCRIPTS + "/ppmd_oracle.py " +
                        std::to_string(order) + " " + std::to_string(uint64_t(megabytes) << 20) +
                        " " + inName + " " + outName;
  int status = std::system(command.c_str());
  std::remove(inName);
  out.clear();
  if (status != 0) {
    std::remove(outName.c_str());
    // Exit code 3: the module is missing. Any other failure comes back as an empty result, which
    // the comparison then reports.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
      why = "python3-ppmd is not available to /usr/bin/python3";
      return false;
    }
    return true;
  }
  f = fopen(outName.c_str(), "rb");
  if (f != nullptr) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + got);
    fclose(f);
  }
  std::remove(outName.c_str());
  return true;
#endif
}
