/* vgacell.h: what a DOS host program needs to load, open and call the vgacell driver
   (VGACELL.DRV) from C or C++. docs/interface.md describes every entry, service and
   structure named here.

   Compilers: Open Watcom, Borland and Turbo C, Microsoft C (16-bit), and GCC in its 16-bit
   mode (-m16). The 16-bit compilers reach the driver's entries through far function
   pointers of the pascal convention (arguments pushed first to last, removed by the callee),
   which is the driver's own; GCC has no far calls, so a GCC host makes them through a few
   lines of assembly of its own and reads VC_FARPTR as a 32-bit value (offset in the low
   word, segment in the high word, as a far pointer lies in memory).

   Every structure is byte-packed and its layout checked at compile time: a compiler that
   lays one out otherwise stops at a typedef named vc_check_STRUCT_FIELD. */
#ifndef VGACELL_H
#define VGACELL_H

#include <stddef.h>

/* ---- Compiler adapters ---------------------------------------------------------------- */

#if defined(__GNUC__)
#define VC_HAVE_FAR_CALLS 0
#define VC_FAR
#define VC_PASCAL
typedef __UINT8_TYPE__ vc_u8;
typedef __UINT16_TYPE__ vc_u16;
typedef __INT16_TYPE__ vc_i16;
typedef __UINT32_TYPE__ vc_u32;
typedef vc_u32 VC_FARPTR;
#define VC_MK_FP(segment, offset) \
    ((VC_FARPTR)(((vc_u32)(vc_u16)(segment) << 16) | (vc_u16)(offset)))
#define VC_FP_SEG(pointer) ((vc_u16)((VC_FARPTR)(pointer) >> 16))
#define VC_FP_OFF(pointer) ((vc_u16)(VC_FARPTR)(pointer))
#else
#define VC_HAVE_FAR_CALLS 1
#if defined(__WATCOMC__)
#define VC_FAR __far
#define VC_PASCAL __pascal
#elif defined(__TURBOC__) || defined(__BORLANDC__)
#define VC_FAR far
#define VC_PASCAL pascal
#elif defined(M_I86) || defined(_M_I86)
#define VC_FAR _far
#define VC_PASCAL _pascal
#else
#error "vgacell.h: define VC_FAR and VC_PASCAL for this compiler (far pointers, pascal calls)"
#endif
typedef unsigned char vc_u8;
typedef unsigned short vc_u16;
typedef short vc_i16;
typedef unsigned long vc_u32;
typedef void VC_FAR *VC_FARPTR;
#define VC_MK_FP(segment, offset) \
    ((VC_FARPTR)(((vc_u32)(vc_u16)(segment) << 16) | (vc_u32)(vc_u16)(offset)))
#define VC_FP_SEG(pointer) ((vc_u16)((vc_u32)(VC_FARPTR)(pointer) >> 16))
#define VC_FP_OFF(pointer) ((vc_u16)(vc_u32)(VC_FARPTR)(pointer))
#endif

/* A handle: an opaque 32-bit host value, passed and stored like a far pointer. */
typedef vc_u32 VC_HANDLE;

#define VC_CHECK(name, condition) typedef char vc_check_##name[(condition) ? 1 : -1]
#define VC_CHECK_AT(type, field, offset) VC_CHECK(type##_##field, offsetof(type, field) == (offset))
#define VC_CHECK_SIZE(type, bytes) VC_CHECK(type##_size, sizeof(type) == (bytes))

VC_CHECK(u8, sizeof(vc_u8) == 1);
VC_CHECK(u16, sizeof(vc_u16) == 2);
VC_CHECK(i16, sizeof(vc_i16) == 2);
VC_CHECK(u32, sizeof(vc_u32) == 4);
VC_CHECK(farptr, sizeof(VC_FARPTR) == 4);

/* ---- The image ------------------------------------------------------------------------ */

#define VC_ENTRY_COUNT 26
#define VC_ENTRY_TABLE_OFFSET 0x00    /* slot k: far pointer at image offset 4k */
#define VC_DATA_SEGMENT_WORD 0x68     /* paragraph of the data segment, relocated */
#define VC_IMAGE_HEAD_BYTES 0x6A      /* the load module holds at least these */
#define VC_IMAGE_MAX_MODULE 0x20000UL /* a code and a data segment of 64 KB each */

/* Entry slots. */
#define VC_SLOT_GET_INFO 0
#define VC_SLOT_OPEN 1
#define VC_SLOT_CLOSE 2
#define VC_SLOT_INVALIDATE_BLANKS 3
#define VC_SLOT_REPORT_TWO 4
#define VC_SLOT_SET_POSITION 5
#define VC_SLOT_WRITE_TEXT 6
#define VC_SLOT_WRITE_FIELD 7
#define VC_SLOT_SET_BACKGROUND 8
#define VC_SLOT_FILL_BLANK 9
#define VC_SLOT_ERASE 10
#define VC_SLOT_MOVE_BLOCK 11
#define VC_SLOT_TEXT_WIDTH 12
#define VC_SLOT_TEXT_FIT 13
#define VC_SLOT_CURSOR_OFF 14
#define VC_SLOT_CURSOR_ON 15
#define VC_SLOT_CURSOR_SHAPE 16
#define VC_SLOT_DRAW_GRAPHIC 17
#define VC_SLOT_RELAY_68 18
#define VC_SLOT_SET_POSITION_2 19 /* the same routine as slot 5 */
#define VC_SLOT_RELAY_64 20
#define VC_SLOT_RETURN_ZERO 21
#define VC_SLOT_NOP 22
#define VC_SLOT_SET_RELAY_CONTEXT 23
#define VC_SLOT_RELAY_6C 24
#define VC_SLOT_NOP_2 25

/* Argument words each entry removes from the stack (a far pointer or handle is two). */
#define VC_WORDS_GET_INFO 2
#define VC_WORDS_OPEN 7
#define VC_WORDS_CLOSE 0
#define VC_WORDS_INVALIDATE_BLANKS 0
#define VC_WORDS_REPORT_TWO 0
#define VC_WORDS_SET_POSITION 2
#define VC_WORDS_WRITE_TEXT 4
#define VC_WORDS_WRITE_FIELD 6
#define VC_WORDS_SET_BACKGROUND 3
#define VC_WORDS_FILL_BLANK 3
#define VC_WORDS_ERASE 2
#define VC_WORDS_MOVE_BLOCK 4
#define VC_WORDS_TEXT_WIDTH 3
#define VC_WORDS_TEXT_FIT 6
#define VC_WORDS_CURSOR_OFF 0
#define VC_WORDS_CURSOR_ON 0
#define VC_WORDS_CURSOR_SHAPE 2
#define VC_WORDS_DRAW_GRAPHIC 2
#define VC_WORDS_RELAY_68 3
#define VC_WORDS_RELAY_64 2
#define VC_WORDS_RETURN_ZERO 0
#define VC_WORDS_NOP 0
#define VC_WORDS_SET_RELAY_CONTEXT 2
#define VC_WORDS_RELAY_6C 6
#define VC_WORDS_NOP_2 2

/* DrvOpen's status, a signed word. */
#define VC_OK 0
#define VC_ERR_NO_HANDLE 1    /* resource segment word 0, no cell block, font not loaded */
#define VC_ERR_NO_MEMORY 2    /* no object or block for the device, no renderer device */
#define VC_ERR_ALREADY_OPEN 3 /* a configuration is open: DrvClose was not called */
#define VC_ERR_NOT_OPEN 4
#define VC_ERR_NO_CHUNK 5 /* a chunk the driver needs is absent or too short */
#define VC_ERR_BAD_QUERY 6
#define VC_ERR_BAD_VERSION (-1) /* size word under 8 or version not VC_CONFIG_VERSION */

#if VC_HAVE_FAR_CALLS
/* The entries as far pascal procedures; DrvOpen's three last words are ignored. */
typedef void(VC_FAR VC_PASCAL *VcDrvGetInfo)(VC_FARPTR buffer);
typedef vc_i16(VC_FAR VC_PASCAL *VcDrvOpen)(VC_FARPTR services, VC_HANDLE resource, vc_u16 ignored1,
                                            vc_u16 ignored2, vc_u16 ignored3);
typedef vc_u16(VC_FAR VC_PASCAL *VcDrvWord)(void); /* slots 2, 3, 4, 21 */
typedef void(VC_FAR VC_PASCAL *VcDrvVoid)(void);   /* slots 14, 15, 22 */
typedef void(VC_FAR VC_PASCAL *VcDrvSetPosition)(vc_u16 column, vc_u16 row);
typedef void(VC_FAR VC_PASCAL *VcDrvWriteText)(vc_u16 length, VC_FARPTR text, vc_u16 colour);
typedef void(VC_FAR VC_PASCAL *VcDrvWriteField)(vc_u16 length, VC_FARPTR text, vc_u16 colour,
                                                vc_i16 lead, vc_u16 width);
typedef void(VC_FAR VC_PASCAL *VcDrvRegion)(vc_u16 width, vc_u16 rows, vc_u16 group);
typedef void(VC_FAR VC_PASCAL *VcDrvErase)(vc_u16 width, vc_u16 rows);
typedef void(VC_FAR VC_PASCAL *VcDrvMoveBlock)(vc_u16 width, vc_u16 rows, vc_u16 column,
                                               vc_u16 row);
typedef vc_u16(VC_FAR VC_PASCAL *VcDrvTextWidth)(vc_u16 length, VC_FARPTR text);
typedef vc_u16(VC_FAR VC_PASCAL *VcDrvTextFit)(vc_u16 length, VC_FARPTR text, vc_u16 width,
                                               VC_FARPTR fitBytes);
typedef void(VC_FAR VC_PASCAL *VcDrvCursorShape)(vc_u16 shape, vc_u16 spare);
typedef vc_u16(VC_FAR VC_PASCAL *VcDrvDrawGraphic)(VC_HANDLE graphicObject);
typedef vc_u32(VC_FAR VC_PASCAL *VcDrvRelay64)(vc_u16 w1, vc_u16 w2);
typedef vc_u32(VC_FAR VC_PASCAL *VcDrvRelay68)(vc_u16 w1, vc_u16 w2, vc_u16 w3);
typedef vc_u32(VC_FAR VC_PASCAL *VcDrvRelay6C)(vc_u16 w1, vc_u16 w2, vc_u16 w3, vc_u16 w4,
                                               vc_u16 w5, vc_u16 w6);
typedef vc_u16(VC_FAR VC_PASCAL *VcDrvSetRelayContext)(VC_FARPTR context);
typedef void(VC_FAR VC_PASCAL *VcDrvNop2)(vc_u16 ignored1, vc_u16 ignored2);
#endif

/* Borland and Turbo C lay structures out byte by byte unless told -a; the checks stop them if so.
 */
#if !defined(__TURBOC__)
#pragma pack(1)
#endif

/* ---- DrvGetInfo's buffer ---------------------------------------------------------------- */

typedef struct VcScreenInfo {
    vc_u16 textColumns;
    vc_u16 lastTextRow;     /* rows less one */
    vc_u8 passed4[14];      /* from the configuration, not read by the driver */
    vc_u16 deviceEntrySize; /* 0xAC + 6 x the device entry count */
    vc_u16 passed20;
} VcScreenInfo;
VC_CHECK_AT(VcScreenInfo, textColumns, 0);
VC_CHECK_AT(VcScreenInfo, lastTextRow, 2);
VC_CHECK_AT(VcScreenInfo, passed4, 4);
VC_CHECK_AT(VcScreenInfo, deviceEntrySize, 0x12);
VC_CHECK_AT(VcScreenInfo, passed20, 0x14);
VC_CHECK_SIZE(VcScreenInfo, 22);

/* ---- The host services ------------------------------------------------------------------ */

/* Service N is the far pointer at byte offset N of the table handed to DrvOpen. */
#define VC_SVC_ALLOC_OBJECT 0x04
#define VC_SVC_FREE_OBJECT 0x08
#define VC_SVC_ALLOC_MEM 0x0C
#define VC_SVC_FREE_MEM 0x10
#define VC_SVC_BIND_SLOT 0x14
#define VC_SVC_SLOT_ADDRESS 0x18
#define VC_SVC_RESOLVE_FILE 0x24
#define VC_SVC_READ_FILE 0x40
#define VC_SVC_CLOSE_FILE 0x44
#define VC_SVC_OPEN_DEVICE 0x50
#define VC_SVC_BEGIN_GRAPHIC 0x58
#define VC_SVC_RENDER_GRAPHIC 0x5C
#define VC_SVC_CLOSE_DEVICE 0x60
#define VC_SVC_GFX_64 0x64
#define VC_SVC_GFX_68 0x68
#define VC_SVC_GFX_6C 0x6C
#define VC_SVC_MAP_SEGMENT 0xA4
#define VC_SVC_OPEN_FILE 0xB0
#define VC_SVC_UNMAP_SEGMENT 0xDC
#define VC_SERVICES_BYTES 0xE0
#define VC_SERVICE_COUNT 19

/* Argument words the service removes from the stack. */
#define VC_SVC_WORDS_ALLOC_OBJECT 3
#define VC_SVC_WORDS_FREE_OBJECT 3
#define VC_SVC_WORDS_ALLOC_MEM 2
#define VC_SVC_WORDS_FREE_MEM 4
#define VC_SVC_WORDS_BIND_SLOT 3
#define VC_SVC_WORDS_SLOT_ADDRESS 1
#define VC_SVC_WORDS_RESOLVE_FILE 4
#define VC_SVC_WORDS_READ_FILE 7
#define VC_SVC_WORDS_CLOSE_FILE 2
#define VC_SVC_WORDS_OPEN_DEVICE 4
#define VC_SVC_WORDS_BEGIN_GRAPHIC 2
#define VC_SVC_WORDS_RENDER_GRAPHIC 3
#define VC_SVC_WORDS_CLOSE_DEVICE 1
#define VC_SVC_WORDS_GFX_64 3
#define VC_SVC_WORDS_GFX_68 6
#define VC_SVC_WORDS_GFX_6C 9
#define VC_SVC_WORDS_MAP_SEGMENT 4
#define VC_SVC_WORDS_OPEN_FILE 4
#define VC_SVC_WORDS_UNMAP_SEGMENT 1

typedef struct VcHostServices {
    VC_FARPTR service[VC_SERVICES_BYTES / 4]; /* service[VC_SVC_x / 4] */
} VcHostServices;
VC_CHECK_SIZE(VcHostServices, VC_SERVICES_BYTES);

#define VC_RESOURCE_SLOT 0 /* the configuration resource, graphic objects */
#define VC_DEVICE_SLOT 1   /* the graphics device object */
#define VC_PATH_BYTES 174  /* the path buffer HostResolveFile fills */

/* ---- The graphics device object (kind 0x27, 0x124 bytes, built by the driver) ------------ */

#define VC_DEVICE_OBJECT_KIND 0x27
#define VC_DEVICE_OBJECT_BYTES 0x124
#define VC_MAX_PATTERNS 12
#define VC_DEVICE_ENTRY_BYTES 15

typedef struct VcPatternRecord {
    vc_u16 height;
    vc_u16 width;
    vc_u8 reserved4[4];
    VC_FARPTR bits; /* row 0; rows (width + 7) / 8 bytes apart, MSB leftmost */
    vc_u16 startRow;
    vc_u16 startColumn;
} VcPatternRecord;
VC_CHECK_AT(VcPatternRecord, height, 0);
VC_CHECK_AT(VcPatternRecord, width, 2);
VC_CHECK_AT(VcPatternRecord, bits, 8);
VC_CHECK_AT(VcPatternRecord, startRow, 12);
VC_CHECK_AT(VcPatternRecord, startColumn, 14);
VC_CHECK_SIZE(VcPatternRecord, 16);

/* Primitive slots of the device object, 0-based. */
#define VC_PRIM_FILL_SPAN 0    /* x, y, width, colour */
#define VC_PRIM_FILL_RECT 1    /* x, y, width, height, colour */
#define VC_PRIM_DRAW_LINE 2    /* x1, y1, x2, y2, colour (signed) */
#define VC_PRIM_DRAW_VLINE 3   /* x, y, length, colour */
#define VC_PRIM_PATTERN_FILL 4 /* x, y, width, height, far pattern record, colour */
#define VC_PRIM_NOP 5
#define VC_PRIMITIVE_COUNT 6

typedef struct VcDeviceObject {
    vc_u8 template0[16];                       /* configuration bytes for the renderer */
    VcPatternRecord patterns[VC_MAX_PATTERNS]; /* as many as the configuration has */
    vc_u8 template2[0x30];
    vc_u16 byteTableLength;
    VC_FARPTR byteTable;
    vc_u16 entryCount;
    VC_FARPTR entryTable; /* VC_DEVICE_ENTRY_BYTES per entry */
    VC_FARPTR primitives[VC_PRIMITIVE_COUNT];
} VcDeviceObject;
VC_CHECK_AT(VcDeviceObject, patterns, 0x010);
VC_CHECK_AT(VcDeviceObject, template2, 0x0D0);
VC_CHECK_AT(VcDeviceObject, byteTableLength, 0x100);
VC_CHECK_AT(VcDeviceObject, byteTable, 0x102);
VC_CHECK_AT(VcDeviceObject, entryCount, 0x106);
VC_CHECK_AT(VcDeviceObject, entryTable, 0x108);
VC_CHECK_AT(VcDeviceObject, primitives, 0x10C);
VC_CHECK_SIZE(VcDeviceObject, VC_DEVICE_OBJECT_BYTES);

#if VC_HAVE_FAR_CALLS
typedef void(VC_FAR VC_PASCAL *VcGfxFillSpan)(vc_u16 x, vc_u16 y, vc_u16 width, vc_u16 colour);
typedef void(VC_FAR VC_PASCAL *VcGfxFillRect)(vc_u16 x, vc_u16 y, vc_u16 width, vc_u16 height,
                                              vc_u16 colour);
typedef void(VC_FAR VC_PASCAL *VcGfxDrawLine)(vc_i16 x1, vc_i16 y1, vc_i16 x2, vc_i16 y2,
                                              vc_u16 colour);
typedef void(VC_FAR VC_PASCAL *VcGfxDrawVLine)(vc_u16 x, vc_u16 y, vc_u16 length, vc_u16 colour);
typedef void(VC_FAR VC_PASCAL *VcGfxPatternFill)(vc_u16 x, vc_u16 y, vc_u16 width, vc_u16 height,
                                                 VC_FARPTR pattern, vc_u16 colour);
#endif

/* ---- Graphic objects (DrvDrawGraphic) ------------------------------------------------------ */

#define VC_GRAPHIC_PARAMS_OFFSET 0x15 /* within the object, not word-aligned */

typedef struct VcGraphicParams {
    vc_u8 renderer[8];     /* the renderer's, passed to it and written back */
    VC_FARPTR graphicData; /* null: nothing to draw */
} VcGraphicParams;
VC_CHECK_AT(VcGraphicParams, graphicData, 8);
VC_CHECK_SIZE(VcGraphicParams, 12);

/* Display lists, the form VCHOST's renderer reads at graphicData: a u16 count of item bytes,
   then items of an opcode byte and the primitive's argument words. */
#define VC_DL_NOP 0x00        /* no words */
#define VC_DL_SPAN 0x01       /* x, y, width, colour */
#define VC_DL_RECT 0x02       /* x, y, width, height, colour */
#define VC_DL_LINE 0x03       /* x1, y1, x2, y2, colour */
#define VC_DL_VLINE 0x04      /* x, y, length, colour */
#define VC_DL_PATTERN 0x05    /* index, x, y, width, height, colour */
#define VC_DL_PATTERN_AT 0x06 /* index, x, y, width, height, colour, startRow, startColumn */
#define VC_DL_BAD_LIST 0xFFFF /* the renderer's result for a list it cannot read */

/* ---- The configuration resource ------------------------------------------------------------ */

#define VC_CONFIG_VERSION 0x0103

typedef struct VcConfigHeader {
    vc_u16 sizeBytes; /* the whole resource, header included; freed with this size */
    vc_u16 reserved2;
    vc_u16 version;
    vc_u16 reserved6;
} VcConfigHeader;
VC_CHECK_AT(VcConfigHeader, sizeBytes, 0);
VC_CHECK_AT(VcConfigHeader, version, 4);
VC_CHECK_SIZE(VcConfigHeader, 8);

typedef struct VcChunkHeader {
    vc_u16 tag;
    vc_u16 length; /* data bytes that follow; the next chunk starts after them */
} VcChunkHeader;
VC_CHECK_SIZE(VcChunkHeader, 4);

#define VC_TAG_INFO 0x0200           /* 22 bytes: VcScreenInfo */
#define VC_TAG_PALETTE 0x0202        /* 32 bytes: 16 attribute palette words */
#define VC_TAG_FONT 0x0203           /* 27 bytes: VcFontChunk */
#define VC_TAG_FG_COLORS 0x0204      /* 32 bytes: colour of group x 8 + index */
#define VC_TAG_BG_COLORS 0x0205      /* 4 bytes: colour of each background group */
#define VC_TAG_DEVICE 0x0206         /* 292 bytes: the device object's template */
#define VC_TAG_MODE_ALT 0x0207       /* 20 bytes: VcModeChunk */
#define VC_TAG_MODE_MAIN 0x0208      /* 20 bytes: VcModeChunk */
#define VC_TAG_AUX_PAIRS 0x0209      /* 20 bytes */
#define VC_TAG_AUX_TABLE 0x0210      /* 32 bytes */
#define VC_TAG_DEVICE_BYTES 0x0211   /* u16 count, then that many bytes */
#define VC_TAG_DEVICE_ENTRIES 0x0212 /* u16 count, then 15 bytes each */
#define VC_TAG_PATTERNS 0x0213       /* VcPatternsHead, then the bitmaps */
#define VC_TAG_END 0x02FF

typedef struct VcModeChunk {
    vc_u8 biosMode;
    vc_u8 modeFlags; /* bit 2: colour; 0xFF: set biosMode as it is */
    vc_u16 passed2;
    vc_u16 passed4;
    vc_u16 passed6;
    vc_u16 lineCount;
    vc_u16 extraWord0;
    vc_u16 extraWord2;
    vc_u16 clearLength; /* video bytes cleared at open */
    vc_u16 extraWord6;
    vc_u16 extraWord8;
} VcModeChunk;
VC_CHECK_AT(VcModeChunk, modeFlags, 1);
VC_CHECK_AT(VcModeChunk, lineCount, 8);
VC_CHECK_AT(VcModeChunk, clearLength, 14);
VC_CHECK_SIZE(VcModeChunk, 20);
#define VC_MODE_FLAG_COLOR 0x04
#define VC_MODE_RAW 0xFF

typedef struct VcFontChunk {
    vc_u16 passed0;
    vc_u16 glyphCount;
    vc_u16 passed4;
    vc_u16 glyphHeight; /* 1 to 20 lines */
    VC_FARPTR glyphs;   /* replaced by the driver */
    vc_u16 passed12;
    char fontFile[13]; /* zero-terminated name the host resolves */
} VcFontChunk;
VC_CHECK_AT(VcFontChunk, glyphCount, 2);
VC_CHECK_AT(VcFontChunk, glyphHeight, 6);
VC_CHECK_AT(VcFontChunk, glyphs, 8);
VC_CHECK_AT(VcFontChunk, fontFile, 14);
VC_CHECK_SIZE(VcFontChunk, 27);

typedef struct VcPatternSize {
    vc_u16 height;
    vc_u16 width;
} VcPatternSize;

typedef struct VcPatternsHead {
    vc_u16 count;      /* 0 to VC_MAX_PATTERNS */
    vc_u16 totalBytes; /* bitmap bytes after the head */
    VcPatternSize sizes[VC_MAX_PATTERNS];
} VcPatternsHead;
VC_CHECK_AT(VcPatternsHead, totalBytes, 2);
VC_CHECK_AT(VcPatternsHead, sizes, 4);
VC_CHECK_SIZE(VcPatternsHead, 52);

/* ---- The font file and the cell block -------------------------------------------------------- */

/* A font file is glyphCount glyphs of glyphHeight bytes, no header: byte g x height + line is
   that line of glyph g, the most significant bit its leftmost pixel. */
#define VC_FONT_BYTES(count, height) ((vc_u16)((count) * (height)))
#define VC_CELL_AREA_BYTES 0x3F94 /* the cell block: this, then the glyphs */
#define VC_MAX_GLYPH_BYTES (0xFFFF - VC_CELL_AREA_BYTES)

#if !defined(__TURBOC__)
#pragma pack()
#endif

#endif
