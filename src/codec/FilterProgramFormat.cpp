#include "codec/FilterProgramFormat.h"

const VmOpcodeInfo kVmOpcodeInfo[kVmOpcodeCount] = {
    {2, true, false},  {2, true, false},  {2, true, false},  {2, true, false},   // MOV CMP ADD SUB
    {1, false, true},  {1, false, true},  {1, true, false},  {1, true, false},   // JZ JNZ INC DEC
    {1, false, true},  {2, true, false},  {2, true, false},  {2, true, false},   // JMP XOR AND OR
    {2, true, false},  {1, false, true},  {1, false, true},  {1, false, true},   // TEST JS JNS JB
    {1, false, true},  {1, false, true},  {1, false, true},  {1, false, false},  // JBE JA JAE PUSH
    {1, false, false}, {1, false, true},  {0, false, false}, {1, true, false},   // POP CALL RET NOT
    {2, true, false},  {2, true, false},  {2, true, false},  {1, true, false},   // SHL SHR SAR NEG
    {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},  // PUSHA POPA PUSHF POPF
    {2, false, false}, {2, false, false}, {2, true, false},  {2, true, false},   // MOVZX MOVSX XCHG MUL
    {2, true, false},  {2, true, false},  {2, true, false},  {0, false, false},  // DIV ADC SBB NOP
    {1, false, false},                                                          // STANDARD
};
