// The built-in string table: the texts every message number stands for.
#include "host/Messages.h"

namespace {

struct StringEntry {
  int number;
  // Where it holds %s, the callers pass matching arguments: 101 takes one name, 160 takes two
  // strings. A literal percent sign in such a text would have to be doubled.
  const char* text;
};

// Rows stay in ascending order because BuiltInStringNumber hands them out by position. Rewording a
// text also changes its key in the message block, which is a CRC over the kind 's' and the text,
// so an existing translation stops matching and the built-in wording appears. The number is not
// part of that key, so two rows with the same text would share one translation. From 170 on, the
// number is 170 plus the exit code, as 175 for code 5, except that the user break, 255, has its
// text at 180.
const StringEntry kStringTable[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation"},
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    {134, "Testing %s"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
    // The module's command line, its unattended runs and its exit codes.
    {160, "Cannot start \"%s\": %s"},
    {161, "A password is needed for %s, and /quiet asks no questions"},
    {162, "%s [/s] [/quiet] [/d=FOLDER] [/log=FILE]\n"},
    {163, "/s\tno start dialog; errors are shown at the end"},
    {164, "/quiet\tno window, box or question at all; errors go to the exit code and the log"},
    {165, "/d=FOLDER\tinstall into FOLDER (/d=\"C:\\My Tools\" with blanks)"},
    {166, "/log=FILE\tevery message and, last, the exit code into FILE (UTF-8)"},
    {167, "/?, /h\tthis help\nThe switches are passed on to the Setup programs.\n\nExit codes:"},
    // The summary after errors where there is no window to look at (/quiet): the log only.
    {168, "Errors encountered while performing the operation\nThe lines above name each of them"},
    {170, "success"},
    {171, "warning: something was not done"},
    {172, "fatal error: a damaged archive, a read or seek error"},
    {173, "data that fails its check: a damaged file or a wrong password"},
    {175, "write error"},
    {176, "the archive cannot be opened"},
    {178, "not enough memory"},
    {179, "a file or folder cannot be created"},
    {180, "cancelled, or a question that /quiet cannot answer"},
};

}  // namespace

// A linear search by number, since the numbers have gaps and cannot serve as indexes; the first
// matching row wins. The result points to a string literal, so GetString copies it before
// localising.
const char* BuiltInString(int number) {
  for (const StringEntry& entry : kStringTable) {
    if (entry.number == number) return entry.text;
  }
  // Empty rather than null, so callers can copy and format it unchecked. Number 516 has no row:
  // ReportSeekError then logs no line but still records its failure.
  return "";
}

int BuiltInStringNumber(size_t index) {
  // Index 21 gives 121 and index 22 gives 123, as 122 has no row. No row is numbered -1, so a
  // caller can count up from 0 until it appears.
  return index < sizeof kStringTable / sizeof kStringTable[0] ? kStringTable[index].number : -1;
}
