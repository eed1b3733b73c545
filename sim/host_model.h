// The host application as the driver sees it: the HostServices table in memory with a far
// gate at each service, objects bound to slots, memory blocks, files rooted at one folder,
// the video window mapping and the renderer services. Every call is logged; any service can
// be made to fail; at the end of a session report() lists what the driver did not give
// back exactly once with the size it obtained.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "hw/far_ptr.h"
#include "sim/address_space.h"
#include "sim/far_gates.h"

namespace sim {

constexpr uint16_t HOST_TABLE_SEGMENT = 0x0100;
constexpr uint16_t HOST_GATE_SEGMENT = 0xF000;  // the services' code, in the ROM area
constexpr int16_t HOST_DEFAULT_DEVICE_HANDLE = 5;
constexpr uint16_t HOST_KIND_RESOURCE = 0x21;  // kinds of the objects the host makes itself
constexpr uint16_t HOST_KIND_GRAPHIC = 0x31;
constexpr uint16_t HOST_PATH_BYTES = 174;
// The folder name files given by addFile are found under when no folder was set.
constexpr const char* HOST_ADDED_FILES_ROOT = "(shipped fonts)";
constexpr uint32_t HOST_FAILED_RESULT = 0xFFFFFFFF;  // what a failing renderer service returns

// Whether the driver is expected to give an object made by the host back (the resource).
enum class Handover { DRIVER_GIVES_BACK, HOST_KEEPS };

// How objects behave at a renderer service: MOVE_OBJECTS relocates every object, so an
// address the driver kept from before is stale (the host's objects may move at any time).
enum class ObjectMotion { MOVE_OBJECTS, STAY };

struct HostServiceCall {
    uint16_t offset = 0;
    std::string name;
    std::vector<uint16_t> words;  // in push order
    bool failed = false;          // failure injected
    uint32_t result = 0;          // what the service returned (DX:AX)
};

struct HostObject {
    uint32_t handle = 0;
    uint16_t kind = 0;
    uint16_t size = 0;
    uint32_t linear = 0;
    Handover handover = Handover::DRIVER_GIVES_BACK;
    bool freed = false;
    // Made by the host: the driver learns its size only from its first word, so it cannot
    // give back an object whose address the host withheld on request and never gave.
    bool sizeInObject = false;
    bool addressGiven = false;
    bool addressWithheld = false;
};

struct HostBlock {
    uint32_t linear = 0;
    uint32_t size = 0;
    bool freed = false;
};

class HostModel {
   public:
    // The renderer behind HostRenderGraphic; by default it returns renderResult.
    using Renderer = std::function<uint16_t(HostModel& host, int16_t device, FarPtr params)>;

    HostModel(AddressSpace& memory, FarGates& gates, FaultLog& faults);
    HostModel(const HostModel&) = delete;
    HostModel& operator=(const HostModel&) = delete;

    // Writes the table (a far pointer per service offset, zero elsewhere) and binds the gates.
    void install();
    FarPtr servicesTable() const { return FarPtr{0, HOST_TABLE_SEGMENT}; }
    static const char* serviceName(uint16_t offset);  // "HostAllocMem", or null
    AddressSpace& memory() { return memory_; }
    FarGates& gates() { return gates_; }

    // ---- Failure injection ---------------------------------------------------------------
    // A failing service does nothing and returns its failure value (0, null, nonzero status,
    // negative handle, or HOST_FAILED_RESULT for the renderer services). The give-backs
    // (free, close, unmap) are logged as failed but still take back what they are given.
    void failService(uint16_t offset, bool fail = true);
    // Fails the service call number n counted from now, of any service (1 = the next one).
    void failCallNumber(uint64_t n);
    // Fails the nth call of one service counted from now (1 = its next call).
    void failServiceCall(uint16_t offset, uint64_t n);
    void clearFailures();

    // ---- Log -----------------------------------------------------------------------------
    std::vector<HostServiceCall> log;
    std::vector<std::string> loggedNames() const;
    size_t callCount(uint16_t offset) const;
    uint64_t serviceCalls = 0;

    // ---- Objects and memory --------------------------------------------------------------
    // An object made by the host from bytes; with DRIVER_GIVES_BACK its size must come back
    // with it (the resource: its first word is its size).
    uint32_t createObject(uint16_t kind, const std::vector<uint8_t>& bytes, Handover handover);
    uint32_t createResource(const std::vector<uint8_t>& bytes);
    uint32_t createGraphic(const std::vector<uint8_t>& bytes);
    // The host lets go of an object it keeps (a graphic, after the call it was made for).
    void dropObject(uint32_t handle);
    const HostObject* object(uint32_t handle) const;
    FarPtr objectAddress(uint32_t handle) const;  // where it is now; null if unknown
    std::vector<uint8_t> objectBytes(uint32_t handle) const;
    FarPtr slotAddress(uint16_t slot) const;
    uint32_t slotHandle(uint16_t slot) const;  // 0 when unbound
    // Objects the driver obtained (kind and size as asked), in order.
    std::vector<uint32_t> objectHandles() const;
    const std::vector<HostBlock>& blocks() const { return blocks_; }
    ObjectMotion objectMotion = ObjectMotion::MOVE_OBJECTS;
    void moveObjects();

    // ---- Files ---------------------------------------------------------------------------
    // Files are found in one folder. addFile gives the host a file of its own in that folder
    // (HOST_ADDED_FILES_ROOT when none was set), held in memory and found before the disk's.
    void setFileRoot(const std::string& folder);
    const std::string& fileRoot() const { return fileRoot_; }
    void addFile(const std::string& name, const std::vector<uint8_t>& bytes);
    bool hasAddedFile(const std::string& path) const;  // path as resolved
    uint16_t shortReadLimit = 0xFFFF;  // HostReadFile delivers at most this many bytes a call
    bool shortReadSucceeds = false;    // a host that answers 0 for a short read too
    size_t openFileCount() const { return files_.size(); }
    // What the host noticed that is not the driver's fault: a file closed with bytes the
    // driver did not read (a font file that is not glyphCount x glyphHeight bytes).
    const std::vector<std::string>& warnings() const { return warnings_; }

    // ---- Video window --------------------------------------------------------------------
    uint16_t mappedSegment = 0;  // when nonzero, HostMapSegment writes it into the word
    bool windowMapped = false;

    // ---- Renderer device -----------------------------------------------------------------
    int16_t deviceHandle = HOST_DEFAULT_DEVICE_HANDLE;  // what HostOpenDevice returns
    uint32_t openedDeviceObject = 0;
    bool deviceOpen = false;
    Renderer renderer;
    uint16_t renderResult = 0;
    uint32_t gfx64Result = 0;
    uint32_t gfx68Result = 0;
    uint32_t gfx6CResult = 0;

    // ---- End of session ------------------------------------------------------------------
    // One line per object or block not given back, given back twice or with another size,
    // per file left open, for a window left mapped and a device left open.
    std::vector<std::string> report() const;

    ~HostModel();

   private:
    using Service = uint32_t (HostModel::*)(std::span<const uint16_t> words);
    struct ServiceRow {
        uint16_t offset;
        const char* name;
        uint16_t wordCount;
        Service service;
        uint32_t failureResult;
    };
    static const std::vector<ServiceRow>& serviceRows();
    uint32_t dispatch(const ServiceRow& row, std::span<const uint16_t> words);
    void noteFailure(uint16_t offset, std::span<const uint16_t> words);
    bool failsNow(uint16_t offset);
    static bool givesBack(uint16_t offset);

    uint32_t allocObject(std::span<const uint16_t> words);
    uint32_t freeObject(std::span<const uint16_t> words);
    uint32_t allocMem(std::span<const uint16_t> words);
    uint32_t freeMem(std::span<const uint16_t> words);
    uint32_t bindSlot(std::span<const uint16_t> words);
    uint32_t slotAddressService(std::span<const uint16_t> words);
    uint32_t resolveFile(std::span<const uint16_t> words);
    uint32_t openFile(std::span<const uint16_t> words);
    uint32_t readFile(std::span<const uint16_t> words);
    uint32_t closeFile(std::span<const uint16_t> words);
    uint32_t mapSegment(std::span<const uint16_t> words);
    uint32_t unmapSegment(std::span<const uint16_t> words);
    uint32_t openDevice(std::span<const uint16_t> words);
    uint32_t beginGraphic(std::span<const uint16_t> words);
    uint32_t renderGraphic(std::span<const uint16_t> words);
    uint32_t closeDevice(std::span<const uint16_t> words);
    uint32_t gfx64(std::span<const uint16_t> words);
    uint32_t gfx68(std::span<const uint16_t> words);
    uint32_t gfx6C(std::span<const uint16_t> words);

    // Reading and writing memory the driver handed over: a range it was not lent is a fault.
    std::string readDriverString(FarPtr at, uint16_t limit, const char* service);
    void writeDriverBytes(FarPtr at, const std::vector<uint8_t>& bytes, const char* service);
    void writeDriverWord(FarPtr at, uint16_t value, const char* service);
    void checkDevice(int16_t device, const char* service);
    uint32_t placeObject(uint16_t size, const std::string& label);
    uint32_t newObject(uint16_t kind, const std::vector<uint8_t>& bytes, Handover handover);
    HostObject* findObject(uint32_t handle);
    void bind(uint16_t slot, uint32_t handle);
    void forget(HostObject& object);
    void giveBack(uint32_t linear, uint32_t size);  // cleared, then back to the arena  // freed:
                                                    // its memory back, its slots unbound
    void problem(const std::string& line);

    AddressSpace& memory_;
    FarGates& gates_;
    FaultLog& faults_;
    std::set<uint16_t> failing_;
    uint64_t failAtCall_ = 0;  // serviceCalls value whose call fails; 0 = none
    struct ServiceFailure {
        uint16_t offset;
        uint64_t callsLeft;  // calls of the service still to come before the one that fails
    };
    std::vector<ServiceFailure> serviceFailures_;
    std::map<uint32_t, HostObject> objects_;  // by handle, freed ones kept to catch a second free
    std::set<uint32_t> liveObjects_;          // the ones a move relocates, in handle order
    uint32_t nextHandle_ = 0x00770001;
    std::map<uint16_t, uint32_t> slots_;
    // Slots whose last bind the host failed on request, with the handle it was for: the
    // driver, which cannot see that result, may ask for their address and is told null
    // without blame.
    std::map<uint16_t, uint32_t> bindsFailed_;
    bool mapFailed_ = false;  // likewise for the unmap after a map failed on request
    std::vector<HostBlock> blocks_;
    std::vector<std::string> problems_;  // double or mismatched returns, as they happen
    struct OpenFile {
        std::string name;
        uint64_t size = 0;
        const std::vector<uint8_t>* bytes = nullptr;  // an added file; else read from disk
        std::ifstream disk;
        size_t position = 0;
    };
    std::vector<std::string> warnings_;
    std::map<uint32_t, OpenFile> files_;
    uint32_t nextFile_ = 0x00F10001;
    std::string fileRoot_;
    std::map<std::string, std::vector<uint8_t>> addedFiles_;
};

}  // namespace sim
