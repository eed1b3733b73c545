// CfgLoadFont: the host services in order, with what each gets, and every failure path.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "tests/config/config_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

constexpr uint16_t HEIGHT = 14;
constexpr uint16_t COUNT = 256;
constexpr uint16_t GLYPH_BYTES = HEIGHT * COUNT;  // 3584, read in one call

struct FontBench : test::ConfigBench {
    FontBench(const std::string& name = tools::TEST_FONT_FILE) {
        drv.font.glyphCount = COUNT;
        drv.font.glyphHeight = HEIGHT;
        std::copy(name.begin(), name.end(), drv.font.fontFile);
        // Exactly the glyph bytes, with an unlent gap after: reading one more would fault.
        glyphs = bench.hostBlock(GLYPH_BYTES);
        drv.font.glyphs = glyphs;
    }
    FarPtr glyphs;
};

TEST(FontLoad, ServicesInOrderWithTheirArguments) {
    FontBench font;
    Bytes file = tools::testFont(HEIGHT, COUNT);
    file.resize(file.size() + 100, 0x5A);  // a longer file: only the first 3584 bytes are read
    font.bench.host().addFile(tools::TEST_FONT_FILE, file);

    EXPECT_EQ(CfgLoadFont(), 0);
    EXPECT_EQ(font.bench.host().loggedNames(),
              (Names{"HostResolveFile", "HostOpenFile", "HostReadFile", "HostCloseFile"}));
    const auto& log = font.bench.host().log;
    const FarPtr path = hw::dataAddress(drv.fontLoad.path);
    const FarPtr variable = hw::dataAddress(&drv.fontLoad.fileVariable);
    const FarPtr name = hw::dataAddress(drv.font.fontFile);
    const FarPtr count = hw::dataAddress(&drv.fontLoad.readCount);
    EXPECT_EQ(log[0].words,
              (std::vector<uint16_t>{path.segment, path.offset, name.segment, name.offset}));
    EXPECT_EQ(log[1].words, (std::vector<uint16_t>{variable.segment, variable.offset, path.segment,
                                                   path.offset}));
    const uint32_t file32 = drv.fontLoad.fileVariable;
    EXPECT_EQ(log[2].words,
              (std::vector<uint16_t>{uint16_t(file32 >> 16), uint16_t(file32), GLYPH_BYTES,
                                     font.glyphs.segment, font.glyphs.offset, count.segment,
                                     count.offset}));
    EXPECT_EQ(log[3].words, (std::vector<uint16_t>{variable.segment, variable.offset}));
    EXPECT_EQ(font.bench.read(font.glyphs, GLYPH_BYTES), tools::testFont(HEIGHT, COUNT));
    EXPECT_EQ(font.bench.host().openFileCount(), 0u);
}

TEST(FontLoad, FailuresReturnOneAndCloseOnlyWhatWasOpened) {
    const struct {
        const char* what;
        uint16_t failing;  // service told to fail, 0 for none
        bool fileThere;
        Names calls;
    } cases[] = {
        {"not resolved", HOST_RESOLVE_FILE, true, {"HostResolveFile"}},
        {"no such file", 0, false, {"HostResolveFile"}},
        {"not opened", HOST_OPEN_FILE, true, {"HostResolveFile", "HostOpenFile"}},
        {"read failed",
         HOST_READ_FILE,
         true,
         {"HostResolveFile", "HostOpenFile", "HostReadFile", "HostCloseFile"}},
    };
    for (const auto& c : cases) {
        FontBench font;
        if (c.fileThere)
            font.bench.host().addFile(tools::TEST_FONT_FILE, tools::testFont(HEIGHT, COUNT));
        if (c.failing != 0) font.bench.host().failService(c.failing);
        EXPECT_EQ(CfgLoadFont(), 1) << c.what;
        EXPECT_EQ(font.bench.host().loggedNames(), c.calls) << c.what;
        EXPECT_EQ(font.bench.host().openFileCount(), 0u) << c.what;
    }
}

// The bench's host reports a short read as a failed one (0 means every byte was read), and
// the driver goes by that status, not by the count word: the file is still closed.
TEST(FontLoad, ShortReadFailsAsTheHostSays) {
    FontBench font;
    font.bench.host().addFile(tools::TEST_FONT_FILE, tools::testFont(HEIGHT, COUNT));
    font.bench.host().shortReadLimit = 100;
    EXPECT_EQ(CfgLoadFont(), 1);
    EXPECT_EQ(drv.fontLoad.readCount, 100);
    EXPECT_EQ(font.bench.host().callCount(HOST_CLOSE_FILE), 1u);
    EXPECT_EQ(font.bench.host().openFileCount(), 0u);
}

// A host that calls a short read a success: the load is accepted, the count word holds what
// came, and the rest of the glyph area stays as it was.
TEST(FontLoad, ShortReadTheHostCallsASuccessIsAccepted) {
    FontBench font;
    const Bytes file = tools::testFont(HEIGHT, COUNT);
    font.bench.host().addFile(tools::TEST_FONT_FILE, file);
    font.bench.host().shortReadLimit = 100;
    font.bench.host().shortReadSucceeds = true;
    font.bench.write(farAdd(font.glyphs, 100), Bytes(GLYPH_BYTES - 100, 0xEE));
    EXPECT_EQ(CfgLoadFont(), 0);
    EXPECT_EQ(drv.fontLoad.readCount, 100);
    const Bytes area = font.bench.read(font.glyphs, GLYPH_BYTES);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 100, area.begin()));
    EXPECT_TRUE(std::all_of(area.begin() + 100, area.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(font.bench.host().callCount(HOST_CLOSE_FILE), 1u);
}

}  // namespace
