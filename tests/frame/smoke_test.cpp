/*
 * Calls two entries directly, with no opening call, and checks their fixed results.
 */
#include <gtest/gtest.h>

#include "frame/entries.h"

TEST(ConstantEntries, AnswerWhetherOrNotOpen) {
    EXPECT_EQ(DrvReportTwo(), 2);
    EXPECT_EQ(DrvReturnZero(), 0);
}
