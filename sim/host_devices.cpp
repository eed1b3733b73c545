// The video window mapping and the renderer services. In strict mode every renderer
// service moves the host's objects first, as a host may at any of them.
#include "sim/host_model.h"
#include "sim/host_words.h"

namespace sim {

// Words 0 and 1 point to the driver's segment word, words 2 and 3 give the size. A mappedSegment
// of 0 leaves the driver's word as it was, yet the window counts as mapped.
uint32_t HostModel::mapSegment(std::span<const uint16_t> words) {
    const FarPtr segmentWord = farPtrAt(words, 0);
    if (doubleWordAt(words, 2) != 0x10000)
        problem("HostMapSegment of size " + hexText(doubleWordAt(words, 2)));
    if (mappedSegment != 0) writeDriverWord(segmentWord, mappedSegment, "HostMapSegment");
    windowMapped = true;
    mapFailed_ = false;
    return 0;
}

// An unmap is also accepted after a failed mapping. Both flags are cleared, so a second unmap in a
// row is reported.
uint32_t HostModel::unmapSegment(std::span<const uint16_t>) {
    if (!windowMapped && !mapFailed_) problem("HostUnmapSegment with no window mapped");
    windowMapped = false;
    mapFailed_ = false;
    return 0;
}

void HostModel::checkDevice(int16_t device, const char* service) {
    if (!deviceOpen || device != deviceHandle)
        problem(std::string(service) + " for device " + std::to_string(device) +
                ", which is not open");
    // The move comes before the calling service does its own work, and needs both MOVE_OBJECTS and
    // strict memory.
    if (objectMotion == ObjectMotion::MOVE_OBJECTS && memory_.strict()) moveObjects();
}

uint32_t HostModel::openDevice(std::span<const uint16_t> words) {
    // Repeated from checkDevice, which cannot be used here because it expects an open device.
    if (objectMotion == ObjectMotion::MOVE_OBJECTS && memory_.strict()) moveObjects();
    if (deviceOpen)
        problem("HostOpenDevice while device " + std::to_string(deviceHandle) + " is open");
    openedDeviceObject = doubleWordAt(words, 0);
    // A negative handle stands for a failed open: -1 returns 0xFFFF and leaves no device open.
    deviceOpen = deviceHandle >= 0;
    return uint16_t(deviceHandle);
}

uint32_t HostModel::closeDevice(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostCloseDevice");
    deviceOpen = false;
    return 0;
}

uint32_t HostModel::beginGraphic(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostBeginGraphic");
    return 0;
}

uint32_t HostModel::renderGraphic(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostRenderGraphic");
    // Without a renderer callback the preset result is returned and the far pointer in words 1 and
    // 2 is not read.
    if (!renderer) return renderResult;
    return renderer(*this, int16_t(words[0]), farPtrAt(words, 1));
}

uint32_t HostModel::gfx64(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostGfx64");
    return gfx64Result;
}

uint32_t HostModel::gfx68(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostGfx68");
    return gfx68Result;
}

uint32_t HostModel::gfx6C(std::span<const uint16_t> words) {
    checkDevice(int16_t(words[0]), "HostGfx6C");
    return gfx6CResult;
}

}  // namespace sim
