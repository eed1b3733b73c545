// CfgQuery: the one dispatcher through which the open sequence reads every setting.
#include "config/config.h"
#include "frame/driver_state.h"
#include "graphics/graphics.h"
#include "hw/hw.h"

namespace {

enum class QueryFill : uint8_t {
    COPY,         // bytes from data offset `first`
    MODE,         // ModeDescriptor from data bytes 0-9
    AUX_PAIRS,    // data bytes 0, 2, 16 and 18
    SCREEN_INFO,  // 22 bytes, then the device entry count of another chunk
};

struct QueryRow {
    uint16_t id;
    uint16_t tag;
    QueryFill fill;
    uint8_t first;  // first data byte read
    uint8_t bytes;  // bytes read from there: the chunk must hold first + bytes
};

constexpr QueryRow QUERY_TABLE[] = {
    {QUERY_SCREEN_INFO, TAG_INFO, QueryFill::SCREEN_INFO, 0, SCREEN_INFO_BYTES},
    {QUERY_MODE_ALT, TAG_MODE_ALT, QueryFill::MODE, 0, 10},
    {QUERY_MODE_MAIN, TAG_MODE_MAIN, QueryFill::MODE, 0, 10},
    {QUERY_AUX_PAIRS, TAG_AUX_PAIRS, QueryFill::AUX_PAIRS, 0, 19},
    {QUERY_EXTRA_ALT, TAG_MODE_ALT, QueryFill::COPY, 10, MODE_EXTRA_BYTES},
    {QUERY_EXTRA_MAIN, TAG_MODE_MAIN, QueryFill::COPY, 10, MODE_EXTRA_BYTES},
    {QUERY_AUX_TABLE, TAG_AUX_TABLE, QueryFill::COPY, 0, 32},
    {QUERY_FONT, TAG_FONT, QueryFill::COPY, 0, FONT_DESCRIPTOR_BYTES},
    {QUERY_FG_COLORS, TAG_FG_COLORS, QueryFill::COPY, 0, 32},
    {QUERY_BG_COLORS, TAG_BG_COLORS, QueryFill::COPY, 0, 4},
    {QUERY_PALETTE, TAG_PALETTE, QueryFill::COPY, 0, 32},
};

constexpr uint16_t SCREEN_INFO_ENTRY_SIZE = 0x12;

FarPtr dataOf(FarPtr chunk, uint16_t offset) {
    return farAdd(chunk, uint16_t(CHUNK_HEADER_BYTES + offset));
}

// Only the first 12 bytes: the record's reserved last word stays as it was.
void fillMode(FarPtr chunk, FarPtr result) {
    hw::pokew(result, 12);
    hw::pokeb(farAdd(result, 2), hw::peekb(dataOf(chunk, 0)));
    hw::pokeb(farAdd(result, 3), hw::peekb(dataOf(chunk, 1)));
    for (uint16_t word = 2; word <= 8; word = uint16_t(word + 2))
        hw::pokew(farAdd(result, uint16_t(word + 2)), hw::peekw(dataOf(chunk, word)));
}

void fillAuxPairs(FarPtr chunk, FarPtr result) {
    const uint8_t picked[] = {0, 2, 16, 18};
    for (uint16_t i = 0; i < 4; i = uint16_t(i + 1))
        hw::pokeb(farAdd(result, i), hw::peekb(dataOf(chunk, picked[i])));
}

// The 22 bytes are written before the second lookup, so a missing device entry table
// leaves them in place with the info chunk's own word at offset 0x12.
int16_t fillScreenInfo(FarPtr chunk, FarPtr result) {
    FarCopy(result, dataOf(chunk, 0), SCREEN_INFO_BYTES);
    const FarPtr entries = CfgFindChunk(TAG_DEVICE_ENTRIES);
    if (!CfgChunkHolds(entries, 2)) return CFG_ERR_NO_CHUNK;
    const uint16_t count = hw::peekw(dataOf(entries, 0));
    hw::pokew(farAdd(result, SCREEN_INFO_ENTRY_SIZE), uint16_t(0xAC + 6 * count));
    return 0;
}

int16_t answer(const QueryRow& row, FarPtr result) {
    if (drv.config.cfgOpen == 0) return CFG_ERR_NOT_OPEN;
    const FarPtr chunk = CfgFindChunk(row.tag);
    if (!CfgChunkHolds(chunk, uint16_t(row.first + row.bytes))) return CFG_ERR_NO_CHUNK;
    switch (row.fill) {
        case QueryFill::COPY:
            FarCopy(result, dataOf(chunk, row.first), row.bytes);
            break;
        case QueryFill::MODE:
            fillMode(chunk, result);
            break;
        case QueryFill::AUX_PAIRS:
            fillAuxPairs(chunk, result);
            break;
        case QueryFill::SCREEN_INFO:
            return fillScreenInfo(chunk, result);
    }
    return 0;
}

}  // namespace

int16_t CfgQuery(uint16_t id, FarPtr result) {
    // The device build keeps books of its own and does not test the open flag.
    if (id == QUERY_DEVICE) return CfgBuildDevice(result);
    for (const QueryRow& row : QUERY_TABLE)
        if (row.id == id) return answer(row, result);
    return CFG_ERR_BAD_QUERY;
}
