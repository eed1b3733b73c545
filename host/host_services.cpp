/*
 * Turns typed calls into far calls through the host's service table. Each wrapper has service()
 * look up its entry, splits far pointers and 32-bit values into words, and narrows or reassembles
 * the DX:AX result where its type needs it. Nothing is cached or checked here, so drv.hostServices
 * must point at the table before the first call.
 */
#include "host/host_services.h"

#include "frame/driver_state.h"
#include "hw/hw.h"

namespace {

FarPtr service(uint16_t offset) {
    // With the table at 2000:0100, HOST_READ_FILE (0x40) takes the offset word from 2000:0140 and
    // the segment word from 2000:0142. These are plain far reads, so a source held with
    // hw::holdSource is lost.
    const FarPtr entry = farAdd(drv.hostServices, offset);
    return FarPtr{hw::peekw(entry), hw::peekw(farAdd(entry, 2))};
}

// A far pointer or 32-bit value travels as two words, the high (segment) word first.
constexpr uint16_t high(uint32_t v) { return uint16_t(v >> 16); }
constexpr uint16_t low(uint32_t v) { return uint16_t(v); }

}  // namespace

uint32_t HostAllocObject(uint16_t kind, uint16_t size, uint16_t slot) {
    return hw::farCall(service(HOST_ALLOC_OBJECT), kind, size, slot);
}

void HostFreeObject(uint32_t handle, uint16_t size) {
    hw::farCall(service(HOST_FREE_OBJECT), high(handle), low(handle), size);
}

FarPtr HostAllocMem(uint32_t size) {
    // DX becomes the segment and AX the offset, so 0x30000010 gives 3000:0010. A null result
    // reaches the caller unchanged.
    return farPtrFromU32(hw::farCall(service(HOST_ALLOC_MEM), high(size), low(size)));
}

void HostFreeMem(FarPtr block, uint32_t size) {
    hw::farCall(service(HOST_FREE_MEM), block.segment, block.offset, high(size), low(size));
}

void HostBindSlot(uint32_t handle, uint16_t slot) {
    hw::farCall(service(HOST_BIND_SLOT), high(handle), low(handle), slot);
}

FarPtr HostSlotAddress(uint16_t slot) {
    return farPtrFromU32(hw::farCall(service(HOST_SLOT_ADDRESS), slot));
}

uint16_t HostResolveFile(FarPtr pathBuffer, FarPtr fileName) {
    // Only AX is kept; DX is dropped.
    return uint16_t(hw::farCall(service(HOST_RESOLVE_FILE), pathBuffer.segment, pathBuffer.offset,
                                fileName.segment, fileName.offset));
}

uint16_t HostReadFile(uint32_t file, uint16_t count, FarPtr buffer, FarPtr countRead) {
    return uint16_t(hw::farCall(service(HOST_READ_FILE), high(file), low(file), count,
                                buffer.segment, buffer.offset, countRead.segment,
                                countRead.offset));
}

void HostCloseFile(FarPtr fileVariable) {
    hw::farCall(service(HOST_CLOSE_FILE), fileVariable.segment, fileVariable.offset);
}

int16_t HostOpenDevice(uint32_t deviceObject, uint32_t second) {
    // AX is read as signed, so 0xFFFF comes back as -1.
    return int16_t(hw::farCall(service(HOST_OPEN_DEVICE), high(deviceObject), low(deviceObject),
                               high(second), low(second)));
}

void HostBeginGraphic(int16_t device, uint16_t zero) {
    hw::farCall(service(HOST_BEGIN_GRAPHIC), uint16_t(device), zero);
}

uint16_t HostRenderGraphic(int16_t device, FarPtr params) {
    return uint16_t(
        hw::farCall(service(HOST_RENDER_GRAPHIC), uint16_t(device), params.segment, params.offset));
}

void HostCloseDevice(int16_t device) { hw::farCall(service(HOST_CLOSE_DEVICE), uint16_t(device)); }

uint32_t HostGfx64(int16_t device, uint16_t w1, uint16_t w2) {
    return hw::farCall(service(HOST_GFX_64), uint16_t(device), w1, w2);
}

uint32_t HostGfx68(int16_t device, uint16_t w1, uint16_t w2, uint16_t w3, FarPtr context) {
    return hw::farCall(service(HOST_GFX_68), uint16_t(device), w1, w2, w3, context.segment,
                       context.offset);
}

uint32_t HostGfx6C(int16_t device, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4, uint16_t w5,
                   uint16_t w6, FarPtr context) {
    // Nine words go out. The callee removes them, so their number must match what the service
    // expects or the stack is left unbalanced.
    return hw::farCall(service(HOST_GFX_6C), uint16_t(device), w1, w2, w3, w4, w5, w6,
                       context.segment, context.offset);
}

void HostMapSegment(FarPtr segmentWord, uint32_t size) {
    // This passes the address of a segment word, whereas HostUnmapSegment passes the segment value
    // itself.
    hw::farCall(service(HOST_MAP_SEGMENT), segmentWord.segment, segmentWord.offset, high(size),
                low(size));
}

uint16_t HostOpenFile(FarPtr fileVariable, FarPtr path) {
    return uint16_t(hw::farCall(service(HOST_OPEN_FILE), fileVariable.segment, fileVariable.offset,
                                path.segment, path.offset));
}

void HostUnmapSegment(uint16_t segment) { hw::farCall(service(HOST_UNMAP_SEGMENT), segment); }
