// CfgBuildDevice: the GraphicsDevice object the host's renderer draws through, built in
// host memory from the configuration's device chunks (answers QUERY_DEVICE).
#include "config/config.h"
#include "frame/entries.h"
#include "graphics/graphics.h"
#include "host/host_services.h"
#include "hw/hw.h"

namespace {

FarPtr dataOf(FarPtr chunk, uint16_t offset) {
    return farAdd(chunk, uint16_t(CHUNK_HEADER_BYTES + offset));
}

void pokeFar(FarPtr at, FarPtr value) {
    hw::pokew(at, value.offset);
    hw::pokew(farAdd(at, 2), value.segment);
}

uint16_t patternBytes(uint16_t height, uint16_t width) {
    return uint16_t(height * uint16_t((width + 7) >> 3));
}

// The head's counts are refused when they would put a record past 0x0FF (more than
// MAX_PATTERNS) or a patternBits past the block (a total below the patterns' sizes).
bool patternHeadFits(FarPtr chunk, uint16_t count, uint16_t total) {
    if (count > MAX_PATTERNS || !CfgChunkHolds(chunk, uint32_t(PATTERN_HEAD_BYTES) + total))
        return false;
    uint32_t needed = 0;
    for (uint16_t i = 0; i < count; i = uint16_t(i + 1)) {
        const FarPtr entry = dataOf(chunk, uint16_t(4 + 4 * i));
        needed += uint32_t(hw::peekw(entry)) * ((hw::peekw(farAdd(entry, 2)) + 7u) >> 3);
    }
    return needed <= total;
}

void writePatternRecords(FarPtr device, FarPtr chunk, uint16_t count, FarPtr bits) {
    for (uint16_t i = 0; i < count; i = uint16_t(i + 1)) {
        const FarPtr entry = dataOf(chunk, uint16_t(4 + 4 * i));
        const uint16_t height = hw::peekw(entry);
        const uint16_t width = hw::peekw(farAdd(entry, 2));
        const FarPtr record =
            farAdd(device, uint16_t(DEVICE_PATTERN_RECORDS + PATTERN_RECORD_BYTES * i));
        hw::pokew(farAdd(record, PATTERN_HEIGHT), height);
        hw::pokew(farAdd(record, PATTERN_WIDTH), width);
        hw::pokew(farAdd(record, 4), 0);
        hw::pokew(farAdd(record, 6), 0);
        pokeFar(farAdd(record, PATTERN_BITS), bits);
        hw::pokew(farAdd(record, PATTERN_START_ROW), 0);
        hw::pokew(farAdd(record, PATTERN_START_COLUMN), 0);
        bits = farAdd(bits, patternBytes(height, width));
    }
}

int16_t copyPatterns(FarPtr device) {
    const FarPtr chunk = CfgFindChunk(TAG_PATTERNS);
    if (!CfgChunkHolds(chunk, PATTERN_HEAD_BYTES)) return CFG_ERR_NO_CHUNK;
    const uint16_t count = hw::peekw(dataOf(chunk, 0));
    const uint16_t total = hw::peekw(dataOf(chunk, 2));
    if (!patternHeadFits(chunk, count, total)) return CFG_ERR_NO_CHUNK;
    const FarPtr block = HostAllocMem(total);
    if (isNull(block)) return CFG_ERR_NO_MEMORY;
    FarCopy(block, dataOf(chunk, PATTERN_HEAD_BYTES), total);
    writePatternRecords(device, chunk, count, block);
    CfgRecordBlock(block, total);
    return 0;
}

// A counted table (u16 n, then n entries) copied into a block of its own; the count and the
// block's address go into the device even when the host has no block to give.
int16_t copyTable(FarPtr device, uint16_t tag, uint16_t entryBytes, uint16_t countAt,
                  uint16_t tableAt) {
    const FarPtr chunk = CfgFindChunk(tag);
    if (!CfgChunkHolds(chunk, 2)) return CFG_ERR_NO_CHUNK;
    const uint16_t count = hw::peekw(dataOf(chunk, 0));
    const uint16_t bytes = uint16_t(count * entryBytes);
    if (!CfgChunkHolds(chunk, 2 + uint32_t(count) * entryBytes)) return CFG_ERR_NO_CHUNK;
    hw::pokew(farAdd(device, countAt), count);
    const FarPtr block = HostAllocMem(bytes);
    pokeFar(farAdd(device, tableAt), block);
    if (isNull(block)) return CFG_ERR_NO_MEMORY;
    FarCopy(block, dataOf(chunk, 2), bytes);
    CfgRecordBlock(block, bytes);
    return 0;
}

// The renderer calls the primitives through these far pointers, in the slot order.
void writePrimitives(FarPtr device) {
    for (uint16_t i = 0; i < PRIMITIVE_COUNT; i = uint16_t(i + 1))
        pokeFar(farAdd(device, uint16_t(DEVICE_PRIMITIVES + 4 * i)),
                hw::procedureAddress(uint16_t(PROC_PRIMITIVE_BASE + i)));
}

}  // namespace

int16_t CfgBuildDevice(FarPtr result) {
    const uint32_t handle = HostAllocObject(DEVICE_OBJECT_KIND, DEVICE_OBJECT_BYTES, DEVICE_SLOT);
    hw::pokew(result, uint16_t(handle));
    hw::pokew(farAdd(result, 2), uint16_t(handle >> 16));
    if (handle == 0) return CFG_ERR_NO_MEMORY;
    CfgRecordObject(handle, DEVICE_OBJECT_BYTES);
    const FarPtr device = HostSlotAddress(DEVICE_SLOT);
    // No address for the new object: refused like the object itself, and given back with
    // the other records when the configuration closes.
    if (isNull(device)) return CFG_ERR_NO_MEMORY;

    const FarPtr deviceChunk = CfgFindChunk(TAG_DEVICE);
    if (!CfgChunkHolds(deviceChunk, DEVICE_OBJECT_BYTES)) return CFG_ERR_NO_CHUNK;
    FarCopy(device, dataOf(deviceChunk, 0), DEVICE_OBJECT_BYTES);

    int16_t status = copyPatterns(device);
    if (status == 0)
        status =
            copyTable(device, TAG_DEVICE_BYTES, 1, DEVICE_BYTE_TABLE_LENGTH, DEVICE_BYTE_TABLE);
    if (status == 0)
        status = copyTable(device, TAG_DEVICE_ENTRIES, DEVICE_ENTRY_BYTES, DEVICE_ENTRY_COUNT,
                           DEVICE_ENTRY_TABLE);
    if (status != 0) return status;
    writePrimitives(device);
    return 0;
}
