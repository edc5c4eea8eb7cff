// The well-known filter programs, recognised by the length and CRC-32 of their bytecode and run
// natively instead of through the interpreter. Each transform computes exactly what its bytecode
// computes.
#pragma once

#include "codec/FilterKinds.h"
#include "platform/Types.h"

class FilterVm;

// The kind of a bytecode, or kFilterNone. Tests may turn recognition off to run the bytecode of
// a standard filter through the interpreter.
int RecognizeStandardFilter(const uint8_t* code, uint32_t length);
void SetStandardFilterRecognition(bool enabled);

// Runs one kind on the VM's memory with its registers as set for the run: R4 holds the block
// length, R0, R1 and R6 the parameters that the kind uses.
void RunStandardFilter(int kind, FilterVm& vm);

// Bit fields of little-endian byte strings (count up to 25).
uint32_t GetBits(const uint8_t* data, uint32_t bitPos, uint32_t count);
void SetBits(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t count);
