// The publisher's identity on an installer: its icon, side picture, version information and
// execution level, written into the resources of the module copy that goes in front of the
// archive. The module file itself is never changed.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

struct ModuleBranding {
  const char* iconPath = nullptr;     // an .ico file for icon group 100
  const char* picturePath = nullptr;  // a .bmp file for bitmap 101, the dialogs' side picture
  // "Key=value;Key=value" for the version resource, or the name of a file of Key=value lines.
  const char* versionInfo = nullptr;
  bool requireAdministrator = false;  // the manifest asks Windows for administrator rights

  bool Any() const {
    return iconPath != nullptr || picturePath != nullptr || versionInfo != nullptr || requireAdministrator;
  }
};

// Rewrites the resources of `module` (the module's whole image) as `branding` asks. The resource
// section is written anew as the image's last section, so it may grow; the image keeps its
// sections, relocations and protections. False with the reason in `error`; `notes` gets what
// the publisher should know about an accepted picture.
bool BrandModule(std::vector<uint8_t>& module, const ModuleBranding& branding, std::string* error,
                 std::vector<std::string>* notes);

// The resource tree of a module image, for readers such as the message template. False with the
// reason in `error`.
struct ResourceTree;
bool ReadModuleResources(const std::vector<uint8_t>& module, ResourceTree* tree, std::string* error);
