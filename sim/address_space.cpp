/*
 * Gives each address below ADDRESS_LIMIT one kind byte, and that byte decides whether an access
 * reaches plain RAM, the adapter model or the driver's own data. Lending and withdrawing rewrite
 * those kinds and keep matching Region records, which serve only to put names in fault text. Arena
 * allocation finds a gap, lends it like any fixed range and zeroes it; release undoes both the
 * reservation and the loan. Host accesses pass without a fault, while driver accesses that their
 * inline fast path cannot serve end in unlentRead or unlentWrite, which report to the FaultLog.
 */
#include "sim/address_space.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace sim {

// The count goes on rising after the kept lines are full, so count() can exceed lines().size().
void FaultLog::record(const std::string& line) {
    ++count_;
    if (lines_.size() < FAULT_LINES_KEPT) lines_.push_back(line);
}

void FaultLog::clear() {
    lines_.clear();
    count_ = 0;
}

const char* regionOwnerName(RegionOwner owner) {
    switch (owner) {
        case RegionOwner::HOST_BLOCK:
            return "host block";
        case RegionOwner::HOST_OBJECT:
            return "host object";
        case RegionOwner::TEST_BLOCK:
            return "test block";
        case RegionOwner::DRIVER_IMAGE:
            return "driver image";
        case RegionOwner::DRIVER_DATA:
            return "driver data";
        case RegionOwner::HOST_TABLE:
            return "host table";
        case RegionOwner::HOST_PRIVATE:
            return "host private";
    }
    return "?";
}

namespace {

// The digit count is a minimum: with 5, 0x12 gives "00012", while 0x10FFF0 still prints all six
// digits.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
    return text;
}

std::string regionName(const Region& region) {
    return std::string(regionOwnerName(region.owner)) + " '" + region.label + "' " +
           hex(region.start, 5) + "+" + hex(region.size, 1);
}

}  // namespace

// Everything starts unlent except the window, which stays KIND_VIDEO because lend() refuses ranges
// that touch it.
AddressSpace::AddressSpace(VgaModel& vga, FaultLog& faults)
    : vga_(vga), faults_(faults), ram_(ADDRESS_LIMIT, 0), kind_(ADDRESS_LIMIT, KIND_UNLENT) {
    setKind(WINDOW_START, WINDOW_END - WINDOW_START, KIND_VIDEO);
}

uint8_t AddressSpace::hostRead(uint32_t linear) {
    if (linear >= ADDRESS_LIMIT) return 0xFF;
    if (kind_[linear] == KIND_VIDEO) return vga_.memoryRead(linear);
    if (kind_[linear] == KIND_DATA) return data_[linear - dataStart_];
    return ram_[linear];
}

void AddressSpace::hostWrite(uint32_t linear, uint8_t value) {
    if (linear >= ADDRESS_LIMIT) return;
    if (kind_[linear] == KIND_VIDEO) return vga_.memoryWrite(linear, value);
    if (kind_[linear] == KIND_DATA) {
        data_[linear - dataStart_] = value;
        return;
    }
    ram_[linear] = value;
}

std::vector<uint8_t> AddressSpace::hostReadBytes(uint32_t linear, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = hostRead(linear + i);
    return bytes;
}

void AddressSpace::hostWriteBytes(uint32_t linear, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) hostWrite(uint32_t(linear + i), bytes[i]);
}

uint16_t AddressSpace::hostReadWord(uint32_t linear) {
    return uint16_t(hostRead(linear) | hostRead(linear + 1) << 8);
}

void AddressSpace::hostWriteWord(uint32_t linear, uint16_t value) {
    hostWrite(linear, uint8_t(value));
    hostWrite(linear + 1, uint8_t(value >> 8));
}

// Past ADDRESS_LIMIT there is no byte to give, so the fault is recorded even outside strict mode.
// Below it, the byte in RAM is returned whether or not a fault was recorded.
uint8_t AddressSpace::unlentRead(uint32_t linear) {
    if (linear >= ADDRESS_LIMIT) {
        recordFault(linear, "read");
        return 0xFF;
    }
    if (strict_) recordFault(linear, "read");
    return ram_[linear];
}

// A write to read-only memory is recorded in either mode and dropped. A write to unlent memory is
// recorded only in strict mode and is stored even then.
void AddressSpace::unlentWrite(uint32_t linear, uint8_t value) {
    if (linear >= ADDRESS_LIMIT) {
        recordFault(linear, "write");
        return;
    }
    const bool readOnly = kind_[linear] == KIND_READ_ONLY;
    if (strict_ || readOnly) recordFault(linear, readOnly ? "write to read-only" : "write");
    if (!readOnly) ram_[linear] = value;
}

void AddressSpace::recordFault(uint32_t linear, const char* access) {
    faults_.record(std::string("driver ") + access + " at " + hex(linear, 5) + ": " +
                   describe(linear));
}

// The observer runs before any kind changes, so a cached run is dropped while the old layout still
// holds. Ranges are clipped at ADDRESS_LIMIT.
void AddressSpace::setKind(uint32_t start, uint32_t size, Kind kind) {
    if (layoutObserver_ != nullptr) layoutObserver_();
    for (uint32_t i = start; i < start + size && i < ADDRESS_LIMIT; ++i) kind_[i] = kind;
}

// Grows the run outwards from linear one byte at a time; start is inclusive, end exclusive, and
// both are left untouched on false.
bool AddressSpace::plainRun(uint32_t linear, uint32_t low, uint32_t high, Access access,
                            uint32_t& start, uint32_t& end) const {
    high = std::min(high, ADDRESS_LIMIT);
    if (linear < low || linear >= high) return false;
    const uint8_t kind = kind_[linear];
    if (kind != KIND_RAM && (access == Access::WRITE || kind != KIND_READ_ONLY)) return false;
    // Neighbours must match linear's kind exactly, so a read run stops where read-write memory
    // meets read-only memory, though both can be read.
    const auto plain = [this, kind](uint32_t at) { return kind_[at] == kind; };
    start = linear;
    while (start > low && plain(start - 1)) --start;
    end = linear + 1;
    while (end < high && plain(end)) ++end;
    return true;
}

void AddressSpace::lend(uint32_t start, uint32_t size, RegionOwner owner, const std::string& label,
                        RegionAccess access) {
    // A range ending exactly at WINDOW_START passes; one byte more and nothing is lent, with no
    // report to the caller.
    if (start < WINDOW_END && start + size > WINDOW_START) return;
    live_[start] = Region{start, size, owner, label};
    setKind(start, size, access == RegionAccess::READ_ONLY ? KIND_READ_ONLY : KIND_RAM);
}

// The bytes are not copied, so they must outlive the loan. There is one data_ and dataStart_ pair,
// so only one backed range can be in use at a time.
void AddressSpace::lendBacked(uint32_t start, uint8_t* bytes, uint32_t size,
                              const std::string& label) {
    live_[start] = Region{start, size, RegionOwner::DRIVER_DATA, label};
    data_ = bytes;
    dataStart_ = start;
    setKind(start, size, KIND_DATA);
}

// An unknown start is ignored. The bytes stay in RAM, and the record moves to the front of freed_,
// so describe() finds the latest owner of a reused address first.
void AddressSpace::withdraw(uint32_t start) {
    const auto found = live_.find(start);
    if (found == live_.end()) return;
    setKind(start, found->second.size, KIND_UNLENT);
    freed_.push_front(found->second);
    if (freed_.size() > FREED_REGIONS_KEPT) freed_.pop_back();
    live_.erase(found);
}

uint32_t AddressSpace::firstFitFrom(uint32_t from, uint32_t span) const {
    uint32_t candidate = from;
    auto next = arenaUsed_.lower_bound(from);
    // A block that starts below from may still reach past it, so the search begins no earlier than
    // that block's end.
    if (next != arenaUsed_.begin()) {
        const auto previous = std::prev(next);
        candidate = std::max(candidate, previous->first + previous->second);
    }
    for (; next != arenaUsed_.end(); ++next) {
        if (candidate + span <= next->first) return candidate;
        candidate = std::max(candidate, next->first + next->second);
    }
    // Zero can mean "no room" because searches start at ARENA_START or above.
    return candidate + span <= ARENA_END ? candidate : 0;
}

// Next fit: allocation walks on through the arena before it reuses freed space, so a stale
// pointer to a freed or moved block keeps faulting for a long while.
uint32_t AddressSpace::findArenaSpace(uint32_t span) const {
    const uint32_t start = firstFitFrom(arenaCursor_, span);
    return start != 0 ? start : firstFitFrom(ARENA_START, span);
}

uint32_t AddressSpace::allocate(uint32_t size, RegionOwner owner, const std::string& label) {
    // Size 0x21 rounds up to 0x30 and takes 0x70 with the guard, which keeps every start on a
    // 16-byte boundary.
    const uint32_t span = ((size + 15) & ~15u) + GUARD_BYTES;
    const uint32_t start = findArenaSpace(span);
    if (start == 0) return 0;
    arenaUsed_[start] = span;
    arenaCursor_ = start + span;
    // Only the requested size is lent, so the rounding bytes and the guard stay unlent and an
    // overrun of a single byte is caught in strict mode.
    lend(start, size, owner, label);
    for (uint32_t i = 0; i < size; ++i) ram_[start + i] = 0;
    return start;
}

void AddressSpace::release(uint32_t start) {
    arenaUsed_.erase(start);
    withdraw(start);
}

// Steps back from the first region starting after linear to the last one starting at or before it,
// which is the only candidate as long as live regions do not overlap.
const Region* AddressSpace::liveRegionAt(uint32_t linear) const {
    auto found = live_.upper_bound(linear);
    if (found == live_.begin()) return nullptr;
    --found;
    const Region& region = found->second;
    return linear < region.start + region.size ? &region : nullptr;
}

// Live regions are tried before freed ones, since an address may have been lent again after its
// old region was withdrawn.
std::string AddressSpace::describe(uint32_t linear) const {
    if (const Region* region = liveRegionAt(linear))
        return "inside " + regionName(*region) + " at +" + hex(linear - region->start, 1);
    for (const Region& region : freed_) {
        if (linear >= region.start && linear < region.start + region.size)
            return "inside freed " + regionName(region) + " at +" + hex(linear - region.start, 1);
    }
    std::string text = "lent to nobody";
    auto above = live_.upper_bound(linear);
    if (above != live_.begin()) {
        const Region& below = std::prev(above)->second;
        // The first byte after a region counts as 1, in hex: for a region at 0x10000 of size 0x21,
        // address 0x10021 is 1 past the end.
        text += "; " + hex(linear - (below.start + below.size) + 1, 1) + " bytes past the end of " +
                regionName(below);
    }
    if (above != live_.end())
        text += "; " + hex(above->second.start - linear, 1) + " bytes before " +
                regionName(above->second);
    return text;
}

}  // namespace sim
