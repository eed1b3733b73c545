// CfgQuery: each identifier's chunk and record layout, the codes, and the partial ScreenInfo.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/config/config_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test::ConfigBench;
using tools::ConfigBuilder;

// No byte in everyChunk's data has this value, so a 0xCC in a record after a query is a byte the
// query left alone.
constexpr uint8_t UNTOUCHED = 0xCC;
// Longer than the longest record asked for here, 32 bytes, so at least eight filler bytes follow
// each record and an overlong write shows as a changed byte.
constexpr uint16_t RECORD_BYTES = 40;

// Data bytes valued from a base upwards, so that every byte says where it came from.
Bytes counting(uint8_t base, size_t count) {
    // The value wraps at 256, but the bases and lengths used here stay below that, so no two bytes
    // of one chunk are equal.
    Bytes data(count);
    for (size_t i = 0; i < count; ++i) data[i] = uint8_t(base + i);
    return data;
}

// The range must lie inside the bytes, as nothing here checks it: slice(modeMain, 10, 10) takes
// the last ten of twenty.
Bytes slice(const Bytes& bytes, size_t first, size_t count) {
    return Bytes(bytes.begin() + long(first), bytes.begin() + long(first + count));
}

// Device entries as a count word followed by 15 zero bytes for each entry; a count of 3 gives 2 +
// 45 = 47 bytes.
Bytes withEntryCount(uint16_t count) {
    Bytes data(2 + 15 * size_t(count), 0);
    tools::setWord(data, 0, count);
    return data;
}

// Tests call the inherited open() first and then ask() as often as they like. Each ask() gets a
// record of its own, so bytes left by one query cannot pass for the work of the next.
struct QueryBench : ConfigBench {
    // The record is prefilled so that untouched bytes show; it lies in host memory with an
    // unlent gap after it.
    Bytes ask(uint16_t id, int16_t expected) {
        const FarPtr record = bench.hostBytes(Bytes(RECORD_BYTES, UNTOUCHED));
        // The status is checked without stopping, so the record comes back after a failed query
        // too and the caller can compare what it holds.
        EXPECT_EQ(CfgQuery(id, record), expected) << "query 0x" << std::hex << id;
        return bench.read(record, RECORD_BYTES);
    }
};

// The starting values are spread out so that a record filled from the wrong chunk would show.
// Tests take chunks away from this set with without() to reach the missing-chunk failures.
ConfigBuilder everyChunk() {
    return ConfigBuilder()
        .chunk(TAG_INFO, counting(0x00, 22))
        .chunk(TAG_MODE_MAIN, counting(0x20, 20))
        .chunk(TAG_MODE_ALT, counting(0x40, 20))
        .chunk(TAG_AUX_PAIRS, counting(0x00, 20))
        .chunk(TAG_AUX_TABLE, counting(0x60, 32))
        .chunk(TAG_FONT, counting(0x80, 27))
        .chunk(TAG_FG_COLORS, counting(0xA0, 32))
        .chunk(TAG_BG_COLORS, counting(0xC0, 4))
        .chunk(TAG_PALETTE, counting(0xD0, 32))
        .chunk(TAG_DEVICE_ENTRIES, withEntryCount(3));
}

// What each identifier writes: the record's first bytes, the rest untouched.
TEST(Query, EachIdentifierFillsItsRecord) {
    const Bytes info = counting(0x00, 22);
    Bytes screenInfo = info;
    // The one word of the record that is not copied from the chunk: three device entries give 0xAC
    // + 18 = 0xBE, in place of the chunk's own bytes 0x12 and 0x13.
    tools::setWord(screenInfo, 0x12, 0xAC + 6 * 3);
    const Bytes modeMain = counting(0x20, 20);
    const Bytes modeAlt = counting(0x40, 20);
    auto mode = [](const Bytes& data) {
        // A length word of 12, then the chunk's first ten bytes.
        Bytes record(12, 0);
        // The fill with zeros already supplies the word's high byte.
        record[0] = 12;
        std::copy(data.begin(), data.begin() + 10, record.begin() + 2);
        return record;
    };
    // The two halves of a mode chunk answer different identifiers: bytes 0 to 9 go into the mode
    // record and bytes 10 to 19 into the extra record. The pairs query picks single bytes, and
    // since that chunk's values equal its offsets, the expected list reads as the offsets 0, 2,
    // 0x10 and 0x12.
    const struct {
        uint16_t id;
        Bytes written;
    } cases[] = {
        {QUERY_SCREEN_INFO, screenInfo},           {QUERY_MODE_MAIN, mode(modeMain)},
        {QUERY_MODE_ALT, mode(modeAlt)},           {QUERY_EXTRA_MAIN, slice(modeMain, 10, 10)},
        {QUERY_EXTRA_ALT, slice(modeAlt, 10, 10)}, {QUERY_AUX_PAIRS, {0x00, 0x02, 0x10, 0x12}},
        {QUERY_AUX_TABLE, counting(0x60, 32)},     {QUERY_FONT, counting(0x80, 27)},
        {QUERY_FG_COLORS, counting(0xA0, 32)},     {QUERY_BG_COLORS, counting(0xC0, 4)},
        {QUERY_PALETTE, counting(0xD0, 32)},
    };
    QueryBench config;
    // One open serves the whole table, so a query that disturbed the resource or the search for
    // the next chunk would fail a later row.
    ASSERT_EQ(config.open(everyChunk().bytes()), 0);
    for (const auto& c : cases) {
        Bytes expected = c.written;
        // Padding with the filler lets one comparison check both the bytes written and where the
        // writing stopped.
        expected.resize(RECORD_BYTES, UNTOUCHED);
        EXPECT_EQ(config.ask(c.id, 0), expected) << "query 0x" << std::hex << c.id;
    }
}

// recordLength is 12 whatever the chunk's length word says.
TEST(Query, ModeRecordLengthIsTwelveForAnyChunkLength) {
    QueryBench config;
    // Ten bytes more than the mode chunks in everyChunk. A length taken from the chunk would give
    // something other than 2 + 10 = 12.
    Bytes longMode = counting(0x20, 30);
    ASSERT_EQ(config.open(ConfigBuilder().chunk(TAG_MODE_MAIN, longMode).bytes()), 0);
    const Bytes record = config.ask(QUERY_MODE_MAIN, 0);
    EXPECT_EQ(tools::getWord(record, 0), 12);
    EXPECT_EQ(tools::getWord(record, 12), 0xCCCC);  // the descriptor's reserved word
}

TEST(Query, DeviceEntryCountGivesTheComputedWord) {
    const struct {
        uint16_t count;
        // The sum is kept to 16 bits: 0x3000 entries give 0x120AC, which is stored as 0x20AC.
        uint16_t word;
    } cases[] = {{0, 0xAC}, {10, 0xE8}, {3, 0xBE}, {0x3000, uint16_t(0xAC + 6 * 0x3000)}};
    for (const auto& c : cases) {
        // A new bench for every count, because a second open is refused while a resource is open.
        QueryBench config;
        Bytes entries(2, 0);
        tools::setWord(entries, 0, c.count);  // only the count word is read here
        ASSERT_EQ(config.open(ConfigBuilder()
                                  .chunk(TAG_INFO, counting(0, 22))
                                  .chunk(TAG_DEVICE_ENTRIES, entries)
                                  .bytes()),
                  0);
        EXPECT_EQ(tools::getWord(config.ask(QUERY_SCREEN_INFO, 0), 0x12), c.word) << c.count;
    }
}

// Without the device entries the 22 bytes stay written, with the chunk's own word at 0x12.
TEST(Query, ScreenInfoWithoutDeviceEntriesIsWrittenAndFails) {
    QueryBench config;
    ASSERT_EQ(config.open(everyChunk().without(TAG_DEVICE_ENTRIES).bytes()), 0);
    Bytes expected = counting(0, 22);
    expected.resize(RECORD_BYTES, UNTOUCHED);
    // Unlike the failures in the next test, this error does not mean an unchanged record.
    EXPECT_EQ(config.ask(QUERY_SCREEN_INFO, CFG_ERR_NO_CHUNK), expected);
}

// The record must keep its filler for each of the three codes: not open, unknown identifier and
// missing chunk.
TEST(Query, FailuresWriteNothing) {
    const Bytes untouched(RECORD_BYTES, UNTOUCHED);
    {
        QueryBench config;  // never opened
        EXPECT_EQ(config.ask(QUERY_FONT, CFG_ERR_NOT_OPEN), untouched);
    }
    QueryBench config;
    ASSERT_EQ(config.open(everyChunk().without(TAG_PALETTE).without(TAG_MODE_ALT).bytes()), 0);
    // The resource is open here, so these values are refused as identifiers and not for want of a
    // resource.
    for (uint16_t id : {0x00, 0x15, 0xD0, 0xFFFF, 0x11, 0x41})
        EXPECT_EQ(config.ask(id, CFG_ERR_BAD_QUERY), untouched) << id;
    // The last two share the one removed chunk, so both must fail without it.
    for (uint16_t id : {QUERY_PALETTE, QUERY_MODE_ALT, QUERY_EXTRA_ALT})
        EXPECT_EQ(config.ask(id, CFG_ERR_NO_CHUNK), untouched) << id;
    CfgCloseResource();
    // The chunks behind these identifiers are present in the resource, so the code can come only
    // from its being closed.
    for (uint16_t id : {QUERY_SCREEN_INFO, QUERY_MODE_MAIN, QUERY_AUX_PAIRS, QUERY_EXTRA_MAIN,
                        QUERY_AUX_TABLE, QUERY_FONT, QUERY_FG_COLORS, QUERY_BG_COLORS})
        EXPECT_EQ(config.ask(id, CFG_ERR_NOT_OPEN), untouched) << id;
}

// The open sequence's order over the complete test configuration, into the DriverState.
TEST(Query, OpenSequenceQueriesFillTheDriverState) {
    ConfigBench config;
    ASSERT_EQ(config.open(tools::testConfiguration()), 0);
    EXPECT_EQ(CfgQuery(QUERY_SCREEN_INFO, hw::dataAddress(&drv.screenInfo)), 0);
    EXPECT_EQ(CfgQuery(QUERY_MODE_MAIN, hw::dataAddress(&drv.screenMode)), 0);
    EXPECT_EQ(CfgQuery(QUERY_EXTRA_MAIN, hw::dataAddress(drv.open.modeExtra)), 0);
    EXPECT_EQ(CfgQuery(QUERY_FONT, hw::dataAddress(&drv.font)), 0);
    // The query gets the address of the values, not of the whole palette structure, which is why
    // the header checked below survives.
    EXPECT_EQ(CfgQuery(QUERY_PALETTE, hw::dataAddress(drv.screenPalette.values)), 0);
    EXPECT_EQ(CfgQuery(QUERY_FG_COLORS, hw::dataAddress(drv.open.foregroundColors)), 0);
    EXPECT_EQ(CfgQuery(QUERY_BG_COLORS, hw::dataAddress(drv.open.backgroundColors)), 0);
    EXPECT_EQ(drv.screenInfo.textColumns, 80);
    EXPECT_EQ(drv.screenInfo.lastTextRow, 24);
    EXPECT_EQ(drv.screenInfo.deviceEntrySize, 0xAC + 6 * 3);
    EXPECT_EQ(drv.screenMode.lineCount, 350);
    EXPECT_EQ(drv.screenMode.modeFlags, 0x04);
    // Bytes 4 and 5 of the extra record are bytes 14 and 15 of the mode chunk, low byte first: 350
    // * 128 = 44800, or 0xAF00.
    EXPECT_EQ(drv.open.modeExtra[4] | drv.open.modeExtra[5] << 8, 350 * 128);
    EXPECT_EQ(drv.font.glyphHeight, 14);
    EXPECT_EQ(drv.font.glyphCount, 256);
    EXPECT_STREQ(drv.font.fontFile, tools::TEST_FONT_FILE);
    EXPECT_EQ(drv.screenPalette.values[6], 0x14);
    EXPECT_EQ(drv.screenPalette.byteLength, PALETTE_REQUEST_BYTES);  // the header stays
    EXPECT_TRUE(std::equal(tools::TEST_FOREGROUND.begin(), tools::TEST_FOREGROUND.end(),
                           drv.open.foregroundColors));
    EXPECT_TRUE(std::equal(tools::TEST_BACKGROUND.begin(), tools::TEST_BACKGROUND.end(),
                           drv.open.backgroundColors));
}

}  // namespace
