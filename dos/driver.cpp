/*
 * Loads a driver image, an MZ file used as a library, into its own DOS memory block and collects
 * the far entry points from the table at its start. The header is checked first, then the load
 * module is read and relocated, and only after that is the table read, since its segment words are
 * right only once relocated. Entries that point outside the code reject the image. The caller owns
 * the block only when the status is LOADED; the status and the same LoadedDriver then serve to
 * word the message.
 */
#include "dos/driver.h"

#include "dos/dos.h"
#include "formats/text_builder.h"
#include "hw/hw.h"
#include "image/entry_check.h"

namespace dos {

namespace {

constexpr uint16_t MZ_SIGNATURE = 0x5A4D;
constexpr uint16_t MZ_HEADER_BYTES = 0x1C;
constexpr uint16_t PAGE_BYTES = 512;
// 26 * 4 + 2 = 106 = 0x6A, which puts the data-segment word at 0x68.
constexpr uint16_t ENTRY_TABLE_END = 0x6A;  // 26 far pointers and the data-segment word
// Four bytes each, so the buffer in relocate takes 256 bytes of stack.
constexpr uint16_t RELOCATIONS_PER_READ = 64;

uint16_t word(const uint8_t* bytes, uint16_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

struct Header {
    // Size of the load module alone, without the MZ header; moduleStart and relocationTable are
    // offsets in the file.
    uint32_t moduleBytes;
    uint32_t moduleStart;
    uint16_t relocationCount;
    uint16_t relocationTable;
    uint16_t extraParagraphs;
};

// The header of a driver image: an MZ file that is never started, so its entry point and
// stack fields are zero, with at least the entry table in its load module.
bool readHeader(uint16_t handle, Header& header) {
    uint8_t bytes[MZ_HEADER_BYTES];
    if (readFile(handle, nearToFar(bytes), MZ_HEADER_BYTES) != MZ_HEADER_BYTES) return false;
    if (word(bytes, 0) != MZ_SIGNATURE) return false;
    const uint16_t pages = word(bytes, 4);
    const uint16_t lastPage = word(bytes, 2);
    // The page count includes a partly filled last page, and a last-page size of 0 means that page
    // is full. Three pages with 0x40 in the last give 2 * 512 + 64 = 1088 bytes; with 0 they give
    // 1536. Zero pages give 0, which the moduleStart test below rejects.
    const uint32_t total = pages == 0      ? 0
                           : lastPage == 0 ? uint32_t(pages) * PAGE_BYTES
                                           : uint32_t(pages - 1) * PAGE_BYTES + lastPage;
    header.moduleStart = uint32_t(word(bytes, 8)) * 16;
    header.relocationCount = word(bytes, 6);
    header.relocationTable = word(bytes, 0x18);
    header.extraParagraphs = word(bytes, 0x0A);
    // This leaves the file position at the end, so later reads must seek first. A file longer than
    // the header says is accepted, a shorter one is not.
    const int32_t fileBytes = seekFile(handle, 0, true);
    if (fileBytes < 0 || total > uint32_t(fileBytes) || header.moduleStart < MZ_HEADER_BYTES ||
        header.moduleStart > total)
        return false;
    // The relocation table has to end before the load module begins.
    if (uint32_t(header.relocationTable) + uint32_t(header.relocationCount) * 4 >
        header.moduleStart)
        return false;
    for (uint16_t field = 0x0E; field <= 0x16; field = uint16_t(field + 2))
        if (field != 0x12 && word(bytes, field) != 0) return false;  // 0x12: the checksum
    header.moduleBytes = total - header.moduleStart;
    // The lower bound lets loadDriver read the whole table and the data-segment word from inside
    // the module. The upper bound is 128 KB.
    return header.moduleBytes >= ENTRY_TABLE_END && header.moduleBytes <= 0x20000;
}

// Adds the load segment to each word the relocation table names, as the module is linked for
// segment 0. A failure can leave some words patched, so the caller must discard the block.
bool relocate(uint16_t handle, const Header& header, uint16_t segment) {
    if (seekFile(handle, header.relocationTable) < 0) return false;
    uint16_t done = 0;
    while (done < header.relocationCount) {
        uint16_t entries[RELOCATIONS_PER_READ * 2];
        const uint16_t left = uint16_t(header.relocationCount - done);
        const uint16_t count = left < RELOCATIONS_PER_READ ? left : RELOCATIONS_PER_READ;
        if (readFile(handle, nearToFar(entries), uint16_t(count * 4)) != count * 4) return false;
        for (uint16_t i = 0; i < count; ++i) {
            // Each entry is an offset followed by a segment, relative to the module. Entry
            // 0010:0023 gives 0x123, patched at offset 3 of segment + 0x12.
            const uint32_t at = uint32_t(entries[2 * i + 1]) * 16 + entries[2 * i];
            // Tested before the access, so a bad entry cannot change memory beyond the module.
            if (at + 2 > header.moduleBytes) return false;
            const FarPtr target{uint16_t(at & 15), uint16_t(segment + (at >> 4))};
            hw::pokew(target, uint16_t(hw::peekw(target) + segment));
        }
        done = uint16_t(done + count);
    }
    return true;
}

}  // namespace

LoadStatus loadDriver(const char* path, LoadedDriver& driver) {
    // Overwrites the old segment without freeing it, so a driver that is still loaded must go
    // through unloadDriver first.
    driver = LoadedDriver{};
    const int32_t opened = openFile(path);
    if (opened < 0) return isDirectory(path) ? LoadStatus::FOLDER : LoadStatus::MISSING;
    const uint16_t handle = uint16_t(opened);
    Header header{};
    LoadStatus status = LoadStatus::LOADED;
    if (!readHeader(handle, header)) {
        status = LoadStatus::NOT_AN_IMAGE;
    } else {
        // Rounded up to whole paragraphs: 0x1234 bytes take 0x124. Kept in 32 bits because 0x2000
        // for the largest module plus up to 0xFFFF extra would overflow 16.
        const uint32_t paragraphs = (header.moduleBytes + 15) / 16 + header.extraParagraphs;
        const uint16_t segment = paragraphs > 0xFFFF ? 0 : allocateParagraphs(uint16_t(paragraphs));
        if (segment == 0) {
            status = LoadStatus::NO_MEMORY;
        } else if (seekFile(handle, header.moduleStart) < 0 ||
                   readFar(handle, segment, header.moduleBytes) != int32_t(header.moduleBytes) ||
                   !relocate(handle, header, segment)) {
            freeSegment(segment);
            status = LoadStatus::READ_FAILED;
        } else {
            driver.segment = segment;
            uint16_t table[2 * DRIVER_ENTRY_COUNT];
            for (uint16_t slot = 0; slot < DRIVER_ENTRY_COUNT; ++slot) {
                const FarPtr at{uint16_t(4 * slot), segment};
                // The offset comes first, then the segment. The same pairs go into the flat table
                // for the range check.
                driver.entries[slot] = FarPtr{hw::peekw(at), hw::peekw(farAdd(at, 2))};
                table[2 * slot] = driver.entries[slot].offset;
                table[2 * slot + 1] = driver.entries[slot].segment;
            }
            // The code ends where the data segment starts, when that lies in the image.
            const uint32_t start = uint32_t(segment) * 16;
            // Relocation has already made this word a real segment, so it compares directly with
            // start.
            const uint32_t data = uint32_t(hw::peekw(FarPtr{ENTRY_TABLE_END - 2, segment})) * 16;
            const uint32_t end = data > start && data < start + header.moduleBytes
                                     ? data
                                     : start + header.moduleBytes;
            // The range begins after the entry table, and a result below zero means that no entry
            // lies outside it.
            driver.badSlot = int16_t(image::entryOutsideCode(table, start + ENTRY_TABLE_END, end));
            if (driver.badSlot >= 0) {
                status = LoadStatus::BAD_ENTRY;
                freeSegment(segment);
                // Cleared so that unloadDriver does not free the block again; entries and badSlot
                // stay for loadStatusText.
                driver.segment = 0;
            }
        }
    }
    // Every path after a successful open comes through here, so the handle is released whatever
    // the status.
    closeFile(handle);
    return status;
}

void unloadDriver(LoadedDriver& driver) {
    if (driver.segment != 0) freeSegment(driver.segment);
    // Resetting the segment to 0 makes a second unload harmless.
    driver = LoadedDriver{};
}

void loadStatusText(LoadStatus status, const LoadedDriver& driver, char* text, uint16_t capacity) {
    formats::TextBuilder out(text, capacity);
    switch (status) {
        case LoadStatus::LOADED:
            out.text("loaded");
            return;
        case LoadStatus::MISSING:
            out.text("file missing");
            return;
        case LoadStatus::FOLDER:
            out.text("a folder, not a driver image");
            return;
        case LoadStatus::NOT_AN_IMAGE:
            out.text(
                "not a driver image (expected an MZ image whose entry point and stack fields are "
                "zero)");
            return;
        case LoadStatus::NO_MEMORY:
            out.text("out of memory for the driver image");
            return;
        case LoadStatus::READ_FAILED:
            out.text("cannot read the driver image");
            return;
        case LoadStatus::BAD_ENTRY: {
            // Needs the driver exactly as loadDriver left it, with badSlot at 0 or above. The
            // address shown is the relocated one, not the value stored in the file.
            const FarPtr entry = driver.entries[driver.badSlot];
            out.text("not a driver image: entry ")
                .unsignedDecimal(uint16_t(driver.badSlot))
                .text(" (")
                .text(image::entryRoutineName(uint16_t(driver.badSlot)))
                .text(") points at ")
                .hex(entry.segment, 4)
                .character(':')
                .hex(entry.offset, 4)
                .text(", outside the image's code");
            return;
        }
    }
}

}  // namespace dos
