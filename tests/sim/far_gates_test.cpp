// Far-call gates: argument words in push order, the declared word count, unbound addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hw/hw.h"
#include "tests/support/bench.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Holds the words of the latest call, while calls adds up over all of them.
struct RecordingGate {
    std::vector<uint16_t> words;
    int calls = 0;
};

// The gate keeps a reference to the recorder, so the recorder must stay alive for as long as the
// gate can be called.
void bindRecorder(test::Bench& bench, FarPtr at, uint16_t wordCount, RecordingGate& recorder) {
    bench.machine().gates.bind(at, "Recorder", wordCount,
                               [&recorder](std::span<const uint16_t> words) {
                                   recorder.words.assign(words.begin(), words.end());
                                   ++recorder.calls;
                                   return uint32_t(0x12345678);
                               });
}

TEST(FarGates, ProcedureGetsTheWordsInPushOrderAndReturnsDxAx) {
    test::Bench bench;
    RecordingGate recorder;
    const FarPtr at{0x0010, 0xE000};
    bindRecorder(bench, at, 3, recorder);
    // The 32-bit result is the register pair: 0x1234 in DX and 0x5678 in AX.
    EXPECT_EQ(hw::farCall(at, 1, 2, 3), 0x12345678u);
    EXPECT_THAT(recorder.words, ElementsAre(1, 2, 3));
    EXPECT_THAT(bench.faults(), IsEmpty());
}

// Gates are found by segment times 16 plus offset: E000:0010 and E001:0000 are both 0xE0010.
TEST(FarGates, SameLinearAddressReachesTheSameGate) {
    test::Bench bench;
    RecordingGate recorder;
    bindRecorder(bench, FarPtr{0x0010, 0xE000}, 0, recorder);
    hw::farCall(FarPtr{0x0000, 0xE001});
    EXPECT_EQ(recorder.calls, 1);
}

// The called procedure removes its own arguments, so a count that differs in either direction
// would unbalance the stack. The gate reports one word and three words alike and runs nothing.
TEST(FarGates, WrongWordCountIsAFaultAndNoCall) {
    test::Bench bench;
    RecordingGate recorder;
    const FarPtr at{0x0010, 0xE000};
    bindRecorder(bench, at, 2, recorder);
    hw::farCall(at, 1);
    hw::farCall(at, 1, 2, 3);
    EXPECT_EQ(recorder.calls, 0);
    ASSERT_THAT(bench.faults(), SizeIs(2));
    EXPECT_THAT(bench.faults()[0], HasSubstr("Recorder at E000:0010 with 1 words; it removes 2"));
    bench.clearFaults();
}

// The call still returns, with 0 as its result, so the caller carries on and the fault is the sign
// of the error.
TEST(FarGates, CallToAnAddressWithNoProcedureIsAFault) {
    test::Bench bench;
    EXPECT_EQ(hw::farCall(FarPtr{0x0000, 0x0000}, 7), 0u);
    ASSERT_THAT(bench.faults(), SizeIs(1));
    EXPECT_THAT(bench.faults()[0], HasSubstr("far call to 0000:0000, where no procedure is"));
    bench.clearFaults();
}

// Once unbound, the address behaves like one that never had a procedure: one fault and no call to
// the recorder.
TEST(FarGates, UnboundGateIsGone) {
    test::Bench bench;
    RecordingGate recorder;
    const FarPtr at{0x0010, 0xE000};
    bindRecorder(bench, at, 0, recorder);
    bench.machine().gates.unbind(at);
    hw::farCall(at);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_THAT(bench.faults(), SizeIs(1));
    bench.clearFaults();
}

}  // namespace
