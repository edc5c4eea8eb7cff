// Message texts and the message log.
// Texts come from the built-in string table, replaced through the message block when the module
// carries one. Numbers without a text give an empty string, which the log does not show.
#pragma once

#include "platform/Types.h"

enum MessageNumber {
  kMsgExtracting = 101,
  kMsgSkipping = 102,
  kMsgUnexpectedEnd = 103,
  kMsgHeaderCorrupt = 104,
  kMsgCommentHeaderCorrupt = 105,
  kMsgCommentCorrupt = 106,
  kMsgNoMemory = 107,
  kMsgUnknownMethod = 108,
  kMsgCannotOpen = 109,
  kMsgCannotCreate = 110,
  kMsgCannotCreateFolder = 111,
  kMsgEncryptedCrcFailed = 112,
  kMsgCrcFailed = 113,
  kMsgPackedCrcFailed = 114,
  kMsgWrongPassword = 115,
  kMsgWriteError = 116,
  kMsgReadError = 117,
  kMsgCloseError = 118,
  kMsgVolumeAbsent = 119,
  kMsgBadArchive = 120,
  kMsgExtractingFrom = 121,
  kMsgNextVolume = 123,
  kMsgArchiveHeaderCorrupt = 124,
  kMsgClose = 125,
  kMsgError = 126,
  kMsgErrorsSummary = 127,
  kMsgTesting = 134,
  kMsgSeekError = 516,
  kMsgNothingExtracted = 835,
  kMsgSecurityNotApplied = 996,
  kMsgOutputIsDevice = 1030,
  kMsgNameCorrected = 1110,
  kMsgServiceHeaderCorrupt = 1135,
  kMsgServiceMethod = 1136,
  kMsgServiceCrc = 1137,
};

// The built-in text of a number, or "" when the table has none.
const char* BuiltInString(int number);
// The numbers that have a text, in ascending order: the one at `index`, or -1 past the last.
int BuiltInStringNumber(size_t index);
// The text of a number after localisation; valid until eight further calls.
const char* GetString(int number);

// A plain line; nothing once the run failed.
void LogMessage(const char* format, ...);
// An error line, counted. A null format only counts; an empty one does nothing.
void LogError(const char* format, ...);
// The error reporter's entry point: nothing once a break was requested or the run failed, or for
// an empty text.
void LogErrorIfRunning(const char* format, ...);
// Logs "Extracting %s" (or "Testing %s" for a run that only checks) or "Skipping %s", pumps one
// message; false when a break was requested or the run failed.
bool ReportFile(const char* name, bool skipping, bool testing = false);
