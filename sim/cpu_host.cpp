/*
 * Loads a real-mode driver image into the machine's memory and lets host code call its procedures
 * as if they were native. Loading checks and relocates the image, lends its memory regions,
 * creates an engine and binds a gate to each procedure. A call builds a far-call frame on the
 * emulated stack and runs the engine from stop to stop, serving interrupts and far calls to host
 * gates in between, until the code returns to a trap address. Those gates may call back into the
 * image, so calls nest and share one block budget and one failure flag. A registry keeps one host
 * per machine.
 */
#include "sim/cpu_host.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "frame/entries.h"
#include "image/entry_check.h"
#include "image/mz/mz_file.h"
#include "sim/machine.h"

namespace sim {

namespace {

// The load address has to be a multiple of this, so the segment must be a multiple of 0x100:
// 0x1000 passes, while 0x1010 gives the address 0x10100 and is refused.
constexpr uint32_t PAGE_BYTES = 0x1000;
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint16_t FLAG_DIRECTION = 0x0400;
constexpr uint16_t FLAGS_CLEARED_BY_INTERRUPT = 0x0300;  // IF and TF
// A table of one-word offsets starts here, indexed by procedure id: id 3 is read at 0x6A + 6 =
// 0x70.
constexpr uint16_t PROCEDURE_OFFSETS = 0x6A;             // in the image's code segment

std::string farText(uint16_t segment, uint16_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

struct ProcedureRow {
    uint16_t id;
    const char* name;
    uint16_t wordCount;
};

// Each macro turns one entry of the shared lists into a row, with #name making the text. The ids
// come from two bases, so a row's position in the vector is not its id; use row.id.
std::vector<ProcedureRow> procedureRows() {
    std::vector<ProcedureRow> rows;
#define VGACELL_ENTRY_ROW(slot, name, count) \
    rows.push_back({uint16_t(PROC_ENTRY_BASE + slot), #name, count});
#define VGACELL_PRIMITIVE_ROW(index, name, count) \
    rows.push_back({uint16_t(PROC_PRIMITIVE_BASE + index), #name, count});
    VGACELL_DRIVER_ENTRIES(VGACELL_ENTRY_ROW)
    VGACELL_PRIMITIVES(VGACELL_PRIMITIVE_ROW)
#undef VGACELL_ENTRY_ROW
#undef VGACELL_PRIMITIVE_ROW
    return rows;
}

}  // namespace

const char* cpuEngineName(CpuEngineKind kind) {
    return kind == CpuEngineKind::UNICORN ? "unicorn" : "interpreter";
}

// Compares against cpuEngineName, so parsing and printing cannot drift apart. kind is left
// untouched when nothing matches.
bool parseCpuEngine(const std::string& text, CpuEngineKind& kind) {
    for (CpuEngineKind candidate : {CpuEngineKind::INTERPRETER, CpuEngineKind::UNICORN}) {
        if (text == cpuEngineName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

CpuHost::CpuHost(Machine& machine) : machine_(machine) {}

CpuHost::~CpuHost() = default;

// Besides recording the fault, this sets a flag that stays up until the next outermost call, so
// every nested run loop unwinds.
void CpuHost::fault(const std::string& what) {
    machine_.faults.record("image: " + what);
    failed_ = true;
}

// Does nothing before an engine exists. The engine receives the addresses of the host's own
// counters, and an empty profile means no counting by address, so size it before calling.
void CpuHost::countInstructions(bool on) {
    if (engine_)
        engine_->countInstructions(on, &instructions, profile.empty() ? nullptr : &profile);
}

// ---- Loading ---------------------------------------------------------------------------

bool CpuHost::load(const std::vector<uint8_t>& file, std::string& error, uint16_t segment,
                   CpuEngineKind engine) {
    image::MzFile mz;
    if (!image::readMz(file, mz, error)) return false;
    // The procedure table must fit whole, since bindProcedureGates later reads every one of its
    // words from memory.
    if (mz.loadModule.size() < PROCEDURE_OFFSETS + PROC_COUNT * 2u) {
        error = "the load module is too short for the entry table";
        return false;
    }
    if (uint32_t(segment) * 16 % PAGE_BYTES != 0) {
        error = "the image must start a page: " + farText(segment, 0) + " does not";
        return false;
    }
    imageSegment_ = segment;
    moduleBytes_ = uint32_t(mz.loadModule.size());
    const uint32_t imageStart = uint32_t(segment) * 16;
    const uint32_t imageEnd = imageStart + moduleBytes_;
    // The image may end exactly where the host's stack segment begins, but not reach into it.
    if (imageEnd > uint32_t(CPU_STACK_SEGMENT) * 16) {
        error = "the image (" + std::to_string(moduleBytes_) + " bytes) is too large to load at " +
                farText(segment, 0);
        return false;
    }
    // From here on words are read from the machine's memory, not from the file, so they are seen
    // as relocated for this segment.
    image::relocateInto(mz, segment, machine_.memory.ram());
    dataSegment_ = machine_.memory.hostReadWord(imageStart + DATA_SEGMENT_WORD_OFFSET);
    // The data segment divides the image: code lies below dataStart, data from there to imageEnd.
    // The check also keeps the size subtractions below from wrapping around.
    const uint32_t dataStart = uint32_t(dataSegment_) * 16;
    if (dataStart < imageStart || dataStart >= imageEnd) {
        error = "the data-segment word at 0x68 points outside the image";
        return false;
    }
    // Each entry takes two words, offset first and segment second: slot 2 is table[4] and
    // table[5].
    uint16_t table[2 * ENTRY_COUNT];
    for (uint16_t i = 0; i < 2 * ENTRY_COUNT; ++i)
        table[i] = machine_.memory.hostReadWord(imageStart + 2u * i);
    const int badSlot =
        image::entryOutsideCode(table, imageStart + ENTRY_TABLE_BYTES + 2, dataStart);
    if (badSlot >= 0) {
        error = "entry " + std::to_string(badSlot) + " (" +
                image::entryRoutineName(uint16_t(badSlot)) + ") points at " +
                farText(table[2 * badSlot + 1], table[2 * badSlot]) + ", outside the image's code";
        return false;
    }
    AddressSpace& memory = machine_.memory;
    // Only the entry table is lent as natively: the driver reading its own code as data is
    // a read of memory lent to nobody.
    const uint32_t tableBytes =
        std::min<uint32_t>(PROCEDURE_OFFSETS + PROC_COUNT * 2u, dataStart - imageStart);
    // The length is capped at dataStart, so this read-only region cannot overlap the data region
    // lent next.
    memory.lend(imageStart, tableBytes, RegionOwner::DRIVER_IMAGE, "image entry table",
                RegionAccess::READ_ONLY);
    memory.lend(dataStart, imageEnd - dataStart, RegionOwner::DRIVER_DATA, "image data");
    memory.lend(uint32_t(CPU_STACK_SEGMENT) * 16, CPU_STACK_TOP, RegionOwner::TEST_BLOCK,
                "host stack");
    // INT 10h's vector.
    memory.hostWriteWord(VIDEO_INTERRUPT * 4, CPU_VIDEO_BIOS_TRAP);
    // A vector holds the offset first, then the segment: 0x10 * 4 puts them at 0x40 and 0x42.
    // Pointing it at the gate segment makes INT 10h leave the code range and arrive in
    // serviceTrap.
    memory.hostWriteWord(VIDEO_INTERRUPT * 4 + 2, HOST_GATE_SEGMENT);

    // The code range ends at dataStart, so a jump into the image's data is a stop and not
    // execution.
    engine_ = engine == CpuEngineKind::UNICORN
                  ? makeUnicornEngine(machine_, imageStart, dataStart, error)
                  : makeInterpreterEngine(machine_, imageStart, dataStart, error);
    if (!engine_) return false;
    engineKind_ = engine;
    bindProcedureGates();
    return true;
}

void CpuHost::bindProcedureGates() {
    DriverImage& driver = machine_.driver;
    driver.imageSegment = imageSegment_;
    driver.dataSegment = dataSegment_;
    const uint32_t imageStart = uint32_t(imageSegment_) * 16;
    // Gives each procedure its far address in the driver record and a gate at that address.
    // Calling the gate lands in call(), which needs engine_, so load does this last.
    for (const ProcedureRow& row : procedureRows()) {
        const uint16_t offset =
            machine_.memory.hostReadWord(imageStart + PROCEDURE_OFFSETS + row.id * 2u);
        const FarPtr address{offset, imageSegment_};
        driver.procedures[row.id] = address;
        machine_.gates.bind(
            address, row.name, row.wordCount,
            [this, address](std::span<const uint16_t> words) { return call(address, words); });
    }
}

// Takes effect at the next outermost call, where it is copied into blocksLeft_; a call already
// running keeps its own count.
void CpuHost::setBlockBudget(uint64_t blocks) { budget_ = blocks; }

// ---- Calls into the CPU ----------------------------------------------------------------

uint32_t CpuHost::call(FarPtr procedure, std::span<const uint16_t> words) {
    using cpu::CS;
    using cpu::ESP;
    using cpu::SS;
    cpu::CpuState state;
    engine_->getState(state);
    // A nested call must hand the interrupted code its registers back, so they are kept before
    // anything is changed.
    const cpu::CpuState saved = state;
    // Only the outermost call gets a fresh stack, flags and budget. A nested one continues on the
    // stack of the code that called out and spends what is left of the same budget.
    if (depth_ == 0) {
        state.seg[SS] = CPU_STACK_SEGMENT;
        state.reg[ESP] = uint32_t(entryState.espHigh) << 16 | CPU_STACK_TOP;
        state.reg[cpu::EBP] = uint32_t(entryState.ebpHigh) << 16 | 0x1234;
        // Bit 1 of the flags is always set on x86; 0x0400 adds the direction flag.
        state.eflags = entryState.directionFlag ? 0x0402u : 0x0002u;
        blocksLeft_ = budget_;
        failed_ = false;
    }
    const uint32_t stack = uint32_t(state.seg[SS]) * 16;
    uint16_t sp = state.word(ESP);
    const uint16_t stackBefore = sp;
    auto push = [&](uint16_t word) {
        sp = uint16_t(sp - 2);
        machine_.memory.hostWriteWord(stack + sp, word);
    };
    // Builds what a far call would leave. With two words and SP at S, they go to S-2 and S-4, the
    // trap's segment to S-6 and its offset to S-8, so the procedure's far return leads to the
    // trap.
    for (uint16_t word : words) push(word);
    push(HOST_GATE_SEGMENT);
    push(CPU_RETURN_TRAP);
    state.setWord(ESP, sp);
    state.seg[CS] = procedure.segment;
    state.eip = procedure.offset;
    engine_->setState(state);

    ++depth_;
    const bool returned = runUntilReturn();
    --depth_;
    engine_->getState(state);
    // A 32-bit result comes back in DX:AX: DX = 1 and AX = 2 give 0x00010002. A failed call gives
    // 0.
    const uint32_t result =
        returned ? uint32_t(state.word(cpu::EDX)) << 16 | state.word(cpu::EAX) : 0;
    const uint16_t stackAfter = state.word(ESP);
    // The procedure itself must remove its argument words when it returns, so SP has to be back
    // where it was before the pushes.
    if (returned && stackAfter != stackBefore)
        fault("call to " + farText(procedure.segment, procedure.offset) + " left SP at " +
              std::to_string(stackAfter) + ", expected " + std::to_string(stackBefore));
    // The outermost call records its final stack and direction flag; a nested one puts the saved
    // registers back, so its result travels only in the return value.
    if (depth_ == 0)
        lastCall = {stackBefore, stackAfter, state.reg[ESP], (state.eflags & FLAG_DIRECTION) != 0};
    else
        engine_->setState(saved);
    return result;
}

bool CpuHost::runUntilReturn() {
    for (;;) {
        // Tested on each pass because a fault may have been raised while a service ran, not only
        // by the engine.
        if (failed_) return false;
        ++emulationRuns;
        cpu::StopReport report;
        const cpu::Stop stop = engine_->run(blocksLeft_, report);
        const uint16_t cs = report.cs;
        const uint16_t ip = report.ip;
        switch (stop) {
            case cpu::Stop::BUDGET:
                fault("the call ran " + std::to_string(budget_) +
                      " blocks of instructions without returning; stopped at " + farText(cs, ip));
                return false;
            case cpu::Stop::OUTSIDE_CODE:
                // The ROM segment holds no code the CPU runs: a jump there is a trap.
                if (cs == HOST_GATE_SEGMENT && ip == CPU_RETURN_TRAP) return true;
                // The return trap lies in this same segment, so it has to be tested before the
                // services.
                if (cs == HOST_GATE_SEGMENT) {
                    if (!serviceTrap(ip)) return false;
                    continue;
                }
                fault("the CPU jumped to " + farText(cs, ip) + ", where no code is");
                return false;
            case cpu::Stop::INTERRUPT:
                if (!interrupt(report.interrupt, cs, ip)) return false;
                continue;
            // The driver's message is taken from DS:SI, up to a zero byte or 80 characters. HLT is
            // one byte long, so ip - 1 is its own address.
            case cpu::Stop::HALT: {
                cpu::CpuState state;
                engine_->getState(state);
                const uint32_t text = uint32_t(state.seg[cpu::DS]) * 16 + state.word(cpu::ESI);
                std::string why;
                for (uint32_t i = text; i < text + 80 && machine_.memory.hostRead(i) != 0; ++i)
                    why += char(machine_.memory.hostRead(i));
                fault("the driver halted at " + farText(cs, uint16_t(ip - 1)) + ": " + why);
                return false;
            }
            default:
                fault(report.text);
                return false;
        }
    }
}

// INT n, IP past it: through the vector table, as the CPU would.
bool CpuHost::interrupt(uint8_t number, uint16_t cs, uint16_t ip) {
    const uint32_t vector = uint32_t(number) * 4;
    const uint16_t offset = machine_.memory.hostReadWord(vector);
    const uint16_t segment = machine_.memory.hostReadWord(vector + 2);
    // A vector of 0000:0000 counts as not installed. INT n takes two bytes, so ip - 2 points at
    // the instruction itself.
    if (segment == 0 && offset == 0) {
        fault("INT " + std::to_string(number) + " at " + farText(cs, uint16_t(ip - 2)) +
              ": no handler in the vector table");
        return false;
    }
    cpu::CpuState state;
    engine_->getState(state);
    uint16_t sp = state.word(cpu::ESP);
    const uint32_t stack = uint32_t(state.seg[cpu::SS]) * 16;
    const uint16_t flags = uint16_t(state.eflags);
    // Flags, CS and IP go down in this order, leaving IP at the lowest address, where an interrupt
    // return expects it. The flags are copied before IF and TF are cleared, so the return brings
    // them back.
    for (uint16_t word : {flags, cs, ip}) {
        sp = uint16_t(sp - 2);
        machine_.memory.hostWriteWord(stack + sp, word);
    }
    state.setWord(cpu::ESP, sp);
    state.eflags &= ~uint32_t(FLAGS_CLEARED_BY_INTERRUPT);
    state.seg[cpu::CS] = segment;
    state.eip = offset;
    // Only the state is changed here; the handler starts when runUntilReturn loops and runs the
    // engine again.
    engine_->setState(state);
    return true;
}

// A jump to the ROM segment: the video BIOS, or a far call to one of the host's gates.
bool CpuHost::serviceTrap(uint16_t offset) {
    if (offset == CPU_VIDEO_BIOS_TRAP) {
        videoBios();
        // The INT pushed a three-word frame, so this path must end with an interrupt return and
        // not with farReturn.
        interruptReturn();
        return !failed_;
    }
    const FarPtr address{offset, HOST_GATE_SEGMENT};
    const Gate* gate = machine_.gates.find(address);
    if (gate == nullptr) {
        fault("far call to " + farText(address.segment, address.offset) +
              ", where no procedure is");
        return false;
    }
    cpu::CpuState state;
    engine_->getState(state);
    const uint16_t wordCount = gate->wordCount;
    const uint32_t stack = uint32_t(state.seg[cpu::SS]) * 16;
    const uint16_t sp = state.word(cpu::ESP);
    // Above the far return address, the last pushed word first.
    std::vector<uint16_t> words(wordCount);
    // The return address fills four bytes, and the last pushed word lies just above it. For two
    // words, SP+4 goes to words[1] and SP+6 to words[0], which restores the order of pushing.
    for (uint16_t i = 0; i < wordCount; ++i)
        words[wordCount - 1 - i] = machine_.memory.hostReadWord(stack + uint16_t(sp + 4 + 2 * i));
    // The gate may lead back into call(). That nested call restores the registers before it
    // returns, so farReturn still finds this frame at SP.
    const uint32_t result = machine_.gates.call(address, words);
    farReturn(wordCount, result);
    return !failed_;
}

void CpuHost::videoBios() {
    cpu::CpuState state;
    engine_->getState(state);
    const uint16_t ax = state.word(cpu::EAX);
    const uint16_t bx = state.word(cpu::EBX);
    VideoBios& bios = machine_.bios;
    ++bios.calls;
    switch (ax >> 8) {
        case 0x00:
            bios.setMode(uint8_t(ax));
            break;
        case 0x0F:
            // AH carries the columns and AL the mode: 80 columns in mode 3 give 0x5003.
            state.setWord(cpu::EAX, uint16_t(bios.getColumns() << 8 | bios.getMode()));
            state.setWord(cpu::EBX, uint16_t(bx & 0x00FF));  // BH: active page 0
            // Must be stored before returning, because interruptReturn fetches the state afresh
            // from the engine.
            engine_->setState(state);
            break;
        case 0x10:
            // BL is the register and BH its value. Any other subfunction in AL falls through to
            // the fault.
            if (uint8_t(ax) == 0x00) {
                bios.setPaletteRegister(uint8_t(bx), uint8_t(bx >> 8));
                break;
            }
            [[fallthrough]];
        default: {
            char text[8];
            std::snprintf(text, sizeof text, "%04X", ax);
            fault(std::string("INT 10h with AX = ") + text + ", which the video BIOS model lacks");
        }
    }
}

void CpuHost::farReturn(uint16_t wordsRemoved, uint32_t result) {
    cpu::CpuState state;
    engine_->getState(state);
    const uint32_t stack = uint32_t(state.seg[cpu::SS]) * 16;
    const uint16_t sp = state.word(cpu::ESP);
    const uint16_t ip = machine_.memory.hostReadWord(stack + sp);
    const uint16_t cs = machine_.memory.hostReadWord(stack + uint16_t(sp + 2));
    state.setWord(cpu::EAX, uint16_t(result));
    state.setWord(cpu::EDX, uint16_t(result >> 16));
    // Drops the four-byte return address and the caller's arguments: three words move SP up by 10.
    state.setWord(cpu::ESP, uint16_t(sp + 4 + 2 * wordsRemoved));
    state.seg[cpu::CS] = cs;
    state.eip = ip;
    engine_->setState(state);
}

void CpuHost::interruptReturn() {
    cpu::CpuState state;
    engine_->getState(state);
    const uint32_t stack = uint32_t(state.seg[cpu::SS]) * 16;
    const uint16_t sp = state.word(cpu::ESP);
    const uint16_t ip = machine_.memory.hostReadWord(stack + sp);
    const uint16_t cs = machine_.memory.hostReadWord(stack + uint16_t(sp + 2));
    const uint16_t flags = machine_.memory.hostReadWord(stack + uint16_t(sp + 4));
    state.setWord(cpu::ESP, uint16_t(sp + 6));
    // The frame holds 16 bits of flags, so the upper half of EFLAGS is kept as it was.
    state.eflags = (state.eflags & 0xFFFF0000u) | flags;
    state.seg[cpu::CS] = cs;
    state.eip = ip;
    engine_->setState(state);
}

// ---- The machine's image driver ----------------------------------------------------------

namespace {
// Owns the hosts, keyed by the machine's address, so a host should be unloaded before its machine
// goes away.
std::map<Machine*, std::unique_ptr<CpuHost>>& hosts() {
    static std::map<Machine*, std::unique_ptr<CpuHost>> registry;
    return registry;
}
}  // namespace

bool loadImageDriver(Machine& machine, const std::string& path, std::string& error,
                     CpuEngineKind engine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the image";
        return false;
    }
    // Real-mode memory holds no bigger image; a device or a huge file stops here.
    constexpr size_t MAX_IMAGE_BYTES = 640 << 10;
    // The one extra byte reveals an oversized file without reading it all: anything above 655360
    // bytes fills the buffer to 655361 and is refused.
    std::vector<uint8_t> bytes(MAX_IMAGE_BYTES + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() > MAX_IMAGE_BYTES) {
        error = path + ": more than " + std::to_string(MAX_IMAGE_BYTES) +
                " bytes, the most read for a driver image";
        return false;
    }
    // The host enters the registry only after a successful load; on failure it is destroyed here
    // and any earlier entry stays.
    auto host = std::make_unique<CpuHost>(machine);
    if (!host->load(bytes, error, IMAGE_LOAD_SEGMENT, engine)) {
        error = path + ": " + error;
        return false;
    }
    hosts()[&machine] = std::move(host);
    return true;
}

// Returns null when the machine has no host. The pointer is borrowed and ends with an unload or
// with another successful load for the same machine.
CpuHost* imageDriverHost(Machine& machine) {
    const auto found = hosts().find(&machine);
    return found == hosts().end() ? nullptr : found->second.get();
}

void unloadImageDriver(Machine& machine) { hosts().erase(&machine); }

}  // namespace sim
