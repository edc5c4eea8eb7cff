// The VM programs behind the maker's filter bytecode, one builder per standard kind, before they
// are fitted to their signatures. Each states the registers it expects beside FilterRegistersFor.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> ItaniumProgram(uint32_t* usedBits);
std::vector<uint8_t> CaseEscapeProgram(uint32_t* usedBits);
std::vector<uint8_t> RgbProgram(uint32_t* usedBits);
std::vector<uint8_t> AudioProgram(uint32_t* usedBits);
