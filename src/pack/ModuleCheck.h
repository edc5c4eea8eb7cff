// Whether a file is our self-extracting module: `-sfx` puts whatever it is given in front of the
// archive, and anything else there (a text, another program) would make an installer that never
// runs, or runs something else.
#pragma once

#include "platform/Types.h"

// A Windows executable ("MZ", a "PE" header inside the image) whose version resource names it as
// the module ("OriginalFilename" "zebsfx.exe", in the resource's UTF-16). Reads nothing outside
// `image[0, size)`.
bool IsSelfExtractingModule(const uint8_t* image, size_t size);
