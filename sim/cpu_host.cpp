#include "sim/cpu_host.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "frame/entries.h"
#include "image/mz/mz_file.h"
#include "sim/machine.h"

// Unicorn 2.0.1 keeps a code page's write bitmap after uc_close; the sanitizer builds of
// every program with the CPU host would otherwise fail on it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }

namespace sim {

namespace {

constexpr uint32_t PAGE_BYTES = 0x1000;
constexpr uint32_t ROM_START = uint32_t(HOST_GATE_SEGMENT) * 16;
constexpr uint32_t ROM_END = ROM_START + 0x10000;
constexpr uint8_t HLT = 0xF4;
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint16_t FLAG_DIRECTION = 0x0400;
constexpr uint16_t FLAGS_CLEARED_BY_INTERRUPT = 0x0300;  // IF and TF
constexpr uint16_t PROCEDURE_OFFSETS = 0x6A;             // in the image's code segment
// No call into the driver runs anywhere near this long; a runaway loop stops here.
constexpr uint64_t RUN_TIMEOUT_MICROSECONDS = 20'000'000;

uint32_t pageDown(uint32_t linear) { return linear / PAGE_BYTES * PAGE_BYTES; }
uint32_t pageUp(uint32_t linear) { return (linear + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES; }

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

// Unicorn hands the callbacks an offset into the mapped range.
struct ThroughRange {
    AddressSpace* memory;
    FaultLog* faults;
    uint32_t start;
};

}  // namespace

// ---- The emulator and its hooks --------------------------------------------------------

struct CpuHost::Cpu {
    uc_engine* engine = nullptr;
    uc_hook counter = 0;
    int pendingInterrupt = -1;  // set by the interrupt hook, delivered by the run loop
    uint32_t imageStart = 0;
    uint32_t imageEnd = 0;
    std::vector<std::unique_ptr<ThroughRange>> throughRanges;

    ~Cpu() {
        if (engine != nullptr) uc_close(engine);
    }
    uint16_t read16(int reg) const {
        uint16_t value = 0;
        uc_reg_read(engine, reg, &value);
        return value;
    }
    uint32_t read32(int reg) const {
        uint32_t value = 0;
        uc_reg_read(engine, reg, &value);
        return value;
    }
    void write16(int reg, uint16_t value) { uc_reg_write(engine, reg, &value); }
    void write32(int reg, uint32_t value) { uc_reg_write(engine, reg, &value); }
};

namespace {

// The emulator lets an offset run past 64 KB (32-bit addressing, a word at offset 0xFFFF);
// the 386 in real mode faults. Which segment register an access used is not known here, so
// strict mode reports an access that fits inside none of the five segments.
void checkSegmentLimit(uc_engine* engine, const ThroughRange& range, uint32_t linear, unsigned size,
                       const char* access) {
    if (!range.memory->strict()) return;
    static const int SEGMENTS[] = {UC_X86_REG_FS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS,
                                   UC_X86_REG_GS};
    for (int reg : SEGMENTS) {
        uint16_t segment = 0;
        uc_reg_read(engine, reg, &segment);
        const uint32_t base = uint32_t(segment) * 16;
        if (linear >= base && linear + size - 1 <= base + 0xFFFF) return;
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "driver %s of %u bytes at %05X: past the 64 KB of every segment register", access,
                  size, linear);
    range.faults->record(text);
}

uint64_t mmioRead(uc_engine* engine, uint64_t offset, unsigned size, void* user) {
    const ThroughRange& range = *static_cast<ThroughRange*>(user);
    const uint32_t linear = uint32_t(range.start + offset);
    checkSegmentLimit(engine, range, linear, size, "read");
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= uint64_t(range.memory->driverRead(linear + i)) << (8 * i);
    return value;
}

void mmioWrite(uc_engine* engine, uint64_t offset, unsigned size, uint64_t value, void* user) {
    const ThroughRange& range = *static_cast<ThroughRange*>(user);
    const uint32_t linear = uint32_t(range.start + offset);
    checkSegmentLimit(engine, range, linear, size, "write");
    for (unsigned i = 0; i < size; ++i)
        range.memory->driverWrite(linear + i, uint8_t(value >> (8 * i)));
}

// Pages the CPU runs from or keeps its stacks in are mapped straight onto the bench's
// memory; a write there still has to land in memory lent to the driver.
void checkedWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    Machine& machine = *static_cast<Machine*>(user);
    for (int i = 0; i < size; ++i) {
        const uint32_t linear = uint32_t(address + uint64_t(i));
        if (machine.memory.strict() && !machine.memory.writableByDriver(linear)) {
            char text[16];
            std::snprintf(text, sizeof text, "%05X", linear);
            machine.faults.record(std::string("driver write at ") + text + ": " +
                                  machine.memory.describe(linear));
        }
    }
}

uint32_t portIn(uc_engine*, uint32_t port, int size, void* user) {
    Machine& machine = *static_cast<Machine*>(user);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(machine.vga.portRead(uint16_t(port + uint32_t(i)))) << (8 * i);
    return value;
}

void portOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    Machine& machine = *static_cast<Machine*>(user);
    if (size == 2) {
        machine.vga.portWriteWord(uint16_t(port), uint16_t(value));
        return;
    }
    for (int i = 0; i < size; ++i)
        machine.vga.portWrite(uint16_t(port + uint32_t(i)), uint8_t(value >> (8 * i)));
}

void interruptHook(uc_engine* engine, uint32_t number, void* user) {
    static_cast<CpuHost::Cpu*>(user)->pendingInterrupt = int(number);
    uc_emu_stop(engine);
}

void countInstruction(uc_engine*, uint64_t address, uint32_t, void* user) {
    CpuHost& host = *static_cast<CpuHost*>(user);
    ++host.instructions;
    if (!host.profile.empty()) ++host.profile[address - uint32_t(host.imageSegment()) * 16];
}

}  // namespace

CpuHost::CpuHost(Machine& machine) : machine_(machine), cpu_(std::make_unique<Cpu>()) {}

CpuHost::~CpuHost() = default;

void CpuHost::fault(const std::string& what) {
    machine_.faults.record("image: " + what);
    failed_ = true;
}

bool CpuHost::mapMemory(std::string& error) {
    uc_engine* uc = cpu_->engine;
    uint8_t* ram = machine_.memory.ram();
    const uint32_t codeStart = pageDown(cpu_->imageStart);
    const uint32_t codeEnd = pageUp(cpu_->imageEnd);
    const uint32_t stackStart = uint32_t(CPU_STACK_SEGMENT) * 16;
    const uint32_t stackEnd = stackStart + CPU_STACK_TOP;
    if (codeStart < PAGE_BYTES || codeEnd > stackStart) {
        error = "the image does not fit between the vector table page and the host's stack";
        return false;
    }
    // Straight onto the bench's bytes: the image, the host's stack, the ROM segment of traps.
    struct Direct {
        uint32_t start, end;
    };
    const Direct direct[] = {{codeStart, codeEnd}, {stackStart, stackEnd}, {ROM_START, ROM_END}};
    for (const Direct& range : direct) {
        if (uc_mem_map_ptr(uc, range.start, range.end - range.start, UC_PROT_ALL,
                           ram + range.start) != UC_ERR_OK) {
            error = "cannot map memory for the CPU";
            return false;
        }
    }
    // Everything else through the address space: the window, host memory, strict checks.
    const Direct through[] = {{0, codeStart},
                              {codeEnd, stackStart},
                              {stackEnd, ROM_START},
                              {ROM_END, pageUp(AddressSpace::ADDRESS_LIMIT)}};
    for (const Direct& range : through) {
        if (range.end <= range.start) continue;
        cpu_->throughRanges.push_back(std::make_unique<ThroughRange>(
            ThroughRange{&machine_.memory, &machine_.faults, range.start}));
        void* user = cpu_->throughRanges.back().get();
        if (uc_mmio_map(uc, range.start, range.end - range.start, mmioRead, user, mmioWrite,
                        user) != UC_ERR_OK) {
            error = "cannot map the address space for the CPU";
            return false;
        }
    }
    for (const Direct& range : {direct[0], direct[1]}) {
        uc_hook hook;
        uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(checkedWrite), &machine_,
                    range.start, range.end - 1);
    }
    return true;
}

// Code translated before the hook came or went keeps its old instrumentation: flushed.
void CpuHost::countInstructions(bool on) {
    if (on && cpu_->counter == 0) {
        uc_hook_add(cpu_->engine, &cpu_->counter, UC_HOOK_CODE,
                    reinterpret_cast<void*>(countInstruction), this, cpu_->imageStart,
                    cpu_->imageEnd - 1);
    } else if (!on && cpu_->counter != 0) {
        uc_hook_del(cpu_->engine, cpu_->counter);
        cpu_->counter = 0;
    }
    uc_ctl(cpu_->engine, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
}

// ---- Loading ---------------------------------------------------------------------------

bool CpuHost::load(const std::vector<uint8_t>& file, std::string& error, uint16_t segment) {
    image::MzFile mz;
    if (!image::readMz(file, mz, error)) return false;
    if (mz.loadModule.size() < PROCEDURE_OFFSETS + PROC_COUNT * 2u) {
        error = "the load module is too short for the entry table";
        return false;
    }
    imageSegment_ = segment;
    moduleBytes_ = uint32_t(mz.loadModule.size());
    cpu_->imageStart = uint32_t(segment) * 16;
    cpu_->imageEnd = cpu_->imageStart + moduleBytes_;
    if (cpu_->imageEnd > uint32_t(CPU_STACK_SEGMENT) * 16) {
        error = "the image (" + std::to_string(moduleBytes_) + " bytes) is too large to load at " +
                farText(segment, 0);
        return false;
    }
    image::relocateInto(mz, segment, machine_.memory.ram());
    dataSegment_ = machine_.memory.hostReadWord(cpu_->imageStart + DATA_SEGMENT_WORD_OFFSET);
    const uint32_t dataStart = uint32_t(dataSegment_) * 16;
    if (dataStart < cpu_->imageStart || dataStart >= cpu_->imageEnd) {
        error = "the data-segment word at 0x68 points outside the image";
        return false;
    }
    AddressSpace& memory = machine_.memory;
    memory.lend(cpu_->imageStart, dataStart - cpu_->imageStart, RegionOwner::DRIVER_IMAGE,
                "image code", RegionAccess::READ_ONLY);
    memory.lend(dataStart, cpu_->imageEnd - dataStart, RegionOwner::DRIVER_DATA, "image data");
    memory.lend(uint32_t(CPU_STACK_SEGMENT) * 16, CPU_STACK_TOP, RegionOwner::TEST_BLOCK,
                "host stack");
    // The ROM segment: a HLT at every address, so a jump to any of its gates stops the CPU.
    for (uint32_t at = ROM_START; at < ROM_END; ++at) memory.ram()[at] = HLT;
    // INT 10h's vector.
    memory.hostWriteWord(VIDEO_INTERRUPT * 4, CPU_VIDEO_BIOS_TRAP);
    memory.hostWriteWord(VIDEO_INTERRUPT * 4 + 2, HOST_GATE_SEGMENT);

    if (uc_open(UC_ARCH_X86, UC_MODE_16, &cpu_->engine) != UC_ERR_OK) {
        error = "cannot start the emulated CPU";
        return false;
    }
    if (!mapMemory(error)) return false;
    uc_hook hook;
    uc_hook_add(cpu_->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portIn), &machine_, 1, 0,
                UC_X86_INS_IN);
    uc_hook_add(cpu_->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portOut), &machine_, 1,
                0, UC_X86_INS_OUT);
    uc_hook_add(cpu_->engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interruptHook),
                cpu_.get(), 1, 0);
    bindProcedureGates();
    return true;
}

void CpuHost::bindProcedureGates() {
    DriverImage& driver = machine_.driver;
    driver.imageSegment = imageSegment_;
    driver.dataSegment = dataSegment_;
    for (const ProcedureRow& row : procedureRows()) {
        const uint16_t offset =
            machine_.memory.hostReadWord(cpu_->imageStart + PROCEDURE_OFFSETS + row.id * 2u);
        const FarPtr address{offset, imageSegment_};
        driver.procedures[row.id] = address;
        machine_.gates.bind(
            address, row.name, row.wordCount,
            [this, address](std::span<const uint16_t> words) { return call(address, words); });
    }
}

// ---- Calls into the CPU ----------------------------------------------------------------

uint32_t CpuHost::call(FarPtr procedure, std::span<const uint16_t> words) {
    Cpu& cpu = *cpu_;
    uc_context* saved = nullptr;
    if (depth_ == 0) {
        cpu.write16(UC_X86_REG_SS, CPU_STACK_SEGMENT);
        cpu.write32(UC_X86_REG_ESP, uint32_t(entryState.espHigh) << 16 | CPU_STACK_TOP);
        cpu.write32(UC_X86_REG_EBP, uint32_t(entryState.ebpHigh) << 16 | 0x1234);
        cpu.write32(UC_X86_REG_EFLAGS, entryState.directionFlag ? 0x0402u : 0x0002u);
        failed_ = false;
    } else {
        uc_context_alloc(cpu.engine, &saved);
        uc_context_save(cpu.engine, saved);
    }
    const uint16_t ss = cpu.read16(UC_X86_REG_SS);
    uint16_t sp = cpu.read16(UC_X86_REG_SP);
    const uint16_t stackBefore = sp;
    auto push = [&](uint16_t word) {
        sp = uint16_t(sp - 2);
        machine_.memory.hostWriteWord(uint32_t(ss) * 16 + sp, word);
    };
    for (uint16_t word : words) push(word);
    push(HOST_GATE_SEGMENT);
    push(CPU_RETURN_TRAP);
    cpu.write16(UC_X86_REG_SP, sp);
    cpu.write16(UC_X86_REG_CS, procedure.segment);
    cpu.write16(UC_X86_REG_IP, procedure.offset);

    ++depth_;
    const bool returned = runUntilReturn();
    --depth_;
    const uint32_t result =
        returned ? uint32_t(cpu.read16(UC_X86_REG_DX)) << 16 | cpu.read16(UC_X86_REG_AX) : 0;
    const uint16_t stackAfter = cpu.read16(UC_X86_REG_SP);
    if (returned && stackAfter != stackBefore)
        fault("call to " + farText(procedure.segment, procedure.offset) + " left SP at " +
              std::to_string(stackAfter) + ", expected " + std::to_string(stackBefore));
    if (depth_ == 0) {
        lastCall = {stackBefore, stackAfter, cpu.read32(UC_X86_REG_ESP),
                    (cpu.read32(UC_X86_REG_EFLAGS) & FLAG_DIRECTION) != 0};
    } else {
        uc_context_restore(cpu.engine, saved);
        uc_context_free(saved);
    }
    return result;
}

bool CpuHost::runUntilReturn() {
    Cpu& cpu = *cpu_;
    for (;;) {
        if (failed_) return false;
        const uint32_t start = uint32_t(cpu.read16(UC_X86_REG_CS)) * 16 + cpu.read16(UC_X86_REG_IP);
        ++emulationRuns;
        const uc_err status = uc_emu_start(cpu.engine, start, 0, RUN_TIMEOUT_MICROSECONDS, 0);
        if (status != UC_ERR_OK) {
            fault(std::string("the CPU stopped (") + uc_strerror(status) + ") at " +
                  farText(cpu.read16(UC_X86_REG_CS), cpu.read16(UC_X86_REG_IP)));
            return false;
        }
        const uint16_t cs = cpu.read16(UC_X86_REG_CS);
        const uint16_t ip = cpu.read16(UC_X86_REG_IP);
        if (cs == HOST_GATE_SEGMENT && uint16_t(ip - 1) == CPU_RETURN_TRAP) return true;
        if (!handleStop()) return false;
    }
}

// Why the CPU stopped, other than the return: an interrupt, a trap in the ROM segment, a
// halt of the driver, or the timeout.
bool CpuHost::handleStop() {
    Cpu& cpu = *cpu_;
    const uint16_t cs = cpu.read16(UC_X86_REG_CS);
    const uint16_t ip = cpu.read16(UC_X86_REG_IP);
    if (cpu.pendingInterrupt >= 0) {
        const int number = cpu.pendingInterrupt;
        cpu.pendingInterrupt = -1;
        const uint32_t vector = uint32_t(number) * 4;
        const uint16_t offset = machine_.memory.hostReadWord(vector);
        const uint16_t segment = machine_.memory.hostReadWord(vector + 2);
        if (segment == 0 && offset == 0) {
            fault("INT " + std::to_string(number) + " at " + farText(cs, uint16_t(ip - 2)) +
                  ": no handler in the vector table");
            return false;
        }
        uint16_t sp = cpu.read16(UC_X86_REG_SP);
        const uint32_t stack = uint32_t(cpu.read16(UC_X86_REG_SS)) * 16;
        const uint16_t flags = uint16_t(cpu.read32(UC_X86_REG_EFLAGS));
        for (uint16_t word : {flags, cs, ip}) {
            sp = uint16_t(sp - 2);
            machine_.memory.hostWriteWord(stack + sp, word);
        }
        cpu.write16(UC_X86_REG_SP, sp);
        cpu.write32(UC_X86_REG_EFLAGS, uint32_t(flags & ~FLAGS_CLEARED_BY_INTERRUPT));
        cpu.write16(UC_X86_REG_CS, segment);
        cpu.write16(UC_X86_REG_IP, offset);
        return true;
    }
    const uint32_t at = uint32_t(cs) * 16 + uint16_t(ip - 1);
    if (machine_.memory.ram()[at] == HLT && cs == HOST_GATE_SEGMENT)
        return serviceTrap(uint16_t(ip - 1));
    if (at >= cpu.imageStart && at < cpu.imageEnd && machine_.memory.ram()[at] == HLT) {
        const uint32_t text = uint32_t(cpu.read16(UC_X86_REG_DS)) * 16 + cpu.read16(UC_X86_REG_SI);
        std::string why;
        for (uint32_t i = text; i < text + 80 && machine_.memory.ram()[i] != 0; ++i)
            why += char(machine_.memory.ram()[i]);
        fault("the driver halted at " + farText(cs, uint16_t(ip - 1)) + ": " + why);
        return false;
    }
    fault("the CPU stopped at " + farText(cs, ip) + " (timeout or a jump to nowhere)");
    return false;
}

// A trap in the ROM segment: the video BIOS, or a far call to one of the host's gates.
bool CpuHost::serviceTrap(uint16_t offset) {
    if (offset == CPU_VIDEO_BIOS_TRAP) {
        videoBios();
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
    Cpu& cpu = *cpu_;
    const uint16_t wordCount = gate->wordCount;
    const uint32_t stack = uint32_t(cpu.read16(UC_X86_REG_SS)) * 16;
    const uint16_t sp = cpu.read16(UC_X86_REG_SP);
    // Above the far return address, the last pushed word first.
    std::vector<uint16_t> words(wordCount);
    for (uint16_t i = 0; i < wordCount; ++i)
        words[wordCount - 1 - i] = machine_.memory.hostReadWord(stack + uint16_t(sp + 4 + 2 * i));
    const uint32_t result = machine_.gates.call(address, words);
    farReturn(wordCount, result);
    return !failed_;
}

void CpuHost::videoBios() {
    Cpu& cpu = *cpu_;
    const uint16_t ax = cpu.read16(UC_X86_REG_AX);
    const uint16_t bx = cpu.read16(UC_X86_REG_BX);
    VideoBios& bios = machine_.bios;
    ++bios.calls;
    switch (ax >> 8) {
        case 0x00:
            bios.setMode(uint8_t(ax));
            break;
        case 0x0F:
            cpu.write16(UC_X86_REG_AX, uint16_t(bios.getColumns() << 8 | bios.getMode()));
            cpu.write16(UC_X86_REG_BX, uint16_t(bx & 0x00FF));  // BH: active page 0
            break;
        case 0x10:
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
    Cpu& cpu = *cpu_;
    const uint32_t stack = uint32_t(cpu.read16(UC_X86_REG_SS)) * 16;
    const uint16_t sp = cpu.read16(UC_X86_REG_SP);
    const uint16_t ip = machine_.memory.hostReadWord(stack + sp);
    const uint16_t cs = machine_.memory.hostReadWord(stack + uint16_t(sp + 2));
    cpu.write16(UC_X86_REG_AX, uint16_t(result));
    cpu.write16(UC_X86_REG_DX, uint16_t(result >> 16));
    cpu.write16(UC_X86_REG_SP, uint16_t(sp + 4 + 2 * wordsRemoved));
    cpu.write16(UC_X86_REG_CS, cs);
    cpu.write16(UC_X86_REG_IP, ip);
}

void CpuHost::interruptReturn() {
    Cpu& cpu = *cpu_;
    const uint32_t stack = uint32_t(cpu.read16(UC_X86_REG_SS)) * 16;
    const uint16_t sp = cpu.read16(UC_X86_REG_SP);
    const uint16_t ip = machine_.memory.hostReadWord(stack + sp);
    const uint16_t cs = machine_.memory.hostReadWord(stack + uint16_t(sp + 2));
    const uint16_t flags = machine_.memory.hostReadWord(stack + uint16_t(sp + 4));
    const uint32_t high = cpu.read32(UC_X86_REG_EFLAGS) & 0xFFFF0000u;
    cpu.write16(UC_X86_REG_SP, uint16_t(sp + 6));
    cpu.write32(UC_X86_REG_EFLAGS, high | flags);
    cpu.write16(UC_X86_REG_CS, cs);
    cpu.write16(UC_X86_REG_IP, ip);
}

// ---- The machine's image driver ----------------------------------------------------------

namespace {
std::map<Machine*, std::unique_ptr<CpuHost>>& hosts() {
    static std::map<Machine*, std::unique_ptr<CpuHost>> registry;
    return registry;
}
}  // namespace

bool loadImageDriver(Machine& machine, const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the image";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto host = std::make_unique<CpuHost>(machine);
    if (!host->load(bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    hosts()[&machine] = std::move(host);
    return true;
}

CpuHost* imageDriverHost(Machine& machine) {
    const auto found = hosts().find(&machine);
    return found == hosts().end() ? nullptr : found->second.get();
}

void unloadImageDriver(Machine& machine) { hosts().erase(&machine); }

}  // namespace sim
