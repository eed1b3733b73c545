// The host's table of far service routines: service N is the far pointer at byte offset N
// of the table handed to DrvOpen. One typed wrapper per service; each calls through the
// pointer stored in the table and nothing else.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

constexpr uint16_t HOST_ALLOC_OBJECT = 0x04;
constexpr uint16_t HOST_FREE_OBJECT = 0x08;
constexpr uint16_t HOST_ALLOC_MEM = 0x0C;
constexpr uint16_t HOST_FREE_MEM = 0x10;
constexpr uint16_t HOST_BIND_SLOT = 0x14;
constexpr uint16_t HOST_SLOT_ADDRESS = 0x18;
constexpr uint16_t HOST_RESOLVE_FILE = 0x24;
constexpr uint16_t HOST_READ_FILE = 0x40;
constexpr uint16_t HOST_CLOSE_FILE = 0x44;
constexpr uint16_t HOST_OPEN_DEVICE = 0x50;
constexpr uint16_t HOST_BEGIN_GRAPHIC = 0x58;
constexpr uint16_t HOST_RENDER_GRAPHIC = 0x5C;
constexpr uint16_t HOST_CLOSE_DEVICE = 0x60;
constexpr uint16_t HOST_GFX_64 = 0x64;
constexpr uint16_t HOST_GFX_68 = 0x68;
constexpr uint16_t HOST_GFX_6C = 0x6C;
constexpr uint16_t HOST_MAP_SEGMENT = 0xA4;
constexpr uint16_t HOST_OPEN_FILE = 0xB0;
constexpr uint16_t HOST_UNMAP_SEGMENT = 0xDC;
constexpr uint16_t HOST_SERVICES_BYTES = 0xE0;

// Slots through which host objects are addressed.
constexpr uint16_t RESOURCE_SLOT = 0;
constexpr uint16_t DEVICE_SLOT = 1;

uint32_t HostAllocObject(uint16_t kind, uint16_t size, uint16_t slot);
void HostFreeObject(uint32_t handle, uint16_t size);
FarPtr HostAllocMem(uint32_t size);
void HostFreeMem(FarPtr block, uint32_t size);
void HostBindSlot(uint32_t handle, uint16_t slot);
FarPtr HostSlotAddress(uint16_t slot);
uint16_t HostResolveFile(FarPtr pathBuffer, FarPtr fileName);
uint16_t HostReadFile(uint32_t file, uint16_t count, FarPtr buffer, FarPtr countRead);
void HostCloseFile(FarPtr fileVariable);
int16_t HostOpenDevice(uint32_t deviceObject, uint32_t second);
void HostBeginGraphic(int16_t device, uint16_t zero);
uint16_t HostRenderGraphic(int16_t device, FarPtr params);
void HostCloseDevice(int16_t device);
uint32_t HostGfx64(int16_t device, uint16_t w1, uint16_t w2);
uint32_t HostGfx68(int16_t device, uint16_t w1, uint16_t w2, uint16_t w3, FarPtr context);
uint32_t HostGfx6C(int16_t device, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4, uint16_t w5,
                   uint16_t w6, FarPtr context);
void HostMapSegment(FarPtr segmentWord, uint32_t size);
uint16_t HostOpenFile(FarPtr fileVariable, FarPtr path);
void HostUnmapSegment(uint16_t segment);
