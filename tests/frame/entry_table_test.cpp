// The entry table as the host finds it in the loaded image, and the entries of the frame
// called through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "frame/driver_state.h"
#include "frame/entries.h"
#include "host/host_services.h"
#include "hw/hw.h"
#include "tests/support/bench.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The id is a table slot for entries and an index for primitives, so each test adds its own base
// to it. The words are the argument words the gate must take off the stack.
struct ProcedureRow {
    uint16_t id;
    const char* name;
    uint16_t words;
};

// Both arrays are expanded from the driver's own lists, so a row added there is tested without a
// change here. The row macro is undefined after each use because the next list defines it again.
const ProcedureRow ENTRY_ROWS[] = {
#define VGACELL_ROW(slot, name, count) {slot, #name, count},
    VGACELL_DRIVER_ENTRIES(VGACELL_ROW)
#undef VGACELL_ROW
};
const ProcedureRow PRIMITIVE_ROWS[] = {
#define VGACELL_ROW(index, name, count) {index, #name, count},
    VGACELL_PRIMITIVES(VGACELL_ROW)
#undef VGACELL_ROW
};

// Looks up the gate at the address held in the slot, then checks that the same address belongs to
// the slot's procedure id.
TEST(EntryTable, EverySlotCallsItsEntryAndTakesItsWordCount) {
    test::Bench bench;
    for (const ProcedureRow& row : ENTRY_ROWS) {
        SCOPED_TRACE(row.name);
        const sim::Gate* gate = bench.machine().gates.find(bench.machine().entry(row.id));
        // Must be an ASSERT: the next lines read through the pointer.
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->name, row.name);
        EXPECT_EQ(gate->wordCount, row.words);
        EXPECT_EQ(bench.machine().entry(row.id), hw::procedureAddress(PROC_ENTRY_BASE + row.id));
    }
}

TEST(EntryTable, PrimitivesAreReachedThroughTheirProcedureIds) {
    test::Bench bench;
    for (const ProcedureRow& row : PRIMITIVE_ROWS) {
        SCOPED_TRACE(row.name);
        const sim::Gate* gate =
            bench.machine().gates.find(hw::procedureAddress(PROC_PRIMITIVE_BASE + row.id));
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->name, row.name);
        EXPECT_EQ(gate->wordCount, row.words);
    }
}

// Equal addresses alone would do, but the calls also show that both slots have the same effect on
// the position.
TEST(EntryTable, SlotNineteenIsTheRoutineOfSlotFive) {
    test::Bench bench;
    EXPECT_EQ(bench.machine().entry(19), bench.machine().entry(5));

    bench.callEntry(5, {5, 3});
    const TextPosition throughFive = drv.position;
    // Both calls write the same global state. Without this reset a call through slot 19 that
    // stored nothing would still compare equal.
    drv.position = TextPosition{};
    bench.callEntry(19, {5, 3});
    EXPECT_EQ(std::memcmp(&drv.position, &throughFive, sizeof(TextPosition)), 0);
    EXPECT_THAT(bench.faults(), IsEmpty());
}

TEST(EntryTable, ImageWordsAsTheHostReadsThem) {
    test::Bench bench;
    const FarPtr image = bench.machine().driver.entryTable();
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) {
        // A slot is four bytes, offset then segment, so the segment word of slot 5 is at 5 * 4 + 2
        // = 22.
        EXPECT_EQ(bench.readWord(farAdd(image, uint16_t(slot * 4 + 2))), image.segment) << slot;
    }
    // Relocated like the table's segment words: the data segment itself.
    const FarPtr data{0, bench.readWord(farAdd(image, DATA_SEGMENT_WORD_OFFSET))};
    EXPECT_EQ(data.segment, uint16_t(image.segment + sim::DRIVER_DATA_PARAGRAPH));
    EXPECT_EQ(data.segment, hw::dataAddress(&drv).segment);
    EXPECT_EQ(bench.readWord(data), 0x010C);
    EXPECT_EQ(bench.readWord(farAdd(data, 2)), 0);
}

// The right count leaves no fault; one word too few and one too many leave one fault each, hence
// two. They are provoked on purpose and cleared once counted.
TEST(EntryTable, DrvNop2RemovesExactlyTwoWords) {
    test::Bench bench;
    bench.callEntry(25, {1, 2});
    EXPECT_THAT(bench.faults(), IsEmpty());
    bench.callEntry(25, {1});
    bench.callEntry(25, {1, 2, 3});
    EXPECT_THAT(bench.faults(), SizeIs(2));
    bench.clearFaults();
}

// The result is 32 bits wide and only its low word is compared. Slot 22 is checked only for a call
// without faults.
TEST(EntryTable, ConstantEntriesThroughTheTable) {
    test::Bench bench;
    EXPECT_EQ(uint16_t(bench.callEntry(4, {})), 2);
    EXPECT_EQ(uint16_t(bench.callEntry(21, {})), 0);
    bench.callEntry(22, {});
    EXPECT_THAT(bench.faults(), IsEmpty());
}

TEST(EntryTable, DrvGetInfoWritesExactlyTheTwentyTwoBytes) {
    test::Bench bench;
    // Rising values from 0x40 make a shifted or repeated byte visible, and none of them equals the
    // 0xEE used as guard.
    for (uint16_t i = 0; i < SCREEN_INFO_BYTES; ++i)
        reinterpret_cast<uint8_t*>(&drv.screenInfo)[i] = uint8_t(0x40 + i);
    const std::vector<uint8_t> guarded(SCREEN_INFO_BYTES + 8, 0xEE);
    const FarPtr block = bench.hostBytes(guarded);
    // The block is passed from its fifth byte on, which leaves four guard bytes on either side to
    // show a write before or past the record.
    bench.callEntry(0, test::farWords(farAdd(block, 4)));

    const std::vector<uint8_t> after = bench.read(block, uint32_t(guarded.size()));
    for (size_t i = 0; i < after.size(); ++i) {
        const bool inside = i >= 4 && i < 4u + SCREEN_INFO_BYTES;
        EXPECT_EQ(after[i], inside ? uint8_t(0x40 + i - 4) : 0xEE) << "byte " << i;
    }
    EXPECT_THAT(bench.faults(), IsEmpty());
}

TEST(EntryTable, RelayContextIsStoredAndPassedOnAsIs) {
    struct Case {
        const char* what;
        FarPtr context;
    };
    for (const Case& c : {Case{"a pointer", FarPtr{0x1234, 0x5678}}, Case{"null", NULL_FAR_PTR}}) {
        SCOPED_TRACE(c.what);
        // A new bench for each case starts with an empty log, so the single entry expected below
        // belongs to this case.
        test::Bench bench;
        drv.hostServices = bench.host().servicesTable();
        drv.deviceHandle = 5;
        bench.host().deviceOpen = true;
        EXPECT_EQ(uint16_t(bench.callEntry(23, test::farWords(c.context))), 0);
        EXPECT_EQ(drv.relayContext, c.context);

        // Both halves are non-zero and differ, so a result cut to 16 bits or with its words
        // swapped would fail.
        bench.host().gfx68Result = 0x00AB00CD;
        EXPECT_EQ(bench.callEntry(18, {7, 8, 9}), 0x00AB00CDu);
        ASSERT_THAT(bench.host().log, SizeIs(1));
        // The device handle comes first, then the caller's three words, then the context as
        // segment and offset. FarPtr lists its offset first, so the pointer case ends in 0x5678,
        // 0x1234.
        EXPECT_THAT(bench.host().log[0].words,
                    ElementsAre(5, 7, 8, 9, c.context.segment, c.context.offset));
        EXPECT_THAT(bench.faults(), IsEmpty());
    }
}

}  // namespace
