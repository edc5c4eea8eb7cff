/*
 * Constant data that pairs each exit code with its wording; nothing here runs. A reader walks the
 * rows up to the count and matches on the code field, because the codes skip values: index 4 holds
 * code 5.
 */
#include "host/ExitCodeMeanings.h"

// The header's extern declaration gives this const array external linkage, so the include has to
// stay.
const ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitSuccess, "success"},
    {kExitWarning, "warning: nothing to do (no entry matched), or something was not done (see the messages)"},
    {kExitFatal, "fatal error: a damaged archive, a read or seek error, a next volume that is no archive, "
                 "an archive that zeb a refuses to write"},
    {kExitCrc, "data that fails its check: a damaged entry or a wrong password"},
    {kExitWrite, "write error: a full disk, or a closed pipe on standard output while zeb x -c writes data"},
    {kExitOpen, "an archive, a volume of a set or another file the command needs cannot be opened"},
    {kExitUsage, "usage error: an unknown command or switch, a missing operand, or a question (a password, "
                 "an existing file) and no terminal to ask it on: the message names the switch that answers it"},
    {kExitMemory, "not enough memory"},
    {kExitCreate, "a file or folder cannot be created (a destination, an extracted file, a new archive)"},
    {kExitUserBreak, "interrupted (Ctrl+C), or a question answered with cancel"},
};

// Follows the array, so an added row needs no second edit.
const size_t kExitCodeMeaningCount = sizeof kExitCodeMeanings / sizeof kExitCodeMeanings[0];
