// The CPU host on tiny hand-assembled images: what it must catch or carry that the real
// driver rarely shows — a far call out to a host gate, INT 10h through the vector table, an
// unbalanced return, a halt with its reason, a word past the end of its segment, a store to
// the code, a loop that never returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/mz/mz_file.h"
#include "sim/cpu_host.h"
#include "sim/machine.h"
#include "tests/image/tiny_image.h"

namespace {

using test::DATA_PARAGRAPH;
using test::putWord;
using test::SLOT_WITH_TWO_WORDS;
using test::SLOT_WITHOUT_WORDS;
using test::tinyImage;
using test::TinyMachine;

TEST(CpuHost, FarCallOutReachesTheHostGateWithItsWordsAndResult) {
    // push 55h; call far F000:0200; retf 4
    TinyMachine tiny({0x6A, 0x55, 0x9A, 0x00, 0x02, 0x00, 0xF0, 0xCA, 0x04, 0x00});
    std::vector<uint16_t> received;
    tiny.machine.gates.bind(FarPtr{0x0200, sim::HOST_GATE_SEGMENT}, "TestGate", 1,
                            [&](std::span<const uint16_t> words) {
                                received.assign(words.begin(), words.end());
                                return 0x12345678u;
                            });
    EXPECT_EQ(tiny.call(SLOT_WITH_TWO_WORDS, {1, 2}), 0x12345678u);
    EXPECT_EQ(received, std::vector<uint16_t>{0x55});
    EXPECT_EQ(tiny.cpu.lastCall.stackAfter, tiny.cpu.lastCall.stackBefore);
    EXPECT_TRUE(tiny.machine.faults.lines().empty()) << tiny.machine.faults.lines()[0];
}

TEST(CpuHost, VideoBiosCallGoesThroughTheVectorTable) {
    // mov ah, 0Fh; int 10h; retf 4
    TinyMachine tiny({0xB4, 0x0F, 0xCD, 0x10, 0xCA, 0x04, 0x00});
    tiny.machine.bios.setMode(0x12);
    EXPECT_EQ(tiny.call(SLOT_WITH_TWO_WORDS, {1, 2}) & 0xFF, 0x12u);
    EXPECT_TRUE(tiny.machine.faults.lines().empty()) << tiny.machine.faults.lines()[0];
    // Another handler in the vector: the call lands there instead of the BIOS model.
    tiny.machine.memory.hostWriteWord(0x10 * 4, 0x0300);
    bool reached = false;
    tiny.machine.gates.bind(FarPtr{0x0300, sim::HOST_GATE_SEGMENT}, "NotTheBios", 0,
                            [&](std::span<const uint16_t>) {
                                reached = true;
                                return 0u;
                            });
    const uint64_t biosCalls = tiny.machine.bios.calls;
    tiny.call(SLOT_WITH_TWO_WORDS, {1, 2});
    EXPECT_TRUE(reached);
    EXPECT_EQ(tiny.machine.bios.calls, biosCalls);
}

TEST(CpuHost, ReportsWhatTheCpuCannotGoOnFrom) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t slot;
        std::vector<uint16_t> words;
        const char* fault;
    } cases[] = {
        // retf 2 from a procedure that removes none.
        {"unbalanced return", {0xCA, 0x02, 0x00}, SLOT_WITHOUT_WORDS, {}, "left SP"},
        // mov ax, cs; add ax, 30h; mov ds, ax; xor si, si; cli; hlt (at offset 0xB0 + 22 x 0x10 +
        // 10)
        {"halt with its reason",
         {0x8C, 0xC8, 0x05, 0x30, 0x00, 0x8E, 0xD8, 0x31, 0xF6, 0xFA, 0xF4},
         SLOT_WITHOUT_WORDS,
         {},
         "halted at 0400:021A: broken invariant"},
        // mov ax, 2000h; mov fs, ax; mov ax, fs:[0FFFFh]; retf
        {"word at offset FFFF",
         {0xB8, 0x00, 0x20, 0x8E, 0xE0, 0x64, 0xA1, 0xFF, 0xFF, 0xCB},
         SLOT_WITHOUT_WORDS,
         {},
         "driver read at 2000:FFFF runs past the end of the segment"},
        // mov ax, 2000h; mov gs, ax; mov gs:[0FFFFh], ax; retf
        {"word written at offset FFFF",
         {0xB8, 0x00, 0x20, 0x8E, 0xE8, 0x65, 0xA3, 0xFF, 0xFF, 0xCB},
         SLOT_WITHOUT_WORDS,
         {},
         "driver write at 2000:FFFF runs past the end of the segment"},
        // mov byte cs:[00B0h], 90h; retf
        {"store to the code",
         {0x2E, 0xC6, 0x06, 0xB0, 0x00, 0x90, 0xCB},
         SLOT_WITHOUT_WORDS,
         {},
         "driver write to read-only at 040B0"},
        // mov ax, cs:[00B0h]; retf: the code is not lent as data (the entry table is)
        {"read of the code as data",
         {0x2E, 0xA1, 0xB0, 0x00, 0xCB},
         SLOT_WITHOUT_WORDS,
         {},
         "driver read at 040B0: lent to nobody"},
        // int 21h; retf
        {"interrupt with no handler", {0xCD, 0x21, 0xCB}, SLOT_WITHOUT_WORDS, {}, "INT 33"},
        // call far F000:0400 (no gate there); retf
        {"far call to nowhere",
         {0x9A, 0x00, 0x04, 0x00, 0xF0, 0xCB},
         SLOT_WITHOUT_WORDS,
         {},
         "where no procedure is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyMachine tiny(c.code);
        tiny.call(c.slot, c.words);
        EXPECT_TRUE(tiny.faultMentions(c.fault))
            << (tiny.machine.faults.lines().empty() ? std::string("no fault")
                                                    : tiny.machine.faults.lines()[0]);
    }
}

// Where a faulting access lands: the second byte of the word at 2000:FFFF wraps to 2000:0000,
// as natively, and the store to the code is refused.
TEST(CpuHost, FaultingAccessesLandAsNatively) {
    // mov ax, 2000h; mov gs, ax; mov gs:[0FFFFh], ax; mov byte cs:[00B0h], 90h; retf
    TinyMachine tiny({0xB8, 0x00, 0x20, 0x8E, 0xE8, 0x65, 0xA3, 0xFF, 0xFF, 0x2E, 0xC6, 0x06, 0xB0,
                      0x00, 0x90, 0xCB});
    const uint8_t code = tiny.machine.memory.hostRead(0x40B0);
    tiny.call(SLOT_WITHOUT_WORDS, {});
    EXPECT_EQ(tiny.machine.memory.hostRead(0x20000), 0x20);
    EXPECT_EQ(tiny.machine.memory.hostRead(0x30000), 0x00);
    EXPECT_EQ(tiny.machine.memory.hostRead(0x40B0), code);
}

// The words just before and just after the end of the code pages, read from the data segment:
// the CPU splits both, one half read as memory.
TEST(CpuHost, OddWordsAroundTheEndOfTheCodePages) {
    // mov ax, cs; add ax, 30h; mov ds, ax; mov ax, [0CFFh]; mov dx, [0D01h]; retf
    std::vector<uint8_t> data(0xE00, 0);
    data[0xCFF] = 0x11;
    data[0xD00] = 0x22;
    data[0xD01] = 0x33;
    data[0xD02] = 0x44;
    TinyMachine tiny(
        {0x8C, 0xC8, 0x05, 0x30, 0x00, 0x8E, 0xD8, 0xA1, 0xFF, 0x0C, 0x8B, 0x16, 0x01, 0x0D, 0xCB},
        data);
    EXPECT_EQ(tiny.call(SLOT_WITHOUT_WORDS, {}), 0x44332211u);
    EXPECT_EQ(tiny.machine.faults.count(), 0u) << tiny.machine.faults.lines()[0];
}

// A loop that never returns stops at the budget, on every machine at the same point; the next
// call starts with the whole budget again.
TEST(CpuHost, RunawayCodeStopsAtTheBudget) {
    TinyMachine tiny({0xEB, 0xFE});  // jmp $
    tiny.cpu.setBlockBudget(5000);
    tiny.call(SLOT_WITHOUT_WORDS, {});
    EXPECT_TRUE(tiny.faultMentions("ran 5000 blocks of instructions without returning"));
    tiny.machine.faults.clear();
    tiny.call(SLOT_WITHOUT_WORDS, {});
    EXPECT_EQ(tiny.machine.faults.count(), 1u);
}

TEST(CpuHost, RefusesFilesThatAreNotDriverImages) {
    sim::Machine machine;
    sim::CpuHost cpu{machine};
    std::string error;
    EXPECT_FALSE(cpu.load({'M', 'Z', 0, 0}, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(cpu.load(image::writeMz(std::vector<uint8_t>(0x40), {}), error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

// A call through a pointer outside the code would run bytes that are not code (with the table
// zeroed, the image's own start); the load refuses it, naming the slot.
TEST(CpuHost, RefusesAnEntryTableThatPointsOutsideTheCode) {
    const struct {
        const char* what;
        uint16_t slot;
        uint16_t offset;  // the slot's pointer; -1: every slot zero
        const char* expected;
    } cases[] = {
        {"every slot zero", 0xFFFF, 0, "entry 0 (DrvGetInfo) points at 0400:0000"},
        {"into the table", 6, 0x0010, "entry 6 (DrvWriteText) points at 0400:0010"},
        {"into the data", 25, DATA_PARAGRAPH * 16, "entry 25 (DrvNop2) points at 0400:0300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image::MzFile file;
        std::string error;
        ASSERT_TRUE(image::readMz(tinyImage({0xCB}), file, error)) << error;
        for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot)
            if (c.slot == 0xFFFF || slot == c.slot) putWord(file.loadModule, slot * 4u, c.offset);
        sim::Machine machine;
        sim::CpuHost cpu{machine};
        EXPECT_FALSE(cpu.load(image::writeMz(file.loadModule, file.relocations), error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("outside the image's code"), std::string::npos) << error;
    }
}

}  // namespace
