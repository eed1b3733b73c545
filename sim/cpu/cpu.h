// An interpreter of the real-mode 386 code that the image's compilers emit: 16- and 32-bit
// operand and address sizes, SIB, segment overrides, the string instructions with their rep
// forms, far calls and returns, IN and OUT, PUSHAD and POPAD. Each instruction is decoded the
// first time its address runs into a small record and run from the record from then on; the
// arithmetic flags are kept as the last result and operation and worked out when read.
//
// The CPU runs only code inside the range it is given: a fetch anywhere else stops it, and so
// do INT (delivered by the caller), HLT, an instruction outside the subset and a divide error.
// Memory is reached through a Bus: bytes the bus marks plain are read and written in place,
// every other byte through the bus's own calls, and an access that runs past offset FFFF of
// its segment is told to the bus before its bytes wrap within the segment.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace sim::cpu {

enum Register : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };
enum SegmentRegister : uint8_t { ES, CS, SS, DS, FS, GS };

constexpr uint32_t FLAG_CARRY = 0x0001;
constexpr uint32_t FLAG_PARITY = 0x0004;
constexpr uint32_t FLAG_ADJUST = 0x0010;
constexpr uint32_t FLAG_ZERO = 0x0040;
constexpr uint32_t FLAG_SIGN = 0x0080;
constexpr uint32_t FLAG_TRAP = 0x0100;
constexpr uint32_t FLAG_INTERRUPT = 0x0200;
constexpr uint32_t FLAG_DIRECTION = 0x0400;
constexpr uint32_t FLAG_OVERFLOW = 0x0800;
constexpr uint32_t FLAGS_ARITHMETIC =
    FLAG_CARRY | FLAG_PARITY | FLAG_ADJUST | FLAG_ZERO | FLAG_SIGN | FLAG_OVERFLOW;

// The registers as a program sees them. Exact whenever step() or run() is not executing; the
// caller may change any field between calls.
struct CpuState {
    uint32_t reg[8] = {};  // by Register
    uint16_t seg[6] = {};  // by SegmentRegister
    uint32_t eip = 0;      // only IP, the low word, is used in real mode
    uint32_t eflags = 0x0002;

    uint16_t word(Register r) const { return uint16_t(reg[r]); }
    void setWord(Register r, uint16_t value) { reg[r] = (reg[r] & 0xFFFF0000u) | value; }
};

// What the CPU reaches outside itself.
class Bus {
   public:
    virtual ~Bus() = default;
    // Bytes below plainLimit whose kind (kinds[linear]) is plainRead are read, and those whose
    // kind is plainWrite written, in ram[linear] by the CPU itself; every other byte goes through
    // read() and write(). A kind value nothing uses (0xFF) turns the plain path off. Read at
    // the start of every step() and run().
    uint8_t* ram = nullptr;
    const uint8_t* kinds = nullptr;
    uint32_t plainLimit = 0;
    uint8_t plainRead = 0xFF;
    uint8_t plainReadOnly = 0xFF;  // a second kind read in place (lent read-only)
    uint8_t plainWrite = 0xFF;
    // Bytes below plainLimit of this kind are written through windowWrite(windowContext, ...)
    // in place of write(): the adapter's window, where most stores that are not plain go.
    uint8_t windowKind = 0xFF;
    void (*windowWrite)(void* context, uint32_t linear, uint8_t value) = nullptr;
    void* windowContext = nullptr;

    virtual uint8_t read(uint32_t linear) = 0;
    virtual void write(uint32_t linear, uint8_t value) = 0;
    // An access of size bytes at segment:offset that runs past offset FFFF (before its bytes
    // are reached, wrapped to the segment's start).
    virtual void pastSegmentEnd(uint16_t segment, uint32_t offset, unsigned size, bool write) = 0;
    // The string instructions' runs that are not plain memory, forward, within their
    // segments: count elements of size bytes, each read in full, then written. By default
    // through read() and write(), byte by byte in that order.
    virtual void copy(uint32_t to, uint32_t from, unsigned size, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, to += size, from += size) {
            // Elements are at most 4 bytes; the bound says so again for GCC 12, which at -O3
            // cannot see it and warns of a write past the array.
            uint8_t element[4];
            for (unsigned b = 0; b < size && b < sizeof element; ++b) element[b] = read(from + b);
            for (unsigned b = 0; b < size && b < sizeof element; ++b) write(to + b, element[b]);
        }
    }
    virtual void fill(uint32_t to, uint32_t value, unsigned size, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, to += size)
            for (unsigned b = 0; b < size; ++b) write(to + b, uint8_t(value >> (8 * b)));
    }
    virtual uint32_t portIn(uint16_t port, unsigned size) = 0;
    virtual void portOut(uint16_t port, unsigned size, uint32_t value) = 0;
};

enum class Stop : uint8_t {
    NONE,          // step(): the instruction ran
    OUTSIDE_CODE,  // CS:IP is not in the code range (nothing ran there)
    INTERRUPT,     // INT n: IP is past the instruction, n in StopReport::interrupt
    HALT,          // HLT: IP is past it
    UNSUPPORTED,   // an instruction outside the subset: IP at it
    DIVIDE_ERROR,  // DIV or IDIV by zero or with too large a quotient: IP at it
    BUDGET,        // run(): the budget of blocks ran out
};

struct StopReport {
    Stop reason = Stop::NONE;
    uint16_t cs = 0;
    uint16_t ip = 0;
    uint8_t interrupt = 0;
    uint8_t length = 0;  // bytes of the instruction, when known
    uint8_t bytes[15] = {};
    // For UNSUPPORTED, DIVIDE_ERROR and BUDGET: the address, the bytes and the instruction's
    // name where known (the ordinary stops leave it empty, at no cost).
    std::string text;
};

class Interpreter {
   public:
    // Code is fetched from ram in [codeStart, codeEnd) (linear) and nowhere else; it must not
    // change while the interpreter lives.
    Interpreter(Bus& bus, uint32_t codeStart, uint32_t codeEnd);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    CpuState state;

    // One instruction at CS:IP.
    Stop step();
    // Until a stop, or until budget blocks (runs of instructions ended by a jump, call or
    // return, taken or not) have run: the blocks left are written back.
    Stop run(uint64_t& budget);
    const StopReport& report() const { return report_; }

    // Instructions executed, and when profile is given (one counter per byte of the code
    // range), instructions by address. Counting costs time: off unless asked.
    void countInstructions(bool on, uint64_t* total, uint64_t* profile = nullptr);

    struct Core;

   private:
    std::unique_ptr<Core> core_;
    StopReport report_;
};

// The name of the instruction whose bytes start at code (at most length bytes), "" when it is
// not one of the subset's.
std::string instructionName(const uint8_t* code, unsigned length);

}  // namespace sim::cpu
