// The template of a message block: every text the module can show, each as an entry of the
// block's own syntax with its key and its English text, so that a translator only changes texts.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// The template for the module image `module` (its dialogs are read from its resources, its
// messages from the string table it is built with). False with the reason in `error`.
bool MakeMessageTemplate(const std::vector<uint8_t>& module, std::string* text, std::string* error);

// A message block line: the key for `kind`, `section` (may be empty) and `text`, then the
// replacement, escaped as the block stores it.
std::string MessageBlockLine(char kind, const std::string& section, const std::string& text,
                             const std::string& replacement);
