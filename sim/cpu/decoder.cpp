/*
 * Turns the bytes at one code address into an Insn record, or refuses them. Bytes come through a
 * Reader, which notes running out instead of ending the parse, so decode() can test that note
 * after the operands are read. decode() first folds the prefixes into sizes, segment and repeat
 * mode, then chooses the operation from the opcode, passing 0F opcodes to twoByte() and
 * register-or-memory operands to modrm(). Reads must follow the instruction's byte order: ModRM,
 * SIB and displacement before an immediate. When decode() returns false the record may be half
 * filled.
 */
#include "sim/cpu/decoder.h"

#include <cstring>

#include "sim/cpu/cpu.h"

namespace sim::cpu {

namespace {

// A cursor over the code bytes. The index at does not pass available, and overrun stays set once
// set, so one test after a series of reads tells whether one of them ran out.
struct Reader {
    const uint8_t* code;
    unsigned available;
    unsigned at = 0;
    bool overrun = false;

    uint8_t byte() {
        // Past the end the result is 0 and at stays put, so the parse can run on to a common
        // check. With available 1, the first call gives code[0] and the second gives 0 with
        // overrun set.
        if (at >= available) {
            overrun = true;
            return 0;
        }
        return code[at++];
    }
    uint32_t bytes(unsigned count) {
        uint32_t value = 0;
        // Lowest byte first: 34 12 with count 2 gives 0x34 | 0x12 << 8 = 0x1234. Widening to
        // uint32_t before the shift keeps a fourth byte of 0x80 or more out of the sign bit of an
        // int.
        for (unsigned i = 0; i < count; ++i) value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    // Through int8_t, so that 0xFE becomes 0xFFFFFFFE, which adds as -2 in 32-bit arithmetic and
    // still does after a cut to 16 bits.
    uint32_t signedByte() { return uint32_t(int32_t(int8_t(byte()))); }
};

// ModRM (and SIB, displacement) into insn.
void modrm(Reader& in, Insn& insn, int segmentOverride) {
    // The byte splits into 2, 3 and 3 bits: 0x46 is mod 1, reg 0, rm 6, which with 16-bit
    // addresses means [bp + signed byte].
    const uint8_t value = in.byte();
    const uint8_t mod = value >> 6;
    insn.reg = (value >> 3) & 7;
    const uint8_t rm = value & 7;
    // A register operand has no address, so this returns before the segment, base and index are
    // touched and no displacement bytes are taken.
    if (mod == 3) {
        insn.isMemory = false;
        insn.rm = rm;
        return;
    }
    insn.isMemory = true;
    uint8_t segment = DS;
    if (!insn.address32) {
        // The fixed register pairs of 16-bit addressing, by rm. With both tables a base is present
        // in each row, so a 16-bit operand without a base has no index either; the handler choice
        // in the interpreter tests for that.
        static constexpr uint8_t BASES[8] = {EBX, EBX, EBP, EBP, ESI, EDI, EBP, EBX};
        static constexpr uint8_t INDEXES[8] = {ESI,         EDI,         ESI,         EDI,
                                               NO_REGISTER, NO_REGISTER, NO_REGISTER, NO_REGISTER};
        insn.base = BASES[rm];
        insn.index = INDEXES[rm];
        // The slot that would be [bp] without a displacement means a bare 16-bit address instead.
        // A real [bp] is therefore encoded as mod 1 with a displacement byte of 0.
        if (mod == 0 && rm == 6) {
            insn.base = NO_REGISTER;
            insn.displacement = in.bytes(2);
        } else if (mod == 1) {
            insn.displacement = in.signedByte();
        } else if (mod == 2) {
            insn.displacement = in.bytes(2);
        }
        // Addresses based on BP default to the stack segment. The bare address above has had its
        // base cleared by now, so it keeps DS.
        if (insn.base == EBP) segment = SS;
    } else {
        // In 32-bit addressing rm 4 does not name ESP but announces a SIB byte, which holds scale,
        // index and base.
        if (rm == 4) {
            const uint8_t sib = in.byte();
            insn.scale = sib >> 6;
            insn.index = (sib >> 3) & 7;
            // ESP cannot be an index; its number in this field means there is none.
            if (insn.index == ESP) insn.index = NO_REGISTER;
            insn.base = sib & 7;
            // As with rm 5 below, the EBP slot with mod 0 stands for a 32-bit displacement and no
            // base. An index may still be present.
            if (insn.base == EBP && mod == 0) {
                insn.base = NO_REGISTER;
                insn.displacement = in.bytes(4);
            }
        } else if (mod == 0 && rm == 5) {
            insn.base = NO_REGISTER;
            insn.displacement = in.bytes(4);
        } else {
            insn.base = rm;
        }
        // Read after the SIB byte because the displacement follows it in the code. Mod 0 has had
        // its displacement, if it has one, read above.
        if (mod == 1) insn.displacement = in.signedByte();
        if (mod == 2) insn.displacement = in.bytes(4);
        if (insn.base == EBP || insn.base == ESP) segment = SS;
    }
    // A prefix wins over the default worked out from the base register.
    insn.segment = segmentOverride >= 0 ? uint8_t(segmentOverride) : segment;
}

// The 0F opcodes of the subset.
bool twoByte(Reader& in, Insn& insn, uint8_t v, int segmentOverride) {
    const uint8_t second = in.byte();
    if (second >= 0x80 && second < 0x90) {
        insn.op = OP_JCC;
        insn.reg = second & 15;
        // The offset is v bytes long, unlike the single byte of the 70 to 7F jumps, and is counted
        // from the end of the instruction.
        insn.imm = in.bytes(v);
        return true;
    }
    if (second >= 0x90 && second < 0xA0) {
        insn.op = OP_SETCC;
        insn.size = 1;
        modrm(in, insn, segmentOverride);
        // The condition is stored after modrm(), which writes its own reg field and would
        // overwrite it.
        insn.reg = second & 15;
        return true;
    }
    switch (second) {
        case 0xA0:
        case 0xA8:
            insn.op = OP_PUSH_SEG;
            insn.reg = second == 0xA0 ? FS : GS;
            return true;
        case 0xA1:
        case 0xA9:
            insn.op = OP_POP_SEG;
            insn.reg = second == 0xA1 ? FS : GS;
            return true;
        case 0xAF:
            insn.op = OP_IMUL_R_RM;
            modrm(in, insn, segmentOverride);
            return true;
        case 0xB6:
        case 0xB7:
        case 0xBE:
        case 0xBF:
            // B6 and B7 extend with zeros, BE and BF with the sign. The low opcode bit gives the
            // source width, kept in size2, while size stays the width of the destination: 0F BE
            // reads one byte.
            insn.op = second < 0xB8 ? OP_MOVZX : OP_MOVSX;
            insn.size2 = (second & 1) ? 2 : 1;
            modrm(in, insn, segmentOverride);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool decode(const uint8_t* code, unsigned available, Insn& insn) {
    // Clears what an earlier decode left, so the branches below rely on the defaults: a register
    // operand, no base or index, and zero immediates.
    insn = Insn{};
    Reader in{code, available};
    bool operand32 = false;
    // A negative value means no segment prefix was seen, which is what modrm() tests for.
    int segmentOverride = -1;
    uint8_t opcode = 0;
    // In the switch, continue goes back for another prefix, while the default case leaves the
    // switch and then the loop with the opcode in hand. Where two prefixes set the same thing, the
    // later one wins.
    for (;;) {
        opcode = in.byte();
        // Without this test the 0 returned at the end of the bytes would be taken for opcode 00.
        if (in.overrun) return false;
        switch (opcode) {
            case 0x66:
                operand32 = true;
                continue;
            case 0x67:
                insn.address32 = true;
                continue;
            case 0xF3:
                insn.rep = REP_E;
                continue;
            case 0xF2:
                insn.rep = REP_NE;
                continue;
            case 0x26:
                segmentOverride = ES;
                continue;
            case 0x2E:
                segmentOverride = CS;
                continue;
            case 0x36:
                segmentOverride = SS;
                continue;
            case 0x3E:
                segmentOverride = DS;
                continue;
            case 0x64:
                segmentOverride = FS;
                continue;
            case 0x65:
                segmentOverride = GS;
                continue;
            default:
                break;
        }
        break;
    }
    const uint8_t v = operand32 ? 4 : 2;  // the size of Ev
    insn.size = v;
    // Needed by instructions that have no ModRM byte but still read memory, such as the string
    // operations and A0 to A3.
    if (segmentOverride >= 0) insn.segment = uint8_t(segmentOverride);
    auto rmForm = [&]() { modrm(in, insn, segmentOverride); };
    auto immediate = [&](uint8_t size) { return in.bytes(size); };

    if (opcode == 0x0F) {
        if (!twoByte(in, insn, v, segmentOverride)) return false;
    } else if (opcode < 0x40 && (opcode & 7) < 6) {
        // Bits 3 to 5 are the operation and the low three bits the operand form. 0x2B gives aluOp
        // 5 (subtract) and form 3: register from register or memory, at full operand size.
        insn.aluOp = opcode >> 3;
        const uint8_t form = opcode & 7;
        insn.size = (form & 1) ? v : 1;
        switch (form) {
            case 0:
            case 1:
                insn.op = OP_ALU_RM_R;
                rmForm();
                break;
            case 2:
            case 3:
                insn.op = OP_ALU_R_RM;
                rmForm();
                break;
            default:
                insn.op = OP_ALU_RM_IMM;
                // Forms 4 and 5 work on AL or eAX with an immediate. Naming EAX as a register
                // operand lets them share the handlers of the 80 to 83 group.
                insn.isMemory = false;
                insn.rm = EAX;
                insn.imm = immediate(insn.size);
                break;
        }
    } else if (opcode < 0x40) {
        // 06 07 0E 16 17 1E 1F: push and pop of ES CS SS DS; prefixes were taken above.
        static constexpr int8_t SEGMENTS[8] = {ES, CS, SS, DS};
        // The quotient by 8 numbers the segment register. Values above 3 are 27, 2F, 37 and 3F,
        // which are refused.
        const uint8_t which = opcode >> 3;
        if (which > 3 || ((opcode & 7) == 7 && which == 1)) return false;
        insn.op = (opcode & 7) == 6 ? OP_PUSH_SEG : OP_POP_SEG;
        insn.reg = uint8_t(SEGMENTS[which]);
    } else if (opcode < 0x50) {
        insn.op = opcode < 0x48 ? OP_INC_RM : OP_DEC_RM;
        insn.rm = opcode & 7;
    } else if (opcode < 0x58) {
        insn.op = OP_PUSH_RM;
        insn.rm = opcode & 7;
    } else if (opcode < 0x60) {
        insn.op = OP_POP_RM;
        insn.rm = opcode & 7;
    } else if (opcode >= 0x70 && opcode < 0x80) {
        insn.op = OP_JCC;
        insn.reg = opcode & 15;
        insn.imm = in.signedByte();
    } else if (opcode >= 0x91 && opcode < 0x98) {
        // 0x90 would be an exchange of eAX with itself; it is left to the switch below, which
        // makes it a NOP.
        insn.op = OP_XCHG_RM_R;
        insn.rm = opcode & 7;
        insn.reg = EAX;
    } else if (opcode >= 0xB0 && opcode < 0xB8) {
        insn.op = OP_MOV_RM_IMM;
        insn.size = 1;
        insn.rm = opcode & 7;
        insn.imm = immediate(1);
    } else if (opcode >= 0xB8 && opcode < 0xC0) {
        insn.op = OP_MOV_RM_IMM;
        insn.rm = opcode & 7;
        insn.imm = immediate(v);
    } else {
        switch (opcode) {
            case 0x60:
                insn.op = OP_PUSHA;
                break;
            case 0x61:
                insn.op = OP_POPA;
                break;
            case 0x68:
                insn.op = OP_PUSH_IMM;
                insn.imm = immediate(v);
                break;
            case 0x6A:
                insn.op = OP_PUSH_IMM;
                // The byte is sign-extended but the push is still v bytes wide: 6A FF pushes FFFF
                // at the 16-bit size.
                insn.imm = in.signedByte();
                break;
            case 0x69:
                insn.op = OP_IMUL_R_RM_IMM;
                // The operand comes first because the immediate lies behind its displacement; the
                // other way round would swap their bytes.
                rmForm();
                insn.imm = immediate(v);
                break;
            case 0x6B:
                insn.op = OP_IMUL_R_RM_IMM;
                rmForm();
                insn.imm = in.signedByte();
                break;
            case 0x80:
            case 0x81:
            case 0x83:
                insn.op = OP_ALU_RM_IMM;
                insn.size = opcode == 0x80 ? 1 : v;
                rmForm();
                // In this group the reg field selects the operation instead of a register.
                insn.aluOp = insn.reg;
                // 83 has a one-byte immediate for a wide operand. In 83 C0 FF it becomes
                // 0xFFFFFFFF, and the interpreter masks it to FFFF for a 16-bit add.
                insn.imm = opcode == 0x83 ? in.signedByte() : immediate(insn.size);
                break;
            case 0x84:
            case 0x85:
                insn.op = OP_TEST_RM_R;
                insn.size = opcode == 0x84 ? 1 : v;
                rmForm();
                break;
            case 0x86:
            case 0x87:
                insn.op = OP_XCHG_RM_R;
                insn.size = opcode == 0x86 ? 1 : v;
                rmForm();
                break;
            case 0x88:
            case 0x89:
                insn.op = OP_MOV_RM_R;
                insn.size = opcode == 0x88 ? 1 : v;
                rmForm();
                break;
            case 0x8A:
            case 0x8B:
                insn.op = OP_MOV_R_RM;
                insn.size = opcode == 0x8A ? 1 : v;
                rmForm();
                break;
            case 0x8C:
                insn.op = OP_MOV_RM_SEG;
                rmForm();
                // To memory a segment register is stored as two bytes whatever the operand size;
                // to a register the operand size holds.
                if (insn.isMemory) insn.size = 2;
                if (insn.reg > GS) return false;
                break;
            case 0x8D:
                insn.op = OP_LEA;
                rmForm();
                if (!insn.isMemory) return false;
                break;
            case 0x8E:
                insn.op = OP_MOV_SEG_RM;
                insn.size = 2;
                rmForm();
                // CS changes through far jumps, calls and returns, so a move into it is refused,
                // as are numbers beyond GS.
                if (insn.reg > GS || insn.reg == CS) return false;
                break;
            case 0x8F:
                insn.op = OP_POP_RM;
                rmForm();
                if (insn.reg != 0) return false;
                break;
            case 0x90:
                insn.op = OP_NOP;
                break;
            case 0x98:
                insn.op = OP_CBW;
                break;
            case 0x99:
                insn.op = OP_CWD;
                break;
            case 0x9A:
                insn.op = OP_CALL_FAR;
                insn.imm = immediate(v);
                // The segment follows the offset: 9A 34 12 00 20 gives imm 0x1234 and imm2 0x2000.
                insn.imm2 = uint16_t(immediate(2));
                break;
            case 0x9C:
                insn.op = OP_PUSHF;
                break;
            case 0x9D:
                insn.op = OP_POPF;
                break;
            case 0x9E:
                insn.op = OP_SAHF;
                break;
            case 0x9F:
                insn.op = OP_LAHF;
                break;
            case 0xA0:
            case 0xA1:
            case 0xA2:
            case 0xA3:
                insn.op = opcode < 0xA2 ? OP_MOV_R_RM : OP_MOV_RM_R;
                insn.size = (opcode & 1) ? v : 1;
                insn.isMemory = true;
                insn.reg = EAX;
                // The address stands directly in the code without a ModRM byte. Its length follows
                // the address size, not the operand size, and base and index keep their defaults
                // of none.
                insn.displacement = immediate(insn.address32 ? 4 : 2);
                break;
            case 0xA4:
            case 0xA5:
                insn.op = OP_MOVS;
                insn.size = opcode == 0xA4 ? 1 : v;
                break;
            case 0xA6:
            case 0xA7:
                insn.op = OP_CMPS;
                insn.size = opcode == 0xA6 ? 1 : v;
                break;
            case 0xA8:
            case 0xA9:
                insn.op = OP_TEST_RM_IMM;
                insn.size = opcode == 0xA8 ? 1 : v;
                insn.rm = EAX;
                insn.imm = immediate(insn.size);
                break;
            case 0xAA:
            case 0xAB:
                insn.op = OP_STOS;
                insn.size = opcode == 0xAA ? 1 : v;
                break;
            case 0xAC:
            case 0xAD:
                insn.op = OP_LODS;
                insn.size = opcode == 0xAC ? 1 : v;
                break;
            case 0xAE:
            case 0xAF:
                insn.op = OP_SCAS;
                insn.size = opcode == 0xAE ? 1 : v;
                break;
            case 0xC0:
            case 0xC1:
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3:
                insn.op = OP_SHIFT_RM;
                insn.size = (opcode & 1) ? v : 1;
                rmForm();
                insn.aluOp = insn.reg;
                insn.size2 = opcode >= 0xD2;  // the count in CL
                // C0 and C1 carry a count byte, read after the operand. The others store 1, which
                // the interpreter ignores when size2 says the count is in CL.
                insn.imm = opcode < 0xD0 ? immediate(1) : 1;
                break;
            case 0xC2:
                insn.op = OP_RET;
                insn.imm = immediate(2);
                break;
            case 0xC3:
                insn.op = OP_RET;
                break;
            case 0xC6:
            case 0xC7:
                insn.op = OP_MOV_RM_IMM;
                insn.size = opcode == 0xC6 ? 1 : v;
                rmForm();
                if (insn.reg != 0) return false;
                insn.imm = immediate(insn.size);
                break;
            case 0xC8:
                insn.op = OP_ENTER;
                insn.imm = immediate(2);
                insn.imm2 = uint16_t(immediate(1));
                break;
            case 0xC9:
                insn.op = OP_LEAVE;
                break;
            case 0xCA:
                insn.op = OP_RETF;
                insn.imm = immediate(2);
                break;
            case 0xCB:
                insn.op = OP_RETF;
                break;
            case 0xCD:
                insn.op = OP_INT;
                insn.imm = immediate(1);
                break;
            case 0xE0:
            case 0xE1:
            case 0xE2:
            case 0xE3:
                insn.op = OP_LOOP;
                insn.reg = opcode & 3;
                insn.imm = in.signedByte();
                break;
            case 0xE4:
            case 0xE5:
            case 0xE6:
            case 0xE7:
            case 0xEC:
            case 0xED:
            case 0xEE:
            case 0xEF:
                // Bit 1 of the opcode tells OUT from IN, bit 0 the width, and EC upwards take the
                // port from DX. E6 is thus a one-byte OUT to the port in the next byte.
                insn.op = (opcode & 2) ? OP_OUT : OP_IN;
                insn.size = (opcode & 1) ? v : 1;
                insn.reg = opcode >= 0xEC;
                if (opcode < 0xEC) insn.imm = immediate(1);
                break;
            case 0xE8:
                insn.op = OP_CALL;
                insn.imm = immediate(v);
                break;
            case 0xE9:
                insn.op = OP_JMP;
                insn.imm = immediate(v);
                break;
            case 0xEA:
                insn.op = OP_JMP_FAR;
                insn.imm = immediate(v);
                insn.imm2 = uint16_t(immediate(2));
                break;
            case 0xEB:
                insn.op = OP_JMP;
                insn.imm = in.signedByte();
                break;
            case 0xF4:
                insn.op = OP_HLT;
                break;
            case 0xF5:
                insn.op = OP_FLAG;
                insn.reg = 6;
                break;
            case 0xF6:
            case 0xF7: {
                insn.size = opcode == 0xF6 ? 1 : v;
                rmForm();
                static constexpr Op GROUP3[8] = {OP_TEST_RM_IMM, OP_INVALID, OP_NOT_RM,
                                                 OP_NEG_RM,      OP_MUL_RM,  OP_IMUL1_RM,
                                                 OP_DIV_RM,      OP_IDIV_RM};
                // The operation has to be known before going on, since of these eight only TEST
                // has an immediate. Reg value 1 yields OP_INVALID, refused at the end.
                insn.op = GROUP3[insn.reg];
                if (insn.op == OP_TEST_RM_IMM) insn.imm = immediate(insn.size);
                break;
            }
            case 0xF8:
            case 0xF9:
            case 0xFA:
            case 0xFB:
            case 0xFC:
            case 0xFD:
                insn.op = OP_FLAG;
                insn.reg = opcode - 0xF8;
                break;
            case 0xFE:
            case 0xFF: {
                insn.size = opcode == 0xFE ? 1 : v;
                rmForm();
                static constexpr Op GROUP5[8] = {OP_INC_RM,      OP_DEC_RM, OP_CALL_RM,
                                                 OP_CALL_FAR_RM, OP_JMP_RM, OP_JMP_FAR_RM,
                                                 OP_PUSH_RM,     OP_INVALID};
                insn.op = GROUP5[insn.reg];
                if (opcode == 0xFE && insn.reg > 1) return false;
                // A far target is an offset and a segment read from memory, so a register operand
                // cannot supply it.
                if ((insn.op == OP_CALL_FAR_RM || insn.op == OP_JMP_FAR_RM) && !insn.isMemory)
                    return false;
                break;
            }
            default:
                return false;
        }
    }
    // The common check for operands that ran out of bytes and for the empty group entries.
    if (in.overrun || insn.op == OP_INVALID) return false;
    // Prefixes are included, so adding length to the instruction's address gives the one after it.
    insn.length = uint8_t(in.at);
    return true;
}

}  // namespace sim::cpu
