// Where the reader gets the password for an archive whose headers are encrypted. The reader
// never asks the user itself: the extraction or the tool that opened the archive knows the
// password or asks for it, and keeps the answer for everything else it reads.
#pragma once

class PasswordSource {
 public:
  virtual ~PasswordSource() = default;
  // The password to try on the headers of `archiveName`: the known one, or the user's answer
  // when none is known yet. Empty when there is none; a Cancel shows as a requested break in the
  // application's run state.
  virtual const char* HeaderPassword(const char* archiveName) = 0;
};
