// What both session players (the bench's run and the DOS host) share: the rule of which
// entries a session may call while the driver is closed, the lines the results print, the
// graphic object a DrawGraphic line makes, and the kind of cause a failed open reports.
// Freestanding.
#pragma once
#include <cstdint>

#include "formats/session_entries.h"
#include "formats/text_builder.h"

namespace formats {

// GetInfo's buffer, which the player supplies.
constexpr uint16_t SCREEN_INFO_BYTES = 22;
// The graphic object the player makes for DrawGraphic: up to the end of its parameter
// record, with graphicData (the display list, or null) at GRAPHIC_DATA_AT.
constexpr uint16_t GRAPHIC_OBJECT_BYTES = 0x15 + 12;
constexpr uint16_t GRAPHIC_DATA_AT = 0x15 + 8;

// Follows a session's calls in order: it starts opened, Close closes, Open opens.
class OpenState {
   public:
    // Whether the call may come now, with the reason ("expected ...") in why when not; the
    // state moves on either way.
    bool allows(const EntryRow& entry, TextBuilder& why);

   private:
    bool open_ = true;
};

// What a call's result prints, without the newline ("TextWidth = 4"); false for an entry
// whose result is not printed. fitWord: TextFit's word; screenInfo: GetInfo's buffer.
bool resultLine(TextBuilder& out, const EntryRow& entry, uint32_t result, uint16_t fitWord,
                const uint8_t* screenInfo);

// The kind of cause a nonzero DrvOpen status stands for ("font", "memory for the graphics
// device", ...), from the status and the host service that failed during the open, if one
// did (failedOffset, meaningful when serviceFailed).
const char* openStatusMeaning(int16_t status, bool serviceFailed, uint16_t failedOffset);

}  // namespace formats
