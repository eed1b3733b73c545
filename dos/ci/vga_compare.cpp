// Compares what an adapter read back while it replayed an operation stream with what the
// bench's model reads, allowing exactly the adapter's known deviations and nothing else.
//
//   vgacell_vga_compare OPS.TXT READS.TXT ALLOW.TXT [--planes PLANES.BIN] [--expected OUT]
//
// The stream is played on the bench's model with the allowance table's deviations applied
// (the adapter's expected behaviour); every read the adapter returned must equal that
// model's, and with --planes every byte of its dump (64 KB a plane: no bank register) too.
// --expected writes the expected planes, 128 KB a plane as `vgacell vga replay` writes them.
// Each table line is `RULE ARGUMENTS... | REASON`; `#` starts a comment:
//   status-follows-beam                    Input Status 1 values are not compared
//   pel-mask-reads VALUE                   0x3C6 reads VALUE
//   attribute-index-reads-in-data-state V  0x3C0 reads V while the flip-flop is at data
//   palette-writes-with-pas                AR00-0F take writes while PAS is set
//   attribute-bits INDEX MASK              the attribute register keeps only MASK's bits
//   mode-misc MODE VALUE                   the BIOS's mode set leaves Misc Output VALUE (and
//                                          its data area the CRTC address that goes with it)
//   mode-attribute MODE INDEX VALUE        the BIOS's mode set leaves that register VALUE
//   mode-set-ends-at-data                  the mode set's last attribute write is the index
//                                          0x20, which leaves the flip-flop at data
//   palette-call-restores-index            INT 10h AX=1000h puts back the attribute index it
//                                          found (PAS included) instead of writing 0x20
//   write-mode-3-unrotated-mask            write mode 3 masks with the unrotated byte and
//                                          stores the rotated byte where Set/Reset is 1
// Exit 0: equal; 1: a difference no rule allows, or bad input; 2: usage.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "hw/vga_regs.h"
#include "sim/vga_model.h"
#include "sim/video_bios.h"
#include "tools/config/config_load.h"
#include "tools/replay/vga_replay_script.h"

namespace {

using tools::ReplayOperation;
using Kind = ReplayOperation::Kind;

constexpr uint32_t PLANE_BYTES = 0x20000;
constexpr uint32_t DUMP_PLANE_BYTES = 0x10000;
constexpr int SHOWN_DIFFERENCES = 10;
constexpr uint32_t BDA_CRTC_BASE = 0x463;

enum class Rule {
    StatusFollowsBeam,
    PelMaskReads,
    AttributeIndexInData,
    PaletteWritesWithPas,
    AttributeBits,
    ModeMisc,
    ModeAttribute,
    ModeSetEndsAtData,
    PaletteCallRestoresIndex,
    WriteMode3UnrotatedMask,
};

struct RuleName {
    const char* name;
    Rule rule;
    int arguments;
};

constexpr RuleName RULE_NAMES[] = {
    {"status-follows-beam", Rule::StatusFollowsBeam, 0},
    {"pel-mask-reads", Rule::PelMaskReads, 1},
    {"attribute-index-reads-in-data-state", Rule::AttributeIndexInData, 1},
    {"palette-writes-with-pas", Rule::PaletteWritesWithPas, 0},
    {"attribute-bits", Rule::AttributeBits, 2},
    {"mode-misc", Rule::ModeMisc, 2},
    {"mode-attribute", Rule::ModeAttribute, 3},
    {"mode-set-ends-at-data", Rule::ModeSetEndsAtData, 0},
    {"palette-call-restores-index", Rule::PaletteCallRestoresIndex, 0},
    {"write-mode-3-unrotated-mask", Rule::WriteMode3UnrotatedMask, 0},
};

struct Allowance {
    Rule rule;
    int line;
    std::string text;
    uint32_t argument[3] = {};
    long uses = 0;  // times the rule acted where the bench would have done otherwise
};

bool parseNumber(const std::string& word, uint32_t& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(word.c_str(), &end, 0);
    if (*end != '\0' || parsed > 0xFF) return false;
    value = uint32_t(parsed);
    return true;
}

bool parseTable(const std::string& path, const std::string& text,
                std::vector<Allowance>& allowances, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        const size_t bar = line.find('|');
        std::istringstream words(line.substr(0, bar));
        std::string name;
        if (!(words >> name)) {
            if (bar != std::string::npos) {
                error = where + "expected a rule before '|'";
                return false;
            }
            continue;
        }
        const RuleName* known = nullptr;
        for (const RuleName& candidate : RULE_NAMES)
            if (name == candidate.name) known = &candidate;
        if (!known) {
            error = where + "expected a rule name, not '" + name + "'";
            return false;
        }
        Allowance allowance{known->rule, number, line.substr(0, bar)};
        std::string word;
        int count = 0;
        while (words >> word) {
            if (count == known->arguments || !parseNumber(word, allowance.argument[count])) {
                error = where + name + " takes " + std::to_string(known->arguments) +
                        " byte arguments (decimal or 0x hex)";
                return false;
            }
            ++count;
        }
        if (count != known->arguments) {
            error = where + name + " takes " + std::to_string(known->arguments) +
                    " byte arguments (decimal or 0x hex)";
            return false;
        }
        if (bar == std::string::npos ||
            line.find_first_not_of(" \t\r", bar + 1) == std::string::npos) {
            error = where + "expected '| REASON' after the rule";
            return false;
        }
        allowances.push_back(allowance);
    }
    return true;
}

// The bench's model and BIOS with the adapter's deviations applied around them.
class ExpectedAdapter {
   public:
    explicit ExpectedAdapter(std::vector<Allowance>& allowances)
        : allowances_(allowances), ram_(0x100000, 0), bios_(vga_, ram_.data()) {}

    // Plays one operation; for a read, sets value and returns true, or false where the rule
    // table leaves the read's value uncompared.
    bool run(const ReplayOperation& operation, uint8_t& value);
    uint8_t planeByte(int plane, uint32_t offset) const { return vga_.planeByte(plane, offset); }

   private:
    Allowance* find(Rule rule, uint32_t first = 0x100, uint32_t second = 0x100) {
        for (Allowance& allowance : allowances_)
            if (allowance.rule == rule && (first > 0xFF || allowance.argument[0] == first) &&
                (second > 0xFF || allowance.argument[1] == second))
                return &allowance;
        return nullptr;
    }
    uint8_t attributeIndex() { return uint8_t(vga_.portRead(vga::ATTR_INDEX) & 0x1F); }
    void resetFlipFlop() { vga_.portRead(uint16_t(vga_.crtcBase() + 6)); }
    void writeAttributeData(uint8_t value);
    void setMode(uint8_t mode);
    void setPaletteRegister(uint8_t index, uint8_t value);
    uint8_t readPort(uint16_t port, bool& compared);
    void writeMemory(uint32_t linear, uint8_t value);

    std::vector<Allowance>& allowances_;
    std::vector<uint8_t> ram_;
    sim::VgaModel vga_;
    sim::VideoBios bios_;
};

bool isVideo(uint32_t linear) { return linear >= 0xA0000 && linear < 0xC0000; }

// A data write to the attribute controller, where the model's flip-flop is at data.
void ExpectedAdapter::writeAttributeData(uint8_t value) {
    const uint8_t index = attributeIndex();
    if (Allowance* bits = find(Rule::AttributeBits, index)) {
        if ((value & bits->argument[1]) != value) ++bits->uses;
        value = uint8_t(value & bits->argument[1]);
    }
    Allowance* accepted = find(Rule::PaletteWritesWithPas);
    if (accepted && index < vga::ATTR_MODE_CONTROL && vga_.displayEnabled()) {
        // The model refuses it: store it with the source bit clear, then put the index back
        // with the bit set and the flip-flop at index, as the adapter leaves them.
        if (vga_.attribute(index) != value) ++accepted->uses;
        resetFlipFlop();
        vga_.portWrite(vga::ATTR_INDEX, index);
        vga_.portWrite(vga::ATTR_INDEX, value);
        vga_.portWrite(vga::ATTR_INDEX, uint8_t(index | vga::ATTR_PALETTE_SOURCE));
        vga_.portWrite(vga::ATTR_INDEX, value);  // refused, back to index
        return;
    }
    vga_.portWrite(vga::ATTR_INDEX, value);
}

void ExpectedAdapter::setMode(uint8_t mode) {
    bios_.setMode(mode);
    const uint8_t number = mode & 0x7F;
    if (Allowance* misc = find(Rule::ModeMisc, number)) {
        ++misc->uses;
        const uint8_t value = uint8_t(misc->argument[1]);
        vga_.portWrite(vga::MISC_OUTPUT_WRITE, value);
        const uint16_t crtc =
            value & vga::MISC_COLOR_ADDRESSING ? vga::CRTC_INDEX_COLOR : vga::CRTC_INDEX_MONO;
        ram_[BDA_CRTC_BASE] = uint8_t(crtc);
        ram_[BDA_CRTC_BASE + 1] = uint8_t(crtc >> 8);
    }
    for (Allowance& allowance : allowances_) {
        if (allowance.rule != Rule::ModeAttribute || allowance.argument[0] != number) continue;
        ++allowance.uses;
        resetFlipFlop();
        vga_.portWrite(vga::ATTR_INDEX, uint8_t(allowance.argument[1]));
        vga_.portWrite(vga::ATTR_INDEX, uint8_t(allowance.argument[2]));
        vga_.portWrite(vga::ATTR_INDEX, vga::ATTR_PALETTE_SOURCE);
        resetFlipFlop();
    }
    if (Allowance* data = find(Rule::ModeSetEndsAtData)) {
        ++data->uses;
        resetFlipFlop();
        vga_.portWrite(vga::ATTR_INDEX, vga::ATTR_PALETTE_SOURCE);
    }
}

// The model's BIOS can restore the index itself; the model answers a 0x3C0 read with the
// index in either flip-flop state, so this is the index the call will find.
void ExpectedAdapter::setPaletteRegister(uint8_t index, uint8_t value) {
    Allowance* restores = find(Rule::PaletteCallRestoresIndex);
    bios_.restoresAttributeIndex = restores != nullptr;
    if (restores && vga_.portRead(vga::ATTR_INDEX) != vga::ATTR_PALETTE_SOURCE) ++restores->uses;
    bios_.setPaletteRegister(index, value);
}

uint8_t ExpectedAdapter::readPort(uint16_t port, bool& compared) {
    compared = true;
    const bool status = port == vga::INPUT_STATUS_COLOR || port == vga::INPUT_STATUS_MONO;
    if (Allowance* beam = status ? find(Rule::StatusFollowsBeam) : nullptr) {
        ++beam->uses;
        compared = false;
    }
    const bool data = vga_.attributeFlipFlopData();
    const uint8_t bench = vga_.portRead(port);
    if (port == vga::DAC_PEL_MASK) {
        if (Allowance* pel = find(Rule::PelMaskReads)) {
            if (pel->argument[0] != bench) ++pel->uses;
            return uint8_t(pel->argument[0]);
        }
    }
    if (port == vga::ATTR_INDEX && data) {
        if (Allowance* index = find(Rule::AttributeIndexInData)) {
            if (index->argument[0] != bench) ++index->uses;
            return uint8_t(index->argument[0]);
        }
    }
    return bench;
}

// Write mode 3 as an adapter that masks with the unrotated byte stores it: write mode 0 with
// Set/Reset's zero planes forced to 0 and the other planes taking the rotated byte, under
// Bit Mask AND the unrotated byte.
void ExpectedAdapter::writeMemory(uint32_t linear, uint8_t value) {
    Allowance* mode3 = find(Rule::WriteMode3UnrotatedMask);
    const uint8_t mode = vga_.graphics(vga::GC_MODE);
    const uint8_t rotate = vga_.graphics(vga::GC_DATA_ROTATE) & 0x07;
    if (!mode3 || (mode & 0x03) != 3 || rotate == 0) {
        vga_.memoryWrite(linear, value);
        return;
    }
    ++mode3->uses;
    const uint8_t index = vga_.portRead(vga::GC_INDEX);
    const uint8_t setReset = vga_.graphics(vga::GC_SET_RESET);
    const uint8_t enable = vga_.graphics(vga::GC_ENABLE_SET_RESET);
    const uint8_t bitMask = vga_.graphics(vga::GC_BIT_MASK);
    const auto set = [this](uint8_t reg, uint8_t v) {
        vga_.portWriteWord(vga::GC_INDEX, uint16_t(reg | v << 8));
    };
    set(vga::GC_SET_RESET, 0x00);
    set(vga::GC_ENABLE_SET_RESET, uint8_t(~setReset & 0x0F));
    set(vga::GC_BIT_MASK, uint8_t(bitMask & value));
    set(vga::GC_MODE, uint8_t(mode & ~0x03));
    vga_.memoryWrite(linear, value);
    set(vga::GC_MODE, mode);
    set(vga::GC_BIT_MASK, bitMask);
    set(vga::GC_ENABLE_SET_RESET, enable);
    set(vga::GC_SET_RESET, setReset);
    vga_.portWrite(vga::GC_INDEX, index);
}

bool ExpectedAdapter::run(const ReplayOperation& operation, uint8_t& value) {
    const uint16_t port = uint16_t(operation.address);
    const uint8_t byte = uint8_t(operation.value);
    switch (operation.kind) {
        case Kind::OutByte:
        case Kind::OutWord:
            // A word OUT to 0x3C0 puts its high byte on the read-only 0x3C1.
            if (port == vga::ATTR_INDEX && vga_.attributeFlipFlopData()) {
                writeAttributeData(byte);
            } else if (operation.kind == Kind::OutByte) {
                vga_.portWrite(port, byte);
            } else {
                vga_.portWriteWord(port, uint16_t(operation.value));
            }
            return false;
        case Kind::InByte: {
            bool compared = true;
            value = readPort(port, compared);
            return compared;
        }
        case Kind::ReadByte:
            value = isVideo(operation.address) ? vga_.memoryRead(operation.address)
                                               : ram_[operation.address];
            return true;
        case Kind::WriteByte:
            if (isVideo(operation.address))
                writeMemory(operation.address, byte);
            else
                ram_[operation.address] = byte;
            return false;
        case Kind::SetMode:
            setMode(byte);
            return false;
        case Kind::GetMode:
            value = bios_.getMode();
            return true;
        case Kind::Palette:
            setPaletteRegister(uint8_t(operation.address), byte);
            return false;
    }
    return false;
}

// The printed form of a read, as the replay command and VCHOST /VGA print it.
std::string readText(const ReplayOperation& operation) {
    char text[32];
    if (operation.kind == Kind::InByte)
        std::snprintf(text, sizeof text, "inb 0x%03x", unsigned(operation.address));
    else if (operation.kind == Kind::GetMode)
        return "bios getmode";
    else
        return "rb " + operation.text;
    return text;
}

bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!tools::readWholeFile(path, bytes, error)) return false;
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "vgacell_vga_compare: %s\n", message.c_str());
    return 1;
}

int usage() {
    std::fputs(
        "usage: vgacell_vga_compare OPS.TXT READS.TXT ALLOW.TXT [--planes PLANES.BIN] "
        "[--expected OUT]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string opsPath = argv[1], readsPath = argv[2], tablePath = argv[3];
    std::string planesPath, expectedPath;
    for (int i = 4; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        if (option == "--planes")
            planesPath = argv[i + 1];
        else if (option == "--expected")
            expectedPath = argv[i + 1];
        else
            return usage();
    }

    std::string error;
    std::vector<uint8_t> bytes;
    std::vector<ReplayOperation> operations;
    if (!tools::readWholeFile(opsPath, bytes, error) ||
        !tools::parseReplayScript(opsPath, std::string(bytes.begin(), bytes.end()), operations,
                                  error))
        return failed(error);
    std::vector<Allowance> allowances;
    if (!tools::readWholeFile(tablePath, bytes, error) ||
        !parseTable(tablePath, std::string(bytes.begin(), bytes.end()), allowances, error))
        return failed(error);
    std::vector<std::string> reads;
    if (!readLines(readsPath, reads, error)) return failed(error);

    ExpectedAdapter adapter(allowances);
    size_t next = 0;
    long compared = 0, differences = 0;
    for (const ReplayOperation& operation : operations) {
        uint8_t expected = 0;
        const bool compare = adapter.run(operation, expected);
        if (operation.kind != Kind::InByte && operation.kind != Kind::ReadByte &&
            operation.kind != Kind::GetMode)
            continue;
        const std::string text = readText(operation);
        if (next == reads.size())
            return failed(readsPath + ": ends at line " + std::to_string(next) + "; " + opsPath +
                          ":" + std::to_string(operation.line) + " reads " + text);
        const std::string& line = reads[next++];
        const std::string where = readsPath + ":" + std::to_string(next) + ": ";
        unsigned got = 0;
        char tail = 0;
        if (line.compare(0, text.size() + 5, text + " = 0x") != 0 ||
            std::sscanf(line.c_str() + text.size() + 5, "%2x%c", &got, &tail) != 1)
            return failed(where + "expected '" + text + " = 0xNN' for " + opsPath + ":" +
                          std::to_string(operation.line) + ", not '" + line + "'");
        if (!compare) continue;
        ++compared;
        if (got == expected) continue;
        if (++differences <= SHOWN_DIFFERENCES)
            std::printf("%s:%d: %s: adapter 0x%02x, expected 0x%02x\n", opsPath.c_str(),
                        operation.line, text.c_str(), got, expected);
    }
    if (next != reads.size())
        return failed(readsPath + ":" + std::to_string(next + 1) +
                      ": more reads than the stream makes");

    long planeDifferences = 0;
    if (!planesPath.empty()) {
        if (!tools::readWholeFile(planesPath, bytes, error)) return failed(error);
        if (bytes.size() != 4 * DUMP_PLANE_BYTES)
            return failed(planesPath + ": expected four 64 KB planes, not " +
                          std::to_string(bytes.size()) + " bytes");
        for (int plane = 0; plane < 4; ++plane)
            for (uint32_t offset = 0; offset < DUMP_PLANE_BYTES; ++offset) {
                const uint8_t got = bytes[plane * DUMP_PLANE_BYTES + offset];
                const uint8_t expected = adapter.planeByte(plane, offset);
                if (got == expected) continue;
                if (++planeDifferences <= SHOWN_DIFFERENCES)
                    std::printf("%s: plane %d offset 0x%04X: adapter 0x%02x, expected 0x%02x\n",
                                planesPath.c_str(), plane, offset, got, expected);
            }
    }
    if (!expectedPath.empty()) {
        std::vector<uint8_t> planes;
        planes.reserve(4 * PLANE_BYTES);
        for (int plane = 0; plane < 4; ++plane)
            for (uint32_t offset = 0; offset < PLANE_BYTES; ++offset)
                planes.push_back(adapter.planeByte(plane, offset));
        if (!tools::writeWholeFile(expectedPath, planes, error)) return failed(error);
    }

    for (const Allowance& allowance : allowances) {
        const std::string applied = allowance.uses
                                        ? "applied " + std::to_string(allowance.uses) + " times"
                                        : "never applied";
        std::printf("%s:%d: %s: %s\n", tablePath.c_str(), allowance.line, allowance.text.c_str(),
                    applied.c_str());
    }
    if (differences || planeDifferences) {
        std::printf("%ld of %ld reads and %ld plane bytes differ beyond the allowances\n",
                    differences, compared, planeDifferences);
        return 1;
    }
    std::printf("%ld reads%s equal, with the allowances\n", compared,
                planesPath.empty() ? "" : " and the planes");
    return 0;
}
