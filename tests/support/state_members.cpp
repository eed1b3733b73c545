/*
 * Describes the DriverState as a table of names, offsets and sizes, and compares two byte copies
 * of it through that table. Bytes that no row covers are never compared, so stateMembersGap checks
 * the table itself against the struct's layout. Both walks take the rows in table order, which has
 * to be the order of rising offsets.
 */
#include "tests/support/state_members.h"

#include <cstdio>
#include <type_traits>

#include "frame/driver_state.h"

namespace test {

namespace {

// A row of the table; its type must hold no padding of its own.
template <typename T>
constexpr StateMember stateMember(const char* name, size_t offset) {
    // The comparison is byte by byte, so padding inside a row could report a difference between
    // equal values. A record that trips this has to be listed by its own members, as cursor and
    // font are.
    static_assert(std::has_unique_object_representations_v<T>, "a row with padding inside");
    return {name, offset, sizeof(T)};
}
// One spelling of the member gives the row's type, its printed name and its offset, so the three
// cannot drift apart. It may be a nested path such as cursor.cursorShown; an array member named
// whole gives one row covering all its elements.
#define STATE_MEMBER(member) \
    stateMember<decltype(drv.member)>(#member, offsetof(DriverState, member))

}  // namespace

const std::vector<StateMember>& stateMembers() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good.
    static const std::vector<StateMember> members = {
        STATE_MEMBER(dataSignature),
        STATE_MEMBER(dataZero),
        STATE_MEMBER(deviceHandle),
        STATE_MEMBER(clearLength),
        STATE_MEMBER(hostServices),
        STATE_MEMBER(deviceObject),
        STATE_MEMBER(relayContext),
        STATE_MEMBER(screenInfo),
        STATE_MEMBER(deviceSecondArgument),
        STATE_MEMBER(savedMode),
        STATE_MEMBER(screenMode),
        STATE_MEMBER(screenPalette),
        STATE_MEMBER(blankPalette),
        STATE_MEMBER(videoSegment),
        STATE_MEMBER(cursor.cursorShapeSpare),
        STATE_MEMBER(cursor.cursorShape),
        STATE_MEMBER(cursor.cursorStart),
        STATE_MEMBER(cursor.cursorLines),
        STATE_MEMBER(cursor.cursorShown),
        STATE_MEMBER(cursor.cursorCell),
        STATE_MEMBER(cursor.cursorOffset),
        STATE_MEMBER(cursor.cursorBank),
        STATE_MEMBER(position.cellIndex),
        STATE_MEMBER(position.anchorCell),
        STATE_MEMBER(position.videoOffset),
        STATE_MEMBER(position.videoBank),
        STATE_MEMBER(position.textRow),
        STATE_MEMBER(cellBlock),
        STATE_MEMBER(rowBytes),
        STATE_MEMBER(font.passed0),
        STATE_MEMBER(font.glyphCount),
        STATE_MEMBER(font.passed4),
        STATE_MEMBER(font.glyphHeight),
        STATE_MEMBER(font.glyphs),
        STATE_MEMBER(font.passed12),
        STATE_MEMBER(font.fontFile),
        STATE_MEMBER(config.cfgOpen),
        STATE_MEMBER(config.cfgBase),
        STATE_MEMBER(config.cfgBlocks),
        STATE_MEMBER(config.cfgCursor),
        STATE_MEMBER(config.cfgObjects[0].handle),
        STATE_MEMBER(config.cfgObjects[0].size),
        STATE_MEMBER(config.cfgBlockCount),
        STATE_MEMBER(config.cfgObjectCount),
        STATE_MEMBER(fontLoad.path),
        STATE_MEMBER(fontLoad.fileVariable),
        STATE_MEMBER(fontLoad.readCount),
        STATE_MEMBER(open),
        STATE_MEMBER(span),
        STATE_MEMBER(line.firstLineBank),
        STATE_MEMBER(line.diagonalIncrement),
        STATE_MEMBER(line.straightIncrement),
        STATE_MEMBER(line.rowStep),
        STATE_MEMBER(line.columnStep),
        STATE_MEMBER(pattern.fetchCount),
        STATE_MEMBER(pattern.sourceBit),
        STATE_MEMBER(pattern.sourcePointer),
        STATE_MEMBER(pattern.bitmapBase),
        STATE_MEMBER(pattern.rowBase),
        STATE_MEMBER(pattern.tileWidth),
        STATE_MEMBER(pattern.bitsLeft),
        STATE_MEMBER(pattern.rowStride),
        STATE_MEMBER(pattern.rowLast),
        STATE_MEMBER(pattern.tileHeight),
        STATE_MEMBER(pattern.tileRow),
        STATE_MEMBER(pattern.tileColumn),
        STATE_MEMBER(pattern.destPointer),
        STATE_MEMBER(pattern.destRowBase),
        STATE_MEMBER(pattern.rowsLeft),
        STATE_MEMBER(pattern.destStartBit),
        STATE_MEMBER(pattern.destBit),
        STATE_MEMBER(pattern.widthLeft),
        STATE_MEMBER(pattern.fillWidth),
        STATE_MEMBER(pattern.fillColor),
        STATE_MEMBER(pattern.padBits),
        STATE_MEMBER(graphicParams),
    };
    return members;
}

// A member left out of the table would leave a gap wider than any padding.
std::string stateMembersGap() {
    // One past the last byte covered so far; starting at 0 also checks for a gap before the first
    // row.
    size_t end = 0;
    for (const StateMember& member : stateMembers()) {
        // The order test comes first because the subtraction is unsigned and would wrap for a row
        // that overlaps or precedes the last one. With an alignment of 4, a row ending at 6 may be
        // followed by one at 8, but one at 10 leaves 4 bytes and is reported.
        if (member.offset < end || member.offset - end >= alignof(DriverState))
            return std::string("before ") + member.name;
        end = member.offset + member.bytes;
    }
    // Padding at the end of the struct is also smaller than its alignment, so the same limit holds
    // there.
    return sizeof(DriverState) - end >= alignof(DriverState) ? "at the end" : "";
}

std::string stateDifference(const std::vector<uint8_t>& native, const std::vector<uint8_t>& image) {
    // Equal sizes are settled first, then the size of the struct, so the loops below can index
    // both copies at any row's offset without leaving them.
    if (native.size() != image.size())
        return "DriverState: native " + std::to_string(native.size()) + " bytes, image " +
               std::to_string(image.size());
    if (native.empty()) return "";  // neither build had a state to show
    if (native.size() != sizeof(DriverState))
        return "DriverState: " + std::to_string(native.size()) + " bytes, not " +
               std::to_string(sizeof(DriverState));
    for (const StateMember& member : stateMembers()) {
        // i counts from the start of the DriverState, not of the member: a 4-byte member at 0x10
        // whose third byte differs is reported at offset 0x12.
        for (size_t i = member.offset; i < member.offset + member.bytes; ++i) {
            if (native[i] != image[i]) {
                char text[128];
                // snprintf cuts a long name short rather than overrun the buffer, and the return
                // copies the text into a string before the buffer goes.
                std::snprintf(text, sizeof text,
                              "DriverState.%s at offset 0x%zX: native %02X, image %02X",
                              member.name, i, native[i], image[i]);
                return text;
            }
        }
    }
    return "";
}

}  // namespace test
