// One instruction at a time on the bench's interpreter and on Unicorn, from the same random
// registers, flags and memory: every instruction form the two images contain (read from their
// ELF files with objdump), each with edge values in its registers (carries, signed overflow,
// shift counts 0, 1 and 31, zero and overflowing divisors) and its shift immediates varied.
// Registers, flags and memory must agree, except the flags and results the architecture leaves
// undefined for that instruction (kUndefined below).
//
// Cases the two engines may rightly differ on are left out, each counted: an access past
// offset FFFF (a fault on a 386; the interpreter wraps within the segment and reports it,
// Unicorn checks no limit) and an address outside the memory mapped here.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/cpu/cpu.h"

namespace {

using sim::cpu::CpuState;
using sim::cpu::Stop;

constexpr uint32_t MEMORY_BYTES = 0x30000;
constexpr uint16_t CODE_SEGMENT = 0x2000;   // code at 2000:IP, IP below FFE0
constexpr uint16_t SEGMENT_LIMIT = 0x2000;  // data segments below 2000h: linear below 30000h
constexpr size_t RUN_LIMIT = 200;           // instructions, rep iterations included

// ---- The forms the images use ---------------------------------------------------------

struct Instruction {
    std::vector<uint8_t> bytes;
    std::string text;  // objdump's
};

bool isPrefix(uint8_t b) {
    return b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || b == 0x26 || b == 0x2E ||
           b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65;
}

bool hasModrm(const uint8_t* op) {
    const uint8_t b = op[0];
    if (b == 0x0F) {
        const uint8_t c = op[1];
        return !(c >= 0x80 && c <= 0x8F) && c != 0xA0 && c != 0xA1 && c != 0xA8 && c != 0xA9 &&
               !(c >= 0xC8 && c <= 0xCF);
    }
    return (b < 0x40 && (b & 7) < 4) || b == 0x62 || b == 0x63 || b == 0x69 || b == 0x6B ||
           (b >= 0x80 && b <= 0x8F) || b == 0xC0 || b == 0xC1 || (b >= 0xC4 && b <= 0xC7) ||
           (b >= 0xD0 && b <= 0xD3) || b == 0xF6 || b == 0xF7 || b == 0xFE || b == 0xFF;
}

bool hasGroupReg(const uint8_t* op) {
    const uint8_t b = op[0];
    if (b == 0x0F) return op[1] == 0xBA;
    return (b >= 0x80 && b <= 0x83) || b == 0xC0 || b == 0xC1 || (b >= 0xD0 && b <= 0xD3) ||
           b == 0xF6 || b == 0xF7 || b == 0xFE || b == 0xFF || b == 0x8F || b == 0xC6 || b == 0xC7;
}

// A form: the operand- and address-size and rep prefixes, the opcode, the /reg of a group
// opcode and whether the operand is a register or memory.
std::string formOf(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    std::set<uint8_t> prefixes;
    while (i < bytes.size() && isPrefix(bytes[i])) {
        if (bytes[i] == 0x66 || bytes[i] == 0x67 || bytes[i] == 0xF2 || bytes[i] == 0xF3)
            prefixes.insert(bytes[i]);
        ++i;
    }
    std::string form;
    char text[8];
    for (uint8_t p : prefixes) {
        std::snprintf(text, sizeof text, "%02X ", p);
        form += text;
    }
    if (i >= bytes.size()) return form;
    const uint8_t* op = &bytes[i];
    const size_t opLength = op[0] == 0x0F && i + 1 < bytes.size() ? 2 : 1;
    for (size_t k = 0; k < opLength; ++k) {
        std::snprintf(text, sizeof text, "%02X", op[k]);
        form += text;
    }
    if (i + opLength < bytes.size() && hasModrm(op)) {
        const uint8_t modrm = bytes[i + opLength];
        if (hasGroupReg(op)) form += " /" + std::to_string((modrm >> 3) & 7);
        form += (modrm >> 6) == 3 ? " r" : " m";
    }
    return form;
}

// Up to `examples` distinct instructions of each form, from the code after the entry table.
std::map<std::string, std::vector<Instruction>> imageForms(size_t examples, std::string& error) {
    std::map<std::string, std::vector<Instruction>> forms;
    for (const char* elf : {VGACELL_IMAGE_ELF, VGACELL_CLANG_IMAGE_ELF}) {
        if (*elf == 0) continue;
        const std::string command =
            std::string(VGACELL_OBJDUMP) + " -d -m i8086 --insn-width=15 " + elf + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            error = "cannot run " + command;
            return {};
        }
        char line[512];
        bool inCode = false;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (std::strstr(line, "<vgacellThunk_") != nullptr) inCode = true;
            // "  addr:<tab>bytes, space-separated, padded<tab>mnemonic operands"
            char* tab = std::strchr(line, '\t');
            const char* colon = std::strchr(line, ':');
            if (!inCode || tab == nullptr || colon == nullptr || colon > tab) continue;
            Instruction instruction;
            const char* cursor = tab + 1;
            while (std::isxdigit(uint8_t(cursor[0])) && std::isxdigit(uint8_t(cursor[1])) &&
                   cursor[2] == ' ') {
                instruction.bytes.push_back(
                    uint8_t(std::stoi(std::string(cursor, 2), nullptr, 16)));
                cursor += 3;
            }
            if (instruction.bytes.empty()) continue;
            const char* text = std::strchr(cursor, '\t');
            instruction.text = text == nullptr ? "" : text + 1;
            if (!instruction.text.empty() && instruction.text.back() == '\n')
                instruction.text.pop_back();
            std::vector<Instruction>& list = forms[formOf(instruction.bytes)];
            bool seen = false;
            for (const Instruction& other : list) seen = seen || other.bytes == instruction.bytes;
            if (!seen && list.size() < examples) list.push_back(instruction);
        }
        if (::pclose(pipe) != 0) {
            error = command + " failed";
            return {};
        }
    }
    if (forms.empty()) error = "objdump listed no instructions";
    return forms;
}

// ---- What the architecture leaves undefined --------------------------------------------
// From the flag definitions of each instruction in the Intel and AMD manuals (the two agree on
// which flags are undefined; they differ in what a CPU leaves in them).

constexpr uint32_t CF = sim::cpu::FLAG_CARRY, PF = sim::cpu::FLAG_PARITY,
                   AF = sim::cpu::FLAG_ADJUST, ZF = sim::cpu::FLAG_ZERO, SF = sim::cpu::FLAG_SIGN,
                   OF = sim::cpu::FLAG_OVERFLOW;

struct Undefined {
    uint32_t flags = 0;
    bool result = false;  // the destination too
};

struct Decoded {
    size_t opcodeAt = 0;
    uint8_t op[2] = {};
    uint8_t reg = 0;  // ModRM's reg field
    bool operand32 = false;
    unsigned operandBits = 16;
};

Decoded decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    size_t i = 0;
    while (i < bytes.size() && isPrefix(bytes[i])) {
        if (bytes[i] == 0x66) d.operand32 = true;
        ++i;
    }
    d.opcodeAt = i;
    d.op[0] = bytes[i];
    if (bytes[i] == 0x0F && i + 1 < bytes.size()) d.op[1] = bytes[i + 1];
    const size_t modrmAt = i + (d.op[0] == 0x0F ? 2 : 1);
    if (modrmAt < bytes.size()) d.reg = (bytes[modrmAt] >> 3) & 7;
    const bool byteOperand = d.op[0] != 0x0F && (d.op[0] & 1) == 0;
    d.operandBits = byteOperand ? 8 : d.operand32 ? 32 : 16;
    return d;
}

// The shift or rotate count an instruction will use (masked to 5 bits), or -1 if not one.
int shiftCount(const Decoded& d, const std::vector<uint8_t>& bytes, const CpuState& s) {
    switch (d.op[0]) {
        case 0xC0:
        case 0xC1:
            return bytes.back() & 31;
        case 0xD0:
        case 0xD1:
            return 1;
        case 0xD2:
        case 0xD3:
            return s.reg[sim::cpu::ECX] & 31;
        case 0x0F:
            if (d.op[1] == 0xA4 || d.op[1] == 0xAC) return bytes.back() & 31;
            if (d.op[1] == 0xA5 || d.op[1] == 0xAD) return s.reg[sim::cpu::ECX] & 31;
            return -1;
        default:
            return -1;
    }
}

Undefined undefinedFor(const std::vector<uint8_t>& bytes, const CpuState& before) {
    const Decoded d = decode(bytes);
    const uint8_t b = d.op[0];
    Undefined u;
    if (b == 0x0F) {
        const uint8_t c = d.op[1];
        if (c == 0xAF) u.flags = SF | ZF | AF | PF;                         // IMUL r, r/m
        if (c == 0xA3 || c == 0xAB || c == 0xB3 || c == 0xBB || c == 0xBA)  // BT, BTS, BTR, BTC
            u.flags = OF | SF | AF | PF;
        if (c == 0xBC || c == 0xBD) u.flags = CF | OF | SF | AF | PF;  // BSF, BSR (ZF defined)
        if (c == 0xA4 || c == 0xA5 || c == 0xAC || c == 0xAD) {        // SHLD, SHRD
            const int count = shiftCount(d, bytes, before);
            if (count > 0) u.flags = AF | (count > 1 ? OF : 0);
            if (count > int(d.operand32 ? 32 : 16)) u = {CF | OF | SF | ZF | AF | PF, true};
        }
        return u;
    }
    if (b == 0x69 || b == 0x6B) u.flags = SF | ZF | AF | PF;  // IMUL r, r/m, imm
    const bool logic = (b >= 0x08 && b <= 0x0D) || (b >= 0x20 && b <= 0x25) ||
                       (b >= 0x30 && b <= 0x35) || b == 0x84 || b == 0x85 || b == 0xA8 ||
                       b == 0xA9 ||
                       ((b >= 0x80 && b <= 0x83) && (d.reg == 1 || d.reg == 4 || d.reg == 6));
    if (logic) u.flags = AF;
    if ((b == 0xF6 || b == 0xF7) && d.reg <= 1) u.flags = AF;  // TEST
    if ((b == 0xF6 || b == 0xF7) && (d.reg == 4 || d.reg == 5)) u.flags = SF | ZF | AF | PF;  // MUL
    if ((b == 0xF6 || b == 0xF7) && d.reg >= 6) u.flags = CF | OF | SF | ZF | AF | PF;        // DIV
    if (b >= 0xC0 && b <= 0xD3 && (b <= 0xC1 || b >= 0xD0)) {
        const int count = shiftCount(d, bytes, before);
        if (count == 0) return u;  // nothing changes
        if (d.reg <= 3) {          // ROL ROR RCL RCR: only CF and OF, OF for a count of 1
            if (count != 1) u.flags = OF;
        } else {  // SHL SHR SAL SAR
            u.flags = AF | (count != 1 ? OF : 0);
            if (d.reg != 7 && count >= int(d.operandBits)) u.flags |= CF;
        }
    }
    return u;
}

// ---- The two engines on one memory image -----------------------------------------------

struct Machine {
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_BYTES);
    std::vector<std::array<uint32_t, 3>> portWrites;  // port, size, value
    bool pastEnd = false;
};

uint32_t portValue(uint16_t port, unsigned size) {
    return (uint32_t(port) * 0x9E3779B1u >> 7) & (size == 1 ? 0xFF : size == 2 ? 0xFFFF : ~0u);
}

class TestBus : public sim::cpu::Bus {
   public:
    explicit TestBus(Machine& machine) : machine_(machine) { ram = machine.memory.data(); }
    uint8_t read(uint32_t linear) override {
        return linear < MEMORY_BYTES ? machine_.memory[linear] : 0xFF;
    }
    void write(uint32_t linear, uint8_t value) override {
        if (linear < MEMORY_BYTES) machine_.memory[linear] = value;
    }
    void pastSegmentEnd(uint16_t, uint32_t, unsigned, bool) override { machine_.pastEnd = true; }
    uint32_t portIn(uint16_t port, unsigned size) override { return portValue(port, size); }
    void portOut(uint16_t port, unsigned size, uint32_t value) override {
        machine_.portWrites.push_back({port, size, value});
    }

   private:
    Machine& machine_;
};

// clang-format off
#define VGACELL_DIFF_FUNCTIONS(X) \
    X(uc_open) X(uc_close) X(uc_strerror) X(uc_mem_map_ptr) X(uc_hook_add) X(uc_emu_start) \
    X(uc_emu_stop) X(uc_reg_read) X(uc_reg_write) X(uc_ctl)
// clang-format on

struct Unicorn {
#define VGACELL_DIFF_POINTER(name) decltype(&::name) name = nullptr;
    VGACELL_DIFF_FUNCTIONS(VGACELL_DIFF_POINTER)
#undef VGACELL_DIFF_POINTER
    bool load(std::string& why) {
        void* library = dlopen(VGACELL_UNICORN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            why = dlerror();
            return false;
        }
#define VGACELL_DIFF_RESOLVE(name)                                     \
    name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (name == nullptr) {                                             \
        why = #name " missing";                                        \
        return false;                                                  \
    }
        VGACELL_DIFF_FUNCTIONS(VGACELL_DIFF_RESOLVE)
#undef VGACELL_DIFF_RESOLVE
        return true;
    }
};

const int UNICORN_REGISTERS[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                  UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
const int UNICORN_SEGMENTS[6] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS,
                                 UC_X86_REG_DS, UC_X86_REG_FS, UC_X86_REG_GS};

struct UnicornRun {
    Unicorn& uc;
    Machine& machine;
    int interrupt = -1;
};

uint32_t unicornIn(uc_engine*, uint32_t port, int size, void*) {
    return portValue(uint16_t(port), unsigned(size));
}
void unicornOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    static_cast<UnicornRun*>(user)->machine.portWrites.push_back({port, uint32_t(size), value});
}
void unicornInterrupt(uc_engine* engine, uint32_t number, void* user) {
    UnicornRun& run = *static_cast<UnicornRun*>(user);
    run.interrupt = int(number);
    run.uc.uc_emu_stop(engine);
}

struct Outcome {
    CpuState state;
    bool divideError = false;
    int interrupt = -1;
    bool outsideMemory = false;
    std::string problem;  // an engine's refusal, as it said it
};

// One engine for many cases, on the machine's memory: its translations of the code are dropped
// before each case, since the bytes change under it, and the engine is made again after an
// interrupt (Unicorn 2.0.1 leaves it half delivered: the next divide error would come as a
// double fault).
class UnicornCpu {
   public:
    UnicornCpu(Unicorn& uc, Machine& machine) : uc_(uc), machine_(machine), run_{uc, machine} {
        open();
    }
    ~UnicornCpu() { close(); }
    bool ready() const { return engine_ != nullptr; }

    Outcome run(const CpuState& start, uint64_t next) {
        Outcome out;
        run_.interrupt = -1;
        const uint64_t at = uint64_t(start.seg[sim::cpu::CS]) * 16 + (start.eip & 0xFFFF);
        // Where it starts and where it goes (a translation left there by an earlier case is
        // stale); a flush of every translation costs more than the case.
        uc_.uc_ctl(engine_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), at, at + 32);
        uc_.uc_ctl(engine_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), next, next + 32);
        for (int r = 0; r < 8; ++r) uc_.uc_reg_write(engine_, UNICORN_REGISTERS[r], &start.reg[r]);
        for (int s = 0; s < 6; ++s) uc_.uc_reg_write(engine_, UNICORN_SEGMENTS[s], &start.seg[s]);
        uc_.uc_reg_write(engine_, UC_X86_REG_EIP, &start.eip);
        uc_.uc_reg_write(engine_, UC_X86_REG_EFLAGS, &start.eflags);
        // Until the HLT where the instruction goes (the caller puts one there): a count of one
        // instruction would end it before the interrupt of a divide error, and a rep form
        // runs to its end, as the interpreter runs it. The limit stops it where it went
        // elsewhere than the interpreter.
        const uc_err status = uc_.uc_emu_start(engine_, at, 0, 0, RUN_LIMIT);
        for (int r = 0; r < 8; ++r)
            uc_.uc_reg_read(engine_, UNICORN_REGISTERS[r], &out.state.reg[r]);
        for (int s = 0; s < 6; ++s)
            uc_.uc_reg_read(engine_, UNICORN_SEGMENTS[s], &out.state.seg[s]);
        uc_.uc_reg_read(engine_, UC_X86_REG_EIP, &out.state.eip);
        uc_.uc_reg_read(engine_, UC_X86_REG_EFLAGS, &out.state.eflags);
        if (run_.interrupt == 0)
            out.divideError = true;
        else
            out.interrupt = run_.interrupt;
        // Before the HLT it stopped at, unless the instruction was that HLT.
        if (run_.interrupt < 0 && machine_.memory[at] != 0xF4)
            out.state.eip = (out.state.eip - 1) & 0xFFFF;
        if (run_.interrupt >= 0) {
            close();
            open();
        }
        if (status == UC_ERR_READ_UNMAPPED || status == UC_ERR_WRITE_UNMAPPED ||
            status == UC_ERR_FETCH_UNMAPPED)
            out.outsideMemory = true;
        else if (status != UC_ERR_OK)
            out.problem = uc_.uc_strerror(status);
        return out;
    }

   private:
    void open() {
        if (uc_.uc_open(UC_ARCH_X86, UC_MODE_16, &engine_) != UC_ERR_OK) {
            engine_ = nullptr;
            return;
        }
        uc_.uc_mem_map_ptr(engine_, 0, MEMORY_BYTES, UC_PROT_ALL, machine_.memory.data());
        uc_hook hook;
        uc_.uc_hook_add(engine_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(unicornIn), &run_, 1,
                        0, UC_X86_INS_IN);
        uc_.uc_hook_add(engine_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(unicornOut), &run_, 1,
                        0, UC_X86_INS_OUT);
        uc_.uc_hook_add(engine_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(unicornInterrupt),
                        &run_, 1, 0);
    }
    void close() {
        if (engine_ != nullptr) uc_.uc_close(engine_);
        engine_ = nullptr;
    }

    Unicorn& uc_;
    Machine& machine_;
    UnicornRun run_;
    uc_engine* engine_ = nullptr;
};

Outcome runInterpreter(Machine& machine, const CpuState& start, const Instruction& instruction) {
    Outcome out;
    TestBus bus(machine);
    const uint32_t at = uint32_t(start.seg[sim::cpu::CS]) * 16 + (start.eip & 0xFFFF);
    sim::cpu::Interpreter cpu(bus, at, at + uint32_t(instruction.bytes.size()));
    cpu.state = start;
    const Stop stop = cpu.step();
    out.state = cpu.state;
    switch (stop) {
        case Stop::NONE:
            break;
        case Stop::DIVIDE_ERROR:
            out.divideError = true;
            break;
        case Stop::INTERRUPT:
            out.interrupt = cpu.report().interrupt;
            break;
        case Stop::HALT:
            break;
        default:
            out.problem = cpu.report().text;
    }
    return out;
}

// ---- Random states with edge values ----------------------------------------------------

const uint32_t EDGE_VALUES[] = {0,          1,          2,          31,         0x7F,
                                0x80,       0xFF,       0x100,      0x7FFF,     0x8000,
                                0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                0xFFFFFFFE, 0x00008001, 0x0000FFFE, 0x00000020, 0x00000010};

uint32_t randomValue(std::mt19937& random) {
    switch (random() % 4) {
        case 0:
            return EDGE_VALUES[random() % std::size(EDGE_VALUES)];
        case 1:
            return random() & 0xFFFF;
        case 2:
            return random() & 0x3F;
        default:
            return random();
    }
}

CpuState randomState(std::mt19937& random, size_t length) {
    CpuState s;
    for (uint32_t& r : s.reg) r = randomValue(random);
    // Stacks away from offset 0 and FFFF most of the time, so that pushes and pops land.
    if (random() % 4 != 0) s.reg[sim::cpu::ESP] = 0x100 + random() % 0xFE00;
    for (uint16_t& segment : s.seg) segment = uint16_t(random() % SEGMENT_LIMIT);
    s.seg[sim::cpu::CS] = CODE_SEGMENT;
    s.eip = uint32_t(random() % (0xFFE0 - length));
    s.eflags = 0x0002 | (random() & (sim::cpu::FLAGS_ARITHMETIC | sim::cpu::FLAG_DIRECTION));
    return s;
}

bool isRepeated(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        if (b == 0xF2 || b == 0xF3) return true;
        if (!isPrefix(b)) return false;
    }
    return false;
}

// Variants of an instruction: a shift or rotate by an immediate with the counts that matter.
std::vector<Instruction> variants(const Instruction& instruction) {
    std::vector<Instruction> all{instruction};
    const Decoded d = decode(instruction.bytes);
    const bool shiftByImmediate = d.op[0] == 0xC0 || d.op[0] == 0xC1 ||
                                  (d.op[0] == 0x0F && (d.op[1] == 0xA4 || d.op[1] == 0xAC));
    if (shiftByImmediate) {
        for (uint8_t count : {0, 1, 7, 8, 15, 16, 17, 31, 32}) {
            Instruction changed = instruction;
            changed.bytes.back() = count;
            all.push_back(changed);
        }
    }
    return all;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    return text;
}

std::string stateText(const CpuState& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "EAX=%08X ECX=%08X EDX=%08X EBX=%08X ESP=%08X EBP=%08X ESI=%08X EDI=%08X "
                  "ES=%04X CS=%04X SS=%04X DS=%04X FS=%04X GS=%04X EIP=%08X EFLAGS=%08X",
                  s.reg[0], s.reg[1], s.reg[2], s.reg[3], s.reg[4], s.reg[5], s.reg[6], s.reg[7],
                  s.seg[0], s.seg[1], s.seg[2], s.seg[3], s.seg[4], s.seg[5], s.eip, s.eflags);
    return text;
}

// The destination register of a BSF or BSR whose source was zero (left undefined).
int bitScanDestination(const std::vector<uint8_t>& bytes) {
    const Decoded d = decode(bytes);
    if (d.op[0] == 0x0F && (d.op[1] == 0xBC || d.op[1] == 0xBD)) return d.reg;
    return -1;
}

// "" when the two agree, else what differs.
std::string disagreement(const Instruction& instruction, const CpuState& start, const Outcome& mine,
                         const Outcome& theirs, const Machine& after, const Machine& expected) {
    if (mine.divideError || theirs.divideError) {
        if (mine.divideError != theirs.divideError)
            return std::string("divide error on ") +
                   (mine.divideError ? "the interpreter only" : "Unicorn only") +
                   "; Unicorn left " + stateText(theirs.state);
        return "";  // both fault; where each leaves IP is its own way of delivering it
    }
    if (mine.interrupt != theirs.interrupt)
        return "interrupt " + std::to_string(mine.interrupt) + " against " +
               std::to_string(theirs.interrupt);
    const Undefined undefined = undefinedFor(instruction.bytes, start);
    std::string what;
    const int scanned = (theirs.state.eflags & ZF) ? bitScanDestination(instruction.bytes) : -1;
    for (int r = 0; r < 8 && !undefined.result; ++r) {
        if (r == scanned) continue;
        if (mine.state.reg[r] != theirs.state.reg[r]) {
            char text[64];
            std::snprintf(text, sizeof text, "reg %d: %08X, Unicorn %08X; ", r, mine.state.reg[r],
                          theirs.state.reg[r]);
            what += text;
        }
    }
    for (int s = 0; s < 6; ++s)
        if (mine.state.seg[s] != theirs.state.seg[s]) what += "seg " + std::to_string(s) + "; ";
    if ((mine.state.eip & 0xFFFF) != (theirs.state.eip & 0xFFFF)) {
        char text[64];
        std::snprintf(text, sizeof text, "IP %04X, Unicorn %04X; ", mine.state.eip & 0xFFFF,
                      theirs.state.eip & 0xFFFF);
        what += text;
    }
    const uint32_t compared = ~undefined.flags & 0xFFFF & ~0x0002u;
    if (!undefined.result && (mine.state.eflags & compared) != (theirs.state.eflags & compared)) {
        char text[64];
        std::snprintf(text, sizeof text, "flags %04X, Unicorn %04X; ", mine.state.eflags & compared,
                      theirs.state.eflags & compared);
        what += text;
    }
    if (after.portWrites != expected.portWrites) what += "port writes; ";
    if (!undefined.result) {
        for (uint32_t i = 0; i < MEMORY_BYTES; ++i) {
            if (after.memory[i] != expected.memory[i]) {
                char text[64];
                std::snprintf(text, sizeof text, "memory at %05X: %02X, Unicorn %02X; ", i,
                              after.memory[i], expected.memory[i]);
                what += text;
                break;
            }
        }
    }
    return what;
}

TEST(InstructionDiff, EveryImageFormAgreesWithUnicorn) {
    Unicorn uc;
    std::string why;
    if (!uc.load(why)) GTEST_SKIP() << "Unicorn is not installed (" << why << "): no differential";
    std::string error;
    const auto forms = imageForms(3, error);
    ASSERT_TRUE(error.empty()) << error;
    std::mt19937 random(20261225);
    constexpr int STATES = 40;
    const char* only = std::getenv("VGACELL_DIFF_FORM");  // one form, to look into it
    size_t cases = 0, leftOut = 0, failures = 0;
    Machine start, mine, theirs;
    for (const auto& [form, examples] : forms) {
        if (only != nullptr && form != only) continue;
        // An engine for each form: Unicorn 2.0.1's translator fails after some thousands of
        // runs on one engine whose code is changed under it.
        UnicornCpu unicorn(uc, theirs);
        ASSERT_TRUE(unicorn.ready());
        size_t formFailures = 0;
        std::string firstFailure;
        for (const Instruction& example : examples) {
            // The memory's bytes are random once per instruction; each state reaches other
            // bytes of it through its registers.
            for (uint32_t i = 0; i < MEMORY_BYTES; i += 4) {
                const uint32_t word = random();
                std::memcpy(&start.memory[i], &word, 4);
            }
            for (const Instruction& instruction : variants(example)) {
                const bool repeated = isRepeated(instruction.bytes);
                for (int n = 0; n < STATES; ++n) {
                    CpuState state = randomState(random, instruction.bytes.size());
                    // A string runs a short way (the count is one of its registers).
                    if (repeated) state.reg[sim::cpu::ECX] = random() % 24;
                    const uint32_t at = uint32_t(CODE_SEGMENT) * 16 + state.eip;
                    std::copy(instruction.bytes.begin(), instruction.bytes.end(),
                              start.memory.begin() + at);
                    // HLT after it ends Unicorn's translation there, short of random bytes.
                    std::fill_n(start.memory.begin() + at + instruction.bytes.size(), 16, 0xF4);
                    mine.memory = start.memory;
                    mine.portWrites.clear();
                    mine.pastEnd = false;
                    std::copy(start.memory.begin(), start.memory.end(), theirs.memory.begin());
                    theirs.portWrites.clear();
                    const Outcome a = runInterpreter(mine, state, instruction);
                    // Unicorn translates the code where the instruction went before it stops
                    // there: HLT, not random bytes, as at the fall-through.
                    const uint32_t next =
                        uint32_t(a.state.seg[sim::cpu::CS]) * 16 + (a.state.eip & 0xFFFF);
                    for (uint32_t i = next; i < next + 16 && i < MEMORY_BYTES; ++i) {
                        if (i >= at && i < at + instruction.bytes.size()) continue;
                        if (mine.memory[i] == start.memory[i]) mine.memory[i] = 0xF4;
                        theirs.memory[i] = 0xF4;
                    }
                    const Outcome b = unicorn.run(state, next);
                    if (mine.pastEnd || b.outsideMemory) {
                        ++leftOut;
                        continue;
                    }
                    ++cases;
                    std::string differs;
                    if (!a.problem.empty() || !b.problem.empty())
                        differs = "interpreter: '" + a.problem + "', Unicorn: '" + b.problem + "'";
                    else
                        differs = disagreement(instruction, state, a, b, mine, theirs);
                    if (differs.empty()) continue;
                    ++failures;
                    // The first disagreement of each form, and how many its form has.
                    if (++formFailures == 1)
                        firstFailure = form + ": " + hexBytes(instruction.bytes) + "(" +
                                       instruction.text + ")\n  from " + stateText(state) + "\n  " +
                                       differs;
                }
            }
        }
        if (formFailures > 0)
            ADD_FAILURE() << firstFailure << "\n  (" << formFailures
                          << " cases of the form differ)";
    }
    std::printf("%zu forms, %zu cases compared, %zu left out, %zu disagree\n", forms.size(), cases,
                leftOut, failures);
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(cases, leftOut);
}

}  // namespace
