// The bench's real-mode address space: 1 MB (and the 64 KB above it that seg:off reaches) of
// plain memory, the VGA window routed to the adapter model, and the regions that lend memory
// to the driver. In strict mode a driver access to memory that no region lends it (a gap
// between host allocations, a freed block, the host's private data) is recorded as a fault.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hw/native/address_space_kinds.h"
#include "sim/vga_model.h"

namespace sim {

// Faults of the driver seen by the bench: bad memory accesses, bad far calls, broken host
// bookkeeping. Keeps the first lines and counts the rest, so a runaway loop stays cheap.
class FaultLog {
   public:
    static constexpr size_t FAULT_LINES_KEPT = 64;
    void record(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }
    uint64_t count() const { return count_; }
    void clear();

   private:
    std::vector<std::string> lines_;
    uint64_t count_ = 0;
};

enum class RegionOwner : uint8_t {
    HOST_BLOCK,    // memory obtained through HostAllocMem
    HOST_OBJECT,   // a host object bound to a slot
    TEST_BLOCK,    // memory a test or tool hands to the driver directly
    DRIVER_IMAGE,  // entry table and code of the loaded driver
    DRIVER_DATA,   // the driver's data segment, backed by the core's DriverState
    HOST_TABLE,    // the HostServices table
    HOST_PRIVATE,  // host memory the driver is never given
};
const char* regionOwnerName(RegionOwner owner);

enum class RegionAccess : uint8_t { READ_WRITE, READ_ONLY };

struct Region {
    uint32_t start = 0;
    uint32_t size = 0;
    RegionOwner owner = RegionOwner::HOST_PRIVATE;
    std::string label;
};

class AddressSpace {
   public:
    static constexpr uint32_t MEMORY_BYTES = 0x100000;
    static constexpr uint32_t ADDRESS_LIMIT = 0x10FFF0;  // FFFF:FFFF + 1
    static constexpr uint32_t WINDOW_START = 0xA0000;
    static constexpr uint32_t WINDOW_END = 0xC0000;
    // Host allocations come from here, paragraph-aligned, with an unlent gap after each.
    static constexpr uint32_t ARENA_START = 0x10000;
    static constexpr uint32_t ARENA_END = WINDOW_START;
    static constexpr uint32_t GUARD_BYTES = 0x40;

    AddressSpace(VgaModel& vga, FaultLog& faults);
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    void setStrict(bool strict) { strict_ = strict; }
    bool strict() const { return strict_; }

    // Accesses made by the driver (through hw::): checked in strict mode.
    uint8_t driverRead(uint32_t linear) {
        if (linear < ADDRESS_LIMIT) {
            switch (kind_[linear]) {
                case KIND_RAM:
                case KIND_READ_ONLY:
                    return ram_[linear];
                case KIND_VIDEO:
                    return vga_.memoryRead(linear);
                case KIND_DATA:
                    return data_[linear - dataStart_];
                default:
                    break;
            }
        }
        return unlentRead(linear);
    }
    void driverWrite(uint32_t linear, uint8_t value) {
        if (linear < ADDRESS_LIMIT) {
            switch (kind_[linear]) {
                case KIND_RAM:
                    ram_[linear] = value;
                    return;
                case KIND_VIDEO:
                    vga_.memoryWrite(linear, value);
                    return;
                case KIND_DATA:
                    data_[linear - dataStart_] = value;
                    return;
                default:
                    break;
            }
        }
        unlentWrite(linear, value);
    }

    // Accesses made by the host model, tests and tools: the host reaches all its memory.
    // The window still goes through the adapter, the driver's data through DriverState.
    uint8_t hostRead(uint32_t linear);
    void hostWrite(uint32_t linear, uint8_t value);
    std::vector<uint8_t> hostReadBytes(uint32_t linear, uint32_t count);
    void hostWriteBytes(uint32_t linear, const std::vector<uint8_t>& bytes);
    uint16_t hostReadWord(uint32_t linear);
    void hostWriteWord(uint32_t linear, uint16_t value);

    static bool inWindow(uint32_t linear) { return linear >= WINDOW_START && linear < WINDOW_END; }
    // Whether the driver may read or write the byte (what strict mode would let pass).
    bool readableByDriver(uint32_t linear) const {
        return linear < ADDRESS_LIMIT && kind_[linear] != KIND_UNLENT;
    }
    bool writableByDriver(uint32_t linear) const {
        return readableByDriver(linear) && kind_[linear] != KIND_READ_ONLY;
    }

    // Plain memory, for the BIOS data area.
    uint8_t* ram() { return ram_.data(); }

    // For the native backend's held segments, which resolve a run once and then reach its
    // bytes through ram() directly: the run of bytes around linear, within [low, high), of
    // linear's own kind, that a driver read (Access::READ: lent read-write or read-only) or
    // write (Access::WRITE: lent read-write) reaches as plain memory, with nothing checked or
    // counted. False when linear itself is not such a byte.
    enum class Access : uint8_t { READ, WRITE };
    bool plainRun(uint32_t linear, uint32_t low, uint32_t high, Access access, uint32_t& start,
                  uint32_t& end) const;
    // The kind of every address below ADDRESS_LIMIT (MemoryKind), for the native backend's
    // inline plain accesses, which reach ram() themselves where a byte is plain lent memory.
    const uint8_t* kinds() const { return kind_.data(); }

    // Called whenever a range is lent or taken back, so that such a run is forgotten before
    // the driver's next access (nullptr: nobody to tell).
    using LayoutObserver = void (*)();
    void observeLayout(LayoutObserver observer) { layoutObserver_ = observer; }

    // Lends a fixed range to the driver. Ranges inside the window are refused.
    void lend(uint32_t start, uint32_t size, RegionOwner owner, const std::string& label,
              RegionAccess access = RegionAccess::READ_WRITE);
    // Lends a range whose bytes are those of a native object (the driver's data segment).
    void lendBacked(uint32_t start, uint8_t* bytes, uint32_t size, const std::string& label);
    // Takes back a range lent with lend(); the driver faults on it from now on.
    void withdraw(uint32_t start);

    // Host memory from the arena: a paragraph-aligned linear address, 0 when full.
    uint32_t allocate(uint32_t size, RegionOwner owner, const std::string& label);
    void release(uint32_t start);

    const Region* liveRegionAt(uint32_t linear) const;
    // Where an address lies: the region it is in, a freed one, or the nearest live ones.
    std::string describe(uint32_t linear) const;
    size_t liveRegionCount() const { return live_.size(); }

   private:
    using Kind = MemoryKind;
    static constexpr size_t FREED_REGIONS_KEPT = 256;

    uint8_t unlentRead(uint32_t linear);
    void unlentWrite(uint32_t linear, uint8_t value);
    void recordFault(uint32_t linear, const char* access);
    void setKind(uint32_t start, uint32_t size, Kind kind);
    uint32_t firstFitFrom(uint32_t from, uint32_t span) const;
    uint32_t findArenaSpace(uint32_t span) const;

    VgaModel& vga_;
    FaultLog& faults_;
    bool strict_ = true;
    std::vector<uint8_t> ram_;
    std::vector<uint8_t> kind_;
    LayoutObserver layoutObserver_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t dataStart_ = 0;
    std::map<uint32_t, Region> live_;         // by start
    std::map<uint32_t, uint32_t> arenaUsed_;  // start -> size with guard
    uint32_t arenaCursor_ = ARENA_START;
    std::deque<Region> freed_;
};

}  // namespace sim
