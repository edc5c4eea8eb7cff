// Independent evidence for the context model: the same model driven through an LZMA-style range
// coder must produce exactly the bytes of an outside PPMd variant H library that uses such a
// coder (Debian's python3-ppmd, run as a black box through tests/support/ppmd_oracle.py).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Our model behind the LZMA-style coder: `order` 2..64 in an arena of `megabytes` MiB.
std::vector<uint8_t> EncodeWithLzmaStyleCoder(const std::vector<uint8_t>& data, int order,
                                              uint32_t megabytes, uint32_t* restarts = nullptr);

// The outside library's bytes for the same input. False with `why` set when it cannot run here
// (no Python module, not a POSIX host); a library that fails otherwise leaves `out` empty.
bool EncodeWithOracle(const std::vector<uint8_t>& data, int order, uint32_t megabytes,
                      std::vector<uint8_t>& out, std::string& why);
