// String numbers that only the module's windows use (the engine's are in host/Messages.h).
#pragma once

constexpr int kStrSelectFolder = 100;
constexpr int kStrBytes = 128;
constexpr int kStrModifiedOn = 129;
constexpr int kStrFolderNotAccessible = 130;
constexpr int kStrFilesNotCreated = 131;
constexpr int kStrFilesCorrupt = 132;
constexpr int kStrAllFiles = 133;
