/*
 * Wipes the password buffer when the options are destroyed.
 */
#include "extract/ExtractOptions.h"

#include "platform/Strings.h"

ExtractOptions::ExtractOptions() = default;

ExtractOptions::~ExtractOptions() { SecureWipe(password, sizeof password); }
