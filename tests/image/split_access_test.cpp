// Accesses that do not start a word or dword, on both engines: each of their bytes reaches the
// bench once, in the window or in memory, and one past offset FFFF is a segment-end fault. And
// what the Unicorn engine must know of its library before it runs anything: how the library
// splits such accesses, told from a probe, and that the release is the one it was told from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cpu_engine.h"
#include "sim/cpu_unicorn.h"
#include "tests/image/tiny_image.h"

namespace {

using sim::CpuEngineKind;
using test::SLOT_WITHOUT_WORDS;
using test::TinyMachine;

// Each procedure's copy of the code has 16 bytes.
// mov ax, 0A000h; mov fs, ax; the access; retf
std::vector<uint8_t> inTheWindow(std::vector<uint8_t> access) {
    std::vector<uint8_t> code = {0xB8, 0x00, 0xA0, 0x8E, 0xE0};
    for (uint8_t byte : access) code.push_back(byte);
    code.push_back(0xCB);
    return code;
}

// push cs; pop ds; the access; push eax; pop ax; pop dx; retf. The data reached lies past the
// code's pages, where Unicorn reaches the bench through its callbacks too.
constexpr uint16_t FAR_DATA = 0x1010;  // CS-relative; the data segment starts at 0x300
std::vector<uint8_t> inTheData(std::vector<uint8_t> access) {
    std::vector<uint8_t> code = {0x0E, 0x1F};
    for (uint8_t byte : access) code.push_back(byte);
    for (uint8_t byte : {0x66, 0x50, 0x58, 0x5A, 0xCB}) code.push_back(byte);
    return code;
}

TEST(SplitAccess, EachByteReachesTheBenchOnceOnBothEngines) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint64_t videoReads;
        uint64_t videoWrites;
        const char* fault;  // nullptr: none
        uint32_t result;    // checked where not 0
    } cases[] = {
        {"dword read at A000:0011", inTheWindow({0x64, 0x66, 0xA1, 0x11, 0x00}), 4, 0, nullptr, 0},
        {"dword read at A000:0012", inTheWindow({0x64, 0x66, 0xA1, 0x12, 0x00}), 4, 0, nullptr, 0},
        {"dword read at A000:FFFE", inTheWindow({0x64, 0x66, 0xA1, 0xFE, 0xFF}), 4, 0,
         "driver read at A000:FFFE runs past the end of the segment", 0},
        {"word read at A000:0011", inTheWindow({0x64, 0xA1, 0x11, 0x00}), 2, 0, nullptr, 0},
        {"dword store at A000:0013", inTheWindow({0x64, 0x66, 0xA3, 0x13, 0x00}), 0, 4, nullptr, 0},
        {"dword store at A000:FFFD", inTheWindow({0x64, 0x66, 0xA3, 0xFD, 0xFF}), 0, 4,
         "driver write at A000:FFFD runs past the end of the segment", 0},
        // The data holds 11h, 22h, ... from FAR_DATA: the bytes come back in their places.
        {"dword read at data+1", inTheData({0x66, 0xA1, 0x11, 0x10}), 0, 0, nullptr, 0x55443322},
        {"dword read at data+2", inTheData({0x66, 0xA1, 0x12, 0x10}), 0, 0, nullptr, 0x66554433},
        {"dword read at data+3", inTheData({0x66, 0xA1, 0x13, 0x10}), 0, 0, nullptr, 0x77665544},
        // mov si, FAR_DATA + 5; lodsd: an implicit operand
        {"lodsd at data+5", inTheData({0xBE, 0x15, 0x10, 0x66, 0xAD}), 0, 0, nullptr, 0x99887766},
    };
    std::vector<uint8_t> data(FAR_DATA - 0x300 + 16, 0);
    for (uint8_t i = 0; i < 10; ++i) data[FAR_DATA - 0x300 + i] = uint8_t((i + 1) * 0x11);
    for (CpuEngineKind engine : {CpuEngineKind::INTERPRETER, CpuEngineKind::UNICORN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sim::cpuEngineName(engine)) + ": " + c.what);
            TinyMachine tiny(c.code, data, engine);
            ASSERT_TRUE(tiny.loaded);
            tiny.machine.bios.setMode(0x12);
            tiny.machine.faults.clear();
            const sim::VgaCounters before = tiny.machine.vga.counters;
            const uint32_t result = tiny.call(SLOT_WITHOUT_WORDS, {});
            EXPECT_EQ(tiny.machine.vga.counters.videoReads - before.videoReads, c.videoReads);
            EXPECT_EQ(tiny.machine.vga.counters.videoWrites - before.videoWrites, c.videoWrites);
            if (c.fault == nullptr) {
                EXPECT_EQ(tiny.machine.faults.count(), 0u) << tiny.machine.faults.lines().front();
            } else {
                EXPECT_TRUE(tiny.faultMentions(c.fault))
                    << (tiny.machine.faults.lines().empty() ? std::string("no fault")
                                                            : tiny.machine.faults.lines()[0]);
            }
            if (c.result != 0) {
                EXPECT_EQ(result, c.result);
            }
        }
    }
}

// The probe's accesses as Unicorn 2.0.1 makes them: split halves one call deeper.
std::vector<sim::ProbeAccess> probeAsSeen() {
    const uintptr_t PLAIN = 300, SPLIT = 400;
    return {{2, SPLIT}, {2, SPLIT}, {2, PLAIN}, {1, SPLIT}, {1, SPLIT}, {2, PLAIN}, {4, SPLIT},
            {4, SPLIT}, {1, SPLIT}, {1, SPLIT}, {1, SPLIT}, {1, SPLIT}, {4, PLAIN}};
}

TEST(UnicornEngine, SplitAccessesAreToldApartOrTheEngineIsRefused) {
    struct Case {
        const char* what;
        std::vector<sim::ProbeAccess> seen;
        bool told;
    } cases[] = {
        {"as Unicorn 2.0.1 splits", probeAsSeen(), true},
        {"nothing seen", {}, false},
        {"all at one depth",
         [] {
             auto seen = probeAsSeen();
             for (auto& access : seen) access.depth = 300;
             return seen;
         }(),
         false},
        {"dword halves as words",
         [] {
             auto seen = probeAsSeen();
             seen[6].size = seen[7].size = 2;
             return seen;
         }(),
         false},
        {"dword halves elsewhere",
         [] {
             auto seen = probeAsSeen();
             seen[6].depth = seen[7].depth = 500;
             return seen;
         }(),
         false},
        {"stores not split into bytes",
         [] {
             auto seen = probeAsSeen();
             seen.erase(seen.begin() + 9, seen.begin() + 12);
             seen[8].size = 4;
             return seen;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SplitDepths depths;
        std::string why;
        EXPECT_EQ(sim::classifySplitAccesses(c.seen, depths, why), c.told) << why;
        if (c.told) {
            EXPECT_EQ(depths.read, 400u);
            EXPECT_EQ(depths.store, 400u);
        } else {
            EXPECT_NE(why.find("cannot be told apart"), std::string::npos) << why;
        }
    }
    std::string why;
    EXPECT_TRUE(sim::unicornVersionKnown(2, 0, why));
    EXPECT_FALSE(sim::unicornVersionKnown(2, 1, why));
    EXPECT_NE(why.find("Unicorn 2.1"), std::string::npos) << why;
    EXPECT_FALSE(sim::unicornVersionKnown(1, 0, why));
}

}  // namespace
