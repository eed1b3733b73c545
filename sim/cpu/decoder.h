// The interpreter's decoded instruction: one record per code address, made the first time the
// address runs.
#pragma once
#include <cstdint>

namespace sim::cpu {

enum Op : uint8_t {
    OP_INVALID,
    OP_ALU_RM_R,    // op Ev, Gv (aluOp)
    OP_ALU_R_RM,    // op Gv, Ev
    OP_ALU_RM_IMM,  // op Ev, imm (also AL/eAX, imm with a register operand)
    OP_TEST_RM_R,
    OP_TEST_RM_IMM,
    OP_INC_RM,
    OP_DEC_RM,
    OP_NOT_RM,
    OP_NEG_RM,
    OP_MUL_RM,
    OP_IMUL1_RM,  // the one-operand form: eDX:eAX
    OP_DIV_RM,
    OP_IDIV_RM,
    OP_IMUL_R_RM,      // Gv = Gv * Ev
    OP_IMUL_R_RM_IMM,  // Gv = Ev * imm
    OP_SHIFT_RM,       // group 2 (aluOp: rol..sar), count in imm, or CL when reg == 1
    OP_MOV_RM_R,
    OP_MOV_R_RM,
    OP_MOV_RM_IMM,
    OP_MOV_RM_SEG,
    OP_MOV_SEG_RM,
    OP_MOVZX,  // Gv = zero-extended Eb/Ew (size2: the source's size)
    OP_MOVSX,
    OP_LEA,
    OP_XCHG_RM_R,
    OP_SETCC,  // cond in reg
    OP_PUSH_RM,
    OP_POP_RM,
    OP_PUSH_IMM,
    OP_PUSH_SEG,
    OP_POP_SEG,
    OP_PUSHA,
    OP_POPA,
    OP_PUSHF,
    OP_POPF,
    OP_JCC,  // cond in reg, target offset in imm
    OP_JMP,
    OP_JMP_RM,
    OP_JMP_FAR,  // imm:imm2
    OP_JMP_FAR_RM,
    OP_CALL,
    OP_CALL_RM,
    OP_CALL_FAR,
    OP_CALL_FAR_RM,
    OP_RET,  // imm: bytes removed
    OP_RETF,
    OP_LOOP,  // reg: 0 loopne, 1 loope, 2 loop, 3 jcxz
    OP_LEAVE,
    OP_ENTER,
    OP_CBW,  // cbw / cwde
    OP_CWD,  // cwd / cdq
    OP_MOVS,
    OP_STOS,
    OP_LODS,
    OP_CMPS,
    OP_SCAS,
    OP_IN,  // port in imm, or DX when reg == 1
    OP_OUT,
    OP_INT,
    OP_HLT,
    OP_FLAG,  // reg: 0 clc 1 stc 2 cli 3 sti 4 cld 5 std 6 cmc
    OP_NOP,
    OP_LAHF,
    OP_SAHF,
    OP_COUNT,
};

constexpr uint8_t NO_REGISTER = 0xFF;

enum Rep : uint8_t { REP_NONE, REP_E, REP_NE };

struct Insn {
    Op op = OP_INVALID;
    uint8_t length = 0;
    uint8_t size = 2;   // operand bytes: 1, 2 or 4
    uint8_t size2 = 0;  // movzx/movsx source size; far pointers' offset size
    uint8_t aluOp = 0;
    uint8_t reg = 0;  // ModRM reg field (or the condition, or the register in the opcode)
    uint8_t rm = 0;   // the register operand when isMemory is false
    bool isMemory = false;
    bool address32 = false;
    uint8_t rep = REP_NONE;
    uint8_t segment = 3;  // effective segment of the memory operand (DS by default)
    uint8_t base = NO_REGISTER;
    uint8_t index = NO_REGISTER;
    uint8_t scale = 0;
    uint32_t displacement = 0;
    uint32_t imm = 0;
    uint16_t imm2 = 0;
};

// Decodes the instruction at code (at most available bytes). False when it is not one of the
// subset's or runs past available.
bool decode(const uint8_t* code, unsigned available, Insn& insn);

}  // namespace sim::cpu
