// Which Delete masks the module carries out: a mask works in the destination folder and below it,
// never above it or on another drive.
#pragma once

// True for a mask relative to the current folder that stays inside it: no drive, no root, no
// server, no "." or ".." step, no colon (which would name a drive or a stream). Wildcards are
// fine.
bool IsMaskInsideFolder(const char* mask);
