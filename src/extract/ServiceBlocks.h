// The NTFS service blocks that follow an extracted file: "ACL" (security descriptor) and "STM"
// (alternate data stream).
#pragma once

#include "platform/Types.h"

class Archive;
struct ExtractOptions;

// Applies the archive's current service block to the output just produced. `outputNameW` may be
// null. Blocks with other names are ignored.
void ApplyServiceBlock(ExtractOptions& options, Archive& archive, const char* outputName,
                       const wchar16* outputNameW);
