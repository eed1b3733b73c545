// The words both players push for a session line, and DrawGraphic's object: what goes where,
// and which bytes are handed over in host memory, in what order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/session_line.h"
#include "formats/session_play.h"

namespace {

// Host memory that hands out a new segment for each placement and fixed places for GetInfo's
// buffer and TextFit's word, noting what it was given.
struct NotedMemory {
    std::vector<std::string> placed;
    uint16_t nextSegment = 0x1000;

    formats::CallMemory memory() {
        formats::CallMemory memory;
        memory.context = this;
        memory.place = [](void* context, const uint8_t* bytes, uint32_t length) {
            NotedMemory& noted = *static_cast<NotedMemory*>(context);
            noted.placed.emplace_back(reinterpret_cast<const char*>(bytes), length);
            const FarPtr at{0x0004, noted.nextSegment};
            noted.nextSegment = uint16_t(noted.nextSegment + 0x100);
            return at;
        };
        memory.screenInfo = [](void*) { return FarPtr{0x0010, 0xB000}; };
        memory.fitWord = [](void*) { return FarPtr{0x0020, 0xC000}; };
        return memory;
    }
};

formats::ReaderCall readLine(const std::string& line, uint8_t* storage, uint32_t capacity) {
    formats::ReaderCall call;
    call.bytes = storage;
    call.bytesCapacity = capacity;
    char error[200];
    EXPECT_TRUE(
        formats::readSessionLine(line.data(), uint32_t(line.size()), call, error, sizeof error))
        << line << ": " << error;
    return call;
}

// "0002 1000 0004 0003 | 'Hi'": the words in push order, then the bytes placed, in order.
std::string pushed(const std::string& line) {
    uint8_t storage[256];
    const formats::ReaderCall call = readLine(line, storage, sizeof storage);
    if (call.entry == nullptr) return "blank";
    formats::CallArg args[formats::READER_MAX_ARGS];
    for (uint16_t i = 0; i < call.argCount; ++i)
        args[i] = {call.args[i].kind, call.args[i].value, call.bytes + call.args[i].bytesAt,
                   call.args[i].bytesLength};
    NotedMemory noted;
    uint16_t words[formats::CALL_MAX_WORDS];
    const uint16_t count =
        formats::callWords(*call.entry, args, call.argCount, noted.memory(), words);
    std::string text;
    for (uint16_t i = 0; i < count; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "%s%04X", i == 0 ? "" : " ", words[i]);
        text += word;
    }
    if (!noted.placed.empty()) text += " |";
    for (const std::string& bytes : noted.placed) text += " '" + bytes + "'";
    return text;
}

TEST(SessionPlay, CallWordsInPushOrder) {
    const struct {
        const char* line;
        const char* words;
    } cases[] = {
        {"SetPosition 2 1", "0002 0001"},
        {"WriteText \"Hi\" 3", "0002 1000 0004 0003 | 'Hi'"},
        {"WriteText 3 1234:0010 7", "0003 1234 0010 0007"},
        {"WriteText \"\" 0", "0000 1000 0004 0000 | ''"},
        {"SetRelayContext \"ctx\"", "1000 0004 | 'ctx'"},
        // The player's own buffers: GetInfo's alone, TextFit's after the line's words.
        {"GetInfo", "B000 0010"},
        {"TextFit \"ab\" 5", "0002 1000 0004 0005 C000 0020 | 'ab'"},
        {"Relay6C 1 2 3 4 5 0x6", "0001 0002 0003 0004 0005 0006"},
    };
    for (const auto& c : cases) EXPECT_EQ(pushed(c.line), c.words) << c.line;
}

TEST(SessionPlay, GraphicObjectPointsAtTheListOnlyWhenItHasItems) {
    for (const char* line : {"DrawGraphic", "DrawGraphic rect 300 100 200 80 4"}) {
        uint8_t storage[256];
        const formats::ReaderCall call = readLine(line, storage, sizeof storage);
        NotedMemory noted;
        uint8_t object[formats::GRAPHIC_OBJECT_BYTES];
        for (uint8_t& byte : object) byte = 0xEE;  // a previous call's object
        formats::graphicObject(object, call.bytes, call.listBytes, noted.memory());
        std::vector<uint8_t> expected(formats::GRAPHIC_OBJECT_BYTES, 0);
        if (call.listBytes > 0) {
            ASSERT_EQ(noted.placed.size(), 1u) << line;
            EXPECT_EQ(noted.placed[0],
                      std::string(reinterpret_cast<const char*>(call.bytes), call.listBytes));
            // graphicData: offset then segment, low byte first.
            expected[formats::GRAPHIC_DATA_AT] = 0x04;
            expected[formats::GRAPHIC_DATA_AT + 3] = 0x10;
        } else {
            EXPECT_TRUE(noted.placed.empty()) << line;
        }
        EXPECT_EQ(std::vector<uint8_t>(object, object + sizeof object), expected) << line;
    }
}

}  // namespace
