// The second engine: Unicorn 2.0.1, loaded with dlopen when this engine is first asked for.
#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "sim/address_space.h"
#include "sim/cpu/decoder.h"
#include "sim/cpu_engine.h"
#include "sim/cpu_host.h"
#include "sim/cpu_unicorn.h"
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
    X(uc_context_free) X(uc_version)
// clang-format on

struct UnicornLibrary {
#define VGACELL_UNICORN_POINTER(name) decltype(&::name) name = nullptr;
    VGACELL_UNICORN_FUNCTIONS(VGACELL_UNICORN_POINTER)
#undef VGACELL_UNICORN_POINTER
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
// The CPU splits a word or dword read at an unaligned address of a callback range into reads
// of the two aligned words or dwords around it, and an unaligned store into byte stores.
// Unicorn 2.0.x tells a callback nothing of it (and any memory read hook breaks far returns),
// but it makes those accesses from one call deeper than the plain ones: measured once with a
// probe, the depth below the frame that started the CPU tells the halves apart, at no cost per
// instruction. A library that splits otherwise, or another release, is refused at load.

uintptr_t runBase = 0;  // the frame that started the CPU (one CPU runs at a time)

uintptr_t callDepth(const void* frame) { return runBase - reinterpret_cast<uintptr_t>(frame); }

[[gnu::noinline]] uc_err runCpu(const UnicornLibrary& uc, uc_engine* engine, uint64_t start) {
    runBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return uc.uc_emu_start(engine, start, 0, 0, 0);
}

struct Probe {
    std::vector<ProbeAccess> seen;
};

[[gnu::noinline]] uint64_t probeRead(uc_engine*, uint64_t, unsigned size, void* user) {
    static_cast<Probe*>(user)->seen.push_back({size, callDepth(__builtin_frame_address(0))});
    return 0;
}

[[gnu::noinline]] void probeWrite(uc_engine*, uint64_t, unsigned size, uint64_t, void* user) {
    static_cast<Probe*>(user)->seen.push_back({size, callDepth(__builtin_frame_address(0))});
}

struct CallDepths {
    SplitDepths depths;
    std::string failure;  // why they could not be told, "" when they were
};

const CallDepths& callDepths(const UnicornLibrary& uc) {
    static CallDepths result;
    static bool measured = false;
    if (measured) return result;
    measured = true;
    // mov ax, 0200h; mov ds, ax; mov ax, [11h]; mov ax, [20h]; mov [31h], ax; mov [40h], ax;
    // mov eax, [51h]; mov [61h], eax; mov eax, [70h]; hlt
    static uint8_t code[PAGE_BYTES] = {0xB8, 0x00, 0x02, 0x8E, 0xD8, 0xA1, 0x11, 0x00, 0xA1, 0x20,
                                       0x00, 0xA3, 0x31, 0x00, 0xA3, 0x40, 0x00, 0x66, 0xA1, 0x51,
                                       0x00, 0x66, 0xA3, 0x61, 0x00, 0x66, 0xA1, 0x70, 0x00, 0xF4};
    uc_engine* engine = nullptr;
    if (uc.uc_open(UC_ARCH_X86, UC_MODE_16, &engine) != UC_ERR_OK) {
        result.failure = "the probe's CPU would not start";
        return result;
    }
    Probe probe;
    uint16_t segment = 0x0100;
    const bool ran =
        uc.uc_mem_map_ptr(engine, 0x1000, PAGE_BYTES, UC_PROT_ALL, code) == UC_ERR_OK &&
        uc.uc_mmio_map(engine, 0x2000, PAGE_BYTES, probeRead, &probe, probeWrite, &probe) ==
            UC_ERR_OK &&
        uc.uc_reg_write(engine, UC_X86_REG_CS, &segment) == UC_ERR_OK &&
        runCpu(uc, engine, 0x1000) == UC_ERR_OK;
    uc.uc_close(engine);
    if (!ran)
        result.failure = "the probe did not run";
    else
        classifySplitAccesses(probe.seen, result.depths, result.failure);
    return result;
}

}  // namespace

bool unicornVersionKnown(unsigned major, unsigned minor, std::string& why) {
    if (major == 2 && minor == 0) return true;
    why = "Unicorn " + std::to_string(major) + "." + std::to_string(minor) +
          " is not the 2.0 release whose split accesses this engine knows";
    return false;
}

bool classifySplitAccesses(const std::vector<ProbeAccess>& seen, SplitDepths& depths,
                           std::string& why) {
    // The odd word read (2 halves), the even one, the odd word store (2 bytes), the even one,
    // the odd dword read (2 halves), the odd dword store (4 bytes), the aligned dword read.
    const unsigned sizes[] = {2, 2, 2, 1, 1, 2, 4, 4, 1, 1, 1, 1, 4};
    std::string shape;
    for (const ProbeAccess& access : seen) shape += std::to_string(access.size);
    auto fail = [&](const char* what) {
        why = std::string("Unicorn's split accesses cannot be told apart (") + what +
              "; the probe saw sizes " + (shape.empty() ? "none" : shape) + ")";
        return false;
    };
    if (seen.size() != std::size(sizes)) return fail("not the accesses expected");
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].size != sizes[i]) return fail("not the sizes expected");
    const uintptr_t read = seen[0].depth;
    const uintptr_t store = seen[3].depth;
    if (seen[1].depth != read || seen[6].depth != read || seen[7].depth != read)
        return fail("the halves of split reads arrive at different depths");
    if (seen[2].depth == read || seen[12].depth == read)
        return fail("plain reads arrive where split halves do");
    for (size_t i : {4, 8, 9, 10, 11})
        if (seen[i].depth != store)
            return fail("the bytes of split stores arrive at different depths");
    if (seen[5].depth == store) return fail("plain stores arrive where split bytes do");
    depths = {read, store};
    return true;
}

SplitDwordReads& unicornSplitDwordReads() {
    static SplitDwordReads reads;
    return reads;
}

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
// What this engine cannot see: data reads of the code pages, which the interpreter reports as
// reads of memory lent to nobody (a host pointer into the code). The CPU can run only memory,
// and a page without read permission is asked about only until the CPU first maps it, which
// running code there does.

struct UnicornCpu {
    const UnicornLibrary& uc;
    Machine& machine;
    AddressSpace& memory;
    VgaModel& vga;
    SplitDepths depths;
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

    uint32_t blockStart = 0;  // where the running block began (linear)

    // The first half of a split read, waiting for its second; for a dword, where in the first
    // aligned dword it begins.
    bool splitReadOpen = false;
    uint32_t splitReadAt = 0;
    uint32_t splitShift = 0;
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
        : uc(api), machine(m), memory(m.memory), vga(m.vga), depths(callDepths(api).depths) {}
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
    uint64_t splitDwordRead(uint32_t linear);
    uint32_t dwordShift(uint32_t aligned, uint32_t& instruction);
    void refuseSplit(const char* access, unsigned size);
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
    if (depth == depths.read && size == 4) return splitDwordRead(linear);
    if (depth == depths.read && size != 2) refuseSplit("read", size);
    if (size == 2 && depth == depths.read) {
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

// A half of a dword read that does not start a dword: the first names only the aligned dword
// it falls in, so where the read begins is worked out from the instruction (dwordShift). Each
// byte of the read is read once, in order, as the native build reads it.
uint64_t UnicornCpu::splitDwordRead(uint32_t linear) {
    uint64_t value = 0;
    if (splitReadOpen && linear == splitReadAt + 4) {
        splitReadOpen = false;
        uint32_t wrap = 0;
        if ((linear & 15) == 0) wrap = pastSegmentEnd(linear - 4 + splitShift, linear, "read");
        for (uint32_t i = 0; i < splitShift; ++i)
            value |= uint64_t(memory.driverRead(linear + i - wrap)) << (8 * i);
        return value;
    }
    if (linear == codeEnd) {
        // The second half of a dword whose first the CPU read as memory (the image's data).
        for (uint32_t i = 0; i < 4; ++i) value |= uint64_t(memory.hostRead(linear + i)) << (8 * i);
        return value;
    }
    splitReadOpen = true;
    splitReadAt = linear;
    uint32_t instruction = 0;
    splitShift = dwordShift(linear, instruction);
    SplitDwordReads& counted = unicornSplitDwordReads();
    ++counted.count;
    if (counted.first.size() < SplitDwordReads::KEPT) {
        cpu::Insn insn;
        const bool pops =
            instruction != 0 &&
            cpu::decode(memory.ram() + instruction, codeEnd - instruction, insn) &&
            (insn.op == cpu::OP_POP_RM || insn.op == cpu::OP_POP_SEG || insn.op == cpu::OP_POPF ||
             insn.op == cpu::OP_RET || insn.op == cpu::OP_RETF || insn.op == cpu::OP_POPA ||
             insn.op == cpu::OP_LEAVE);
        counted.first.push_back({linear + splitShift, instruction, pops});
    }
    for (uint32_t i = splitShift; i < 4; ++i)
        value |= uint64_t(memory.driverRead(linear + i)) << (8 * i);
    return value;
}

// Where in the aligned dword at `aligned` the running instruction's dword read begins: the
// block's instructions are decoded from its start, and the one whose memory operand, with the
// registers as they stand (the CPU keeps them current at each access), begins inside that
// dword gives it. 2 when none does: the dwords the compiled code reads at an unaligned address
// are pairs of words.
uint32_t UnicornCpu::dwordShift(uint32_t aligned, uint32_t& instruction) {
    instruction = 0;
    static int registers[14] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI,
                                UC_X86_REG_ES,  UC_X86_REG_CS,  UC_X86_REG_SS,  UC_X86_REG_DS,
                                UC_X86_REG_FS,  UC_X86_REG_GS};
    uint32_t reg[8] = {};
    uint16_t seg[6] = {};
    void* values[14];
    for (int i = 0; i < 8; ++i) values[i] = &reg[i];
    for (int i = 0; i < 6; ++i) values[8 + i] = &seg[i];
    uc.uc_reg_read_batch(engine, registers, values, 14);
    auto fitsAt = [&](uint32_t code, uint32_t linear) {
        if (linear / 4 * 4 != aligned || linear % 4 == 0) return false;
        instruction = code;
        return true;
    };
    auto offset = [](uint32_t value, bool address32) { return address32 ? value : value & 0xFFFF; };
    uint32_t at = blockStart;
    for (int n = 0; n < 64 && at >= imageStart && at < codeEnd; ++n) {
        cpu::Insn insn;
        if (!cpu::decode(memory.ram() + at, codeEnd - at, insn)) break;
        const uint32_t stack = uint32_t(seg[cpu::SS]) * 16;
        const uint32_t sp = offset(reg[cpu::ESP], false);
        switch (insn.op) {
            case cpu::OP_MOVS:
            case cpu::OP_LODS:
            case cpu::OP_CMPS:
                if (fitsAt(at, uint32_t(seg[insn.segment]) * 16 +
                                   offset(reg[cpu::ESI], insn.address32)))
                    return (uint32_t(seg[insn.segment]) * 16 +
                            offset(reg[cpu::ESI], insn.address32)) %
                           4;
                break;
            case cpu::OP_SCAS:
                if (fitsAt(at, uint32_t(seg[cpu::ES]) * 16 + offset(reg[cpu::EDI], insn.address32)))
                    return (uint32_t(seg[cpu::ES]) * 16 + offset(reg[cpu::EDI], insn.address32)) %
                           4;
                break;
            case cpu::OP_POP_RM:
            case cpu::OP_POP_SEG:
            case cpu::OP_POPF:
            case cpu::OP_RET:
            case cpu::OP_RETF:
                if (fitsAt(at, stack + sp)) return (stack + sp) % 4;
                break;
            case cpu::OP_POPA:
                for (uint32_t k = 0; k < 8; ++k)
                    if (fitsAt(at, stack + ((sp + 4 * k) & 0xFFFF)))
                        return (stack + sp + 4 * k) % 4;
                break;
            case cpu::OP_LEAVE:
                if (fitsAt(at, stack + offset(reg[cpu::EBP], false)))
                    return (stack + offset(reg[cpu::EBP], false)) % 4;
                break;
            default:
                break;
        }
        if (insn.isMemory && insn.op != cpu::OP_LEA) {
            uint32_t address = insn.displacement;
            if (insn.base != cpu::NO_REGISTER) address += reg[insn.base];
            if (insn.index != cpu::NO_REGISTER) address += reg[insn.index] << insn.scale;
            const uint32_t linear =
                uint32_t(seg[insn.segment]) * 16 + offset(address, insn.address32);
            if (fitsAt(at, linear)) return linear % 4;
        }
        at += insn.length;
    }
    return 2;
}

// A split the probe did not show: the engine cannot say which bytes it reaches.
void UnicornCpu::refuseSplit(const char* access, unsigned size) {
    machine.faults.record(std::string("image: Unicorn split a ") + access + " into " +
                          std::to_string(size) + "-byte parts, which its engine cannot place");
}

void UnicornCpu::write(uint32_t linear, unsigned size, uint64_t value, uintptr_t depth) {
    if (depth == depths.store && size != 1) refuseSplit("store", size);
    if (depth == depths.store && size == 1) {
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
    cpu.blockStart = uint32_t(address);
    if (!cpu.overwritten.empty()) cpu.putBackCode();
    if (cpu.blocksLeft == 0) {
        cpu.overBudget = true;
        cpu.uc.uc_emu_stop(engine);
    } else {
        --cpu.blocksLeft;
    }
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
    unsigned major = 0, minor = 0;
    api->uc_version(&major, &minor);
    if (!unicornVersionKnown(major, minor, error)) return nullptr;
    const CallDepths& depths = callDepths(*api);
    if (!depths.failure.empty()) {
        error = depths.failure;
        return nullptr;
    }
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
