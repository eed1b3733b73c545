// The layout of the boot image and of the data disk, shared by the loader (16-bit) and the
// image tool (native). Sectors are 512 bytes; numbers are little-endian.
//
// Boot image:  LBA 0 the boot sector (its word at MBR_LOADER_SECTORS: the loader's sectors),
//              LBA 1.. the loader, then the image header (IMAGE_HEADER_SECTORS: the header
//              record, then the runs), the file table, and the files' data, each file on a
//              sector of its own.
// Data disk:   LBA 0 the data header (DATA_HEADER_*; the loader writes each run's exit code
//              there), the output table from LBA 1, then the slots: the n-th output's bytes
//              from dataStart + n * slotSectors.
#pragma once
#include <cstdint>

namespace boot {

constexpr uint32_t SECTOR_BYTES = 512;
constexpr uint32_t MBR_LOADER_SECTORS = 0x1B0;
constexpr uint32_t MBR_PARTITION_TABLE = 0x1BE;
constexpr uint32_t LOADER_MAX_SECTORS = 96;  // the loader's segment, less its stacks and tables

constexpr char IMAGE_MAGIC[16] = "VGACELL BOOTIMG";
constexpr char DATA_MAGIC[16] = "VGACELL DATADSK";
constexpr uint32_t FORMAT_VERSION = 1;

// A name on either disk: a path without drive or leading '\', upper case, '\' between folders.
constexpr uint32_t NAME_BYTES = 112;

// A file table entry, on the image (inputs) and on the data disk (outputs), 128 bytes.
struct Entry {
    char name[NAME_BYTES];  // NUL-terminated
    uint32_t lba;           // the first sector of its bytes (outputs: of its slot)
    uint32_t bytes;
    uint32_t flags;
    uint32_t run;  // outputs: the run (from 1) that wrote it
};
static_assert(sizeof(Entry) == 128);
constexpr uint32_t ENTRY_DIRECTORY = 1;
constexpr uint32_t ENTRY_CONSOLE = 2;  // outputs: what a run wrote to the console
constexpr uint32_t ENTRIES_PER_SECTOR = SECTOR_BYTES / sizeof(Entry);

// The image header: one record of 256 bytes, then the runs, 256 bytes each.
constexpr uint32_t IMAGE_HEADER_SECTORS = 16;
constexpr uint32_t MAX_RUNS = IMAGE_HEADER_SECTORS * SECTOR_BYTES / 256 - 1;
constexpr uint32_t MAX_INPUTS = 128;
struct ImageHeader {
    char magic[16];
    uint32_t version;
    uint32_t flags;
    uint32_t runCount;
    uint32_t fileCount;
    uint32_t fileTableLba;
    uint8_t reserved[256 - 36];
};
static_assert(sizeof(ImageHeader) == 256);
// The console also goes to the screen through the BIOS (for a person; a test reads it from
// the data disk and port 0xE9).
constexpr uint32_t IMAGE_CONSOLE_ON_SCREEN = 1;

constexpr uint32_t PROGRAM_BYTES = 48;
constexpr uint32_t TAIL_BYTES = 128;
struct Run {
    uint32_t flags;
    uint8_t reserved[12];
    char program[PROGRAM_BYTES];  // a name on the image, e.g. VCHOST.EXE
    char tail[TAIL_BYTES];        // the command tail, NUL-terminated, at most 126 characters
    uint8_t reserved2[256 - 16 - PROGRAM_BYTES - TAIL_BYTES];
};
static_assert(sizeof(Run) == 256);
// What a wait for a key (INT 16h 00h/10h) gives: at once an Enter (a test without a keyboard),
// or the BIOS's key after the loader has said "wait" on port 0xE9 (a test that looks at the
// screen first), or, with neither, the BIOS's key (a person).
constexpr uint32_t RUN_KEY_AT_ONCE = 1;
constexpr uint32_t RUN_ANNOUNCE_WAITS = 2;
// After closing each file it wrote, the program waits as at a key wait, announced: the
// screen at that moment is what the program showed when it wrote the file.
constexpr uint32_t RUN_PAUSE_AFTER_OUTPUTS = 4;

// The data header, sector 0 of the data disk. The image tool writes the magic and the sizes;
// the loader clears the table and the exit codes when it starts and fills them in.
struct DataHeader {
    char magic[16];
    uint32_t version;
    uint32_t slotSectors;
    uint32_t slotCount;  // at most MAX_OUTPUTS
    uint32_t dataStart;  // the first slot's sector
    uint32_t runsDone;
    uint32_t outputCount;
    uint8_t reserved[128 - 40];
    uint8_t exitCodes[128];  // per run; EXIT_NOT_RUN where a run never ended
    uint8_t reserved2[256];
};
static_assert(sizeof(DataHeader) == SECTOR_BYTES);
constexpr uint32_t MAX_OUTPUTS = 128;
constexpr uint8_t EXIT_NOT_RUN = 0xFF;
// Exit codes of the loader itself, beside the program's 0-255.
constexpr uint8_t EXIT_LOADER_FAILED = 0xFE;

// Port 0xE9 carries the console and these announcements, each on a line of its own.
constexpr char ANNOUNCE_PREFIX[] = "@vcboot ";

// QEMU's isa-debug-exit device: a byte written here ends QEMU with status (byte << 1) | 1.
constexpr uint16_t QEMU_EXIT_PORT = 0xF4;
constexpr uint16_t CONSOLE_PORT = 0xE9;

}  // namespace boot
