/*
 * Carries a session call from its arguments to the words pushed and, once the call has been made,
 * to the printed result. callWords and graphicObject get their addresses from the CallMemory
 * callbacks and leave the placing of bytes in host memory to them. OpenState is the one part that
 * keeps state between calls, so it has to see them in session order.
 */
#include "formats/session_play.h"

#include "config/config.h"
#include "host/host_services.h"

namespace formats {

bool OpenState::allows(const EntryRow& entry, TextBuilder& why) {
    bool allowed = true;
    if (entry.slot == entry_slot::Open && open_) {
        why.text("expected Close before Open: the driver is open");
        allowed = false;
    } else if (entry.slot != entry_slot::Open && !open_ && !entry.callableClosed) {
        why.text("expected Open before ").text(entry.name).text(": the driver is closed");
        allowed = false;
    }
    // A refused Open finds open_ already true and a refused Close finds it already false, so a
    // refusal changes nothing here.
    if (entry.slot == entry_slot::Open) open_ = true;
    if (entry.slot == entry_slot::Close) open_ = false;
    return allowed;
}

uint16_t callWords(const EntryRow& entry, const CallArg* args, uint16_t count,
                   const CallMemory& memory, uint16_t (&words)[CALL_MAX_WORDS]) {
    uint16_t pushed = 0;
    // Eight arguments of two words each and the two words of the fit pointer make the 18 that
    // words holds, so the cap on i keeps the writes in range.
    for (uint16_t i = 0; i < count && i < READER_MAX_ARGS; ++i) {
        const CallArg& arg = args[i];
        if (arg.kind == ArgKind::WORD) {
            words[pushed++] = uint16_t(arg.value);
            continue;
        }
        const FarPtr pointer = arg.kind == ArgKind::BYTES
                                   ? memory.place(memory.context, arg.bytes, arg.length)
                                   : farPtrFromU32(arg.value);
        words[pushed++] = pointer.segment;
        words[pushed++] = pointer.offset;
    }
    if (entry.slot == entry_slot::GetInfo) {
        const FarPtr info = memory.screenInfo(memory.context);
        pushed = 0;
        words[pushed++] = info.segment;
        words[pushed++] = info.offset;
    }
    if (entry.slot == entry_slot::TextFit) {
        const FarPtr fit = memory.fitWord(memory.context);
        words[pushed++] = fit.segment;
        words[pushed++] = fit.offset;
    }
    return pushed;
}

void graphicObject(uint8_t (&object)[GRAPHIC_OBJECT_BYTES], const uint8_t* list, uint32_t listBytes,
                   const CallMemory& memory) {
    for (uint8_t& byte : object) byte = 0;
    if (listBytes <= 2) return;
    const FarPtr data = memory.place(memory.context, list, listBytes);
    // In memory the offset comes first, low byte first, unlike the push order with its segment
    // first: 1234:0010 is stored as 10 00 34 12.
    object[GRAPHIC_DATA_AT] = uint8_t(data.offset);
    object[GRAPHIC_DATA_AT + 1] = uint8_t(data.offset >> 8);
    object[GRAPHIC_DATA_AT + 2] = uint8_t(data.segment);
    object[GRAPHIC_DATA_AT + 3] = uint8_t(data.segment >> 8);
}

bool resultLine(TextBuilder& out, const EntryRow& entry, uint32_t result, uint16_t fitWord,
                const uint8_t* screenInfo) {
    // Returns before writing, so out stays untouched for an entry with nothing to print.
    if (entry.result == EntryResult::NONE) return false;
    out.text(entry.name).text(" =");
    switch (entry.result) {
        case EntryResult::NONE:
            break;
        case EntryResult::WORD:
            out.character(' ').unsignedDecimal(result & 0xFFFF);
            break;
        case EntryResult::DOUBLE_WORD:
            out.text(" 0x").hex(result, 8);
            break;
        case EntryResult::FIT:
            out.character(' ').unsignedDecimal(result & 0xFFFF).text(", ");
            out.unsignedDecimal(fitWord).text(" bytes fit");
            break;
        case EntryResult::SCREEN_INFO:
            for (uint16_t i = 0; i < SCREEN_INFO_BYTES; ++i)
                out.character(' ').hex(screenInfo[i], 2);
            break;
    }
    return true;
}

const char* openStatusMeaning(int16_t status, bool serviceFailed, uint16_t failedOffset) {
    // Means something only when a service failed, so status 1 tests serviceFailed before using it.
    const bool fontService = failedOffset == HOST_RESOLVE_FILE || failedOffset == HOST_OPEN_FILE ||
                             failedOffset == HOST_READ_FILE;
    switch (status) {
        case 1:
            return !serviceFailed || fontService ? "font" : "memory";
        case 2:
            // With status 2, a failure of any service other than the device opening itself is put
            // down to memory; with no failed service the device is named.
            return serviceFailed && failedOffset != HOST_OPEN_DEVICE
                       ? "memory for the graphics device"
                       : "device";
        case CFG_ERR_BAD_VERSION:
        case CFG_ERR_NO_CHUNK:
            return "configuration";
        case CFG_ERR_ALREADY_OPEN:
            return "configuration already open";
        case CFG_ERR_BAD_QUERY:
            return "configuration query";
        default:
            return "unknown";
    }
}

}  // namespace formats
