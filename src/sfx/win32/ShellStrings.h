// String numbers that only the module's windows use (the engine's are in host/Messages.h).
#pragma once

constexpr int kStrSelectFolder = 100;
constexpr int kStrBytes = 128;
constexpr int kStrModifiedOn = 129;
constexpr int kStrFolderNotAccessible = 130;
constexpr int kStrFilesNotCreated = 131;
constexpr int kStrFilesCorrupt = 132;
constexpr int kStrAllFiles = 133;
constexpr int kStrCannotStart = 160;
constexpr int kStrNoPasswordQuestion = 161;
// The help box: the usage line, one line per switch, then the exit codes.
constexpr int kStrFirstHelpLine = 162;
constexpr int kStrLastHelpLine = 167;
constexpr int kStrErrorsSummaryUnattended = 168;
