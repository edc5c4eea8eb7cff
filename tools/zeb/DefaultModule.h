// Where `zeb a -sfx` finds the module when none is named: first in the data folder installed
// with zeb, found from the program's own folder, so that a staged (DESTDIR) or moved installation
// takes its own module and never one of another installation; then beside the program, where a
// build tree and a Windows folder keep it.
#pragma once

#include <string>
#include <vector>

// The data folder relative to the installed program's folder, as the build configures it.
#ifndef ZEB_MODULE_FOLDER
#define ZEB_MODULE_FOLDER "../share/zeb/"
#endif

struct ModulePlace {
  std::string path;
  const char* where;  // how -v names the place: "installed with zeb", "beside zeb"
};

// The places in the order they are tried; empty when the program's folder cannot be told.
std::vector<ModulePlace> DefaultModulePlaces();

// The first of `places` that holds a file; null when none does.
const ModulePlace* FirstExisting(const std::vector<ModulePlace>& places);

// `folder` (ending in a separator) followed by `relative` ("../share/zeb/"), each leading ".."
// taking away the last folder instead, so that messages show a plain path. Empty when `relative`
// climbs above the root.
std::string JoinRelative(const std::string& folder, const char* relative);
