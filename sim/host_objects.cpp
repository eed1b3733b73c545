// Host objects bound to slots and memory blocks: the services that hand them out and take
// them back, and the moves that make a kept object address stale.
#include "sim/host_model.h"

#include "host/host_services.h"
#include "sim/host_words.h"

namespace sim {

uint32_t HostModel::placeObject(uint16_t size, const std::string& label) {
    // An empty object still needs an address of its own.
    return memory_.allocate(size == 0 ? 1 : size, RegionOwner::HOST_OBJECT, label);
}

// What was there is cleared: a copy left behind would hold what the driver wrote, far
// pointers into its own code among it, for a stray read to find.
void HostModel::giveBack(uint32_t linear, uint32_t size) {
    // Cleared while the region is still held; after the release it may belong to something else.
    memory_.hostWriteBytes(linear, std::vector<uint8_t>(size, 0));
    memory_.release(linear);
}

// Freed objects are found too, so callers must check freed themselves. The pointer stays valid
// when other objects are added, as map entries do not move.
HostObject* HostModel::findObject(uint32_t handle) {
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : &found->second;
}

const HostObject* HostModel::object(uint32_t handle) const {
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : &found->second;
}

// bytes may hold at most 0xFFFF bytes, since the object's size is kept in 16 bits.
uint32_t HostModel::newObject(uint16_t kind, const std::vector<uint8_t>& bytes, Handover handover) {
    const uint32_t handle = nextHandle_++;
    const uint32_t linear = placeObject(uint16_t(bytes.size()), "object " + hexText(handle));
    // The handle number is used up, but no object is recorded, so report() does not expect it
    // back.
    if (linear == 0) return 0;
    memory_.hostWriteBytes(linear, bytes);
    objects_[handle] = HostObject{handle, kind, uint16_t(bytes.size()), linear, handover, false};
    liveObjects_.insert(handle);
    return handle;
}

uint32_t HostModel::createObject(uint16_t kind, const std::vector<uint8_t>& bytes,
                                 Handover handover) {
    const uint32_t handle = newObject(kind, bytes, handover);
    // Set for host-made objects only; report() uses it to decide whether a withheld address
    // excuses the driver.
    if (handle != 0) objects_[handle].sizeInObject = true;
    // The driver sees only a null handle; the run must say why.
    if (handle == 0)
        problem("the host's memory is full: no room for an object of kind " + hexText(kind) +
                ", size " + hexText(uint16_t(bytes.size())) + " (" +
                std::to_string(liveObjects_.size()) + " objects live)");
    return handle;
}

// Does nothing for an unknown handle, a freed object or one the driver has to give back, so it
// cannot hide an object the driver still owes.
void HostModel::dropObject(uint32_t handle) {
    HostObject* found = findObject(handle);
    if (found == nullptr || found->freed || found->handover != Handover::HOST_KEEPS) return;
    forget(*found);
}

// The object must not be freed yet; both callers check that. Its entry stays in objects_ so that a
// second free is recognised, but it leaves liveObjects_ so that moveObjects() no longer touches
// its memory.
void HostModel::forget(HostObject& object) {
    object.freed = true;
    liveObjects_.erase(object.handle);
    giveBack(object.linear, object.size);
    // The same object may be bound to several slots, so all of them are searched. erase() returns
    // the next position, which keeps the loop valid.
    for (auto slot = slots_.begin(); slot != slots_.end();)
        slot = slot->second == object.handle ? slots_.erase(slot) : std::next(slot);
}

uint32_t HostModel::createResource(const std::vector<uint8_t>& bytes) {
    return createObject(HOST_KIND_RESOURCE, bytes, Handover::DRIVER_GIVES_BACK);
}

uint32_t HostModel::createGraphic(const std::vector<uint8_t>& bytes) {
    return createObject(HOST_KIND_GRAPHIC, bytes, Handover::HOST_KEEPS);
}

FarPtr HostModel::objectAddress(uint32_t handle) const {
    const HostObject* found = object(handle);
    if (found == nullptr || found->freed) return NULL_FAR_PTR;
    // Low four bits as offset, the rest as segment: linear 0x23458 becomes 2345:0008.
    return FarPtr{uint16_t(found->linear & 15), uint16_t(found->linear >> 4)};
}

std::vector<uint8_t> HostModel::objectBytes(uint32_t handle) const {
    const HostObject* found = object(handle);
    if (found == nullptr || found->freed) return {};
    return memory_.hostReadBytes(found->linear, found->size);
}

// Handles count up from 0x00770001, so 0 stands for no object, and slotAddress() turns an empty
// slot into a null pointer without a check of its own.
uint32_t HostModel::slotHandle(uint16_t slot) const {
    const auto found = slots_.find(slot);
    return found == slots_.end() ? 0 : found->second;
}

FarPtr HostModel::slotAddress(uint16_t slot) const { return objectAddress(slotHandle(slot)); }

// The map is ordered by handle and handles count up, so this is the order of creation. Freed
// objects and host-made ones are included.
std::vector<uint32_t> HostModel::objectHandles() const {
    std::vector<uint32_t> handles;
    for (const auto& [handle, object] : objects_) handles.push_back(handle);
    return handles;
}

// Only linear changes; handles and slots stay as they are, so a fresh slot lookup finds the new
// place. The new region is taken while the old one is still held, so the two cannot coincide.
void HostModel::moveObjects() {
    for (const uint32_t handle : liveObjects_) {
        HostObject& object = objects_[handle];
        const uint32_t moved = placeObject(object.size, "object " + hexText(object.handle));
        // Without room for a second copy the object stays where it is and its old address remains
        // good.
        if (moved == 0) continue;
        // Must come before giveBack(), which zeroes the old bytes.
        memory_.hostWriteBytes(moved, memory_.hostReadBytes(object.linear, object.size));
        giveBack(object.linear, object.size);
        object.linear = moved;
    }
}

// ---- Services --------------------------------------------------------------------------------

uint32_t HostModel::allocObject(std::span<const uint16_t> words) {
    const uint16_t kind = words[0], size = words[1], slot = words[2];
    // The driver receives its object filled with zeros. If there is no room, the slot keeps its
    // earlier binding.
    const uint32_t handle =
        newObject(kind, std::vector<uint8_t>(size, 0), Handover::DRIVER_GIVES_BACK);
    if (handle != 0) bind(slot, handle);
    return handle;
}

uint32_t HostModel::freeObject(std::span<const uint16_t> words) {
    const uint32_t handle = doubleWordAt(words, 0);
    const uint16_t size = words[2];
    HostObject* found = findObject(handle);
    if (found == nullptr) {
        problem("HostFreeObject of unknown handle " + hexText(handle));
    } else if (found->freed) {
        problem("object " + hexText(handle) + " given back twice");
    } else {
        // A wrong size or a kept object is noted, yet the object is still taken back with its
        // recorded size, so one mistake does not also show up as an object not given back.
        if (size != found->size)
            problem("object " + hexText(handle) + " given back with size " + hexText(size) +
                    ", obtained with " + hexText(found->size));
        if (found->handover == Handover::HOST_KEEPS)
            problem("object " + hexText(handle) + " given back, but the host keeps it");
        forget(*found);
    }
    return 0;
}

uint32_t HostModel::allocMem(std::span<const uint16_t> words) {
    const uint32_t size = doubleWordAt(words, 0);
    // A request for 0 bytes takes no memory, records no block and returns null.
    const uint32_t linear =
        size == 0 ? 0 : memory_.allocate(size, RegionOwner::HOST_BLOCK, "block " + hexText(size));
    if (linear == 0) return 0;
    blocks_.push_back(HostBlock{linear, size, false});
    // The offset is always 0, which needs linear to be a multiple of 16: 0x34560 becomes
    // 3456:0000.
    return farPtrToU32(FarPtr{0, uint16_t(linear >> 4)});
}

uint32_t HostModel::freeMem(std::span<const uint16_t> words) {
    const FarPtr block = farPtrAt(words, 0);
    const uint32_t size = doubleWordAt(words, 2);
    const uint32_t linear = linearAddress(block);
    HostBlock* found = nullptr;
    // The search runs on to the last match on purpose of reuse: freed blocks stay listed, and an
    // address given out again has an older freed entry ahead of the current one. Linear addresses
    // are compared, so another segment and offset for the same byte also matches.
    for (HostBlock& candidate : blocks_) {
        if (candidate.linear == linear) found = &candidate;
    }
    if (found == nullptr) {
        problem("HostFreeMem of " + farPtrText(block) + ", which the host never gave");
    } else if (found->freed) {
        problem("block at " + farPtrText(block) + " given back twice");
    } else {
        if (size != found->size)
            problem("block at " + farPtrText(block) + " given back with size " + hexText(size) +
                    ", obtained with " + hexText(found->size));
        found->freed = true;
        giveBack(linear, found->size);
    }
    return 0;
}

uint32_t HostModel::bindSlot(std::span<const uint16_t> words) {
    const uint32_t handle = doubleWordAt(words, 0);
    const HostObject* found = object(handle);
    // A refused bind leaves the slot as it was. The result is 0 either way, so only the report
    // shows it.
    if (found == nullptr || found->freed) {
        problem("HostBindSlot of " + std::string(found ? "freed" : "unknown") + " handle " +
                hexText(handle));
        return 0;
    }
    bind(words[2], handle);
    return 0;
}

void HostModel::bind(uint16_t slot, uint32_t handle) {
    slots_[slot] = handle;
    // The slot holds an object again, so an earlier failed bind no longer excuses a null address.
    bindsFailed_.erase(slot);
}

uint32_t HostModel::slotAddressService(std::span<const uint16_t> words) {
    const FarPtr address = slotAddress(words[0]);
    const auto failedBind = bindsFailed_.find(words[0]);
    if (!isNull(address)) {
        // A non-null address means the slot's object exists and is not freed, so findObject()
        // cannot return null here.
        findObject(slotHandle(words[0]))->addressGiven = true;
    } else if (failedBind != bindsFailed_.end()) {
        // The object the failed bind was for counts as withheld, since the driver had no way to
        // learn its size through this slot.
        if (HostObject* unbound = findObject(failedBind->second)) unbound->addressWithheld = true;
    } else {
        problem("HostSlotAddress of empty slot " + std::to_string(words[0]));
    }
    return farPtrToU32(address);
}

}  // namespace sim
