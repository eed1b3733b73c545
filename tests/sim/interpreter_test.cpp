// The interpreter against a bus of its own: which bytes it takes in place and which through
// the bus, in what order around a segment's end, the string runs, the flags it works out
// late, and the stops with their reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cpu/cpu.h"

namespace {

using sim::cpu::Stop;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t CODE = 0x1000;  // CS = 0100h, IP = 0
constexpr uint32_t MEMORY_BYTES = 0x30000;
constexpr uint8_t PLAIN = 1;
constexpr uint8_t CHECKED = 2;  // reached through read() and write()

// Memory of plain bytes, with ranges marked for the bus's own calls, each of them logged.
struct TestBus : sim::cpu::Bus {
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_BYTES, 0);
    std::vector<uint8_t> kind = std::vector<uint8_t>(MEMORY_BYTES, PLAIN);
    std::vector<std::string> log;

    TestBus() {
        ram = memory.data();
        kinds = kind.data();
        plainLimit = MEMORY_BYTES;
        plainRead = PLAIN;
        plainWrite = PLAIN;
    }
    void checked(uint32_t start, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) kind[start + i] = CHECKED;
    }
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", unsigned(value));
        return text;
    }
    uint8_t read(uint32_t linear) override {
        log.push_back(hex(linear).insert(0, 1, 'r'));  // not "r" + ...: GCC 12 warns there
        return memory[linear];
    }
    void write(uint32_t linear, uint8_t value) override {
        log.push_back(hex(linear).insert(0, 1, 'w'));
        memory[linear] = value;
    }
    void pastSegmentEnd(uint16_t segment, uint32_t offset, unsigned size, bool write) override {
        log.push_back(std::string(write ? "end-w " : "end-r ") + hex(segment) + ":" + hex(offset) +
                      "/" + std::to_string(size));
    }
    uint32_t portIn(uint16_t port, unsigned) override { return port; }
    void portOut(uint16_t, unsigned, uint32_t) override {}
};

struct Cpu {
    TestBus bus;
    sim::cpu::Interpreter cpu;

    explicit Cpu(const std::vector<uint8_t>& code) : cpu(bus, CODE, CODE + 0x1000) {
        std::copy(code.begin(), code.end(), bus.memory.begin() + CODE);
        cpu.state.seg[sim::cpu::CS] = CODE >> 4;
        cpu.state.seg[sim::cpu::SS] = 0x0800;
        cpu.state.reg[sim::cpu::ESP] = 0x1000;
    }
    // Runs until the HLT that ends every program here.
    Stop run() {
        uint64_t budget = 1000;
        return cpu.run(budget);
    }
};

// A dword through the bus is four byte accesses, not more; one running past FFFF tells the
// bus before its first byte past the end, and the rest wraps to the segment's start.
TEST(Interpreter, AccessesThroughTheBusAreByteExactAndWrapAtTheSegmentEnd) {
    // mov ax, 2000h; mov fs, ax; mov eax, fs:[0011h]; mov eax, fs:[0FFFEh];
    // mov fs:[0FFFFh], ax; hlt
    Cpu cpu({0xB8, 0x00, 0x20, 0x8E, 0xE0, 0x64, 0x66, 0xA1, 0x11, 0x00,
             0x64, 0x66, 0xA1, 0xFE, 0xFF, 0x64, 0xA3, 0xFF, 0xFF, 0xF4});
    cpu.bus.checked(0x20000, 0x10000);
    cpu.bus.memory[0x20011] = 0x44;
    cpu.bus.memory[0x2FFFE] = 0x11;
    cpu.bus.memory[0x2FFFF] = 0x22;
    cpu.bus.memory[0x20000] = 0x33;
    cpu.bus.memory[0x20001] = 0x55;
    ASSERT_EQ(cpu.run(), Stop::HALT);
    EXPECT_THAT(cpu.bus.log, ElementsAre("r20011", "r20012", "r20013", "r20014",             //
                                         "r2FFFE", "r2FFFF", "end-r 2000:FFFE/4", "r20000",  //
                                         "r20001", "w2FFFF", "end-w 2000:FFFF/2", "w20000"));
    EXPECT_EQ(cpu.cpu.state.reg[sim::cpu::EAX], 0x55332211u);
    EXPECT_EQ(cpu.bus.memory[0x2FFFF], 0x11);  // AL at FFFF, AH wrapped to 0000
    EXPECT_EQ(cpu.bus.memory[0x20000], 0x22);
}

// Each 16-bit addressing form (base and index, base, displacement alone) for a move, an
// arithmetic and another operation: the offset is the registers' low words and the
// displacement summed modulo 10000h, and BP's forms are in SS.
TEST(Interpreter, SixteenBitOffsetsWrapForEveryAddressingForm) {
    Cpu cpu({0xB8, 0x00, 0x20, 0x8E, 0xD8,  // mov ax, 2000h; mov ds, ax
             0xB0, 0x5A,                    // mov al, 5Ah
             0x88, 0x40, 0x10,              // mov [bx+si+10h], al
             0x8B, 0x4E, 0x02,              // mov cx, [bp+2]
             0x00, 0x16, 0x30, 0x00,        // add [0030h], dl
             0x83, 0x28, 0x01,              // sub word [bx+si], 1
             0xFE, 0x45, 0xFF,              // inc byte [di-1]
             0xF4});
    auto& reg = cpu.cpu.state.reg;
    reg[sim::cpu::EBX] = 0xABCDFFF0;
    reg[sim::cpu::ESI] = 0x12340020;
    reg[sim::cpu::EBP] = 0x0001FFFF;
    reg[sim::cpu::EDX] = 0x02;
    reg[sim::cpu::EDI] = 0xFFFF0000;
    cpu.bus.memory[0x8001] = 0x34;  // SS:0001
    cpu.bus.memory[0x8002] = 0x12;
    cpu.bus.memory[0x20030] = 0x40;
    cpu.bus.memory[0x20010] = 0x05;
    cpu.bus.memory[0x2FFFF] = 0x7F;
    ASSERT_EQ(cpu.run(), Stop::HALT);
    EXPECT_EQ(cpu.bus.memory[0x20020], 0x5A);
    EXPECT_EQ(reg[sim::cpu::ECX] & 0xFFFF, 0x1234u);
    EXPECT_EQ(cpu.bus.memory[0x20030], 0x42);
    EXPECT_EQ(cpu.bus.memory[0x20010], 0x04);
    EXPECT_EQ(cpu.bus.memory[0x20011], 0x00);
    EXPECT_EQ(cpu.bus.memory[0x2FFFF], 0x80);
}

// rep stosw and rep movsb over memory that is plain in part: every byte lands, and the whole
// run goes through the bus, in the CPU's order (each element read, then written).
TEST(Interpreter, StringRunsNotAllPlainGoThroughTheBusWhole) {
    // mov ax, 2000h; mov es, ax; mov ds, ax; xor di, di; mov cx, 4; mov ax, 0BBAAh; rep stosw;
    // xor si, si; mov di, 10h; mov cx, 8; rep movsb; hlt
    Cpu cpu({0xB8, 0x00, 0x20, 0x8E, 0xC0, 0x8E, 0xD8, 0x31, 0xFF, 0xB9, 0x04, 0x00, 0xB8, 0xAA,
             0xBB, 0xF3, 0xAB, 0x31, 0xF6, 0xBF, 0x10, 0x00, 0xB9, 0x08, 0x00, 0xF3, 0xA4, 0xF4});
    cpu.bus.checked(0x20003, 2);
    cpu.bus.checked(0x20014, 1);
    ASSERT_EQ(cpu.run(), Stop::HALT);
    const std::vector<uint8_t> filled(cpu.bus.memory.begin() + 0x20000,
                                      cpu.bus.memory.begin() + 0x20008);
    EXPECT_THAT(filled, ElementsAre(0xAA, 0xBB, 0xAA, 0xBB, 0xAA, 0xBB, 0xAA, 0xBB));
    const std::vector<uint8_t> copied(cpu.bus.memory.begin() + 0x20010,
                                      cpu.bus.memory.begin() + 0x20018);
    EXPECT_EQ(copied, filled);
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) expected.push_back("w2000" + std::to_string(i));
    for (int i = 0; i < 8; ++i) {
        expected.push_back("r2000" + std::to_string(i));
        expected.push_back("w2001" + std::to_string(i));
    }
    EXPECT_EQ(cpu.bus.log, expected);
    EXPECT_EQ(cpu.cpu.state.reg[sim::cpu::ECX] & 0xFFFF, 0u);
    EXPECT_EQ(cpu.cpu.state.reg[sim::cpu::EDI] & 0xFFFF, 0x18u);
}

// A forward copy whose target starts inside its source repeats the source's first bytes, as
// the CPU's byte-by-byte copy does.
TEST(Interpreter, OverlappingForwardCopyRepeatsThePattern) {
    // mov ax, 2000h; mov es, ax; mov ds, ax; xor si, si; mov di, 2; mov cx, 6; rep movsb; hlt
    Cpu cpu({0xB8, 0x00, 0x20, 0x8E, 0xC0, 0x8E, 0xD8, 0x31, 0xF6, 0xBF, 0x02, 0x00, 0xB9, 0x06,
             0x00, 0xF3, 0xA4, 0xF4});
    cpu.bus.memory[0x20000] = 1;
    cpu.bus.memory[0x20001] = 2;
    ASSERT_EQ(cpu.run(), Stop::HALT);
    const std::vector<uint8_t> bytes(cpu.bus.memory.begin() + 0x20000,
                                     cpu.bus.memory.begin() + 0x20008);
    EXPECT_THAT(bytes, ElementsAre(1, 2, 1, 2, 1, 2, 1, 2));
}

// The flags worked out late, read back whole by PUSHF after each kind of operation.
TEST(Interpreter, LazyFlagsReadBackExact) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;  // ends with the flags in AX
        uint16_t flags;             // arithmetic flags expected (CF PF AF ZF SF OF)
    } cases[] = {
        // mov al, 7Fh; add al, 1
        {"add into the sign", {0xB0, 0x7F, 0x04, 0x01}, 0x0800 | 0x0080 | 0x0010},
        // mov al, 0; sub al, 1
        {"sub borrowing", {0xB0, 0x00, 0x2C, 0x01}, 0x0080 | 0x0010 | 0x0004 | 0x0001},
        // stc; mov ax, 0FFFFh; inc ax (CF kept)
        {"inc keeps the carry", {0xF9, 0xB8, 0xFF, 0xFF, 0x40}, 0x0040 | 0x0010 | 0x0004 | 0x0001},
        // stc; mov al, 0FFh; adc al, 0
        {"adc of the carry alone", {0xF9, 0xB0, 0xFF, 0x14, 0x00}, 0x0040 | 0x0010 | 0x0004 | 1},
        // mov eax, 80000000h; neg eax
        {"neg of the least",
         {0x66, 0xB8, 0, 0, 0, 0x80, 0x66, 0xF7, 0xD8},
         0x0800 | 0x0080 | 0x0004 | 1},
        // mov al, 0F0h; and al, 0Fh
        {"logic clears CF and OF", {0xF9, 0xB0, 0xF0, 0x24, 0x0F}, 0x0040 | 0x0004},
        // mov ax, 8001h; shl ax, 1
        {"shl out of the top", {0xB8, 0x01, 0x80, 0xD1, 0xE0}, 0x0800 | 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code = c.code;
        for (uint8_t byte : {0x9C, 0x58, 0xF4}) code.push_back(byte);  // pushf; pop ax; hlt
        Cpu cpu(code);
        ASSERT_EQ(cpu.run(), Stop::HALT);
        EXPECT_EQ(cpu.cpu.state.reg[sim::cpu::EAX] & 0x08D5, c.flags);
        EXPECT_EQ(cpu.cpu.state.eflags & 0x08D5, c.flags);
    }
}

// Each stop leaves IP where it says, and the ones that end a call report what they met.
TEST(Interpreter, StopsSayWhereAndWhat) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        Stop stop;
        uint16_t ip;
        const char* text;
    } cases[] = {
        // mov dx, 0; mov ax, 1; xor cx, cx; div cx
        {"divide by zero",
         {0xBA, 0, 0, 0xB8, 1, 0, 0x31, 0xC9, 0xF7, 0xF1},
         Stop::DIVIDE_ERROR,
         8,
         "divide error at 0100:0008 (F7 F1) div"},
        // a quotient too large: mov dx, 1; mov ax, 0; mov cx, 1; div cx
        {"quotient too large",
         {0xBA, 1, 0, 0xB8, 0, 0, 0xB9, 1, 0, 0xF7, 0xF1},
         Stop::DIVIDE_ERROR,
         9,
         "(F7 F1) div"},
        // the least dividend by -1: mov edx, 80000000h; xor eax, eax; or ecx, -1; idiv ecx
        {"signed quotient out of range",
         {0x66, 0xBA, 0, 0, 0, 0x80, 0x66, 0x31, 0xC0, 0x66, 0x83, 0xC9, 0xFF, 0x66, 0xF7, 0xF9},
         Stop::DIVIDE_ERROR,
         13,
         "(66 F7 F9) idiv"},
        // iret
        {"outside the subset", {0xCF}, Stop::UNSUPPORTED, 0, "0100:0000 (CF"},
        // jmp far 0F00h:0
        {"out of the code", {0xEA, 0, 0, 0, 0x0F}, Stop::OUTSIDE_CODE, 0, ""},
        // int 21h
        {"interrupt", {0xCD, 0x21}, Stop::INTERRUPT, 2, ""},
        // jmp $
        {"runaway", {0xEB, 0xFE}, Stop::BUDGET, 0, "0100:0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cpu cpu(c.code);
        EXPECT_EQ(cpu.run(), c.stop);
        EXPECT_EQ(cpu.cpu.report().ip, c.ip);
        EXPECT_THAT(cpu.cpu.report().text, HasSubstr(c.text));
        if (c.stop == Stop::INTERRUPT) {
            EXPECT_EQ(cpu.cpu.report().interrupt, 0x21);
        }
    }
}

}  // namespace
