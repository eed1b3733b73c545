// CfgFindChunk and its one-chunk cache; CfgChunkHolds, the bound every reader keeps.
//
// The resource's size word bounds everything read from it: a walk that runs out of bytes
// finds nothing, and a chunk whose reader would take bytes past the end counts as absent.
#include "config/config.h"
#include "frame/driver_state.h"
#include "hw/hw.h"

namespace {

uint16_t resourceBytes() { return hw::peekw(drv.config.cfgBase); }

// Position of a chunk within the resource (chunk pointers share the resource's segment).
uint16_t positionOf(FarPtr chunk) { return uint16_t(chunk.offset - drv.config.cfgBase.offset); }

// Whether bytes bytes from position lie within the resource.
bool fits(uint16_t position, uint32_t bytes) {
    const uint16_t size = resourceBytes();
    return position <= size && bytes <= uint32_t(size - position);
}

uint16_t tagAt(uint16_t position) { return hw::peekw(farAdd(drv.config.cfgBase, position)); }

// The walk from the first chunk: the wanted tag is tested before TAG_END. Returns the
// position of the chunk found, or 0 (no chunk lies at 0, the header does).
uint16_t walkTo(uint16_t tag) {
    uint16_t position = CONFIG_HEADER_BYTES;
    while (fits(position, 2)) {
        const uint16_t found = tagAt(position);
        if (found == tag) return position;
        if (found == TAG_END || !fits(position, CHUNK_HEADER_BYTES)) return 0;
        const uint16_t length = hw::peekw(farAdd(drv.config.cfgBase, uint16_t(position + 2)));
        const uint32_t next = uint32_t(position) + CHUNK_HEADER_BYTES + length;
        if (next > resourceBytes()) return 0;  // the length steps past the end
        position = uint16_t(next);
    }
    return 0;
}

}  // namespace

FarPtr CfgFindChunk(uint16_t tag) {
    ConfigState& state = drv.config;
    const uint16_t cached = positionOf(state.cfgCursor);
    if (fits(cached, 2) && tagAt(cached) == tag) return state.cfgCursor;

    const uint16_t position = walkTo(tag);
    if (position == 0) return NULL_FAR_PTR;
    state.cfgCursor = farAdd(state.cfgBase, position);
    return state.cfgCursor;
}

bool CfgChunkHolds(FarPtr chunk, uint32_t dataBytes) {
    if (isNull(chunk)) return false;
    return fits(positionOf(chunk), uint32_t(CHUNK_HEADER_BYTES) + dataBytes);
}
