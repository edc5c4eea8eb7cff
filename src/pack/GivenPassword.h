// The password `zeb a` was given, handed to the reader for the encrypted headers of the archive
// it adds to. The maker never asks: a missing or wrong password refuses the run instead.
#pragma once

#include "archive/PasswordSource.h"

class GivenPassword : public PasswordSource {
 public:
  explicit GivenPassword(const char* text) : text_(text) {}
  const char* HeaderPassword(const char*) override { return text_; }

 private:
  const char* text_;
};
