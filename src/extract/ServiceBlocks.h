// The NTFS service blocks that follow an extracted file: "ACL" (security descriptor) and "STM"
// (alternate data stream). Both apply only where the platform has them (os::SupportsNtfsServices);
// elsewhere the blocks are stepped over and the extracted file stays as it is.
#pragma once

#include "platform/Types.h"

class Archive;
struct ExtractOptions;

// Applies the archive's current service block to the output just produced. `outputNameW` may be
// null. Blocks with other names are ignored, and so is the "ACL" block when the options do not
// ask for security to be restored.
// An encrypted payload is read with `password`.
void ApplyServiceBlock(const ExtractOptions& options, Archive& archive, const char* password,
                       const char* outputName, const wchar16* outputNameW);

// Sets the output's security descriptor from the "ACL" payload. A descriptor the system refuses
// is reported (message 996, code 1) and the run goes on.
void ApplySecurity(Archive& archive, const char* password, const char* outputName, const wchar16* outputNameW);
// Writes the "STM" payload as an alternate data stream of the output, keeping the output's
// times and read-only attribute as they were.
void ApplyStream(Archive& archive, const char* password, const char* outputName, const wchar16* outputNameW);
