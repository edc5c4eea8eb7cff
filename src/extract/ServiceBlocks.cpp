#include "extract/ServiceBlocks.h"

#include "archive/Archive.h"
#include "extract/ExtractOptions.h"

// Security descriptors and alternate streams are not restored yet: the blocks are stepped over
// by the run like any other service block, and the extracted file stays as it is.
void ApplyServiceBlock(ExtractOptions& options, Archive& archive, const char* outputName,
                       const wchar16* outputNameW) {
  (void)options;
  (void)archive;
  (void)outputName;
  (void)outputNameW;
}
