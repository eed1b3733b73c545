/*
 * Turns the driver's C++ routines into far-callable procedures and lays out the image through
 * which they are reached. Templates derive from a routine's signature how many words it takes and
 * how to unpack them, and procedureRows pairs each listed entry and primitive with the resulting
 * gate. loadDriverNatively resets drv, lends the image and data regions, then binds the gates and
 * writes the entry table. The regions must be lent before the words inside them are written.
 */
#include "sim/driver_loader.h"

#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/driver_state.h"

namespace sim {

namespace {

// Words a parameter of the driver's calling convention takes on the stack.
template <typename T>
constexpr uint16_t wordsOf() {
    if constexpr (std::is_same_v<T, FarPtr> || std::is_same_v<T, uint32_t>)
        return 2;
    else {
        static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t>);
        return 1;
    }
}

template <typename F>
struct Signature;
template <typename R, typename... Args>
struct Signature<R(Args...)> {
    using Result = R;
    using Arguments = std::tuple<Args...>;
    // The leading 0 makes a routine without parameters come out as 0 words; one taking a FarPtr
    // and an int16_t gives 2 + 1 = 3.
    static constexpr uint16_t WORDS = uint16_t((0 + ... + wordsOf<Args>()));
};

template <auto Function>
constexpr uint16_t wordCountOf() {
    return Signature<std::remove_pointer_t<decltype(Function)>>::WORDS;
}

// Takes the next parameter from the words: a 32-bit value or far pointer high word first.
template <typename T>
T takeArgument(std::span<const uint16_t> words, size_t& next) {
    if constexpr (wordsOf<T>() == 1) {
        return T(words[next++]);
    } else {
        // The high word is read in its own statement because the operands of | have no fixed order
        // of evaluation: 0x0001 then 0x0002 must give 0x00010002.
        const uint32_t high = words[next++];
        const uint32_t value = high << 16 | words[next++];
        if constexpr (std::is_same_v<T, FarPtr>)
            return farPtrFromU32(value);
        else
            return value;
    }
}

// An int16_t goes through uint16_t so that its sign does not spread into the upper half: -1
// returns as 0x0000FFFF, not 0xFFFFFFFF.
template <typename R>
uint32_t resultWord(R result) {
    if constexpr (std::is_same_v<R, FarPtr>)
        return farPtrToU32(result);
    else if constexpr (std::is_same_v<R, int16_t>)
        return uint16_t(result);
    else
        return uint32_t(result);
}

// The unnamed pointer parameter only lets the compiler deduce R and Args. The words must number
// what the signature takes; FarGates::call compares them with the gate's count first.
template <auto Function, typename R, typename... Args>
uint32_t callUnpacked([[maybe_unused]] std::span<const uint16_t> words, R (*)(Args...)) {
    [[maybe_unused]] size_t next = 0;
    // Braced initialisation evaluates left to right: the words are taken in push order.
    std::tuple<Args...> arguments{takeArgument<Args>(words, next)...};
    if constexpr (std::is_void_v<R>) {
        std::apply(Function, arguments);
        return 0;
    } else {
        return resultWord(std::apply(Function, arguments));
    }
}

template <auto Function>
GateProcedure gateFor() {
    return [](std::span<const uint16_t> words) { return callUnpacked<Function>(words, Function); };
}

struct ProcedureRow {
    uint16_t id;
    const char* name;
    uint16_t wordCount;
    GateProcedure procedure;
    void (*routine)();  // identity of the routine, so one routine gets one address
};

template <auto Function>
void (*identityOf())() {
    return reinterpret_cast<void (*)()>(Function);
}

// The listed count is what the gate is bound with, so it has to equal the count the unpacking
// consumes; a changed signature stops the build until the list follows.
#define VGACELL_CHECK_WORDS(slot, name, count)                                       \
    static_assert(wordCountOf<&name>() == count, #name " takes another word count"); \
    static_assert(slot < ENTRY_COUNT);
VGACELL_DRIVER_ENTRIES(VGACELL_CHECK_WORDS)
VGACELL_PRIMITIVES(VGACELL_CHECK_WORDS)
#undef VGACELL_CHECK_WORDS

std::vector<ProcedureRow> procedureRows() {
    std::vector<ProcedureRow> rows;
#define VGACELL_ENTRY_ROW(slot, name, count) \
    rows.push_back(                          \
        {uint16_t(PROC_ENTRY_BASE + slot), #name, count, gateFor<&name>(), identityOf<&name>()});
#define VGACELL_PRIMITIVE_ROW(index, name, count)                                          \
    rows.push_back({uint16_t(PROC_PRIMITIVE_BASE + index), #name, count, gateFor<&name>(), \
                    identityOf<&name>()});
    VGACELL_DRIVER_ENTRIES(VGACELL_ENTRY_ROW)
    VGACELL_PRIMITIVES(VGACELL_PRIMITIVE_ROW)
#undef VGACELL_ENTRY_ROW
#undef VGACELL_PRIMITIVE_ROW
    return rows;
}

}  // namespace

DriverImage loadDriverNatively(AddressSpace& memory, FarGates& gates, uint16_t imageSegment) {
    // Assigned in place, since the data segment lent below is backed by this same object: native
    // routines and far accesses see one state.
    drv = DriverState{};
    DriverImage image;
    image.imageSegment = imageSegment;
    image.dataSegment = uint16_t(imageSegment + DRIVER_DATA_PARAGRAPH);
    const uint32_t imageStart = uint32_t(imageSegment) * 16;
    memory.lend(imageStart, DRIVER_IMAGE_BYTES, RegionOwner::DRIVER_IMAGE, "entry table and code",
                RegionAccess::READ_ONLY);
    memory.lendBacked(uint32_t(image.dataSegment) * 16, reinterpret_cast<uint8_t*>(&drv),
                      sizeof(DriverState), "DriverState");

    std::vector<std::pair<void (*)(), FarPtr>> placed;
    for (ProcedureRow& row : procedureRows()) {
        FarPtr address{uint16_t(DRIVER_CODE_OFFSET + row.id * DRIVER_CODE_STEP), imageSegment};
        bool shared = false;
        // A routine listed under several ids keeps the address and gate name of its first row, and
        // the later ids' own slots stay unbound. Id 3 alone would sit at 0x80 + 3 * 8 = 0x98.
        for (const auto& [routine, at] : placed) {
            if (routine == row.routine) {
                address = at;
                shared = true;
            }
        }
        if (!shared) {
            placed.push_back({row.routine, address});
            gates.bind(address, row.name, row.wordCount, std::move(row.procedure));
        }
        image.procedures[row.id] = address;
        // Table entries are four bytes, offset before segment: id 2 fills bytes 8 to 11. Higher
        // ids are reachable only through image.procedures.
        if (row.id < ENTRY_COUNT) {
            memory.hostWriteWord(imageStart + row.id * 4u, address.offset);
            memory.hostWriteWord(imageStart + row.id * 4u + 2, address.segment);
        }
    }
    // As the host finds it after relocation: the load segment added, like the table's words.
    memory.hostWriteWord(imageStart + DATA_SEGMENT_WORD_OFFSET, image.dataSegment);
    return image;
}

}  // namespace sim
