// Names of instructions, for the reports of a stop.
#include <cstdio>
#include <string>

#include "sim/cpu/cpu.h"
#include "sim/cpu/decoder.h"

namespace sim::cpu {

namespace {

// Operand forms of one instruction share a name: register, memory and immediate moves all read
// "mov". The pointers returned are to string literals, so they stay valid for the whole run and
// nobody frees them.
const char* decodedName(const Insn& in) {
    // Indexed by aluOp in the order of the x86 three-bit operation field, so the entries must not
    // be sorted: 5 gives "sub" and 7 gives "cmp". The value has to lie in 0 to 7.
    static constexpr const char* ALU[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    // The same field numbers the shifts and rotates. Entry 6 is a second encoding of the left
    // shift, so a report shows "sal" for it and "shl" for 4.
    static constexpr const char* SHIFTS[8] = {"rol", "ror", "rcl", "rcr",
                                              "shl", "shr", "sal", "sar"};
    switch (in.op) {
        case OP_ALU_RM_R:
        case OP_ALU_R_RM:
        case OP_ALU_RM_IMM:
            return ALU[in.aluOp];
        case OP_TEST_RM_R:
        case OP_TEST_RM_IMM:
            return "test";
        case OP_INC_RM:
            return "inc";
        case OP_DEC_RM:
            return "dec";
        case OP_NOT_RM:
            return "not";
        case OP_NEG_RM:
            return "neg";
        case OP_MUL_RM:
            return "mul";
        case OP_IMUL1_RM:
        case OP_IMUL_R_RM:
        case OP_IMUL_R_RM_IMM:
            return "imul";
        case OP_DIV_RM:
            return "div";
        case OP_IDIV_RM:
            return "idiv";
        case OP_SHIFT_RM:
            return SHIFTS[in.aluOp];
        case OP_MOV_RM_R:
        case OP_MOV_R_RM:
        case OP_MOV_RM_IMM:
        case OP_MOV_RM_SEG:
        case OP_MOV_SEG_RM:
            return "mov";
        case OP_MOVZX:
            return "movzx";
        case OP_MOVSX:
            return "movsx";
        case OP_LEA:
            return "lea";
        case OP_XCHG_RM_R:
            return "xchg";
        case OP_SETCC:
            return "setcc";
        case OP_PUSH_RM:
        case OP_PUSH_IMM:
        case OP_PUSH_SEG:
            return "push";
        case OP_POP_RM:
        case OP_POP_SEG:
            return "pop";
        case OP_PUSHA:
            return "pusha";
        case OP_POPA:
            return "popa";
        case OP_PUSHF:
            return "pushf";
        case OP_POPF:
            return "popf";
        case OP_JCC:
            return "jcc";
        case OP_JMP:
        case OP_JMP_RM:
            return "jmp";
        case OP_JMP_FAR:
        case OP_JMP_FAR_RM:
            return "jmp far";
        case OP_CALL:
        case OP_CALL_RM:
            return "call";
        case OP_CALL_FAR:
        case OP_CALL_FAR_RM:
            return "call far";
        case OP_RET:
            return "ret";
        case OP_RETF:
            return "retf";
        case OP_LOOP:
            // A reg of 3 is told apart; every other value reads "loop", whatever condition it
            // carries.
            return in.reg == 3 ? "jcxz" : "loop";
        case OP_LEAVE:
            return "leave";
        case OP_ENTER:
            return "enter";
        case OP_CBW:
            // One opcode serves both widths, so the operand size in bytes picks the name: 4
            // extends AX into EAX, otherwise AL into AX.
            return in.size == 4 ? "cwde" : "cbw";
        case OP_CWD:
            return in.size == 4 ? "cdq" : "cwd";
        case OP_MOVS:
            return "movs";
        case OP_STOS:
            return "stos";
        case OP_LODS:
            return "lods";
        case OP_CMPS:
            return "cmps";
        case OP_SCAS:
            return "scas";
        case OP_IN:
            return "in";
        case OP_OUT:
            return "out";
        case OP_INT:
            return "int";
        case OP_HLT:
            return "hlt";
        case OP_FLAG:
            return "flag";
        case OP_NOP:
            return "nop";
        case OP_LAHF:
            return "lahf";
        case OP_SAHF:
            return "sahf";
        // An op without a case gives an empty string rather than a failure, so callers must accept
        // an empty name.
        default:
            return "";
    }
}

// Instructions of the 386 that the interpreter does not run, by their first byte.
const char* undecodedName(const uint8_t* code, unsigned length) {
    // Skips operand-size, address-size, repeat and segment-override prefixes to reach the opcode.
    // For the bytes 66 CF the scan stops at index 1 and the result is "iret".
    unsigned at = 0;
    while (at < length &&
           (code[at] == 0x66 || code[at] == 0x67 || code[at] == 0xF2 || code[at] == 0xF3 ||
            code[at] == 0x26 || code[at] == 0x2E || code[at] == 0x36 || code[at] == 0x3E ||
            code[at] == 0x64 || code[at] == 0x65))
        ++at;
    // Covers an empty buffer and one made only of prefixes; without it the switch would read past
    // length.
    if (at >= length) return "";
    switch (code[at]) {
        case 0x27:
            return "daa";
        case 0x2F:
            return "das";
        case 0x37:
            return "aaa";
        case 0x3F:
            return "aas";
        case 0x62:
            return "bound";
        case 0x63:
            return "arpl";
        case 0x6C:
        case 0x6D:
            return "ins";
        case 0x6E:
        case 0x6F:
            return "outs";
        case 0xC4:
            return "les";
        case 0xC5:
            return "lds";
        case 0xCC:
            return "int3";
        case 0xCE:
            return "into";
        case 0xCF:
            return "iret";
        case 0xD4:
            return "aam";
        case 0xD5:
            return "aad";
        case 0xD7:
            return "xlat";
        // F0 is not among the prefixes skipped above, so a locked instruction is reported as
        // "lock" and the opcode after it is not looked at.
        case 0xF0:
            return "lock";
        case 0x0F:
            return "two-byte opcode";
        default:
            // D8 to DF are the coprocessor escapes, eight opcodes under one name.
            return code[at] >= 0xD8 && code[at] <= 0xDF ? "floating point" : "";
    }
}

}  // namespace

// The raw bytes are consulted only when decode refuses them, so a decoded instruction without a
// name still yields an empty string. code must hold at least length readable bytes.
std::string instructionName(const uint8_t* code, unsigned length) {
    Insn insn;
    if (decode(code, length, insn)) return decodedName(insn);
    return undecodedName(code, length);
}

}  // namespace sim::cpu
