// The second engine: Unicorn 2.0.1, loaded with dlopen when this engine is first asked for.
#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "sim/address_space.h"
#include "sim/cpu_engine.h"
#include "sim/cpu_host.h"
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
uint32_t pageUp(uint32_t linear) { return (linear + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES; }

std::string farText(uint16_t segment, uint16_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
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
// Unicorn 2.0.1 costs: a load from mapped RAM takes a few ns and a store over 100 ns (every
// store goes through its self-modifying-code check, whether the page holds code or not), while
// a callback costs about 35 ns either way, some 400 of the library's instructions. So only the
// image's code pages are mapped as memory (the driver may read them, and stores there trap);
// everything else reaches the bench through callbacks into the address space, which passes the
// window to the adapter and checks each other byte the driver touches as the native build does.
// Memory lent to the driver stays on that path too: the CPU checks no segment limit, so in
// mapped memory a word at offset FFFF would reach the next segment's first byte unseen, and a
// page mapped as memory cannot keep its unlent bytes checked.

struct UnicornCpu {
    const UnicornLibrary& uc;
    Machine& machine;
    AddressSpace& memory;
    VgaModel& vga;
    const CallDepths& depths;
    uc_engine* engine = nullptr;
    int pendingInterrupt = -1;  // set by the interrupt hook, delivered by the run loop
    uint32_t imageStart = 0;
    uint32_t imageEnd = 0;
    uint32_t codeEnd = 0;  // the code pages, mapped as memory: [imageStart, codeEnd)

    // Runs of straight-line code (translated blocks) left to the current run.
    uint64_t blocksLeft = 0;
    bool overBudget = false;
    uc_hook counter = 0;  // the bench's instruction count
    uint64_t* instructions = nullptr;
    std::vector<uint64_t>* profile = nullptr;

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
        UnicornCpu* cpu;
        uint32_t start;
    };
    std::vector<std::unique_ptr<Range>> ranges;

    UnicornCpu(const UnicornLibrary& api, Machine& m)
        : uc(api), machine(m), memory(m.memory), vga(m.vga), depths(callDepths(api)) {}
    ~UnicornCpu() {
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

using Cpu = UnicornCpu;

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

uint32_t UnicornCpu::pastSegmentEnd(uint32_t start, uint32_t end, const char* access) {
    return segmentEndFault(*this, start, end, access) ? SEGMENT_BYTES : 0;
}

uint64_t UnicornCpu::read(uint32_t linear, unsigned size, uintptr_t depth) {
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

void UnicornCpu::write(uint32_t linear, unsigned size, uint64_t value, uintptr_t depth) {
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
    if (cpu.blocksLeft == 0) {
        cpu.overBudget = true;
        cpu.uc.uc_emu_stop(engine);
    } else {
        --cpu.blocksLeft;
    }
    (void)address;
}

void countInstruction(uc_engine*, uint64_t address, uint32_t, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    ++*cpu.instructions;
    if (cpu.profile != nullptr) ++(*cpu.profile)[address - cpu.imageStart];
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

bool mapMemory(Cpu& cpu) {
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
    const bool mapped = checked(0, cpu.imageStart) &&
                        cpu.uc.uc_mem_map_ptr(engine, cpu.imageStart, cpu.codeEnd - cpu.imageStart,
                                              UC_PROT_READ | UC_PROT_EXEC,
                                              cpu.memory.ram() + cpu.imageStart) == UC_ERR_OK &&
                        checked(cpu.codeEnd, end);
    if (!mapped) return false;
    uc_hook hook;
    cpu.uc.uc_hook_add(engine, &hook, UC_HOOK_MEM_WRITE_PROT,
                       reinterpret_cast<void*>(codePageWrite), &cpu, cpu.imageStart,
                       cpu.codeEnd - 1);
    cpu.uc.uc_hook_add(engine, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), &cpu,
                       cpu.imageStart, cpu.codeEnd - 1);
    return true;
}

// clang-format off
constexpr int GENERAL_REGISTERS[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                                      UC_X86_REG_EBX, UC_X86_REG_ESP, UC_X86_REG_EBP,
                                      UC_X86_REG_ESI, UC_X86_REG_EDI};
constexpr int SEGMENT_REGISTERS[6] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS,
                                      UC_X86_REG_DS, UC_X86_REG_FS, UC_X86_REG_GS};
// clang-format on

class UnicornEngine final : public CpuEngine {
   public:
    explicit UnicornEngine(std::unique_ptr<Cpu> cpu) : cpu_(std::move(cpu)) {}

    void getState(cpu::CpuState& state) override {
        for (int i = 0; i < 8; ++i) state.reg[i] = cpu_->read32(GENERAL_REGISTERS[i]);
        for (int i = 0; i < 6; ++i) state.seg[i] = cpu_->read16(SEGMENT_REGISTERS[i]);
        state.eip = cpu_->read16(UC_X86_REG_IP);
        state.eflags = cpu_->read32(UC_X86_REG_EFLAGS);
    }
    void setState(const cpu::CpuState& state) override {
        for (int i = 0; i < 8; ++i) cpu_->write32(GENERAL_REGISTERS[i], state.reg[i]);
        for (int i = 0; i < 6; ++i) cpu_->write16(SEGMENT_REGISTERS[i], state.seg[i]);
        cpu_->write16(UC_X86_REG_IP, uint16_t(state.eip));
        cpu_->write32(UC_X86_REG_EFLAGS, state.eflags);
    }
    cpu::Stop run(uint64_t& budget, cpu::StopReport& report) override;
    void countInstructions(bool on, uint64_t* total, std::vector<uint64_t>* profile) override;

   private:
    std::unique_ptr<Cpu> cpu_;
};

cpu::Stop UnicornEngine::run(uint64_t& budget, cpu::StopReport& report) {
    Cpu& cpu = *cpu_;
    const uint32_t start = uint32_t(cpu.read16(UC_X86_REG_CS)) * 16 + cpu.read16(UC_X86_REG_IP);
    cpu.blocksLeft = budget;
    cpu.overBudget = false;
    const uc_err status = runCpu(cpu.uc, cpu.engine, start);
    budget = cpu.blocksLeft;
    cpu.putBackCode();
    cpu.splitReadOpen = false;
    cpu.storeRunOpen = false;
    report = {};
    report.cs = cpu.read16(UC_X86_REG_CS);
    report.ip = cpu.read16(UC_X86_REG_IP);
    const std::string at = farText(report.cs, report.ip);
    if (cpu.overBudget) return report.reason = cpu::Stop::BUDGET;
    // The ROM segment is not memory the CPU can run: a jump there stops it at the gate.
    if (status == UC_ERR_FETCH_PROT || status == UC_ERR_FETCH_UNMAPPED) {
        report.text = "the CPU jumped to " + at + ", where no code is";
        return report.reason = cpu::Stop::OUTSIDE_CODE;
    }
    if (status != UC_ERR_OK) {
        report.text = std::string("the CPU stopped (") + cpu.uc.uc_strerror(status) + ") at " + at;
        return report.reason = cpu::Stop::UNSUPPORTED;
    }
    if (cpu.pendingInterrupt >= 0) {
        report.interrupt = uint8_t(cpu.pendingInterrupt);
        cpu.pendingInterrupt = -1;
        return report.reason = cpu::Stop::INTERRUPT;
    }
    constexpr uint8_t HLT = 0xF4;
    const uint32_t halt = uint32_t(report.cs) * 16 + uint16_t(report.ip - 1);
    if (halt >= cpu.imageStart && halt < cpu.imageEnd && cpu.memory.ram()[halt] == HLT)
        return report.reason = cpu::Stop::HALT;
    report.text = "the CPU stopped at " + at + " for no reason it gave";
    return report.reason = cpu::Stop::UNSUPPORTED;
}

// Code translated before the hook came or went keeps its old instrumentation: flushed.
void UnicornEngine::countInstructions(bool on, uint64_t* total, std::vector<uint64_t>* profile) {
    Cpu& cpu = *cpu_;
    cpu.instructions = total;
    cpu.profile = profile;
    if (on && cpu.counter == 0) {
        cpu.uc.uc_hook_add(cpu.engine, &cpu.counter, UC_HOOK_CODE,
                           reinterpret_cast<void*>(countInstruction), &cpu, cpu.imageStart,
                           cpu.codeEnd - 1);
    } else if (!on && cpu.counter != 0) {
        cpu.uc.uc_hook_del(cpu.engine, cpu.counter);
        cpu.counter = 0;
    }
    cpu.uc.uc_ctl(cpu.engine, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
}

}  // namespace

std::unique_ptr<CpuEngine> makeUnicornEngine(Machine& machine, uint32_t codeStart, uint32_t codeEnd,
                                             std::string& error) {
    const UnicornLibrary* api = loadUnicorn(error);
    if (api == nullptr) return nullptr;
    auto cpu = std::make_unique<Cpu>(*api, machine);
    cpu->imageStart = codeStart;
    // The page the code ends in may hold the data's start: mapped as memory with the code.
    cpu->imageEnd = pageUp(codeEnd);
    cpu->codeEnd = pageUp(codeEnd);
    if (api->uc_open(UC_ARCH_X86, UC_MODE_16, &cpu->engine) != UC_ERR_OK) {
        cpu->engine = nullptr;
        error = "cannot start the emulated CPU";
        return nullptr;
    }
    if (!mapMemory(*cpu)) {
        error = "cannot map memory for the CPU";
        return nullptr;
    }
    uc_hook hook;
    api->uc_hook_add(cpu->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portIn), cpu.get(),
                     1, 0, UC_X86_INS_IN);
    api->uc_hook_add(cpu->engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portOut), cpu.get(),
                     1, 0, UC_X86_INS_OUT);
    api->uc_hook_add(cpu->engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interruptHook),
                     cpu.get(), 1, 0);
    return std::make_unique<UnicornEngine>(std::move(cpu));
}

}  // namespace sim
