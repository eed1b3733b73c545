// Strict mode sees the image's accesses as it sees the native build's: for text the host points
// anywhere, both builds give the same result, the same fault lines and the same reads of the
// window. Each case is one the emulated CPU once got wrong: reads of memory it mapped directly,
// an unaligned word read that reached the models as two aligned ones, a word past the end of
// its segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/entries.h"
#include "tests/image/image_fixture.h"
#include "tools/config/config_builder.h"

namespace {

using test::Bench;

struct Outcome {
    uint16_t result = 0;
    std::vector<std::string> faults;
    uint64_t videoReads = 0;
};

Outcome textWidth(Bench& bench, FarPtr at, uint16_t length) {
    bench.host().addFile(tools::TEST_FONT_FILE, tools::testFont());
    EXPECT_EQ(bench.open(tools::testConfiguration()), 0);
    bench.clearFaults();
    Outcome outcome;
    const uint64_t reads = bench.vga().counters.videoReads;
    outcome.result =
        uint16_t(bench.callEntry(entry_slot::TextWidth, {length, at.segment, at.offset}));
    // What each fault names; the regions it is near differ between the builds' layouts.
    for (const std::string& line : bench.faults())
        outcome.faults.push_back(line.substr(0, line.find("; ")));
    outcome.videoReads = bench.vga().counters.videoReads - reads;
    bench.clearFaults();
    return outcome;
}

TEST(StrictImage, TextAnywhereFaultsAndReadsAsNatively) {
    struct Case {
        const char* what;
        FarPtr text;
        uint16_t length;
        size_t faults;  // lines, in both builds
        const char* line;
    } cases[] = {
        {"the ROM, the text wrapping at the segment's end", {0xFFF0, 0xF000}, 20, 22, nullptr},
        {"the window from an odd offset", {0xFFF1, 0xA000}, 15, 0, nullptr},
        {"a word at offset FFFF", {0xFFFF, 0x3000}, 2, 5, "3000:FFFF runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench native;
        const Outcome expected = textWidth(native, c.text, c.length);
        test::ImageBench image;
        ASSERT_TRUE(image.loaded());
        const Outcome got = textWidth(image.bench(), c.text, c.length);
        EXPECT_EQ(got.result, expected.result);
        EXPECT_EQ(got.faults, expected.faults);
        EXPECT_EQ(got.videoReads, expected.videoReads);
        EXPECT_EQ(expected.faults.size(), c.faults);
        if (c.line != nullptr && expected.faults.size() > 1) {
            EXPECT_NE(expected.faults[1].find(c.line), std::string::npos) << expected.faults[1];
        }
    }
}

}  // namespace
