// The filter virtual machine: 256 KiB of memory, eight registers, a flag word and an interpreter
// with an instruction budget. One per unpack engine; its memory outlives single runs, so that a
// program may find what an earlier run left there.
#pragma once

#include "platform/Types.h"
#include "unpack/FilterProgram.h"

// One use of a filter definition on a block of the window.
struct PendingFilter {
  uint32_t blockStart = 0;
  uint32_t blockLength = 0;
  uint32_t execCount = 0;
  bool nextLap = false;
  // The definition's program, shared by all its uses.
  FilterProgram* program = nullptr;
  uint32_t initRegs[7] = {};
  DynArray<uint8_t> staticData;
  DynArray<uint8_t> globalData;
  uint32_t outputAddress = 0;
  uint32_t outputLength = 0;
};

class FilterVm {
 public:
  static constexpr int32_t kInstructionBudget = 25000000;

  FilterVm() = default;
  ~FilterVm();
  FilterVm(const FilterVm&) = delete;
  FilterVm& operator=(const FilterVm&) = delete;

  // Turns bytecode into `program` (which must be empty). Operands refer to this VM's registers,
  // so a program runs only on the VM that loaded it. Never reads outside code[0..size); fields
  // that run past the end read as zero bits.
  void LoadProgram(const uint8_t* code, uint32_t size, FilterProgram& program);
  // Copies data to `address` and on, clipped at the end of memory.
  void LoadBlock(uint32_t address, const uint8_t* data, uint32_t size);
  // Runs `filter` with the input block already loaded at address 0; records its output stretch.
  // `writtenSize` is the output produced so far for the current file.
  void RunFilter(PendingFilter& filter, uint64_t writtenSize);
  // Executes a program from instruction 0 with the registers and memory as they stand.
  // False when the budget ran out.
  bool Execute(VmInstruction* code, uint32_t count);

  uint8_t* Memory();
  // Whether Execute may take the handlers specialised for register and immediate operands. A
  // build for size has only the general ones; tests turn these off to run the general ones alone.
  static void UseSpecialisedHandlers(bool use);
  uint32_t reg[8] = {};
  uint32_t flags = 0;

 private:
  void Allocate();
  uint8_t* memory_ = nullptr;
  // Storage of memory operands that name no register.
  uint32_t zero_ = 0;
};
