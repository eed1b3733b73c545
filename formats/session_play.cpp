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
    if (entry.slot == entry_slot::Open) open_ = true;
    if (entry.slot == entry_slot::Close) open_ = false;
    return allowed;
}

bool resultLine(TextBuilder& out, const EntryRow& entry, uint32_t result, uint16_t fitWord,
                const uint8_t* screenInfo) {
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
    const bool fontService = failedOffset == HOST_RESOLVE_FILE || failedOffset == HOST_OPEN_FILE ||
                             failedOffset == HOST_READ_FILE;
    switch (status) {
        case 1:
            return !serviceFailed || fontService ? "font" : "memory";
        case 2:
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
