// CfgFindChunk: the walk, the one-chunk cache, and the bound of the resource's size word.
#include <gtest/gtest.h>

#include "tests/config/config_fixture.h"

namespace {

using test::ConfigBench;
using tools::ConfigBuilder;

constexpr uint16_t TAG_OTHER = 0x0299;  // a tag the driver does not know

// Chunks at known positions: 8 (INFO, 2 bytes), 14 (PALETTE, 0 bytes), 18 (INFO again,
// 1 byte), 23 (FONT, 3 bytes), 30 (END).
std::vector<uint8_t> listed() {
    return ConfigBuilder()
        .chunk(TAG_INFO, {1, 2})
        .chunk(TAG_PALETTE, {})
        .chunk(TAG_INFO, {3})
        .chunk(TAG_FONT, {4, 5, 6})
        .bytes();
}

TEST(ChunkLookup, WalkFindsTheFirstChunkOfATagAndStepsOverZeroAndOddLengths) {
    ConfigBench config;
    ASSERT_EQ(config.open(listed()), 0);
    const struct {
        uint16_t tag;
        int position;
    } cases[] = {
        {TAG_FONT, 23}, {TAG_INFO, 8},   {TAG_PALETTE, 14},
        {TAG_END, 30},  {TAG_OTHER, -1}, {TAG_FONT, 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.position(CfgFindChunk(c.tag)), c.position) << c.tag;
}

TEST(ChunkLookup, FirstChunkEndHidesEverythingButTheEnd) {
    ConfigBench config;
    ASSERT_EQ(config.open(ConfigBuilder().trailing({0x00, 0x02, 0x16, 0x00}).bytes()), 0);
    for (uint16_t tag : {TAG_INFO, TAG_FONT, TAG_MODE_MAIN, TAG_OTHER})
        EXPECT_TRUE(isNull(CfgFindChunk(tag))) << tag;
    EXPECT_EQ(config.position(CfgFindChunk(TAG_END)), 8);
    EXPECT_EQ(CfgQuery(QUERY_PALETTE, config.bench.hostBlock(32)), CFG_ERR_NO_CHUNK);
}

TEST(ChunkLookup, CachedChunkIsReturnedWithoutAWalk) {
    ConfigBench config;
    ASSERT_EQ(config.open(listed()), 0);
    // Right after the open the cache holds the first chunk.
    EXPECT_EQ(config.position(drv.config.cfgCursor), 8);
    ASSERT_EQ(config.position(CfgFindChunk(TAG_FONT)), 23);
    // A walk would now stop at position 14; the cache answers first.
    config.poke(14, {0x03, 0x02});
    EXPECT_EQ(config.position(CfgFindChunk(TAG_FONT)), 23);
    // Any other tag walks from the first chunk, never from the cursor.
    EXPECT_EQ(config.position(CfgFindChunk(TAG_INFO)), 8);
    EXPECT_EQ(config.position(CfgFindChunk(TAG_FONT)), 14);
}

TEST(ChunkLookup, FailedLookupLeavesTheCache) {
    ConfigBench config;
    ASSERT_EQ(config.open(listed()), 0);
    ASSERT_EQ(config.position(CfgFindChunk(TAG_PALETTE)), 14);
    EXPECT_TRUE(isNull(CfgFindChunk(TAG_OTHER)));
    EXPECT_EQ(config.position(drv.config.cfgCursor), 14);
    config.poke(8, {0x02, 0x02});  // the first chunk becomes a palette too: only a walk sees it
    EXPECT_EQ(config.position(CfgFindChunk(TAG_PALETTE)), 14);
}

// The size word bounds the walk: nothing past it is read (strict memory faults otherwise).
TEST(ChunkLookup, WalkStopsAtTheEndOfTheResource) {
    const std::vector<uint8_t> info = tools::chunk::info(80, 24);
    std::vector<uint8_t> lengthPastEnd =
        ConfigBuilder().chunk(TAG_INFO, info).chunk(TAG_FONT, {1}).bytes();
    tools::setWord(lengthPastEnd, 10, 0xFFF8);  // 8 + 4 + 0xFFF8 wraps to 4 in 16 bits
    const struct {
        const char* what;
        std::vector<uint8_t> resource;
        uint16_t tag;
        int position;
    } cases[] = {
        {"no end chunk", ConfigBuilder().withoutEnd().chunk(TAG_INFO, info).bytes(), TAG_FONT, -1},
        {"no end chunk, tag there", ConfigBuilder().withoutEnd().chunk(TAG_INFO, info).bytes(),
         TAG_INFO, 8},
        {"length steps past the end", lengthPastEnd, TAG_FONT, -1},
        {"length steps past the end, tag first", lengthPastEnd, TAG_INFO, 8},
        {"size word shorter than the bytes",
         ConfigBuilder().chunk(TAG_INFO, info).chunk(TAG_FONT, {1}).sizeWord(34).bytes(), TAG_FONT,
         -1},
        {"half a chunk header at the end",
         ConfigBuilder().withoutEnd().chunk(TAG_INFO, {}).trailing({0x03}).bytes(), TAG_FONT, -1},
        {"tag word without a length",
         ConfigBuilder().withoutEnd().chunk(TAG_INFO, {}).trailing({0x03, 0x02}).bytes(), TAG_FONT,
         12},
    };
    for (const auto& c : cases) {
        ConfigBench config;
        ASSERT_EQ(config.open(c.resource), 0) << c.what;
        if (c.tag != TAG_INFO) CfgFindChunk(TAG_INFO);  // the cache holds another chunk
        EXPECT_EQ(config.position(CfgFindChunk(c.tag)), c.position) << c.what;
    }
}

// A reader that would take bytes past the end finds its chunk absent; CfgChunkHolds says so.
TEST(ChunkLookup, ChunkTooShortAtTheEndCountsAsAbsent) {
    for (size_t bytes : {31u, 32u}) {
        ConfigBench config;
        ASSERT_EQ(config.open(ConfigBuilder()
                                  .withoutEnd()
                                  .chunk(TAG_PALETTE, std::vector<uint8_t>(bytes, 7))
                                  .bytes()),
                  0);
        const FarPtr chunk = CfgFindChunk(TAG_PALETTE);
        EXPECT_EQ(CfgChunkHolds(chunk, 32), bytes == 32);
        EXPECT_TRUE(CfgChunkHolds(chunk, 31));
        EXPECT_FALSE(CfgChunkHolds(chunk, 0x10000 + 4));
        EXPECT_FALSE(CfgChunkHolds(NULL_FAR_PTR, 0));
        const FarPtr record = config.bench.hostBlock(32);
        EXPECT_EQ(CfgQuery(QUERY_PALETTE, record), bytes == 32 ? 0 : CFG_ERR_NO_CHUNK) << bytes;
    }
    // A short chunk inside the resource is read at its fixed size: the bytes of the next chunk
    // fill it.
    ConfigBench config;
    ASSERT_EQ(config.open(ConfigBuilder().chunk(TAG_BG_COLORS, {1, 2}).bytes()), 0);
    const FarPtr record = config.bench.hostBlock(4);
    EXPECT_EQ(CfgQuery(QUERY_BG_COLORS, record), 0);
    EXPECT_EQ(config.bench.read(record, 4), (std::vector<uint8_t>{1, 2, 0xFF, 0x02}));
}

}  // namespace
