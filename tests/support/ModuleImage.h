// A stand-in for the self-extracting module in maker tests: the least that the maker's check
// accepts (an "MZ" image with a "PE" header and the module's OriginalFilename in UTF-16), then
// filler up to the size asked for.
#pragma once

#include <cstddef>
#include <string>

namespace zebtest {

// At least 160 bytes; `filler` pads the rest.
std::string ModuleImage(size_t size, char filler = 'm');

}  // namespace zebtest
