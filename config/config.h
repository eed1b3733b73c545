// Configuration resource, chunk lookup, bookkeeping, queries and font loading.
#pragma once
#include <cstdint>

#include "hw/far_ptr.h"

constexpr uint16_t CONFIG_VERSION = 0x0103;
constexpr uint16_t CONFIG_HEADER_BYTES = 8;
constexpr uint16_t CHUNK_HEADER_BYTES = 4;

constexpr uint16_t TAG_INFO = 0x0200;
constexpr uint16_t TAG_PALETTE = 0x0202;
constexpr uint16_t TAG_FONT = 0x0203;
constexpr uint16_t TAG_FG_COLORS = 0x0204;
constexpr uint16_t TAG_BG_COLORS = 0x0205;
constexpr uint16_t TAG_DEVICE = 0x0206;
constexpr uint16_t TAG_MODE_ALT = 0x0207;
constexpr uint16_t TAG_MODE_MAIN = 0x0208;
constexpr uint16_t TAG_AUX_PAIRS = 0x0209;
constexpr uint16_t TAG_AUX_TABLE = 0x0210;
constexpr uint16_t TAG_DEVICE_BYTES = 0x0211;
constexpr uint16_t TAG_DEVICE_ENTRIES = 0x0212;
constexpr uint16_t TAG_PATTERNS = 0x0213;
constexpr uint16_t TAG_END = 0x02FF;

constexpr int16_t CFG_ERR_NO_HANDLE = 1;
constexpr int16_t CFG_ERR_NO_MEMORY = 2;
constexpr int16_t CFG_ERR_ALREADY_OPEN = 3;
constexpr int16_t CFG_ERR_NOT_OPEN = 4;
constexpr int16_t CFG_ERR_NO_CHUNK = 5;
constexpr int16_t CFG_ERR_BAD_QUERY = 6;
constexpr int16_t CFG_ERR_BAD_VERSION = -1;

constexpr uint16_t QUERY_DEVICE = 0x10;
constexpr uint16_t QUERY_SCREEN_INFO = 0x20;
constexpr uint16_t QUERY_MODE_ALT = 0x30;
constexpr uint16_t QUERY_MODE_MAIN = 0x40;
constexpr uint16_t QUERY_AUX_PAIRS = 0x50;
constexpr uint16_t QUERY_EXTRA_ALT = 0x60;
constexpr uint16_t QUERY_EXTRA_MAIN = 0x70;
constexpr uint16_t QUERY_AUX_TABLE = 0x80;
constexpr uint16_t QUERY_FONT = 0x90;
constexpr uint16_t QUERY_FG_COLORS = 0xA0;
constexpr uint16_t QUERY_BG_COLORS = 0xB0;
constexpr uint16_t QUERY_PALETTE = 0xC0;

int16_t CfgOpenResource(uint32_t resource);
// The chunk (its tag word) or null.
FarPtr CfgFindChunk(uint16_t tag);
int16_t CfgCloseResource();
void FarCopy(FarPtr destination, FarPtr source, uint16_t count);
int16_t CfgQuery(uint16_t id, FarPtr result);
// Reads drv.font's glyphs from its fontFile into drv.font.glyphs: 0 loaded, 1 not.
uint16_t CfgLoadFont();

// True when dataBytes bytes from the start of the chunk's data lie within the open resource
// (bounded by its size word): a reader that takes more would read past the resource, and
// treats the chunk as absent. A null chunk holds nothing. The count is 32 bits so that a
// count word plus its entries (2 + 15 x n) can be asked for without wrapping.
bool CfgChunkHolds(FarPtr chunk, uint32_t dataBytes);

// Bookkeeping: append a record at index = count, then count it. A record beyond the
// capacity (one object, three blocks) stops the driver through VGACELL_ASSERT.
void CfgRecordObject(uint32_t handle, uint16_t size);
void CfgRecordBlock(FarPtr address, uint32_t size);
