// The interpreter as CpuHost's engine: its bus is the machine's address space, plain lent
// memory reached in place, and the adapter's ports.
#include <cstdio>

#include "sim/cpu/cpu.h"
#include "sim/cpu_engine.h"
#include "sim/machine.h"

namespace sim {

namespace {

// Connects the interpreter to the address space, the adapter and the fault log, which it holds by
// reference, so the machine must outlive it. Plain memory is reached through the pointers set
// here; the methods below serve the rest.
class MachineBus final : public cpu::Bus {
   public:
    MachineBus(Machine& machine, uint32_t codeStart, uint32_t codeEnd)
        : memory_(machine.memory),
          vga_(machine.vga),
          faults_(machine.faults),
          codeStart_(codeStart),
          codeEnd_(codeEnd) {
        // The interpreter copies these fields at the start of a run. A byte whose kind matches the
        // plain ones is accessed in ram directly, without passing through read() or write().
        ram = memory_.ram();
        kinds = memory_.kinds();
        plainLimit = AddressSpace::ADDRESS_LIMIT;
        plainRead = KIND_RAM;
        plainReadOnly = KIND_READ_ONLY;
        plainWrite = KIND_RAM;
        windowKind = KIND_VIDEO;
        // It captures nothing, so it converts to a plain function pointer; the model is passed
        // through windowContext instead.
        windowWrite = [](void* context, uint32_t linear, uint8_t value) {
            static_cast<VgaModel*>(context)->memoryWrite(linear, value);
        };
        windowContext = &vga_;
    }
    // The window first: most of the bytes that are not plain memory are the adapter's.
    uint8_t read(uint32_t linear) override {
        // The limit is tested first because it guards the index into kinds.
        if (linear < plainLimit && kinds[linear] == KIND_VIDEO) return vga_.memoryRead(linear);
        return memory_.driverRead(linear);
    }
    // The code is never changed, strict mode or not: the decoded instructions stay true.
    void write(uint32_t linear, uint8_t value) override {
        if (linear < plainLimit && kinds[linear] == KIND_VIDEO)
            return vga_.memoryWrite(linear, value);
        // A write the driver may not make within the code is logged and dropped here, before it
        // reaches driverWrite().
        if (linear >= codeStart_ && linear < codeEnd_ && !memory_.writableByDriver(linear)) {
            char text[48];
            std::snprintf(text, sizeof text,
                          "driver write to read-only at %05X: ", unsigned(linear));
            faults_.record(text + memory_.describe(linear));
            return;
        }
        memory_.driverWrite(linear, value);
    }
    // Runs in the window or in unlent memory: the address space's checks, without a call
    // per byte.
    void copy(uint32_t to, uint32_t from, unsigned size, uint32_t count) override {
        // The loops below store without the code test that write() makes, so a target touching the
        // code goes to the base class's version.
        if (touchesCode(to, size * count)) return Bus::copy(to, from, size, count);
        // Within the window (a scroll): the adapter's bytes alone, in the CPU's order.
        if (inWindow(to, size * count) && inWindow(from, size * count)) {
            for (uint32_t i = 0; i < count; ++i, to += size, from += size) {
                uint8_t element[4];
                // An element is read whole before it is written, as one load and one store. With
                // size 2 and a target one byte on, the second byte is thus read before the first
                // store covers it.
                for (unsigned b = 0; b < size; ++b) element[b] = vga_.memoryRead(from + b);
                for (unsigned b = 0; b < size; ++b) vga_.memoryWrite(to + b, element[b]);
            }
            return;
        }
        for (uint32_t i = 0; i < count; ++i, to += size, from += size) {
            uint8_t element[4];
            for (unsigned b = 0; b < size; ++b) element[b] = memory_.driverRead(from + b);
            for (unsigned b = 0; b < size; ++b) memory_.driverWrite(to + b, element[b]);
        }
    }
    void fill(uint32_t to, uint32_t value, unsigned size, uint32_t count) override {
        if (touchesCode(to, size * count)) return Bus::fill(to, value, size, count);
        if (inWindow(to, size * count)) {
            for (uint32_t i = 0; i < count; ++i, to += size)
                for (unsigned b = 0; b < size; ++b)
                    vga_.memoryWrite(to + b, uint8_t(value >> (8 * b)));
            return;
        }
        for (uint32_t i = 0; i < count; ++i, to += size)
            for (unsigned b = 0; b < size; ++b)
                memory_.driverWrite(to + b, uint8_t(value >> (8 * b)));
    }
    void pastSegmentEnd(uint16_t segment, uint32_t offset, unsigned, bool write) override {
        char text[96];
        std::snprintf(text, sizeof text, "driver %s at %04X:%04X runs past the end of the segment",
                      write ? "write" : "read", unsigned(segment), unsigned(offset & 0xFFFF));
        // The fault is only recorded; the interpreter then carries on with the offset wrapped to
        // the start of the segment.
        faults_.record(text);
    }
    uint32_t portIn(uint16_t port, unsigned size) override {
        uint32_t value = 0;
        // Wider reads take consecutive ports, the lowest port giving the lowest byte.
        for (unsigned i = 0; i < size; ++i)
            value |= uint32_t(vga_.portRead(uint16_t(port + i))) << (8 * i);
        return value;
    }
    void portOut(uint16_t port, unsigned size, uint32_t value) override {
        // A word goes to the adapter as one write; sizes 1 and 4 are split into bytes, lowest port
        // first.
        if (size == 2) {
            vga_.portWriteWord(port, uint16_t(value));
            return;
        }
        for (unsigned i = 0; i < size; ++i)
            vga_.portWrite(uint16_t(port + i), uint8_t(value >> (8 * i)));
    }

   private:
    static bool inWindow(uint32_t start, uint32_t bytes) {
        return start >= AddressSpace::WINDOW_START && start + bytes <= AddressSpace::WINDOW_END;
    }
    bool touchesCode(uint32_t start, uint32_t bytes) const {
        // Both ranges exclude their end: a run that ends exactly at codeStart_ does not touch the
        // code.
        return start < codeEnd_ && start + bytes > codeStart_;
    }
    AddressSpace& memory_;
    VgaModel& vga_;
    FaultLog& faults_;
    uint32_t codeStart_;
    uint32_t codeEnd_;
};

class InterpreterEngine final : public CpuEngine {
   public:
    InterpreterEngine(Machine& machine, uint32_t codeStart, uint32_t codeEnd)
        : bus_(machine, codeStart, codeEnd), cpu_(bus_, codeStart, codeEnd) {}

    // State is exchanged between runs. During one the interpreter works on its own copy, so this
    // would show the values from before the run.
    void getState(cpu::CpuState& state) override { state = cpu_.state; }
    void setState(const cpu::CpuState& state) override { cpu_.state = state; }
    cpu::Stop run(uint64_t& budget, cpu::StopReport& report) override {
        const cpu::Stop stop = cpu_.run(budget);
        report = cpu_.report();
        return stop;
    }
    void countInstructions(bool on, uint64_t* total, std::vector<uint64_t>* profile) override {
        // The interpreter keeps the bare pointers, so the total and the vector must stay alive and
        // unresized while counting is on, with one entry for each byte of code.
        cpu_.countInstructions(on, total, profile != nullptr ? profile->data() : nullptr);
    }

   private:
    // Declared before cpu_, which is constructed with a reference to it.
    MachineBus bus_;
    cpu::Interpreter cpu_;
};

}  // namespace

std::unique_ptr<CpuEngine> makeInterpreterEngine(Machine& machine, uint32_t codeStart,
                                                 uint32_t codeEnd, std::string&) {
    return std::make_unique<InterpreterEngine>(machine, codeStart, codeEnd);
}

}  // namespace sim
