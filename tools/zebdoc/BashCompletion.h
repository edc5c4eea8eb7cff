// The bash completion of zeb, made from the help texts: the commands, and for each command the
// switches its help describes.
#pragma once

#include <string>

#include "HelpText.h"

std::string BashCompletion(const HelpTexts& texts);
