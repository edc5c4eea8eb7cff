// Filter bytecode in its prepared form: instructions whose operands already point at their
// storage, so that running a program never decodes anything.
#pragma once

#include "codec/FilterProgramFormat.h"
#include "platform/Memory.h"
#include "platform/Types.h"
#include "unpack/BitInput.h"

struct VmOperand {
  VmOperandKind kind = VmOperandKind::kNone;
  uint32_t value = 0;  // register number or immediate
  uint32_t base = 0;   // displacement of a memory operand
  // Where the operand lives, resolved at load time so that every kind is read the same way:
  // the bytes at data + ((*storage + base) & mask). A memory operand has the VM memory as data,
  // its register (a constant zero without one) as storage and the address mask; a register or
  // an immediate has its own 32-bit cell (a VM register, or `value`) as both, and mask 0.
  uint32_t* storage = nullptr;
  uint8_t* data = nullptr;
  uint32_t mask = 0;
};

struct VmInstruction {
  uint8_t opcode = kVmRet;
  bool byteMode = false;
  // The interpreter's handler, chosen by FilterVm::Execute from the opcode, the mode and the
  // operand kinds before it runs the program.
  uint8_t handler = 0;
  VmOperand op1;
  VmOperand op2;
};

struct FilterProgram {
  FilterProgram() = default;
  FilterProgram(const FilterProgram&) = delete;
  FilterProgram& operator=(const FilterProgram&) = delete;

  // Always ends with an added RET. Immediates point into this array, so it never grows once
  // loaded.
  DynArray<VmInstruction> code;
  DynArray<uint8_t> staticData;
};

// The variable-length number of filter records and bytecode (6 to 34 bits).
uint32_t ReadVmNumber(BitCursor& bits);

// Sets the access fields of an operand whose kind and storage are known; `memory` is the VM
// memory its program runs on.
void ResolveOperand(VmOperand& op, uint8_t* memory);
