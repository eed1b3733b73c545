// Calls into the image through the emulated CPU: results, stack balance, the caller's
// registers, nesting.
#include <gtest/gtest.h>

#include "frame/entries.h"
#include "tests/image/image_fixture.h"

namespace {

using test::ImageBench;

TEST(ImageCall, ConstantEntriesAnswerWhetherOrNotOpen) {
    ImageBench image;
    ASSERT_TRUE(image.loaded());
    EXPECT_EQ(image.bench().callEntry(4, {}) & 0xFFFF, 2u);   // DrvReportTwo
    EXPECT_EQ(image.bench().callEntry(21, {}) & 0xFFFF, 0u);  // DrvReturnZero
}

// The caller's SP after the far return equals SP before it pushed the words: each entry
// removes exactly its own words.
TEST(ImageCall, EveryConstantEntryBalancesTheStack) {
    ImageBench image;
    struct Case {
        uint16_t slot;
        std::vector<uint16_t> words;
    } cases[] = {{4, {}}, {21, {}}, {22, {}}, {25, {0x1111, 0x2222}}, {23, {0x3333, 0x4444}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        image.bench().callEntry(c.slot, c.words);
        EXPECT_EQ(image.cpu().lastCall.stackAfter, image.cpu().lastCall.stackBefore);
    }
}

TEST(ImageCall, SetRelayContextStoresThePointerInTheDataSegment) {
    ImageBench image;
    EXPECT_EQ(image.bench().callEntry(23, {0xBEEF, 0x1234}) & 0xFFFF, 0u);
    // relayContext lies in the image's DriverState, as a far pointer offset word first.
    const std::vector<uint8_t> data = image.bench().read(FarPtr{0, image.cpu().dataSegment()}, 64);
    bool found = false;
    for (size_t i = 0; i + 3 < data.size(); ++i)
        found = found || (data[i] == 0x34 && data[i + 1] == 0x12 && data[i + 2] == 0xEF &&
                          data[i + 3] == 0xBE);
    EXPECT_TRUE(found);
}

// A host that calls with junk in the high words of ESP and EBP and with DF set gets them
// back untouched, and the entry still works.
TEST(ImageCall, SurvivesJunkHighWordsAndDirectionFlag) {
    ImageBench image;
    image.cpu().entryState = {0xDEAD, 0xBEEF, true};
    EXPECT_EQ(image.bench().callEntry(4, {}) & 0xFFFF, 2u);
    EXPECT_EQ(image.cpu().lastCall.espAfter >> 16, 0xDEADu);
    EXPECT_TRUE(image.cpu().lastCall.directionFlagAfter);
    EXPECT_EQ(image.cpu().lastCall.stackAfter, image.cpu().lastCall.stackBefore);
    // DrvGetInfo copies 22 bytes with the string-free loop; DF = 1 must not reverse it.
    const FarPtr buffer = image.bench().hostBlock(24);
    image.bench().write(buffer, std::vector<uint8_t>(24, 0xAA));
    image.bench().callEntry(0, test::farWords(buffer));
    const std::vector<uint8_t> after = image.bench().read(buffer, 24);
    EXPECT_EQ(after[22], 0xAA);
    EXPECT_EQ(after[23], 0xAA);
}

}  // namespace
