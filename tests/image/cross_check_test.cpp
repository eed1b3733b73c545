// Both builds on the same calls: a session of entry calls made through the entry table on a
// bench with the native driver and on one with the 16-bit image must leave the same planes,
// the same DriverState bytes and cell bytes, the same host service log and the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/driver_state.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "sim/renderer.h"
#include "tests/image/image_fixture.h"
#include "tests/support/state_members.h"
#include "text/text.h"
#include "tools/config/config_builder.h"

namespace {

using test::Bench;
using test::farWords;

constexpr uint16_t GRAPHIC_OBJECT_BYTES = 0x30;

// What one build left: what the session returned, and what it can be compared by.
struct Outcome {
    std::vector<uint32_t> results;
    std::vector<uint8_t> planes;
    std::vector<uint8_t> state;
    std::vector<uint8_t> cells;
    std::vector<std::string> services;
    std::vector<std::string> report;
    uint64_t renders = 0;
    size_t itemsDrawn = 0;
};

std::string serviceLine(const sim::HostServiceCall& call, uint16_t dataSegment) {
    std::string line = call.name;
    char word[8];
    // The data segment differs between the builds; far pointers into it are named instead.
    for (uint16_t value : call.words) {
        if (value == dataSegment) {
            line += " DS";
        } else {
            std::snprintf(word, sizeof word, " %04X", value);
            line += word;
        }
    }
    return line;
}

FarPtr graphicObject(Bench& bench, sim::HostModel& host) {
    std::vector<uint8_t> list;
    std::string error;
    EXPECT_TRUE(sim::parseDisplayList(
        "rect 100 40 37 20 12; span 3 200 300 9; line 0 0 200 90 14; vline 500 10 100 3; "
        "pattern 0 40 150 64 30 5; pattern 1 600 120 50 60 10 2 3; nop",
        list, error))
        << error;
    const FarPtr data = bench.hostBytes(list);
    std::vector<uint8_t> bytes(GRAPHIC_OBJECT_BYTES, 0);
    tools::setWord(bytes, GRAPHIC_PARAMS_OFFSET + 8, data.offset);
    tools::setWord(bytes, GRAPHIC_PARAMS_OFFSET + 10, data.segment);
    const uint32_t handle = host.createGraphic(bytes);
    return farPtrFromU32(handle);
}

// The session: open, text, regions, cursor, measures, a graphic drawn through the
// primitives (nested calls into the driver), then close.
Outcome runSession(Bench& bench) {
    Outcome outcome;
    sim::Machine& machine = bench.machine();
    sim::Renderer renderer{machine.memory, machine.gates};
    renderer.install(machine.host);
    // One folder for both builds: the resolved font path lands in the DriverState.
    const std::string folder = testing::TempDir() + "vgacell-cross-check";
    std::filesystem::create_directories(folder);
    machine.host.setFileRoot(folder);
    machine.host.addFile(tools::TEST_FONT_FILE, tools::testFont());
    auto call = [&](uint16_t slot, const std::vector<uint16_t>& words) {
        outcome.results.push_back(bench.callEntry(slot, words));
    };
    outcome.results.push_back(uint16_t(bench.open(tools::testConfiguration())));

    const std::vector<uint8_t> hello = {'H',  'e', 'l', 'l', 'o', ',', ' ',
                                        0x82, 'w', 'o', 'r', 'l', 'd'};
    const FarPtr text = bench.hostBytes(hello);
    const FarPtr fitCount = bench.hostBlock(2);
    std::vector<uint16_t> textWords = farWords(text);
    call(entry_slot::SetPosition, {3, 2});
    call(entry_slot::WriteText, {uint16_t(hello.size()), textWords[0], textWords[1], 5});
    call(entry_slot::SetPositionAgain, {10, 5});
    call(entry_slot::WriteField, {uint16_t(hello.size()), textWords[0], textWords[1], 3, 2, 20});
    call(entry_slot::SetPosition, {0, 8});
    call(entry_slot::FillBlank, {30, 4, 2});
    call(entry_slot::SetPosition, {5, 9});
    call(entry_slot::SetBackground, {12, 3, 1});
    call(entry_slot::SetPosition, {2, 2});
    call(entry_slot::MoveBlock, {15, 4, 40, 14});
    call(entry_slot::SetPosition, {60, 20});
    call(entry_slot::Erase, {6, 2});
    // Arguments beyond the limits: a fill of 127 rows from row 20 stops at the mode's last
    // line, and colour and group bits in the flags' places set no flag.
    call(entry_slot::SetPosition, {0, 20});
    call(entry_slot::FillBlank, {128, 127, 0x0A});
    call(entry_slot::SetPosition, {3, 22});
    call(entry_slot::WriteText, {uint16_t(hello.size()), textWords[0], textWords[1], 0x63});
    call(entry_slot::SetPosition, {5, 22});
    call(entry_slot::SetBackground, {6, 1, 4});
    call(entry_slot::CursorShape, {0x0C0D, 7});
    call(entry_slot::SetPosition, {7, 2});
    call(entry_slot::CursorOn, {});
    call(entry_slot::TextWidth, {uint16_t(hello.size()), textWords[0], textWords[1]});
    call(entry_slot::TextFit, {uint16_t(hello.size()), textWords[0], textWords[1], 6,
                               fitCount.segment, fitCount.offset});
    outcome.results.push_back(bench.readWord(fitCount));
    const uint32_t graphic = farPtrToU32(graphicObject(bench, machine.host));
    call(entry_slot::DrawGraphic, {uint16_t(graphic >> 16), uint16_t(graphic)});
    outcome.renders = renderer.renders;
    outcome.itemsDrawn = renderer.lastItems.size();

    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t offset = 0; offset < 0x20000; ++offset)
            outcome.planes.push_back(machine.vga.planeByte(plane, offset));
    const FarPtr data{0, machine.driver.dataSegment};
    outcome.state = bench.read(data, sizeof(DriverState));
    const uint16_t cellBlockAt = offsetof(DriverState, cellBlock);
    const FarPtr cellBlock{
        uint16_t(outcome.state[cellBlockAt] | outcome.state[cellBlockAt + 1] << 8),
        uint16_t(outcome.state[cellBlockAt + 2] | outcome.state[cellBlockAt + 3] << 8)};
    outcome.cells = bench.read(cellBlock, CELL_BUFFER_BYTES);

    call(entry_slot::Close, {});
    for (const sim::HostServiceCall& service : machine.host.log)
        outcome.services.push_back(serviceLine(service, machine.driver.dataSegment));
    outcome.report = machine.host.report();
    machine.host.renderer = nullptr;
    return outcome;
}

// The first difference of two byte strings, as "what at offset N: native X, image Y".
std::string firstDifference(const char* what, const std::vector<uint8_t>& native,
                            const std::vector<uint8_t>& image) {
    if (native.size() != image.size()) return std::string(what) + ": sizes differ";
    for (size_t i = 0; i < native.size(); ++i) {
        if (native[i] != image[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "%s at offset 0x%zX: native %02X, image %02X", what, i,
                          native[i], image[i]);
            return text;
        }
    }
    return "";
}

TEST(CrossCheck, BothBuildsLeaveTheSameScreenStateAndServiceLog) {
    // The image's bench first: the native bench binds the hw backend and resets drv.
    test::ImageBench image;
    ASSERT_TRUE(image.loaded());
    const Outcome fromImage = runSession(image.bench());
    Bench native;
    const Outcome fromNative = runSession(native);

    EXPECT_EQ(fromNative.results, fromImage.results);
    // Not a comparison of two empty screens: the text and every display item were drawn.
    EXPECT_EQ(fromImage.renders, 1u);
    EXPECT_EQ(fromImage.itemsDrawn, 7u);
    EXPECT_NE(std::count(fromImage.planes.begin(), fromImage.planes.end(), 0),
              long(fromImage.planes.size()));
    EXPECT_EQ(fromImage.results[0], 0u) << "DrvOpen";
    EXPECT_EQ(firstDifference("planes", fromNative.planes, fromImage.planes), "");
    ASSERT_EQ(test::stateMembersGap(), "") << "a DriverState member missing from stateMembers()";
    EXPECT_EQ(test::stateDifference(fromNative.state, fromImage.state), "");
    EXPECT_EQ(firstDifference("cells", fromNative.cells, fromImage.cells), "");
    EXPECT_EQ(fromNative.services, fromImage.services);
    EXPECT_EQ(fromNative.report, fromImage.report);
    EXPECT_TRUE(fromImage.report.empty());
}

// A host that answers HostSlotAddress with a null address, at each of its calls in the open
// and in DrvDrawGraphic: both builds fail the same steps, give back the same and touch no
// memory through the null address (the image would overwrite the interrupt vectors).
struct NullAddressOutcome {
    std::vector<uint32_t> results;
    std::vector<std::string> services;
    std::vector<std::string> report;
    std::vector<std::string> faults;
};

NullAddressOutcome runWithNullAddress(Bench& bench, uint64_t failingCall) {
    NullAddressOutcome outcome;
    sim::Machine& machine = bench.machine();
    sim::Renderer renderer{machine.memory, machine.gates};
    renderer.install(machine.host);
    machine.host.addFile(tools::TEST_FONT_FILE, tools::testFont());
    const uint32_t resource = machine.host.createResource(tools::testConfiguration());
    const uint32_t graphic = farPtrToU32(graphicObject(bench, machine.host));
    machine.host.failCallNumber(failingCall);
    const FarPtr table = machine.host.servicesTable();
    const uint32_t opened = bench.callEntry(
        1, {table.segment, table.offset, uint16_t(resource >> 16), uint16_t(resource), 0, 0, 0});
    outcome.results.push_back(opened);
    if (opened == 0) {
        outcome.results.push_back(
            bench.callEntry(entry_slot::DrawGraphic, {uint16_t(graphic >> 16), uint16_t(graphic)}));
        outcome.results.push_back(bench.callEntry(entry_slot::Close, {}));
    }
    outcome.results.push_back(uint32_t(renderer.renders));
    for (const sim::HostServiceCall& service : machine.host.log)
        outcome.services.push_back(serviceLine(service, machine.driver.dataSegment));
    outcome.report = machine.host.report();
    outcome.faults = machine.faults.lines();
    machine.host.renderer = nullptr;
    return outcome;
}

TEST(CrossCheck, NullSlotAddressesFailTheirStepAlikeInBothBuilds) {
    // The service calls that are HostSlotAddress: three in the open, two in DrvDrawGraphic.
    const uint64_t slotAddressCalls[] = {2, 4, 9, 19, 23};
    for (uint64_t failing : slotAddressCalls) {
        SCOPED_TRACE("service call " + std::to_string(failing));
        test::ImageBench image;
        ASSERT_TRUE(image.loaded());
        const NullAddressOutcome fromImage = runWithNullAddress(image.bench(), failing);
        Bench native;
        const NullAddressOutcome fromNative = runWithNullAddress(native, failing);
        ASSERT_GT(fromImage.services.size(), failing - 1);
        EXPECT_EQ(fromImage.services[failing - 1].rfind("HostSlotAddress", 0), 0u);
        EXPECT_EQ(fromNative.results, fromImage.results);
        EXPECT_EQ(fromNative.services, fromImage.services);
        EXPECT_EQ(fromNative.report, fromImage.report);
        EXPECT_TRUE(fromImage.report.empty());
        EXPECT_TRUE(fromImage.faults.empty()) << fromImage.faults[0];
        EXPECT_TRUE(fromNative.faults.empty()) << fromNative.faults[0];
        // An open step that fails returns 2; a drawing without the object's address draws
        // nothing, and a copy-back without it still returns the renderer's result.
        const uint32_t expectedOpen = failing < 10 ? 2 : 0;
        EXPECT_EQ(fromImage.results[0], expectedOpen);
        EXPECT_EQ(fromImage.results.back(), failing == 23 ? 1u : 0u) << "renders";
    }
}

}  // namespace
