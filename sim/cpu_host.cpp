#include "sim/cpu_host.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "frame/entries.h"
#include "image/entry_check.h"
#include "image/mz/mz_file.h"
#include "sim/machine.h"

// Unicorn 2.0.1 keeps a code page's write bitmap after uc_close; the sanitizer builds of
// every program with the CPU host would otherwise fail on it at exit. The library is never
// unloaded, so the leak's frames keep its name.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }

namespace sim {

// ---- The emulator's library, loaded with the first image ---------------------------------
// A native run never needs the CPU, so the bench does not link it: the few entry points
// used here are resolved when an image is first loaded.

// clang-format off
#define VGACELL_UNICORN_FUNCTIONS(X)                                                       \
    X(uc_open) X(uc_close) X(uc_strerror) X(uc_mem_map_ptr) X(uc_mmio_map) X(uc_hook_add) \
    X(uc_hook_del) X(uc_ctl) X(uc_emu_start) X(uc_emu_stop) X(uc_reg_read) X(uc_reg_write) \
    X(uc_reg_read_batch) X(uc_context_alloc) X(uc_context_save) X(uc_context_restore)      \
    X(uc_context_free)
// clang-format on

struct UnicornLibrary {
#define VGACELL_UNICORN_POINTER(name) decltype(&::name) name = nullptr;
    VGACELL_UNICORN_FUNCTIONS(VGACELL_UNICORN_POINTER)
#undef VGACELL_UNICORN_POINTER
};

// Where the halves of the CPU's split accesses reach a callback (0: not known, none are told
// apart).
struct CallDepths {
    uintptr_t splitRead = 0;
    uintptr_t splitStore = 0;
};

namespace {

const UnicornLibrary* loadUnicorn(std::string& error) {
    static UnicornLibrary api;
    static bool loaded = false;
    static std::string failure;
    if (!loaded && failure.empty()) {
        void* library = dlopen(VGACELL_UNICORN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = std::string("cannot load the emulated CPU (") + (why ? why : "?") + ")";
        }
#define VGACELL_UNICORN_RESOLVE(name)                                                              \
    if (failure.empty()) {                                                                         \
        api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                     \
        if (api.name == nullptr) failure = VGACELL_UNICORN_LIBRARY " lacks " + std::string(#name); \
    }
        VGACELL_UNICORN_FUNCTIONS(VGACELL_UNICORN_RESOLVE)
#undef VGACELL_UNICORN_RESOLVE
        loaded = failure.empty();
    }
    if (!loaded) {
        error = failure;
        return nullptr;
    }
    return &api;
}

constexpr uint32_t PAGE_BYTES = 0x1000;
constexpr uint32_t SEGMENT_BYTES = 0x10000;
constexpr uint8_t VIDEO_INTERRUPT = 0x10;
constexpr uint16_t FLAG_DIRECTION = 0x0400;
constexpr uint16_t FLAGS_CLEARED_BY_INTERRUPT = 0x0300;  // IF and TF
constexpr uint16_t PROCEDURE_OFFSETS = 0x6A;             // in the image's code segment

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

// ---- Where the CPU's split accesses arrive ------------------------------------------------
// The CPU splits a word read at an odd address of a callback range into reads of the two
// aligned words around it, and an unaligned store into byte stores. Unicorn 2.0.1 tells a
// callback nothing of it (and any memory read hook breaks far returns), but it makes those
// accesses from one call deeper than the plain ones: measured once with a probe, the depth
// below the frame that started the CPU tells the halves apart, at no cost per instruction.

uintptr_t runBase = 0;  // the frame that started the CPU (one CPU runs at a time)

uintptr_t callDepth(const void* frame) { return runBase - reinterpret_cast<uintptr_t>(frame); }

[[gnu::noinline]] uc_err runCpu(const UnicornLibrary& uc, uc_engine* engine, uint64_t start) {
    runBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return uc.uc_emu_start(engine, start, 0, 0, 0);
}

struct Probe {
    std::vector<uintptr_t> depths;
};

[[gnu::noinline]] uint64_t probeRead(uc_engine*, uint64_t, unsigned, void* user) {
    static_cast<Probe*>(user)->depths.push_back(callDepth(__builtin_frame_address(0)));
    return 0;
}

[[gnu::noinline]] void probeWrite(uc_engine*, uint64_t, unsigned, uint64_t, void* user) {
    static_cast<Probe*>(user)->depths.push_back(callDepth(__builtin_frame_address(0)));
}

const CallDepths& callDepths(const UnicornLibrary& uc) {
    static CallDepths depths;
    static bool measured = false;
    if (measured) return depths;
    measured = true;
    // mov ax, 0200h; mov ds, ax; mov ax, [11h]; mov ax, [20h]; mov [31h], ax; mov [40h], ax; hlt
    static uint8_t code[PAGE_BYTES] = {0xB8, 0x00, 0x02, 0x8E, 0xD8, 0xA1, 0x11, 0x00, 0xA1,
                                       0x20, 0x00, 0xA3, 0x31, 0x00, 0xA3, 0x40, 0x00, 0xF4};
    uc_engine* engine = nullptr;
    if (uc.uc_open(UC_ARCH_X86, UC_MODE_16, &engine) != UC_ERR_OK) return depths;
    Probe probe;
    uint16_t segment = 0x0100;
    if (uc.uc_mem_map_ptr(engine, 0x1000, PAGE_BYTES, UC_PROT_ALL, code) == UC_ERR_OK &&
        uc.uc_mmio_map(engine, 0x2000, PAGE_BYTES, probeRead, &probe, probeWrite, &probe) ==
            UC_ERR_OK &&
        uc.uc_reg_write(engine, UC_X86_REG_CS, &segment) == UC_ERR_OK &&
        runCpu(uc, engine, 0x1000) == UC_ERR_OK && probe.depths.size() == 6) {
        // Two halves of the odd word, the even word, two bytes of the odd store, the even one.
        const std::vector<uintptr_t>& at = probe.depths;
        if (at[0] == at[1] && at[0] != at[2]) depths.splitRead = at[0];
        if (at[3] == at[4] && at[3] != at[5]) depths.splitStore = at[3];
    }
    uc.uc_close(engine);
    return depths;
}

}  // namespace

// ---- The emulator and its callbacks ------------------------------------------------------
//
// In Unicorn every store to mapped RAM goes through its self-modifying-code check, whether the
// page holds code or not, which makes it dearer than a callback into the bench; only loads from
// mapped RAM are cheaper. So only the image's code pages are mapped as memory (the driver may
// read them, and stores there trap); everything else reaches the bench through callbacks into
// the address space, which passes the window to the adapter and checks each other byte the
// driver touches as the native build does.
// Memory lent to the driver stays on that path too: the CPU checks no segment limit, so in
// mapped memory a word at offset FFFF would reach the next segment's first byte unseen, and a
// page mapped as memory cannot keep its unlent bytes checked.

struct CpuHost::Cpu {
    const UnicornLibrary& uc;
    Machine& machine;
    AddressSpace& memory;
    VgaModel& vga;
    CpuHost& host;
    const CallDepths& depths;
    uc_engine* engine = nullptr;
    int pendingInterrupt = -1;  // set by the interrupt hook, delivered by the run loop
    uint32_t imageStart = 0;
    uint32_t imageEnd = 0;
    uint32_t codeEnd = 0;  // the code pages, mapped as memory: [imageStart, codeEnd)

    // Runs of straight-line code (translated blocks) of the current outermost call.
    uint64_t blocks = 0;
    uint64_t budget = CPU_CALL_BLOCKS;
    bool overBudget = false;
    uc_hook counter = 0;  // the bench's instruction count

    // The first half of a split word read, waiting for its second.
    bool splitReadOpen = false;
    uint32_t splitReadAt = 0;
    // The byte stores of a split store: where the next would follow, and how far back it goes
    // once the store has run past the end of its segment.
    bool storeRunOpen = false;
    uint32_t storeRunStart = 0;
    uint32_t storeRunNext = 0;
    uint32_t storeRunWrap = 0;
    std::vector<std::pair<uint32_t, uint8_t>> overwritten;  // code bytes a store replaced

    struct Range {
        Cpu* cpu;
        uint32_t start;
    };
    std::vector<std::unique_ptr<Range>> ranges;

    Cpu(const UnicornLibrary& api, Machine& m, CpuHost& h)
        : uc(api), machine(m), memory(m.memory), vga(m.vga), host(h), depths(callDepths(api)) {}
    ~Cpu() {
        if (engine != nullptr) uc.uc_close(engine);
    }
    uint16_t read16(int reg) const {
        uint16_t value = 0;
        uc.uc_reg_read(engine, reg, &value);
        return value;
    }
    uint32_t read32(int reg) const {
        uint32_t value = 0;
        uc.uc_reg_read(engine, reg, &value);
        return value;
    }
    void write16(int reg, uint16_t value) { uc.uc_reg_write(engine, reg, &value); }
    void write32(int reg, uint32_t value) { uc.uc_reg_write(engine, reg, &value); }

    void putBackCode() {
        for (const auto& [linear, byte] : overwritten) memory.ram()[linear] = byte;
        overwritten.clear();
    }
    uint64_t read(uint32_t linear, unsigned size, uintptr_t depth);
    void write(uint32_t linear, unsigned size, uint64_t value, uintptr_t depth);
    // How far back the rest of an access from start goes: a segment's size when it ran past
    // the end of its segment (a fault, and the native build's offsets wrap), else 0.
    uint32_t pastSegmentEnd(uint32_t start, uint32_t end, const char* access);
};

namespace {

using Cpu = CpuHost::Cpu;

// An access from start to end (inclusive) that fits in none of the segment registers: a 386
// faults there. True when it began in a segment and ran past its end.
bool segmentEndFault(Cpu& cpu, uint32_t start, uint32_t end, const char* access) {
    static int registers[] = {UC_X86_REG_FS, UC_X86_REG_GS, UC_X86_REG_ES,
                              UC_X86_REG_DS, UC_X86_REG_SS, UC_X86_REG_CS};
    uint16_t segments[6] = {};
    void* values[6];
    for (int i = 0; i < 6; ++i) values[i] = &segments[i];
    cpu.uc.uc_reg_read_batch(cpu.engine, registers, values, 6);
    const uint16_t* ranOut = nullptr;
    for (const uint16_t& segment : segments) {
        const uint32_t base = uint32_t(segment) * 16;
        if (start < base || start - base >= SEGMENT_BYTES) continue;
        if (end - base < SEGMENT_BYTES) return false;
        if (ranOut == nullptr) ranOut = &segment;
    }
    char text[112];
    if (ranOut == nullptr) {
        std::snprintf(text, sizeof text,
                      "driver %s at %05X: past the 64 KB of every segment register", access,
                      unsigned(start));
        cpu.machine.faults.record(text);
        return false;
    }
    const uint32_t base = uint32_t(*ranOut) * 16;
    std::snprintf(text, sizeof text, "driver %s at %s runs past the end of the segment", access,
                  farText(*ranOut, uint16_t(start - base)).c_str());
    cpu.machine.faults.record(text);
    return true;
}

}  // namespace

uint32_t CpuHost::Cpu::pastSegmentEnd(uint32_t start, uint32_t end, const char* access) {
    return segmentEndFault(*this, start, end, access) ? SEGMENT_BYTES : 0;
}

uint64_t CpuHost::Cpu::read(uint32_t linear, unsigned size, uintptr_t depth) {
    if (size == 2 && depth == depths.splitRead) {
        // A half of the word at an odd address; the second comes right after the first.
        if (splitReadOpen && linear == splitReadAt + 2) {
            splitReadOpen = false;
            uint32_t at = linear;
            if ((linear & 15) == 0) at -= pastSegmentEnd(linear - 1, linear, "read");
            return memory.driverRead(at);
        }
        splitReadOpen = true;
        splitReadAt = linear;
        // The first page after the code pages may also hold the second half of the word just
        // before it, whose first half the CPU read as memory: both bytes, for either use. They
        // are the image's data, which the driver may read.
        if (linear == codeEnd)
            return uint64_t(memory.hostRead(linear)) | uint64_t(memory.hostRead(linear + 1)) << 8;
        return uint64_t(memory.driverRead(linear + 1)) << 8;
    }
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= uint64_t(memory.driverRead(linear + i)) << (8 * i);
    return value;
}

void CpuHost::Cpu::write(uint32_t linear, unsigned size, uint64_t value, uintptr_t depth) {
    if (depth == depths.splitStore) {
        // A byte of an unaligned store, the bytes in order: past the end of the segment when a
        // later one opens a paragraph that is not in it.
        uint32_t at = linear;
        if (storeRunOpen && linear == storeRunNext) {
            if (storeRunWrap == 0 && (linear & 15) == 0)
                storeRunWrap = pastSegmentEnd(storeRunStart, linear, "write");
            at -= storeRunWrap;
        } else {
            storeRunOpen = true;
            storeRunStart = linear;
            storeRunWrap = 0;
        }
        storeRunNext = linear + 1;
        memory.driverWrite(at, uint8_t(value));
        return;
    }
    storeRunOpen = false;
    for (unsigned i = 0; i < size; ++i) memory.driverWrite(linear + i, uint8_t(value >> (8 * i)));
}

namespace {

[[gnu::noinline]] uint64_t checkedRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    const Cpu::Range& range = *static_cast<Cpu::Range*>(user);
    const uint32_t linear = range.start + uint32_t(offset);
    if (size == 1) return range.cpu->memory.driverRead(linear);
    return range.cpu->read(linear, size, callDepth(__builtin_frame_address(0)));
}

[[gnu::noinline]] void checkedWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                                    void* user) {
    const Cpu::Range& range = *static_cast<Cpu::Range*>(user);
    range.cpu->write(range.start + uint32_t(offset), size, value,
                     callDepth(__builtin_frame_address(0)));
}

// A store to a code page: fine where it lands in the data segment sharing the last page; a
// fault elsewhere, and the bytes are put back when the block ends (the store itself cannot be
// refused), as the native build refuses it.
bool codePageWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    for (int i = 0; i < size; ++i) {
        const uint32_t linear = uint32_t(address) + uint32_t(i);
        if (cpu.memory.writableByDriver(linear)) continue;
        cpu.overwritten.emplace_back(linear, cpu.memory.ram()[linear]);
        cpu.memory.driverWrite(linear, uint8_t(uint64_t(value) >> (8 * i)));
    }
    return true;
}

// At every translated block: the budget, the bench's instruction count, code bytes put back.
void onBlock(uc_engine* engine, uint64_t address, uint32_t, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (!cpu.overwritten.empty()) cpu.putBackCode();
    if (++cpu.blocks > cpu.budget) {
        cpu.overBudget = true;
        cpu.uc.uc_emu_stop(engine);
    }
    (void)address;
}

void countInstruction(uc_engine*, uint64_t address, uint32_t, void* user) {
    CpuHost& host = *static_cast<CpuHost*>(user);
    ++host.instructions;
    if (!host.profile.empty()) ++host.profile[address - uint32_t(host.imageSegment()) * 16];
}

uint32_t portIn(uc_engine*, uint32_t port, int size, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(cpu.vga.portRead(uint16_t(port + uint32_t(i)))) << (8 * i);
    return value;
}

void portOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (size == 2) {
        cpu.vga.portWriteWord(uint16_t(port), uint16_t(value));
        return;
    }
    for (int i = 0; i < size; ++i)
        cpu.vga.portWrite(uint16_t(port + uint32_t(i)), uint8_t(value >> (8 * i)));
}

void interruptHook(uc_engine* engine, uint32_t number, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    cpu.pendingInterrupt = int(number);
    cpu.uc.uc_emu_stop(engine);
}

}  // namespace

CpuHost::CpuHost(Machine& machine) : machine_(machine) {}

CpuHost::~CpuHost() = default;

void CpuHost::fault(const std::string& what) {
    machine_.faults.record("image: " + what);
    failed_ = true;
}

bool CpuHost::mapMemory(std::string& error) {
    Cpu& cpu = *cpu_;
    uc_engine* engine = cpu.engine;
    const uint32_t end = pageUp(AddressSpace::ADDRESS_LIMIT);
    auto checked = [&](uint32_t start, uint32_t stop) {
        if (stop <= start) return true;
        cpu.ranges.push_back(std::make_unique<Cpu::Range>(Cpu::Range{&cpu, start}));
        void* user = cpu.ranges.back().get();
        return cpu.uc.uc_mmio_map(engine, start, stop - start, checkedRead, user, checkedWrite,
                                  user) == UC_ERR_OK;
    };
    // Three mappings: Unicorn looks the mapping up for every access, and the last one found
    // first, so the window shares the range of the memory around it.
    const bool mapped =
        checked(0, cpu.imageStart) &&
        cpu.uc.uc_mem_map_ptr(engine, cpu.imageStart, cpu.codeEnd - cpu.imageStart,
                              UC_PROT_READ | UC_PROT_EXEC,
                              machine_.memory.ram() + cpu.imageStart) == UC_ERR_OK &&
        checked(cpu.codeEnd, end);
    if (!mapped) {
        error = "cannot map memory for the CPU";
        return false;
    }
    uc_hook hook;
    cpu.uc.uc_hook_add(engine, &hook, UC_HOOK_MEM_WRITE_PROT,
                       reinterpret_cast<void*>(codePageWrite), &cpu, cpu.imageStart,
                       cpu.codeEnd - 1);
    cpu.uc.uc_hook_add(engine, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), &cpu,
                       cpu.imageStart, cpu.codeEnd - 1);
    return true;
}

// Code translated before the hook came or went keeps its old instrumentation: flushed.
void CpuHost::countInstructions(bool on) {
    if (!cpu_) return;
    Cpu& cpu = *cpu_;
    if (on && cpu.counter == 0) {
        cpu.uc.uc_hook_add(cpu.engine, &cpu.counter, UC_HOOK_CODE,
                           reinterpret_cast<void*>(countInstruction), this, cpu.imageStart,
                           cpu.codeEnd - 1);
    } else if (!on && cpu.counter != 0) {
        cpu.uc.uc_hook_del(cpu.engine, cpu.counter);
        cpu.counter = 0;
    }
    cpu.uc.uc_ctl(cpu.engine, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
}

// ---- Loading ---------------------------------------------------------------------------

bool CpuHost::load(const std::vector<uint8_t>& file, std::string& error, uint16_t segment) {
    const UnicornLibrary* api = loadUnicorn(error);
    if (api == nullptr) return false;
    image::MzFile mz;
    if (!image::readMz(file, mz, error)) return false;
    if (mz.loadModule.size() < PROCEDURE_OFFSETS + PROC_COUNT * 2u) {
        error = "the load module is too short for the entry table";
        return false;
    }
    if (uint32_t(segment) * 16 % PAGE_BYTES != 0) {
        error = "the image must start a page: " + farText(segment, 0) + " does not";
        return false;
    }
    cpu_ = std::make_unique<Cpu>(*api, machine_, *this);
    Cpu& cpu = *cpu_;
    imageSegment_ = segment;
    moduleBytes_ = uint32_t(mz.loadModule.size());
    cpu.imageStart = uint32_t(segment) * 16;
    cpu.imageEnd = cpu.imageStart + moduleBytes_;
    if (cpu.imageEnd > uint32_t(CPU_STACK_SEGMENT) * 16) {
        error = "the image (" + std::to_string(moduleBytes_) + " bytes) is too large to load at " +
                farText(segment, 0);
        return false;
    }
    image::relocateInto(mz, segment, machine_.memory.ram());
    dataSegment_ = machine_.memory.hostReadWord(cpu.imageStart + DATA_SEGMENT_WORD_OFFSET);
    const uint32_t dataStart = uint32_t(dataSegment_) * 16;
    if (dataStart < cpu.imageStart || dataStart >= cpu.imageEnd) {
        error = "the data-segment word at 0x68 points outside the image";
        return false;
    }
    uint16_t table[2 * ENTRY_COUNT];
    for (uint16_t i = 0; i < 2 * ENTRY_COUNT; ++i)
        table[i] = machine_.memory.hostReadWord(cpu.imageStart + 2u * i);
    const int badSlot =
        image::entryOutsideCode(table, cpu.imageStart + ENTRY_TABLE_BYTES + 2, dataStart);
    if (badSlot >= 0) {
        error = "entry " + std::to_string(badSlot) + " (" +
                image::entryRoutineName(uint16_t(badSlot)) + ") points at " +
                farText(table[2 * badSlot + 1], table[2 * badSlot]) + ", outside the image's code";
        return false;
    }
    cpu.codeEnd = std::min(pageUp(dataStart), pageUp(cpu.imageEnd));
    AddressSpace& memory = machine_.memory;
    memory.lend(cpu.imageStart, dataStart - cpu.imageStart, RegionOwner::DRIVER_IMAGE, "image code",
                RegionAccess::READ_ONLY);
    memory.lend(dataStart, cpu.imageEnd - dataStart, RegionOwner::DRIVER_DATA, "image data");
    memory.lend(uint32_t(CPU_STACK_SEGMENT) * 16, CPU_STACK_TOP, RegionOwner::TEST_BLOCK,
                "host stack");
    // INT 10h's vector.
    memory.hostWriteWord(VIDEO_INTERRUPT * 4, CPU_VIDEO_BIOS_TRAP);
    memory.hostWriteWord(VIDEO_INTERRUPT * 4 + 2, HOST_GATE_SEGMENT);

    if (api->uc_open(UC_ARCH_X86, UC_MODE_16, &cpu.engine) != UC_ERR_OK) {
        cpu.engine = nullptr;
        error = "cannot start the emulated CPU";
        return false;
    }
    if (!mapMemory(error)) return false;
    uc_hook hook;
    api->uc_hook_add(cpu.engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portIn), &cpu, 1, 0,
                     UC_X86_INS_IN);
    api->uc_hook_add(cpu.engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portOut), &cpu, 1, 0,
                     UC_X86_INS_OUT);
    api->uc_hook_add(cpu.engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interruptHook), &cpu,
                     1, 0);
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

void CpuHost::setBlockBudget(uint64_t blocks) {
    if (cpu_) cpu_->budget = blocks;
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
        cpu.blocks = 0;
        cpu.overBudget = false;
        failed_ = false;
    } else {
        cpu.uc.uc_context_alloc(cpu.engine, &saved);
        cpu.uc.uc_context_save(cpu.engine, saved);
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
        cpu.uc.uc_context_restore(cpu.engine, saved);
        cpu.uc.uc_context_free(saved);
    }
    return result;
}

bool CpuHost::runUntilReturn() {
    Cpu& cpu = *cpu_;
    for (;;) {
        if (failed_) return false;
        const uint32_t start = uint32_t(cpu.read16(UC_X86_REG_CS)) * 16 + cpu.read16(UC_X86_REG_IP);
        ++emulationRuns;
        const uc_err status = runCpu(cpu.uc, cpu.engine, start);
        cpu.putBackCode();
        cpu.splitReadOpen = false;
        cpu.storeRunOpen = false;
        const uint16_t cs = cpu.read16(UC_X86_REG_CS);
        const uint16_t ip = cpu.read16(UC_X86_REG_IP);
        if (cpu.overBudget) {
            fault("the call ran " + std::to_string(cpu.budget) +
                  " blocks of instructions without returning; stopped at " + farText(cs, ip));
            return false;
        }
        // The ROM segment is not memory the CPU can run: a jump there stops it at the gate.
        if (status == UC_ERR_FETCH_PROT || status == UC_ERR_FETCH_UNMAPPED) {
            if (cs == HOST_GATE_SEGMENT && ip == CPU_RETURN_TRAP) return true;
            if (cs == HOST_GATE_SEGMENT) {
                if (!serviceTrap(ip)) return false;
                continue;
            }
            fault("the CPU jumped to " + farText(cs, ip) + ", where no code is");
            return false;
        }
        if (status != UC_ERR_OK) {
            fault(std::string("the CPU stopped (") + cpu.uc.uc_strerror(status) + ") at " +
                  farText(cs, ip));
            return false;
        }
        if (!handleStop()) return false;
    }
}

// Why the CPU stopped, other than a jump to the ROM segment: an interrupt or a halt.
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
    constexpr uint8_t HLT = 0xF4;
    const uint32_t at = uint32_t(cs) * 16 + uint16_t(ip - 1);
    if (at >= cpu.imageStart && at < cpu.imageEnd && machine_.memory.ram()[at] == HLT) {
        const uint32_t text = uint32_t(cpu.read16(UC_X86_REG_DS)) * 16 + cpu.read16(UC_X86_REG_SI);
        std::string why;
        for (uint32_t i = text; i < text + 80 && machine_.memory.hostRead(i) != 0; ++i)
            why += char(machine_.memory.hostRead(i));
        fault("the driver halted at " + farText(cs, uint16_t(ip - 1)) + ": " + why);
        return false;
    }
    fault("the CPU stopped at " + farText(cs, ip) + " for no reason it gave");
    return false;
}

// A jump to the ROM segment: the video BIOS, or a far call to one of the host's gates.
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
