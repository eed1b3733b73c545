// The HostServices table, dispatch with logging and failure injection, the end-of-session
// report.
#include "sim/host_model.h"

#include "host/host_services.h"
#include "sim/host_words.h"

namespace sim {

// A function-local static, so the rows are built once and stay at fixed addresses; install()
// relies on that when its gates keep pointers to them. The last column is what dispatch() returns
// for an injected failure, and it depends on how the service signals one: 1 as a nonzero status,
// 0xFFFF as a negative 16-bit device handle, 0 as null.
const std::vector<HostModel::ServiceRow>& HostModel::serviceRows() {
    static const std::vector<ServiceRow> rows = {
        {HOST_ALLOC_OBJECT, "HostAllocObject", 3, &HostModel::allocObject, 0},
        {HOST_FREE_OBJECT, "HostFreeObject", 3, &HostModel::freeObject, 0},
        {HOST_ALLOC_MEM, "HostAllocMem", 2, &HostModel::allocMem, 0},
        {HOST_FREE_MEM, "HostFreeMem", 4, &HostModel::freeMem, 0},
        {HOST_BIND_SLOT, "HostBindSlot", 3, &HostModel::bindSlot, 0},
        {HOST_SLOT_ADDRESS, "HostSlotAddress", 1, &HostModel::slotAddressService, 0},
        {HOST_RESOLVE_FILE, "HostResolveFile", 4, &HostModel::resolveFile, 1},
        {HOST_READ_FILE, "HostReadFile", 7, &HostModel::readFile, 1},
        {HOST_CLOSE_FILE, "HostCloseFile", 2, &HostModel::closeFile, 0},
        {HOST_OPEN_DEVICE, "HostOpenDevice", 4, &HostModel::openDevice, 0xFFFF},
        {HOST_BEGIN_GRAPHIC, "HostBeginGraphic", 2, &HostModel::beginGraphic, 0},
        {HOST_RENDER_GRAPHIC, "HostRenderGraphic", 3, &HostModel::renderGraphic,
         HOST_FAILED_RESULT},
        {HOST_CLOSE_DEVICE, "HostCloseDevice", 1, &HostModel::closeDevice, 0},
        {HOST_GFX_64, "HostGfx64", 3, &HostModel::gfx64, HOST_FAILED_RESULT},
        {HOST_GFX_68, "HostGfx68", 6, &HostModel::gfx68, HOST_FAILED_RESULT},
        {HOST_GFX_6C, "HostGfx6C", 9, &HostModel::gfx6C, HOST_FAILED_RESULT},
        {HOST_MAP_SEGMENT, "HostMapSegment", 4, &HostModel::mapSegment, 0},
        {HOST_OPEN_FILE, "HostOpenFile", 4, &HostModel::openFile, 0},
        {HOST_UNMAP_SEGMENT, "HostUnmapSegment", 1, &HostModel::unmapSegment, 0},
    };
    return rows;
}

const char* HostModel::serviceName(uint16_t offset) {
    for (const ServiceRow& row : serviceRows())
        if (row.offset == offset) return row.name;
    return nullptr;
}

HostModel::HostModel(AddressSpace& memory, FarGates& gates, FaultLog& faults)
    : memory_(memory), gates_(gates), faults_(faults) {}

HostModel::~HostModel() = default;

void HostModel::install() {
    const uint32_t table = linearAddress(servicesTable());
    memory_.lend(table, HOST_SERVICES_BYTES, RegionOwner::HOST_TABLE, "HostServices",
                 RegionAccess::READ_ONLY);
    // The whole table is zeroed before the rows are written, so an offset without a row holds a
    // null far pointer. Clearing afterwards would wipe the pointers.
    for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 2)
        memory_.hostWriteWord(table + offset, 0);
    for (const ServiceRow& row : serviceRows()) {
        // Each service's code at its own address; the table holds its far pointer.
        const FarPtr code{uint16_t(0x0100 + row.offset * 4), HOST_GATE_SEGMENT};
        // Offset word first, segment word two bytes above it. A row at offset 8 gets code address
        // F000:0120 (0x0100 + 8 * 4), stored as 0x0120 at table + 8 and 0xF000 at table + 10.
        memory_.hostWriteWord(table + row.offset, code.offset);
        memory_.hostWriteWord(table + row.offset + 2, code.segment);
        // The gate outlives this loop, so it captures a pointer into the static rows. It also
        // captures this, so the model must still exist whenever a gate is called.
        const ServiceRow* bound = &row;
        gates_.bind(code, row.name, row.wordCount, [this, bound](std::span<const uint16_t> words) {
            return dispatch(*bound, words);
        });
    }
}

bool HostModel::givesBack(uint16_t offset) {
    return offset == HOST_FREE_OBJECT || offset == HOST_FREE_MEM || offset == HOST_CLOSE_FILE ||
           offset == HOST_CLOSE_DEVICE || offset == HOST_UNMAP_SEGMENT;
}

// Has side effects: it uses up the one-shot and counted failures, so dispatch() calls it once per
// service call, after raising serviceCalls. All three sources are consulted even when an earlier
// one already says fail, which keeps the countdowns right.
bool HostModel::failsNow(uint16_t offset) {
    bool fails = failing_.count(offset) != 0;
    if (failAtCall_ != 0 && serviceCalls == failAtCall_) {
        failAtCall_ = 0;
        fails = true;
    }
    // With n = 2 the first call takes callsLeft from 2 to 1 and the second to 0, which fails it.
    // An entry at 0 stays in the list but no longer acts. Entries for the same service count down
    // side by side, so 1 and 3 fail its first and third calls.
    for (ServiceFailure& failure : serviceFailures_)
        if (failure.offset == offset && failure.callsLeft != 0) fails |= --failure.callsLeft == 0;
    return fails;
}

uint32_t HostModel::dispatch(const ServiceRow& row, std::span<const uint16_t> words) {
    ++serviceCalls;
    const bool fail = failsNow(row.offset);
    // Logged before the service runs, so calls made from inside it come later in the log; the
    // result is filled in afterwards.
    log.push_back(HostServiceCall{row.offset, row.name, {words.begin(), words.end()}, fail});
    if (fail) noteFailure(row.offset, words);
    // A give-back has no result the driver could act on: failing it still takes the thing
    // back, so the report keeps to what the driver did.
    const size_t at = log.size() - 1;  // a renderer service may log calls of its own
    // For an injected failure of any other service the method is not run at all, so it changes
    // nothing in the model.
    const uint32_t result =
        fail && !givesBack(row.offset) ? row.failureResult : (this->*row.service)(words);
    // Looked up by index again, because a nested call may have made the log reallocate.
    log[at].result = result;
    return result;
}

// What a failure the driver cannot see leaves behind, so that its consequences are not held
// against the driver.
void HostModel::noteFailure(uint16_t offset, std::span<const uint16_t> words) {
    // words[2] is the slot and words[0..1] the handle. slotAddressService() looks the slot up here
    // before blaming the driver, and a later successful bind() removes the entry.
    if (offset == HOST_BIND_SLOT) bindsFailed_[words[2]] = doubleWordAt(words, 0);
    if (offset == HOST_MAP_SEGMENT) mapFailed_ = true;
    if (offset == HOST_SLOT_ADDRESS) {
        // An empty slot yields handle 0, which no object has, so nothing is marked then.
        if (HostObject* bound = findObject(slotHandle(words[0]))) bound->addressWithheld = true;
    }
}

void HostModel::failService(uint16_t offset, bool fail) {
    if (fail)
        failing_.insert(offset);
    else
        failing_.erase(offset);
}

// Stored as an absolute count: after 10 calls, n = 1 gives 11, the value serviceCalls has while
// the next call is dispatched. A new request replaces a pending one, and 0 cancels it.
void HostModel::failCallNumber(uint64_t n) { failAtCall_ = n == 0 ? 0 : serviceCalls + n; }

void HostModel::failServiceCall(uint16_t offset, uint64_t n) {
    if (n != 0) serviceFailures_.push_back(ServiceFailure{offset, n});
}

// Only failures still to come are dropped. What noteFailure() recorded about past ones stays,
// since report() and the slot lookup still need it.
void HostModel::clearFailures() {
    serviceFailures_.clear();
    failing_.clear();
    failAtCall_ = 0;
}

std::vector<std::string> HostModel::loggedNames() const {
    std::vector<std::string> names;
    for (const HostServiceCall& call : log) names.push_back(call.name);
    return names;
}

// Counts calls that were made to fail as well.
size_t HostModel::callCount(uint16_t offset) const {
    size_t count = 0;
    for (const HostServiceCall& call : log) count += call.offset == offset;
    return count;
}

void HostModel::problem(const std::string& line) { problems_.push_back(line); }

// Problems noted during the run come first, in the order they happened, then whatever is still
// outstanding now. Nothing is changed, so it can be asked for repeatedly.
std::vector<std::string> HostModel::report() const {
    std::vector<std::string> lines = problems_;
    for (const auto& [handle, object] : objects_) {
        // Objects from HostAllocObject are always held against the driver, because it chose their
        // size. A host-made one is excused only if its address was withheld at least once and
        // never given.
        const bool couldGiveBack =
            !object.sizeInObject || object.addressGiven || !object.addressWithheld;
        if (!object.freed && object.handover == Handover::DRIVER_GIVES_BACK && couldGiveBack)
            lines.push_back("object " + hexText(object.handle) + " (kind " + hexText(object.kind) +
                            ", size " + hexText(object.size) + ") not given back");
    }
    for (const HostBlock& block : blocks_) {
        if (!block.freed)
            lines.push_back("block at " + hexText(block.linear) + " (size " + hexText(block.size) +
                            ") not given back");
    }
    for (const auto& [file, open] : files_)
        lines.push_back("file " + hexText(file) + " not closed");
    if (windowMapped) lines.push_back("video window mapped and not unmapped");
    if (deviceOpen)
        lines.push_back("renderer device " + std::to_string(deviceHandle) + " not closed");
    return lines;
}

// ---- Memory the driver hands over ----------------------------------------------------------

std::string HostModel::readDriverString(FarPtr at, uint16_t limit, const char* service) {
    std::string text;
    // Ends at a zero byte, at limit, or in strict mode at the first byte the driver could not read
    // itself; the text gathered so far is returned in each case.
    for (uint16_t i = 0; i < limit; ++i) {
        const uint32_t linear = linearAddress(farAdd(at, i));
        if (memory_.strict() && !memory_.readableByDriver(linear)) {
            faults_.record(std::string(service) + " reads " + farPtrText(farAdd(at, i)) + ": " +
                           memory_.describe(linear));
            break;
        }
        const uint8_t byte = memory_.hostRead(linear);
        if (byte == 0) break;
        text.push_back(char(byte));
    }
    return text;
}

void HostModel::writeDriverBytes(FarPtr at, const std::vector<uint8_t>& bytes,
                                 const char* service) {
    // Checked byte by byte, so the bytes before a refused one stay written and only one fault is
    // recorded per call.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const FarPtr to = farAdd(at, uint16_t(i));
        const uint32_t linear = linearAddress(to);
        if (memory_.strict() && !memory_.writableByDriver(linear)) {
            faults_.record(std::string(service) + " writes " + farPtrText(to) + ": " +
                           memory_.describe(linear));
            return;
        }
        memory_.hostWrite(linear, bytes[i]);
    }
}

void HostModel::writeDriverWord(FarPtr at, uint16_t value, const char* service) {
    // Low byte first: 0x1234 is written as 0x34, then 0x12.
    writeDriverBytes(at, {uint8_t(value), uint8_t(value >> 8)}, service);
}

}  // namespace sim
