/*
 * Runs 16-bit segmented x86 code from decoded records. execute() copies the bus's memory pointers
 * and enters executeAs(), which finds the record for CS:IP, calls its handler and acts on the DONE
 * bits returned. fetch() decodes an address the first time and takes a handler from handlerOf(),
 * whose tables hold versions specialised by operation, size and operand form. The handlers share
 * one Core; its registers are a working copy of the owner's state, written back when the loop
 * ends. Arithmetic flags are kept as the last operation's operands and result, and worked out on
 * demand.
 */
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "sim/cpu/cpu.h"
#include "sim/cpu/decoder.h"

namespace sim::cpu {

namespace {

constexpr uint32_t SEGMENT_BYTES = 0x10000;

// Size 4 is told apart because shifting a 32-bit value by 32 is undefined. Size 2 gives (1 << 16)
// - 1 = 0xFFFF.
uint32_t sizeMask(unsigned size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }
uint32_t signBit(unsigned size) { return 1u << (8 * size - 1); }
int32_t signExtend(uint32_t value, unsigned size) {
    return size == 1   ? int32_t(int8_t(value))
           : size == 2 ? int32_t(int16_t(value))
                       : int32_t(value);
}
// The parity flag looks at the low byte whatever the operand size and is set for an even number of
// ones: true for 0x03, false for 0x01.
bool parity(uint32_t value) { return !(__builtin_popcount(value & 0xFF) & 1); }

// How the arithmetic flags follow from the last operation that set them.
enum FlagSource : uint8_t {
    FLAGS_HELD,  // in eflags
    FLAGS_ADD,   // result = a + b (+ carry)
    FLAGS_SUB,   // result = a - b (- borrow)
    FLAGS_LOGIC,
    FLAGS_INC,  // CF held in eflags
    FLAGS_DEC,
};

// Handlers return a mix of these bits. Zero means the work is done and execution falls through; a
// conditional jump gives 1 when not taken and 1 | 2 = 3 when taken.
constexpr unsigned DONE_BLOCK = 1;   // a jump, call or return: a block ends
constexpr unsigned DONE_JUMPED = 2;  // IP set
constexpr unsigned DONE_STOP = 4;    // the stop is set

// The order is that of the three-bit operation field in the opcode, so the decoder's aluOp is used
// as it stands: 0x2B >> 3 = 5 is ALU_SUB.
enum AluOp : uint8_t { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };

}  // namespace

// The working half of the interpreter: registers, pending flags, decoded records and handlers. It
// refers to its bus and owner, so both must stay where they are for its lifetime. While a run is
// under way, s is current and the owner's state is not.
struct Interpreter::Core {
    Bus& bus;
    Interpreter& owner;
    CpuState s;  // the owner's state, held here while running: one pointer less per access
    const uint32_t codeStart;
    const uint32_t codeEnd;
    // An instruction's record and the code that runs it, chosen by operation and size.
    using Handler = unsigned (*)(Core&, const Insn&, uint16_t, Stop&);
    // One decoded address. The follow link lets straight-line code go from record to record
    // without computing a linear address or looking in the cache.
    struct Decoded {
        Handler handler;
        Decoded* follow;  // the record after this one, once run: null until then
        Insn insn;
    };
    // By code offset; null: not decoded. Zeroed pages from calloc: a run that touches little
    // code costs little to start.
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    // Indexed by linear address less codeStart, one slot for each byte, since an instruction may
    // start at any of them. The slots do not own the records; blocks does.
    std::unique_ptr<Decoded*[], Free> cache;
    // The records, in blocks that never move.
    static constexpr size_t BLOCK_RECORDS = 512;
    // When the vector grows it moves the owning pointers, not the arrays, so the addresses held in
    // cache and follow stay good.
    std::vector<std::unique_ptr<Decoded[]>> blocks;
    // Starting as full makes the first fetch() allocate a block.
    size_t blockUsed = BLOCK_RECORDS;

    // While this is not FLAGS_HELD, the arithmetic bits in s.eflags are stale, apart from the
    // carry under FLAGS_INC and FLAGS_DEC. Code that needs eflags as a whole calls holdFlags()
    // first.
    FlagSource source = FLAGS_HELD;
    uint32_t top = 0x80000000u;  // the sign bit of the operation's size
    bool carryIn = false;        // of ADC and SBB
    uint32_t a = 0, b = 0, result = 0;

    // The bus's plain memory, read at the start of every run: one load less per access.
    struct PlainMemory {
        uint8_t* ram;
        const uint8_t* kinds;
        uint32_t plainLimit;
        uint8_t plainRead;
        uint8_t plainReadOnly;
        uint8_t plainWrite;
        uint8_t windowKind;
        void (*windowWrite)(void*, uint32_t, uint8_t);
        void* windowContext;
    } plain_{};

    // A null counted turns counting off altogether, profile included, because execute() chooses
    // the loop by it.
    uint64_t* counted = nullptr;
    uint64_t* profile = nullptr;

    Core(Bus& bu, Interpreter& o, uint32_t start, uint32_t end)
        : bus(bu),
          owner(o),
          codeStart(start),
          codeEnd(end),
          cache(static_cast<Decoded**>(std::calloc(end - start, sizeof(Decoded*)))) {
        if (!cache) throw std::bad_alloc();
    }

    // ---- Flags ------------------------------------------------------------------------
    // a, b and result are kept to the operation's size.
    bool carry() const {
        switch (source) {
            case FLAGS_ADD:
                // A sum that wrapped is smaller than its operand: in bytes F0 + 20 = 10, and 10 <
                // F0. With a carry in, equality also means a wrap: F0 + FF + 1 = F0.
                return result < a || (carryIn && result == a);
            case FLAGS_SUB:
                // A borrow is needed when a is below b, or when they are equal and a borrow came
                // in: 5 - 5 - 1 wraps to FF in a byte.
                return a < b || (carryIn && a == b);
            case FLAGS_LOGIC:
                return false;
            default:
                // Reached for FLAGS_HELD and also for INC and DEC, whose carry setFlags() saved in
                // eflags.
                return (s.eflags & FLAG_CARRY) != 0;
        }
    }
    bool zero() const {
        if (source == FLAGS_HELD) return (s.eflags & FLAG_ZERO) != 0;
        return result == 0;
    }
    bool sign() const {
        if (source == FLAGS_HELD) return (s.eflags & FLAG_SIGN) != 0;
        return (result & top) != 0;
    }
    bool overflow() const {
        switch (source) {
            case FLAGS_ADD:
                // Overflow when both operands have a sign the result lacks. In bytes 7F + 01 = 80:
                // FF & 81 & 80 is not zero.
                return ((a ^ result) & (b ^ result) & top) != 0;
            case FLAGS_SUB:
                // Subtraction overflows when the operands differ in sign and the result's sign
                // differs from a's: 80 - 01 = 7F in bytes.
                return ((a ^ b) & (a ^ result) & top) != 0;
            case FLAGS_LOGIC:
                return false;
            case FLAGS_INC:
                // Adding 1 overflows in one place, from the greatest positive value to the least
                // negative: 7F to 80. DEC below is the reverse, 80 to 7F.
                return result == top;
            case FLAGS_DEC:
                return result == top - 1;
            default:
                return (s.eflags & FLAG_OVERFLOW) != 0;
        }
    }
    bool adjust() const {
        switch (source) {
            case FLAGS_HELD:
                return (s.eflags & FLAG_ADJUST) != 0;
            case FLAGS_LOGIC:
                return false;
            default:
                // The exclusive or leaves the carries into each bit, and bit 4 holds the one out
                // of the low digit: 0F + 01 = 10 gives 0F ^ 01 ^ 10 = 1E, with bit 4 set.
                return ((a ^ b ^ result) & 0x10) != 0;
        }
    }
    bool parityFlag() const {
        if (source == FLAGS_HELD) return (s.eflags & FLAG_PARITY) != 0;
        return parity(result);
    }
    // All of eflags, exact.
    void holdFlags() {
        if (source == FLAGS_HELD) return;
        // The flags are built in a local value, since the questions below still depend on source
        // and, after INC or DEC, on the old carry in eflags. Source changes last.
        uint32_t f = s.eflags & ~FLAGS_ARITHMETIC;
        if (carry()) f |= FLAG_CARRY;
        if (parityFlag()) f |= FLAG_PARITY;
        if (adjust()) f |= FLAG_ADJUST;
        if (zero()) f |= FLAG_ZERO;
        if (sign()) f |= FLAG_SIGN;
        if (overflow()) f |= FLAG_OVERFLOW;
        s.eflags = f;
        source = FLAGS_HELD;
    }
    [[gnu::always_inline]] void setFlags(FlagSource from, unsigned size, uint32_t x, uint32_t y,
                                         uint32_t r, bool c) {
        if (from == FLAGS_INC || from == FLAGS_DEC) {
            // INC and DEC leave CF alone, so the carry of the operation before must be settled
            // while source, a, b and result still describe it.
            const bool cf = carry();
            s.eflags = (s.eflags & ~FLAG_CARRY) | (cf ? FLAG_CARRY : 0);
            // INC and DEC are ADD and SUB of 1 for every flag but CF.
        }
        source = from;
        top = signBit(size);
        a = x;
        b = y;
        result = r;
        carryIn = c;
    }
    // Flags worked out in full (shifts, multiplies): held.
    void putFlags(uint32_t mask, uint32_t values) {
        // Flags outside the mask have to survive, and they may still be pending; holding them
        // first brings them into eflags. A rotate changes CF and OF this way and leaves ZF as it
        // was.
        holdFlags();
        s.eflags = (s.eflags & ~mask) | (values & mask);
    }
    uint32_t resultFlags(unsigned size, uint32_t r) const {
        uint32_t f = 0;
        // The value is masked here, so callers may pass a product wider than the operand. CF, OF
        // and AF are not derived; callers add the first two.
        if ((r & sizeMask(size)) == 0) f |= FLAG_ZERO;
        if (r & signBit(size)) f |= FLAG_SIGN;
        if (parity(r)) f |= FLAG_PARITY;
        return f;
    }

    [[gnu::always_inline]] bool condition(unsigned code) const {
        bool value = false;
        // Condition codes come in pairs, the odd one being the negation. Code 5 is pair 2, zero,
        // inverted: jump if not equal. Code 12 is pair 6, sign unlike overflow: signed less.
        switch (code >> 1) {
            case 0:
                value = overflow();
                break;
            case 1:
                value = carry();
                break;
            case 2:
                value = zero();
                break;
            case 3:
                value = carry() || zero();
                break;
            case 4:
                value = sign();
                break;
            case 5:
                value = parityFlag();
                break;
            case 6:
                value = sign() != overflow();
                break;
            default:
                value = zero() || sign() != overflow();
                break;
        }
        return (code & 1) ? !value : value;
    }

    // ---- Registers --------------------------------------------------------------------
    [[gnu::always_inline]] uint32_t getReg(unsigned r, unsigned size) const {
        // Byte registers 0 to 3 are the low bytes of the first four registers and 4 to 7 their
        // second bytes, so number 4 is AH, bits 8 to 15 of reg[0].
        if (size == 1) return r < 4 ? s.reg[r] & 0xFF : (s.reg[r - 4] >> 8) & 0xFF;
        return size == 2 ? s.reg[r] & 0xFFFF : s.reg[r];
    }
    [[gnu::always_inline]] void setReg(unsigned r, unsigned size, uint32_t value) {
        // A 32-bit write replaces the register; narrower ones keep the remaining bits, which later
        // 32-bit instructions can see.
        if (size == 4) {
            s.reg[r] = value;
        } else if (size == 2) {
            s.reg[r] = (s.reg[r] & 0xFFFF0000u) | (value & 0xFFFF);
        } else if (r < 4) {
            s.reg[r] = (s.reg[r] & 0xFFFFFF00u) | (value & 0xFF);
        } else {
            s.reg[r - 4] = (s.reg[r - 4] & 0xFFFF00FFu) | (value & 0xFF) << 8;
        }
    }

    // ---- Memory -----------------------------------------------------------------------
    [[gnu::always_inline]] uint32_t offsetOf(const Insn& in) const {
        uint32_t offset = in.displacement;
        if (in.base != NO_REGISTER) offset += s.reg[in.base];
        if (in.index != NO_REGISTER) offset += s.reg[in.index] << in.scale;
        // 16-bit addresses wrap at 64K: base 0xFFFF with displacement 2 gives 0x0001. The cut also
        // makes a sign-extended displacement subtract properly.
        return in.address32 ? offset : offset & 0xFFFF;
    }
    // Whether the size (1, 2 or 4) bytes at linear are plain memory for the access.
    [[gnu::always_inline]] bool plain(uint32_t linear, unsigned size, bool write) const {
        // Four kind bytes are loaded below whatever the size, so an access within the last bytes
        // under the limit is sent to the bus even if it would fit.
        if (linear + 4 > plain_.plainLimit) return false;
        // Most accesses fall in one run of one kind: four kinds compared at once.
        uint32_t kinds4 = 0;
        // Copied with memcpy because linear need not be aligned. The mask then keeps as many kind
        // bytes as the access has, the first being the lowest on a little-endian host.
        std::memcpy(&kinds4, plain_.kinds + linear, 4);
        const uint32_t mask = sizeMask(size);
        // Multiplying by 0x01010101 repeats the wanted kind in four bytes. For a two-byte access
        // both sides are cut to 16 bits, so two kinds are compared at once.
        if ((kinds4 & mask) ==
            ((write ? plain_.plainWrite : plain_.plainRead) * 0x01010101u & mask))
            return true;
        // Only reads have a second plain kind to mix with the first.
        if (write || plain_.plainReadOnly == plain_.plainRead) return false;
        // A first byte of neither kind settles it cheaply. Otherwise the bytes may be read-only or
        // a mixture, which the loop in plainRun() tests one by one.
        const uint8_t first = uint8_t(kinds4);
        if (first != plain_.plainRead && first != plain_.plainReadOnly) return false;
        return plainRun(linear, size, write);
    }
    // The same for a run of any length.
    bool plainRun(uint32_t linear, uint32_t bytes, bool write) const {
        if (linear + bytes > plain_.plainLimit) return false;
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint8_t kind = plain_.kinds[linear + i];
            // Read-only memory counts as plain for reads but not for writes, so a store there goes
            // through the bus.
            if (write ? kind != plain_.plainWrite
                      : kind != plain_.plainRead && kind != plain_.plainReadOnly)
                return false;
        }
        return true;
    }
    [[gnu::always_inline]] uint32_t read(unsigned segment, uint32_t offset, unsigned size) {
        const uint32_t base = uint32_t(s.seg[segment]) << 4;
        // The access lies wholly inside the segment: for size 2 the last such offset is 0xFFFE.
        // Only then can the bytes be taken as one linear run.
        if (offset <= SEGMENT_BYTES - size) [[likely]] {
            const uint32_t linear = base + offset;
            if (plain(linear, size, false)) {
                uint32_t value = 0;
                // The value starts at zero because memcpy fills just the low size bytes; callers
                // count on the upper ones being clear.
                std::memcpy(&value, plain_.ram + linear, size);
                return value;
            }
            uint32_t value = 0;
            for (unsigned i = 0; i < size; ++i) value |= uint32_t(bus.read(linear + i)) << (8 * i);
            return value;
        }
        // In order, the segment's end told before the first byte past it, as natively.
        uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            // Told once for an access: at the byte that crosses the end, or at the first byte if a
            // 32-bit offset starts beyond it. A word at 0xFFFF reads offset FFFF, reports, then
            // reads offset 0.
            if (offset + i == SEGMENT_BYTES || (i == 0 && offset >= SEGMENT_BYTES))
                bus.pastSegmentEnd(s.seg[segment], offset, size, false);
            value |= uint32_t(bus.read(base + ((offset + i) & 0xFFFF))) << (8 * i);
        }
        return value;
    }
    [[gnu::always_inline]] void write(unsigned segment, uint32_t offset, unsigned size,
                                      uint32_t value) {
        const uint32_t base = uint32_t(s.seg[segment]) << 4;
        if (offset <= SEGMENT_BYTES - size) [[likely]] {
            const uint32_t linear = base + offset;
            if (plain(linear, size, true)) {
                std::memcpy(plain_.ram + linear, &value, size);
                return;
            }
            for (unsigned i = 0; i < size; ++i) {
                const uint32_t at = linear + i;
                // Bytes in the window go straight to the stored function, saving the virtual call.
                // The limit is checked first as it guards the index into kinds.
                if (at < plain_.plainLimit && plain_.kinds[at] == plain_.windowKind)
                    plain_.windowWrite(plain_.windowContext, at, uint8_t(value >> (8 * i)));
                else
                    bus.write(at, uint8_t(value >> (8 * i)));
            }
            return;
        }
        for (unsigned i = 0; i < size; ++i) {
            if (offset + i == SEGMENT_BYTES || (i == 0 && offset >= SEGMENT_BYTES))
                bus.pastSegmentEnd(s.seg[segment], offset, size, true);
            bus.write(base + ((offset + i) & 0xFFFF), uint8_t(value >> (8 * i)));
        }
    }
    // The 16-bit addressing forms a handler may be made for (displacement alone, base, base and
    // index): the offset is an add or two, with no tests of the record.
    enum Addressing : uint8_t { ADDRESS_DISPLACEMENT, ADDRESS_BASE, ADDRESS_BASE_INDEX };
    template <Addressing form>
    [[gnu::always_inline]] uint32_t offsetAs(const Insn& in) const {
        uint32_t offset = in.displacement;
        if (form != ADDRESS_DISPLACEMENT) offset += s.reg[in.base];
        if (form == ADDRESS_BASE_INDEX) offset += s.reg[in.index];
        return offset & 0xFFFF;
    }
    // form: as one()'s; 2 and up a memory operand of the addressing form (form - 2).
    template <int form>
    [[gnu::always_inline]] uint32_t offsetFor(const Insn& in) const {
        // Forms 2 to 4 map to the three Addressing values. The others fall back to offsetOf(),
        // which looks at the record and handles 32-bit addresses too.
        if constexpr (form >= 2) return offsetAs<Addressing(form - 2)>(in);
        return offsetOf(in);
    }
    // With the operand's form known to the handler (memory or register).
    template <int form>
    [[gnu::always_inline]] uint32_t getRmAs(const Insn& in, unsigned size, bool memory) {
        // With memory a constant in the specialised handlers, the test can be removed at compile
        // time. The address is computed on each call, so a handler that reads and writes an
        // operand must not change its registers in between.
        return memory ? read(in.segment, offsetFor<form>(in), size) : getReg(in.rm, size);
    }
    template <int form>
    [[gnu::always_inline]] void setRmAs(const Insn& in, unsigned size, uint32_t value,
                                        bool memory) {
        if (memory)
            write(in.segment, offsetFor<form>(in), size, value);
        else
            setReg(in.rm, size, value);
    }
    [[gnu::always_inline]] uint32_t getRm(const Insn& in, unsigned size) {
        return in.isMemory ? read(in.segment, offsetOf(in), size) : getReg(in.rm, size);
    }
    [[gnu::always_inline]] void setRm(const Insn& in, unsigned size, uint32_t value) {
        if (in.isMemory)
            write(in.segment, offsetOf(in), size, value);
        else
            setReg(in.rm, size, value);
    }

    // ---- Stack ------------------------------------------------------------------------
    [[gnu::always_inline]] void push(uint32_t value, unsigned size) {
        // The stack pointer is 16 bits wide here and wraps: SP 0 with size 2 stores at 0xFFFE. The
        // upper half of ESP is kept, and SP moves after the store.
        const uint16_t sp = uint16_t(s.reg[ESP] - size);
        write(SS, sp, size, value);
        setReg(ESP, 2, sp);
    }
    [[gnu::always_inline]] uint32_t pop(unsigned size) {
        const uint16_t sp = uint16_t(s.reg[ESP]);
        const uint32_t value = read(SS, sp, size);
        // SP is advanced before the caller stores the value, so a pop into SP ends with the popped
        // value, not the advanced one.
        setReg(ESP, 2, uint16_t(sp + size));
        return value;
    }

    // ---- Operations -------------------------------------------------------------------
    [[gnu::always_inline]] uint32_t alu(unsigned op, unsigned size, uint32_t x, uint32_t y) {
        // Operands must arrive already cut to size. The comparisons in carry() and the sign tests
        // work on values of that width, and the result is cut to match.
        const uint32_t m = sizeMask(size);
        uint32_t r = 0;
        switch (op) {
            case ALU_ADD:
                r = (x + y) & m;
                setFlags(FLAGS_ADD, size, x, y, r, false);
                break;
            case ALU_ADC: {
                // The carry is taken before setFlags() replaces the operation it comes from, and
                // passed on because carry() needs it to read the new result.
                const bool c = carry();
                r = (x + y + c) & m;
                setFlags(FLAGS_ADD, size, x, y, r, c);
                break;
            }
            case ALU_SBB: {
                const bool c = carry();
                r = (x - y - c) & m;
                setFlags(FLAGS_SUB, size, x, y, r, c);
                break;
            }
            case ALU_SUB:
            // CMP sets the flags of a subtraction and still returns the difference; the callers
            // are the ones who do not store it.
            case ALU_CMP:
                r = (x - y) & m;
                setFlags(FLAGS_SUB, size, x, y, r, false);
                break;
            case ALU_OR:
                r = x | y;
                // Logic operations clear carry, overflow and adjust by their source alone, so the
                // operands need not be kept.
                setFlags(FLAGS_LOGIC, size, 0, 0, r, false);
                break;
            case ALU_AND:
                r = x & y;
                setFlags(FLAGS_LOGIC, size, 0, 0, r, false);
                break;
            default:
                r = x ^ y;
                setFlags(FLAGS_LOGIC, size, 0, 0, r, false);
                break;
        }
        return r;
    }

    [[gnu::always_inline]] uint32_t shift(unsigned op, unsigned size, uint32_t x, unsigned count) {
        // Counts are taken modulo 32 for the narrower sizes as well, so a byte may be shifted by
        // more than its width. After the cut, 0 leaves value and flags as they were.
        count &= 31;
        if (count == 0) return x;
        const unsigned bits = 8 * size;
        const uint32_t m = sizeMask(size);
        const uint32_t top = signBit(size);
        x &= m;
        uint32_t r = x;
        bool cf = false;
        bool of = false;
        switch (op) {
            case 0: {  // rol
                // A rotate by a multiple of the width leaves the value but still sets CF from it,
                // hence n == 0 is handled apart; that also avoids a shift by the full width. Byte
                // 81 rotated by 1 gives 03 with CF 1 and OF 1.
                const unsigned n = count % bits;
                r = n == 0 ? x : ((x << n) | (x >> (bits - n))) & m;
                cf = r & 1;
                of = ((r & top) != 0) != cf;
                putFlags(FLAG_CARRY | FLAG_OVERFLOW,
                         (cf ? FLAG_CARRY : 0) | (of ? FLAG_OVERFLOW : 0));
                return r;
            }
            case 1: {  // ror
                const unsigned n = count % bits;
                r = n == 0 ? x : ((x >> n) | (x << (bits - n))) & m;
                cf = (r & top) != 0;
                of = cf != ((r & (top >> 1)) != 0);
                putFlags(FLAG_CARRY | FLAG_OVERFLOW,
                         (cf ? FLAG_CARRY : 0) | (of ? FLAG_OVERFLOW : 0));
                return r;
            }
            case 2:    // rcl
            case 3: {  // rcr
                // The carry takes part as an extra bit, so a byte comes round after 9 steps, not
                // 8. Going one step at a time passes each bit out through cf and the old cf in.
                const unsigned n = count % (bits + 1);
                cf = carry();
                for (unsigned i = 0; i < n; ++i) {
                    if (op == 2) {
                        const bool out = (r & top) != 0;
                        r = ((r << 1) | cf) & m;
                        cf = out;
                    } else {
                        const bool out = r & 1;
                        r = (r >> 1) | (cf ? top : 0);
                        cf = out;
                    }
                }
                of = op == 2 ? (((r & top) != 0) != cf)
                             : (((r & top) != 0) != ((r & (top >> 1)) != 0));
                putFlags(FLAG_CARRY | FLAG_OVERFLOW,
                         (cf ? FLAG_CARRY : 0) | (of ? FLAG_OVERFLOW : 0));
                return r;
            }
            case 4:
            case 6:  // shl
                r = count < 32 ? (x << count) & m : 0;
                // CF is the last bit pushed out: 81 shifted left by 1 in a byte has (81 >> 7) & 1
                // = 1. Beyond the width only zeros leave, and the test also keeps the shift amount
                // from going negative.
                cf = count <= bits ? ((x >> (bits - count)) & 1) != 0 : false;
                of = ((r & top) != 0) != cf;
                break;
            case 5:  // shr
                r = x >> count;
                cf = ((x >> (count - 1)) & 1) != 0;
                of = (x & top) != 0;
                break;
            default: {  // sar
                const int32_t sx = signExtend(x, size);
                // A count at or past the width fills the result with the sign, as shifting by bits
                // - 1 does: byte 80 by 10 uses 7 and gives FF. The carry's count is limited in the
                // same way.
                r = uint32_t(sx >> (count < bits ? count : bits - 1)) & m;
                cf = ((sx >> (count - 1 < bits ? count - 1 : bits - 1)) & 1) != 0;
                of = false;
                break;
            }
        }
        // The mask covers every arithmetic flag and no value is given for AF, so shifts clear it.
        // The rotates above returned earlier with CF and OF alone.
        putFlags(FLAGS_ARITHMETIC,
                 resultFlags(size, r) | (cf ? FLAG_CARRY : 0) | (of ? FLAG_OVERFLOW : 0));
        return r;
    }

    // ---- Running ----------------------------------------------------------------------
    Stop stopHere(Stop reason, const Insn* in) {
        StopReport& report = owner.report_;
        // Cleared so nothing from an earlier stop remains. A handler that adds a field, as INT
        // does, must do so after this call.
        report = {};
        report.reason = reason;
        report.cs = s.seg[CS];
        report.ip = uint16_t(s.eip);
        // The ordinary stops (the host's traps, INT, HLT) cost nothing more.
        if (reason != Stop::UNSUPPORTED && reason != Stop::DIVIDE_ERROR && reason != Stop::BUDGET)
            return reason;
        const uint32_t linear = (uint32_t(s.seg[CS]) << 4) + uint16_t(s.eip);
        char text[160];
        std::snprintf(text, sizeof text, "%04X:%04X", unsigned(report.cs), unsigned(report.ip));
        std::string at = text;
        // Bytes are quoted only for addresses inside the code; elsewhere the text has the address
        // alone.
        if (linear >= codeStart && linear < codeEnd) {
            const unsigned available = std::min<unsigned>(15, codeEnd - linear);
            // Without a decoded record the length is not known, so up to 8 bytes are shown, fewer
            // at the end of the code.
            const unsigned length = in != nullptr ? in->length : std::min(available, 8u);
            report.length = uint8_t(length);
            std::memcpy(report.bytes, plain_.ram + linear, length);
            at += " (";
            for (unsigned i = 0; i < length; ++i) {
                std::snprintf(text, sizeof text, "%s%02X", i ? " " : "", report.bytes[i]);
                at += text;
            }
            at += ")";
            const std::string name = instructionName(plain_.ram + linear, available);
            if (!name.empty()) at += " " + name;
        }
        switch (reason) {
            case Stop::OUTSIDE_CODE:
                report.text = "the CPU jumped to " + at + ", where no code is";
                break;
            case Stop::UNSUPPORTED:
                report.text = "the CPU met an instruction it does not run at " + at;
                break;
            case Stop::DIVIDE_ERROR:
                report.text = "divide error at " + at;
                break;
            default:
                report.text = "the CPU stopped at " + at;
                break;
        }
        return reason;
    }

    [[gnu::always_inline]] Decoded* fetch(uint32_t linear) {
        // The caller has checked that linear lies in the code, which makes the index valid.
        Decoded* found = cache[linear - codeStart];
        if (found != nullptr) [[likely]]
            return found;
        Insn insn;
        // Decoding sees nothing past codeEnd, so an instruction cut off there is refused. A
        // failure is not cached. A success is kept for good, which holds only while the code bytes
        // do not change.
        if (!decode(plain_.ram + linear, codeEnd - linear, insn)) return nullptr;
        if (blockUsed == BLOCK_RECORDS) {
            blocks.emplace_back(new Decoded[BLOCK_RECORDS]);
            blockUsed = 0;
        }
        // The slot's address goes into the cache and into follow links, so a record is written
        // once and not moved or reused.
        Decoded* record = &blocks.back()[blockUsed++];
        *record = Decoded{handlerOf(insn), nullptr, insn};
        return cache[linear - codeStart] = record;
    }

    Stop execute(uint64_t& budget, bool single);
    template <bool counting, bool single>
    Stop executeAs(uint64_t& budget);
    // One instruction of an operation and operand size: what it did (DONE_*), stop set when
    // it stopped.
    // fixed: the arithmetic operation when the handler is made for one, else -1.
    // form: 1 when the handler is made for a memory operand, 0 for a register, -1 for either;
    // 2 and up for a memory operand of a 16-bit addressing form.
    template <Op op, unsigned size, int fixed = -1, int form = -1>
    unsigned one(const Insn& in, uint16_t next, Stop& stop);
    template <Op op, unsigned size, int fixed, int form>
    static unsigned handleAlu(Core& core, const Insn& in, uint16_t next, Stop& stop) {
        return core.one<op, size, fixed, form>(in, next, stop);
    }
    static constexpr unsigned sizeAt(size_t index) { return index == 0 ? 1 : index == 1 ? 2 : 4; }
    // The three arithmetic forms by size and operation (8 to a size), registers, memory, then
    // memory by 16-bit addressing form.
    template <size_t... I>
    static constexpr std::array<Handler, sizeof...(I)> aluHandlers(std::index_sequence<I...>) {
        // The index is form * 72 + kind * 24 + size * 8 + operation. Index 37 unpacks to form 0,
        // kind 1 (register from operand), size 2 and operation 5: sub ax, bx. handlerOf() must
        // compute it in the same way.
        return {{&Core::handleAlu<Op(OP_ALU_RM_R + I % 72 / 24), sizeAt(I / 8 % 3), int(I % 8),
                                  int(I / 72)>...}};
    }
    // The shifts and rotates by size and operation, registers then memory.
    template <size_t... I>
    static constexpr std::array<Handler, sizeof...(I)> shiftHandlers(std::index_sequence<I...>) {
        return {{&Core::handleAlu<OP_SHIFT_RM, sizeAt(I / 8 % 3), int(I % 8), int(I / 24)>...}};
    }
    template <Op op, unsigned size, int form>
    static unsigned handle(Core& core, const Insn& in, uint16_t next, Stop& stop) {
        return core.one<op, size, -1, form>(in, next, stop);
    }
    // Every operation by size, registers, memory, then memory by 16-bit addressing form.
    template <size_t... I>
    static constexpr std::array<Handler, sizeof...(I)> handlers(std::index_sequence<I...>) {
        return {
            {&Core::handle<Op(I % (OP_COUNT * 3) / 3), sizeAt(I % 3), int(I / (OP_COUNT * 3))>...}};
    }
    // Conditional jumps, one handler per condition.
    template <unsigned code>
    static unsigned jump(Core& core, const Insn& in, uint16_t next, Stop&) {
        // A jump not taken still ends a block and is charged to the budget; the loop then sets IP
        // to the next instruction.
        if (!core.condition(code)) return DONE_BLOCK;
        // The sum is cut to 16 bits, so jumps wrap within the segment: next 0x0010 with offset
        // 0xFFFFFFF0 lands on 0.
        core.s.eip = uint16_t(next + in.imm);
        return DONE_BLOCK | DONE_JUMPED;
    }
    template <size_t... I>
    static constexpr std::array<Handler, sizeof...(I)> jumps(std::index_sequence<I...>) {
        return {{&Core::jump<I>...}};
    }
    // The commonest moves to and from memory, by 16-bit addressing form.
    template <Op op, unsigned size, Addressing form>
    static unsigned move(Core& core, const Insn& in, uint16_t, Stop&) {
        const uint32_t offset = core.offsetAs<form>(in);
        if constexpr (op == OP_MOV_RM_R)
            core.write(in.segment, offset, size, core.getReg(in.reg, size));
        else if constexpr (op == OP_MOV_RM_IMM)
            core.write(in.segment, offset, size, in.imm);
        else
            core.setReg(in.reg, size, core.read(in.segment, offset, size));
        return 0;
    }
    // By operation (store, load, store of an immediate), size and form.
    template <size_t... I>
    static constexpr std::array<Handler, sizeof...(I)> moves(std::index_sequence<I...>) {
        return {{&Core::move < I / 9 == 0 ? OP_MOV_RM_R
                 : I / 9 == 1             ? OP_MOV_R_RM
                                          : OP_MOV_RM_IMM,
                 sizeAt(I / 3 % 3), Addressing(I % 3) > ...}};
    }
    // A memory operand's addressing form as a handler's form.
    static unsigned formOf(const Insn& insn) {
        if (!insn.isMemory) return 0;
        // Form 1 is memory through the general address calculation: 32-bit addresses, where scale,
        // missing base and full-width offsets have to be looked at.
        if (insn.address32 || (insn.index != NO_REGISTER && insn.base == NO_REGISTER)) return 1;
        if (insn.base == NO_REGISTER) return 2 + ADDRESS_DISPLACEMENT;
        return 2 + (insn.index == NO_REGISTER ? ADDRESS_BASE : ADDRESS_BASE_INDEX);
    }
    static Handler handlerOf(const Insn& insn) {
        static constexpr std::array<Handler, 16> JUMPS = jumps(std::make_index_sequence<16>{});
        // 360 is 72 entries for each of the 5 operand forms, as 15 in the next table is 3 sizes by
        // 5 forms. Changing the number of forms means changing these sizes too.
        static constexpr std::array<Handler, 360> ALUS =
            aluHandlers(std::make_index_sequence<360>{});
        static constexpr std::array<Handler, OP_COUNT* 15> TABLE =
            handlers(std::make_index_sequence<OP_COUNT * 15>{});
        const unsigned sizeIndex = insn.size == 1 ? 0 : insn.size == 2 ? 1 : 2;
        static constexpr std::array<Handler, 48> SHIFTS =
            shiftHandlers(std::make_index_sequence<48>{});
        if (insn.op == OP_JCC) return JUMPS[insn.reg];
        static constexpr std::array<Handler, 27> MOVES = moves(std::make_index_sequence<27>{});
        // The condition admits exactly the operands offsetAs() can compute: 16-bit, and with no
        // index unless there is a base. Other moves fall through to the general table.
        if ((insn.op == OP_MOV_RM_R || insn.op == OP_MOV_R_RM || insn.op == OP_MOV_RM_IMM) &&
            insn.isMemory && !insn.address32 &&
            (insn.index == NO_REGISTER || insn.base != NO_REGISTER)) {
            const unsigned operation = insn.op == OP_MOV_RM_R ? 0 : insn.op == OP_MOV_R_RM ? 1 : 2;
            const Addressing form = insn.base == NO_REGISTER    ? ADDRESS_DISPLACEMENT
                                    : insn.index == NO_REGISTER ? ADDRESS_BASE
                                                                : ADDRESS_BASE_INDEX;
            // Matches the unpacking in moves(). A 16-bit load from [bp+4] is 1 * 9 + 1 * 3 + 1 =
            // 13.
            return MOVES[operation * 9 + sizeIndex * 3 + form];
        }
        if (insn.op == OP_SHIFT_RM)
            return SHIFTS[(insn.isMemory ? 24u : 0u) + sizeIndex * 8 + insn.aluOp];
        if (insn.op >= OP_ALU_RM_R && insn.op <= OP_ALU_RM_IMM)
            return ALUS[72u * formOf(insn) + (insn.op - OP_ALU_RM_R) * 24u + sizeIndex * 8 +
                        insn.aluOp];
        return TABLE[OP_COUNT * 3u * formOf(insn) + insn.op * 3u + sizeIndex];
    }
    Stop strings(const Insn& in, uint16_t next);
};

Interpreter::Interpreter(Bus& bus, uint32_t codeStart, uint32_t codeEnd)
    : core_(std::make_unique<Core>(bus, *this, codeStart, codeEnd)) {}

Interpreter::~Interpreter() = default;

Stop Interpreter::step() {
    // The largest budget, so a single instruction cannot end with Stop::BUDGET.
    uint64_t budget = ~uint64_t(0);
    return core_->execute(budget, true);
}

Stop Interpreter::run(uint64_t& budget) { return core_->execute(budget, false); }

void Interpreter::countInstructions(bool on, uint64_t* total, uint64_t* profile) {
    core_->counted = on ? total : nullptr;
    core_->profile = on ? profile : nullptr;
}

Stop Interpreter::Core::strings(const Insn& in, uint16_t next) {
    const unsigned size = in.size;
    // The address size chooses SI, DI and CX or their 32-bit forms. With 16 bits, advance() and
    // setCount() change the low halves and keep the upper ones.
    const uint32_t mask = in.address32 ? 0xFFFFFFFFu : 0xFFFFu;
    const int32_t step = (s.eflags & FLAG_DIRECTION) ? -int32_t(size) : int32_t(size);
    auto index = [&](unsigned r) { return s.reg[r] & mask; };
    auto advance = [&](unsigned r, uint32_t count) {
        // The step is negative when the direction flag is set; the unsigned product wraps and the
        // mask cuts it, so DI 0 with step -2 becomes 0xFFFE.
        const uint32_t moved = (s.reg[r] + uint32_t(step) * count) & mask;
        s.reg[r] = (s.reg[r] & ~mask) | moved;
    };
    // A repeat prefix with CX 0 does nothing: the loops below do not run, and for CMPS and SCAS
    // the flags stay as they were. Without a prefix the count is 1 and CX is not written.
    uint32_t count = in.rep != REP_NONE ? (s.reg[ECX] & mask) : 1;
    auto setCount = [&](uint32_t left) {
        if (in.rep != REP_NONE) s.reg[ECX] = (s.reg[ECX] & ~mask) | (left & mask);
    };
    const uint8_t source = in.segment;
    switch (in.op) {
        case OP_STOS: {
            const uint32_t value = getReg(EAX, size);
            // A forward run that stays inside ES and in plain memory: stored at once.
            if (step > 0 && count > 1) {
                const uint32_t start = index(EDI);
                // In 64 bits, because a 32-bit count times the size could wrap and make a huge run
                // look as if it fitted the segment.
                const uint64_t bytes = uint64_t(count) * size;
                const uint32_t linear = (uint32_t(s.seg[ES]) << 4) + start;
                if (start + bytes <= SEGMENT_BYTES && plainRun(linear, uint32_t(bytes), true)) {
                    if (size == 1) {
                        std::memset(plain_.ram + linear, int(value), count);
                    } else {
                        for (uint32_t i = 0; i < count; ++i)
                            std::memcpy(plain_.ram + linear + i * size, &value, size);
                    }
                    advance(EDI, count);
                    setCount(0);
                    break;
                }
                // Inside the segment but not plain memory: the bus gets the run in one call. A run
                // that would leave the segment goes on to the loop, where write() handles the wrap
                // and reports it.
                if (start + bytes <= SEGMENT_BYTES) {
                    bus.fill(linear, value, size, count);
                    advance(EDI, count);
                    setCount(0);
                    break;
                }
            }
            for (; count > 0; --count) {
                write(ES, index(EDI), size, value);
                advance(EDI, 1);
            }
            setCount(0);
            break;
        }
        case OP_MOVS: {
            if (step > 0 && count > 1) {
                const uint32_t from = index(ESI);
                const uint32_t to = index(EDI);
                const uint64_t bytes = uint64_t(count) * size;
                const uint32_t fromLinear = (uint32_t(s.seg[source]) << 4) + from;
                const uint32_t toLinear = (uint32_t(s.seg[ES]) << 4) + to;
                // A forward copy onto a target inside the source repeats data: bytes at 100 copied
                // to 101 spread the first one. memmove would preserve the source instead, so such
                // a run is not apart and goes to bus.copy(), which is told the element size.
                const bool apart = toLinear >= fromLinear + bytes || fromLinear >= toLinear ||
                                   toLinear + bytes <= fromLinear;
                const bool inSegments =
                    from + bytes <= SEGMENT_BYTES && to + bytes <= SEGMENT_BYTES;
                // memmove copies as the CPU does unless the target starts inside the source.
                if (inSegments && apart && plainRun(fromLinear, uint32_t(bytes), false) &&
                    plainRun(toLinear, uint32_t(bytes), true)) {
                    std::memmove(plain_.ram + toLinear, plain_.ram + fromLinear, bytes);
                    advance(ESI, count);
                    advance(EDI, count);
                    setCount(0);
                    break;
                }
                if (inSegments) {
                    bus.copy(toLinear, fromLinear, size, count);
                    advance(ESI, count);
                    advance(EDI, count);
                    setCount(0);
                    break;
                }
            }
            for (; count > 0; --count) {
                // One element is read and stored before the next is read, so overlapping and
                // backward copies see the bytes stored by earlier steps.
                write(ES, index(EDI), size, read(source, index(ESI), size));
                advance(ESI, 1);
                advance(EDI, 1);
            }
            setCount(0);
            break;
        }
        case OP_LODS:
            for (; count > 0; --count) {
                // A repeated load keeps only the last element, but each one is still read, which
                // matters where a read has effects on a device.
                setReg(EAX, size, read(source, index(ESI), size));
                advance(ESI, 1);
            }
            setCount(0);
            break;
        default: {  // CMPS, SCAS: until the condition of the rep prefix fails
            for (; count > 0;) {
                uint32_t x = 0;
                uint32_t y = 0;
                if (in.op == OP_CMPS) {
                    // CMPS compares the source element with the one at ES:DI, in that order;
                    // swapping them would turn the carry and sign round for the jumps that follow.
                    x = read(source, index(ESI), size);
                    y = read(ES, index(EDI), size);
                    advance(ESI, 1);
                } else {
                    x = getReg(EAX, size);
                    y = read(ES, index(EDI), size);
                }
                advance(EDI, 1);
                alu(ALU_CMP, size, x, y);
                --count;
                // Tested after the index and count have moved, so on a match SCAS leaves DI past
                // the matching element and CX without it. REP_E ends at the first difference,
                // REP_NE at the first equality.
                if (in.rep == REP_E && !zero()) break;
                if (in.rep == REP_NE && zero()) break;
            }
            setCount(count);
            break;
        }
    }
    // The repetition runs to its end within one call, so it counts as a single instruction however
    // long it is.
    s.eip = next;
    return Stop::NONE;
}

template <Op op, unsigned size, int fixed, int form>
[[gnu::always_inline]] inline unsigned Interpreter::Core::one(const Insn& in, uint16_t next,
                                                              Stop& stop) {
    unsigned done = 0;
    // A handler made for one operation has it as a constant and skips the record; -1 in either
    // parameter falls back to what the record says.
    const unsigned aluOp = fixed >= 0 ? unsigned(fixed) : in.aluOp;
    const bool memory = form >= 0 ? form >= 1 : in.isMemory;
    switch (op) {
        case OP_ALU_RM_R: {
            const uint32_t x = getRmAs<form>(in, size, memory);
            const uint32_t r = alu(aluOp, size, x, getReg(in.reg, size));
            // A comparison must not write, or memory that is read-only or belongs to a device
            // would be touched.
            if (aluOp != ALU_CMP) setRmAs<form>(in, size, r, memory);
            break;
        }
        case OP_ALU_R_RM: {
            const uint32_t r =
                alu(aluOp, size, getReg(in.reg, size), getRmAs<form>(in, size, memory));
            if (aluOp != ALU_CMP) setReg(in.reg, size, r);
            break;
        }
        case OP_ALU_RM_IMM: {
            const uint32_t x = getRmAs<form>(in, size, memory);
            // Sign-extended immediates are 32 bits wide, so they are cut to the operand size
            // before alu(), which expects that.
            const uint32_t r = alu(aluOp, size, x, in.imm & sizeMask(size));
            if (aluOp != ALU_CMP) setRmAs<form>(in, size, r, memory);
            break;
        }
        case OP_TEST_RM_R:
            alu(ALU_AND, size, getRmAs<form>(in, size, memory), getReg(in.reg, size));
            break;
        case OP_TEST_RM_IMM:
            alu(ALU_AND, size, getRmAs<form>(in, size, memory), in.imm);
            break;
        case OP_INC_RM:
        case OP_DEC_RM: {
            const uint32_t x = getRmAs<form>(in, size, memory);
            const bool inc = op == OP_INC_RM;
            const uint32_t r = (inc ? x + 1 : x - 1) & sizeMask(size);
            // The 1 is kept as the second operand because the adjust flag is worked out from both
            // operands and the result.
            setFlags(inc ? FLAGS_INC : FLAGS_DEC, size, x, 1, r, false);
            setRmAs<form>(in, size, r, memory);
            break;
        }
        case OP_NOT_RM:
            setRmAs<form>(in, size, ~getRmAs<form>(in, size, memory) & sizeMask(size), memory);
            break;
        case OP_NEG_RM: {
            const uint32_t x = getRmAs<form>(in, size, memory);
            const uint32_t r = (0 - x) & sizeMask(size);
            // Treated as 0 - x, which gives the right carry by itself: 0 < x holds for every value
            // but zero.
            setFlags(FLAGS_SUB, size, 0, x, r, false);
            setRmAs<form>(in, size, r, memory);
            break;
        }
        case OP_MUL_RM:
        case OP_IMUL1_RM: {
            const uint32_t y = getRmAs<form>(in, size, memory);
            const bool isSigned = op == OP_IMUL1_RM;
            const uint32_t x = getReg(EAX, size);
            uint64_t product = 0;
            bool wide = false;
            if (isSigned) {
                const int64_t p = int64_t(signExtend(x, size)) * signExtend(y, size);
                product = uint64_t(p);
                // The product is wide if extending its low half again does not give it back. In
                // bytes 2 * 64 = 128 has low half 80, which is -128, so CF and OF are set; -2 * 64
                // = -128 fits.
                wide = p != signExtend(uint32_t(p) & sizeMask(size), size);
            } else {
                product = uint64_t(x) * y;
                wide = (product >> (8 * size)) != 0;
            }
            // The byte form puts the product in AX; the wider ones split it between eDX and eAX.
            if (size == 1) {
                setReg(EAX, 2, uint32_t(product) & 0xFFFF);
            } else {
                setReg(EAX, size, uint32_t(product) & sizeMask(size));
                setReg(EDX, size, uint32_t(product >> (8 * size)) & sizeMask(size));
            }
            putFlags(FLAGS_ARITHMETIC, resultFlags(size, uint32_t(product)) |
                                           (wide ? FLAG_CARRY | FLAG_OVERFLOW : 0));
            break;
        }
        case OP_DIV_RM:
        case OP_IDIV_RM: {
            const uint32_t divisor = getRmAs<form>(in, size, memory);
            const unsigned bits = 8 * size;
            // The dividend is twice the operand's width: AX for bytes, otherwise eDX above eAX.
            uint64_t dividend = size == 1 ? getReg(EAX, 2)
                                          : uint64_t(getReg(EDX, size)) << bits | getReg(EAX, size);
            uint64_t quotient = 0;
            uint64_t remainder = 0;
            bool fits = divisor != 0;
            if (fits && op == OP_DIV_RM) {
                quotient = dividend / divisor;
                remainder = dividend % divisor;
                // The quotient has to fit the operand: AX 0x0200 divided by 2 is 256, above 255,
                // and is a divide error like a zero divisor.
                fits = quotient <= sizeMask(size);
            } else if (fits) {
                // Shifting up and back extends the sign of a 16 or 32-bit dividend. At 64 bits
                // there is nothing to extend.
                const int64_t n = bits == 32
                                      ? int64_t(dividend)
                                      : int64_t(dividend << (64 - 2 * bits)) >> (64 - 2 * bits);
                const int64_t d = signExtend(divisor, size);
                const int64_t limit = int64_t(1) << (bits - 1);
                // The least dividend by -1 has no 64-bit quotient either: told apart first.
                fits = !(n == INT64_MIN && d == -1);
                if (fits) {
                    const int64_t q = n / d;
                    // C++ division truncates toward zero and gives the remainder the dividend's
                    // sign, as the instruction does: AX FFF9 (-7) by 2 gives AL FD (-3) and AH FF
                    // (-1).
                    fits = q >= -limit && q < limit;
                    quotient = uint64_t(q);
                    remainder = uint64_t(n % d);
                }
            }
            if (!fits) {
                done |= DONE_STOP;
                // No register has been written yet and IP still points at the division, so the
                // stop shows the state before it.
                stop = stopHere(Stop::DIVIDE_ERROR, &in);
                break;
            }
            if (size == 1) {
                setReg(EAX, 2, uint32_t((remainder & 0xFF) << 8 | (quotient & 0xFF)));
            } else {
                setReg(EAX, size, uint32_t(quotient));
                setReg(EDX, size, uint32_t(remainder));
            }
            break;
        }
        case OP_IMUL_R_RM:
        case OP_IMUL_R_RM_IMM: {
            const int64_t x = signExtend(getRmAs<form>(in, size, memory), size);
            const int64_t y = op == OP_IMUL_R_RM ? signExtend(getReg(in.reg, size), size)
                                                 : signExtend(in.imm, size);
            const int64_t p = x * y;
            const uint32_t r = uint32_t(p) & sizeMask(size);
            // The full product is compared with its cut and re-extended form: 300 * 300 = 90000
            // keeps 0x5F90 = 24464 in 16 bits, which differs, so CF and OF are set.
            const bool wide = p != signExtend(r, size);
            setReg(in.reg, size, r);
            putFlags(FLAGS_ARITHMETIC,
                     resultFlags(size, r) | (wide ? FLAG_CARRY | FLAG_OVERFLOW : 0));
            break;
        }
        case OP_SHIFT_RM: {
            const unsigned count = in.size2 ? s.reg[ECX] & 0xFF : in.imm;
            // A count of zero modulo 32 changes no flags and also skips reading and rewriting the
            // operand.
            if ((count & 31) == 0) break;
            setRmAs<form>(in, size, shift(aluOp, size, getRmAs<form>(in, size, memory), count),
                          memory);
            break;
        }
        case OP_MOV_RM_R:
            setRmAs<form>(in, size, getReg(in.reg, size), memory);
            break;
        case OP_MOV_R_RM:
            setReg(in.reg, size, getRmAs<form>(in, size, memory));
            break;
        case OP_MOV_RM_IMM:
            setRmAs<form>(in, size, in.imm, memory);
            break;
        case OP_MOV_RM_SEG:
            // Memory receives two bytes; a 32-bit register receives the selector with zeros above
            // it.
            setRmAs<form>(in, in.isMemory ? 2 : size, s.seg[in.reg], memory);
            break;
        case OP_MOV_SEG_RM:
            s.seg[in.reg] = uint16_t(getRmAs<form>(in, 2, memory));
            break;
        case OP_MOVZX:
            setReg(in.reg, size, getRmAs<form>(in, in.size2, memory));
            break;
        case OP_MOVSX:
            setReg(in.reg, size,
                   uint32_t(signExtend(getRmAs<form>(in, in.size2, memory), in.size2)));
            break;
        case OP_LEA:
            // Only the offset is computed; memory is not read and the segment plays no part.
            setReg(in.reg, size, offsetOf(in));
            break;
        case OP_XCHG_RM_R: {
            const uint32_t x = getRmAs<form>(in, size, memory);
            const uint32_t y = getReg(in.reg, size);
            // The operand is written before the register, since its address may depend on that
            // register: in xchg bx, [bx] the other order would store at the new BX.
            setRmAs<form>(in, size, y, memory);
            setReg(in.reg, size, x);
            break;
        }
        case OP_SETCC:
            setRmAs<form>(in, 1, condition(in.reg) ? 1 : 0, memory);
            break;
        case OP_PUSH_RM:
            // The operand is read before SP moves, so PUSH SP stores the old value.
            push(getRmAs<form>(in, size, memory), size);
            break;
        case OP_POP_RM: {
            const uint32_t value = pop(size);
            // The address is worked out after SP has advanced, which shows for operands addressed
            // through ESP.
            setRmAs<form>(in, size, value, memory);
            break;
        }
        case OP_PUSH_IMM:
            push(in.imm, size);
            break;
        case OP_PUSH_SEG:
            push(s.seg[in.reg], size);
            break;
        case OP_POP_SEG:
            s.seg[in.reg] = uint16_t(pop(size));
            break;
        case OP_PUSHA: {
            // Taken before the first push, because the slot for SP holds its value from before the
            // instruction.
            const uint32_t sp = getReg(ESP, size);
            for (unsigned r = EAX; r <= EDI; ++r) push(r == ESP ? sp : getReg(r, size), size);
            break;
        }
        case OP_POPA:
            for (int r = EDI; r >= int(EAX); --r) {
                const uint32_t value = pop(size);
                // The saved SP is popped to step over it and then dropped; loading it would upset
                // the pops still to come.
                if (r != ESP) setReg(unsigned(r), size, value);
            }
            break;
        case OP_PUSHF:
            holdFlags();
            // The 32-bit form pushes bits 16 and 17 as zero. The pending flags were held first so
            // the pushed word is exact.
            push(size == 4 ? s.eflags & 0x00FCFFFFu : s.eflags & 0xFFFF, size);
            break;
        case OP_POPF: {
            holdFlags();
            const uint32_t value = pop(size);
            // The keep mask names the bits a pop may not change: the upper half for 16 bits, and
            // bit 16 with everything from bit 18 for 32. Of the rest, 0x7FD5 limits what is taken,
            // and bit 1 is set to one.
            const uint32_t keep = size == 4 ? 0xFFFC0000u | 0x00010000u : 0xFFFF0000u;
            s.eflags = (s.eflags & keep) | (value & ~keep & 0x7FD5u) | 0x0002u;
            break;
        }
        case OP_LAHF:
            holdFlags();
            // Byte register 4 is AH. The mask picks the sign, zero, adjust, parity and carry
            // flags, and bit 1 reads as one. SAHF below takes the same five back and leaves
            // overflow alone.
            setReg(4, 1, (s.eflags & 0xD5) | 0x02);
            break;
        case OP_SAHF:
            holdFlags();
            s.eflags = (s.eflags & ~0xD5u) | (getReg(4, 1) & 0xD5);
            break;
        case OP_JCC:
            done |= DONE_BLOCK;
            if (condition(in.reg)) {
                s.eip = uint16_t(next + in.imm);
                return done | DONE_JUMPED;
            }
            break;
        case OP_JMP:
            done |= DONE_BLOCK;
            s.eip = uint16_t(next + in.imm);
            return done | DONE_JUMPED;
        case OP_JMP_RM:
            done |= DONE_BLOCK;
            s.eip = uint16_t(getRmAs<form>(in, size, memory));
            return done | DONE_JUMPED;
        case OP_JMP_FAR:
            done |= DONE_BLOCK;
            s.seg[CS] = in.imm2;
            s.eip = uint16_t(in.imm);
            return done | DONE_JUMPED;
        case OP_JMP_FAR_RM: {
            done |= DONE_BLOCK;
            const uint32_t offset = offsetOf(in);
            const uint32_t target = read(in.segment, offset, size);
            // The segment word lies right behind the offset, so at +2 or +4. Both are read before
            // CS changes, as the pointer itself may be addressed through CS.
            s.seg[CS] = uint16_t(read(in.segment, (offset + size) & 0xFFFF, 2));
            s.eip = uint16_t(target);
            return done | DONE_JUMPED;
        }
        case OP_CALL:
            done |= DONE_BLOCK;
            push(next, size);
            s.eip = uint16_t(next + in.imm);
            return done | DONE_JUMPED;
        case OP_CALL_RM: {
            done |= DONE_BLOCK;
            const uint32_t target = getRmAs<form>(in, size, memory);
            // Pushed after the target is read, so neither the moved SP nor the stored return
            // address can affect which target is taken.
            push(next, size);
            s.eip = uint16_t(target);
            return done | DONE_JUMPED;
        }
        case OP_CALL_FAR:
            done |= DONE_BLOCK;
            push(s.seg[CS], size);
            push(next, size);
            s.seg[CS] = in.imm2;
            s.eip = uint16_t(in.imm);
            return done | DONE_JUMPED;
        case OP_CALL_FAR_RM: {
            done |= DONE_BLOCK;
            const uint32_t offset = offsetOf(in);
            const uint32_t target = read(in.segment, offset, size);
            const uint16_t segment = uint16_t(read(in.segment, (offset + size) & 0xFFFF, 2));
            // CS is pushed before IP, at the operand size, so RETF pops them in reverse. The
            // pointer was read before the pushes for the same reason as in the near call.
            push(s.seg[CS], size);
            push(next, size);
            s.seg[CS] = segment;
            s.eip = uint16_t(target);
            return done | DONE_JUMPED;
        }
        case OP_RET: {
            done |= DONE_BLOCK;
            const uint32_t target = pop(size);
            // Arguments are removed after the return address is popped. The decoder leaves imm 0
            // for the form without a count.
            setReg(ESP, 2, uint16_t(s.reg[ESP] + in.imm));
            s.eip = uint16_t(target);
            return done | DONE_JUMPED;
        }
        case OP_RETF: {
            done |= DONE_BLOCK;
            const uint32_t target = pop(size);
            const uint16_t segment = uint16_t(pop(size));
            setReg(ESP, 2, uint16_t(s.reg[ESP] + in.imm));
            s.seg[CS] = segment;
            s.eip = uint16_t(target);
            return done | DONE_JUMPED;
        }
        case OP_LOOP: {
            done |= DONE_BLOCK;
            const uint32_t mask = in.address32 ? 0xFFFFFFFFu : 0xFFFFu;
            bool taken = false;
            if (in.reg == 3) {
                taken = (s.reg[ECX] & mask) == 0;
            } else {
                // The counter is lowered before the test and no flags change. Starting from CX 0
                // it wraps to FFFF, so the loop runs 65536 times with 16-bit addresses.
                const uint32_t left = (s.reg[ECX] - 1) & mask;
                s.reg[ECX] = (s.reg[ECX] & ~mask) | left;
                // Form 2 looks at the counter alone; form 1 also needs the zero flag set and form
                // 0 needs it clear.
                taken = left != 0 && (in.reg == 2 || zero() == (in.reg == 1));
            }
            if (taken) {
                s.eip = uint16_t(next + in.imm);
                return done | DONE_JUMPED;
            }
            break;
        }
        case OP_LEAVE:
            // SP returns to the frame first, so that the pop takes the saved BP from there.
            setReg(ESP, 2, getReg(EBP, 2));
            setReg(EBP, size, pop(size));
            break;
        case OP_ENTER: {
            // Nested frames are not run. The test comes before the push, so the stop leaves stack
            // and registers untouched.
            if (in.imm2 != 0) {
                done |= DONE_STOP;
                stop = stopHere(Stop::UNSUPPORTED, &in);
                break;
            }
            push(getReg(EBP, size), size);
            // The frame is SP after the push, where the old BP lies; room for the locals is then
            // taken below it.
            const uint32_t frame = getReg(ESP, 2);
            setReg(EBP, size, frame);
            setReg(ESP, 2, uint16_t(frame - in.imm));
            break;
        }
        case OP_CBW:
            // The operand size names the destination: size 4 extends AX to EAX, otherwise AL to
            // AX.
            if (size == 4)
                s.reg[EAX] = uint32_t(int32_t(int16_t(s.reg[EAX])));
            else
                setReg(EAX, 2, uint32_t(int32_t(int8_t(s.reg[EAX]))));
            break;
        case OP_CWD:
            setReg(EDX, size, (getReg(EAX, size) & signBit(size)) ? sizeMask(size) : 0);
            break;
        case OP_MOVS:
        case OP_STOS:
        case OP_LODS:
        case OP_CMPS:
        case OP_SCAS:
            strings(in, next);
            // strings() has set IP itself. DONE_JUMPED keeps the loop from setting it again, and
            // without DONE_BLOCK no budget is spent.
            return done | DONE_JUMPED;
        case OP_IN: {
            const uint16_t port = in.reg ? uint16_t(s.reg[EDX]) : uint16_t(in.imm);
            setReg(EAX, size, bus.portIn(port, size));
            break;
        }
        case OP_OUT: {
            const uint16_t port = in.reg ? uint16_t(s.reg[EDX]) : uint16_t(in.imm);
            bus.portOut(port, size, getReg(EAX, size));
            break;
        }
        case OP_INT:
            // IP moves past the instruction before stopHere() copies it into the report, so a
            // later run continues behind it. The stops for divide errors and unsupported
            // instructions leave IP in place.
            s.eip = next;
            done |= DONE_STOP;
            stop = stopHere(Stop::INTERRUPT, &in);
            // Set after stopHere(), which clears the report.
            owner.report_.interrupt = uint8_t(in.imm);
            break;
        case OP_HLT:
            s.eip = next;
            done |= DONE_STOP;
            stop = stopHere(Stop::HALT, &in);
            break;
        case OP_FLAG: {
            holdFlags();
            // clc stc, cli sti, cld std, cmc
            static constexpr uint32_t BY_PAIR[3] = {FLAG_CARRY, FLAG_INTERRUPT, FLAG_DIRECTION};
            // Codes 0 to 5 are clear and set pairs: 5 gives 5 / 2 = 2, the direction flag, and the
            // odd bit means set. Code 6 flips the carry, which is why the pending flags had to be
            // held.
            const uint32_t flag = in.reg == 6 ? FLAG_CARRY : BY_PAIR[in.reg / 2];
            if (in.reg == 6)
                s.eflags ^= flag;
            else if (in.reg & 1)
                s.eflags |= flag;
            else
                s.eflags &= ~flag;
            break;
        }
        case OP_NOP:
            break;
        default:
            done |= DONE_STOP;
            stop = stopHere(Stop::UNSUPPORTED, &in);
            break;
    }
    return done;
}

Stop Interpreter::Core::execute(uint64_t& budget, bool single) {
    // Copied at each run, so changes to the bus's fields made during a run take effect at the next
    // one. The order must match the members of PlainMemory.
    plain_ = {bus.ram,        bus.kinds,      bus.plainLimit,  bus.plainRead,    bus.plainReadOnly,
              bus.plainWrite, bus.windowKind, bus.windowWrite, bus.windowContext};
    // Counting and single stepping are template parameters, so the ordinary loop carries no tests
    // for them.
    if (single)
        return counted != nullptr ? executeAs<true, true>(budget) : executeAs<false, true>(budget);
    return counted != nullptr ? executeAs<true, false>(budget) : executeAs<false, false>(budget);
}

template <bool counting, bool single>
Stop Interpreter::Core::executeAs(uint64_t& budget) {
    // Flags come in exact and go out exact.
    s = owner.state;
    // Nothing is pending from an earlier run: the state just copied has complete flags, and this
    // makes them the ones to use.
    source = FLAGS_HELD;
    Stop stop = Stop::NONE;
    // Straight on, the next record is the one the last fell through to, once that is known.
    Decoded* current = nullptr;
    Decoded* previous = nullptr;
    for (;;) {
        const uint16_t ip = uint16_t(s.eip);
        if (current == nullptr) {
            const uint32_t linear = (uint32_t(s.seg[CS]) << 4) + ip;
            if (linear < codeStart || linear >= codeEnd) {
                stop = stopHere(Stop::OUTSIDE_CODE, nullptr);
                break;
            }
            current = fetch(linear);
            if (current == nullptr) {
                stop = stopHere(Stop::UNSUPPORTED, nullptr);
                break;
            }
            // previous is set only when the last instruction fell through to here, so the link
            // records straight-line order and not the target of a jump.
            if (previous != nullptr) previous->follow = current;
        }
        const Insn& in = current->insn;
        if (counting) {
            ++*counted;
            // Counted before the handler runs, so an instruction that stops the run is included.
            // The profile is indexed by linear address within the code.
            if (profile != nullptr) ++profile[(uint32_t(s.seg[CS]) << 4) + ip - codeStart];
        }
        const uint16_t next = uint16_t(ip + in.length);
        const unsigned done = current->handler(*this, in, next, stop);
        if (done == 0) [[likely]] {
            // Straight on. previous is read only when current is null.
            s.eip = next;
            previous = current;
            current = current->follow;
            if constexpr (single) break;
            continue;
        }
        // Leaves IP as the handler left it and spends no budget.
        if (done & DONE_STOP) [[unlikely]]
            break;
        if (!(done & DONE_JUMPED)) {
            s.eip = next;
            previous = current;
            current = current->follow;
        } else {
            // After a jump the next record is unknown, so it is looked up through the cache.
            // Clearing previous as well prevents a false follow link.
            current = nullptr;
            previous = nullptr;
        }
        if (done & DONE_BLOCK) {
            // The budget counts blocks, not instructions. IP has been set by now, so a later run
            // resumes at the right place. With budget 0 on entry, one block still runs before the
            // stop.
            if (budget == 0) {
                stop = stopHere(Stop::BUDGET, nullptr);
                break;
            }
            --budget;
        }
        if constexpr (single) break;
    }
    // All exits from the loop come here, so the owner receives complete flags along with the
    // registers whatever the reason for stopping.
    holdFlags();
    owner.state = s;
    return stop;
}

}  // namespace sim::cpu
