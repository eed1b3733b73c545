// The register programming each text operation starts with, in order, as the adapter sees
// it: sequencer and graphics controller index/value words, then the bank register.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/text/text_screen.h"

namespace test {
namespace {

// Records the port writes of one text operation and compares the first of them with an expected
// list, in order. Each table entry holds a function that runs the operation and the writes it must
// open with. The test prepares a screen with one glyph cell, sets the position, clears the trace
// and only then runs the operation, so the setup's own writes are not compared. Writes after the
// listed ones are ignored.
constexpr uint16_t SEQ = 0x3C4;
constexpr uint16_t GC = 0x3CE;
// Register 0x11 holds the write bank in the high nibble and the read bank in the low one: 0x1011
// writes to bank 1 while reading bank 0, and 0x1111 selects bank 1 for both.
constexpr uint16_t BANK = 0x3DE;

// The low byte of the value is the register index and the high byte its contents: 0x1803 puts
// 0x18, the XOR function, into graphics controller register 3.
struct ExpectedWrite {
    uint16_t port;
    uint16_t value;
};

struct ProgramCase {
    const char* what;
    void (*run)(TextScreen& screen);
    std::vector<ExpectedWrite> opening;
};

// Cell (2, 40) shows 'a' in colour 3 of group 0 (foreground colour 12); (2, 41) is blank.
const ProgramCase PROGRAM_CASES[] = {
    {"fill: latch copy from the pattern byte",
     [](TextScreen&) { DrvFillBlank(1, 1, 0); },
     {{SEQ, 0x0F02},
      {GC, 0x0001},
      {GC, 0x0003},
      {GC, 0x0004},
      {GC, 0x0005},
      {GC, 0xFF08},
      {GC, 0x0000},
      {GC, 0x0105},
      {BANK, 0x1111},
      {BANK, 0x0011}}},
    {"erase: painters' state, then the row's bank",
     [](TextScreen&) { DrvErase(1, 1); },
     {{SEQ, 0x0F02},
      {GC, 0x1803},
      {GC, 0x0004},
      {GC, 0x0005},
      {GC, 0xFF08},
      {GC, 0x0000},
      {BANK, 0x0011},
      {BANK, 0x1111}}},
    {"write text: as erase",
     [](TextScreen& s) { DrvWriteText(1, s.text({'b'}), 4); },
     {{SEQ, 0x0F02},
      {GC, 0x1803},
      {GC, 0x0004},
      {GC, 0x0005},
      {GC, 0xFF08},
      {GC, 0x0000},
      {BANK, 0x0011},
      {BANK, 0x1111}}},
    {"set background of a glyph cell: compare against the old foreground in read mode 1",
     [](TextScreen&) { DrvSetBackground(1, 1, 1); },
     {{SEQ, 0x0F02},
      {GC, 0x1803},
      {GC, 0x0004},
      {GC, 0x0005},
      {GC, 0xFF08},
      {GC, 0x0000},
      {GC, 0xFF07},
      {BANK, 0x0011},
      {BANK, 0x1111},
      {BANK, 0x0011},
      {GC, 0x0C02},
      {GC, 0x0805},
      {GC, 0x0005},
      {BANK, 0x1111}}},
    {"move from bank 0 to bank 1: write bank high nibble, read bank low",
     [](TextScreen&) { DrvMoveBlock(1, 1, 0, 40); },
     {{SEQ, 0x0F02}, {GC, 0x0001}, {GC, 0x0003}, {GC, 0x0004}, {GC, 0x0105}, {BANK, 0x1011}}},
    {"cursor on: write mode 2, XOR",
     [](TextScreen&) { DrvCursorOn(); },
     {{SEQ, 0x0F02},
      {GC, 0x0001},
      {GC, 0x1803},
      {GC, 0x0004},
      {GC, 0x0205},
      {GC, 0xFF08},
      {BANK, 0x1111},
      {BANK, 0x0011}}},
};

TEST(RegisterProgramming, EachOperationOpensWithItsRegisters) {
    for (const ProgramCase& c : PROGRAM_CASES) {
        SCOPED_TRACE(c.what);
        TextScreen screen(14);
        screen.writeCharacters(2, 40, {'a'}, 3);
        DrvSetPosition(40, 2);
        sim::VgaModel& vga = screen.bench.vga();
        vga.setTrace(true);
        vga.clearTrace();
        c.run(screen);
        std::vector<ExpectedWrite> seen;
        for (const sim::PortWrite& write : vga.trace()) {
            // This stands before the width check, so a byte write after the opening does not fail
            // the case.
            if (seen.size() == c.opening.size()) break;
            // A byte write would carry only an index or only a value and could not be compared
            // with the table's words.
            ASSERT_TRUE(write.word) << "byte write to port 0x" << std::hex << write.port;
            seen.push_back({write.port, write.value});
        }
        // An operation that made fewer writes than listed must stop here, before the loop compares
        // the pairs.
        ASSERT_EQ(seen.size(), c.opening.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].port, c.opening[i].port) << "write " << i;
            EXPECT_EQ(seen[i].value, c.opening[i].value)
                << "write " << i << ": 0x" << std::hex << seen[i].value << " instead of 0x"
                << c.opening[i].value;
        }
    }
}

}  // namespace
}  // namespace test
