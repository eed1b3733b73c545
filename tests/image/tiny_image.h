// Tiny hand-assembled images for the CPU host's tests: every procedure of the image runs the
// same few bytes of code, with a message at the data segment's start.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/entries.h"
#include "image/mz/mz_file.h"
#include "sim/cpu_host.h"
#include "sim/machine.h"

namespace test {

constexpr uint16_t CODE_OFFSET = 0xB0;
constexpr uint16_t CODE_STEP = 0x10;       // each procedure its own copy, so its own gate
constexpr uint16_t DATA_PARAGRAPH = 0x30;  // data segment at image offset 0x300
constexpr uint16_t MODULE_BYTES = 0x340;
constexpr uint16_t SLOT_WITH_TWO_WORDS = 25;  // DrvNop2
constexpr uint16_t SLOT_WITHOUT_WORDS = 22;   // DrvNop

inline void putWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// An image whose every procedure runs the given code (at most CODE_STEP bytes), with a
// message at the data segment's start; data bytes from data's start follow.
inline std::vector<uint8_t> tinyImage(const std::vector<uint8_t>& code,
                                      const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> module(std::max<size_t>(MODULE_BYTES, DATA_PARAGRAPH * 16 + data.size()),
                                0);
    std::copy(data.begin(), data.end(), module.begin() + DATA_PARAGRAPH * 16);
    std::vector<image::MzRelocation> relocations;
    for (uint16_t slot = 0; slot < ENTRY_COUNT; ++slot) {
        putWord(module, slot * 4u, uint16_t(CODE_OFFSET + slot * CODE_STEP));
        relocations.push_back({uint16_t(slot * 4 + 2), 0});
    }
    putWord(module, DATA_SEGMENT_WORD_OFFSET, DATA_PARAGRAPH);
    relocations.push_back({DATA_SEGMENT_WORD_OFFSET, 0});
    for (uint16_t id = 0; id < PROC_COUNT; ++id) {
        putWord(module, 0x6A + id * 2u, uint16_t(CODE_OFFSET + id * CODE_STEP));
        std::copy(code.begin(), code.end(), module.begin() + CODE_OFFSET + id * CODE_STEP);
    }
    const std::string message = "broken invariant";
    std::copy(message.begin(), message.end(), module.begin() + DATA_PARAGRAPH * 16);
    return image::writeMz(module, relocations);
}

struct TinyMachine {
    sim::Machine machine;
    sim::CpuHost cpu{machine};
    bool loaded = false;

    explicit TinyMachine(const std::vector<uint8_t>& code, const std::vector<uint8_t>& data = {},
                         sim::CpuEngineKind engine = sim::CpuEngineKind::INTERPRETER) {
        std::string error;
        loaded = cpu.load(tinyImage(code, data), error, sim::IMAGE_LOAD_SEGMENT, engine);
        EXPECT_TRUE(loaded) << error;
    }
    uint32_t call(uint16_t slot, const std::vector<uint16_t>& words) {
        return machine.gates.call(machine.entry(slot), words);
    }
    bool faultMentions(const std::string& text) const {
        for (const std::string& line : machine.faults.lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace test
