// A bounded NUL-terminated text under construction: what the readers' messages and the DOS
// host's output are formatted with. Freestanding, like the rest of formats/.
#pragma once
#include <cstdint>

namespace formats {

class TextBuilder {
   public:
    TextBuilder(char* buffer, uint16_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ > 0) buffer_[0] = 0;
    }
    TextBuilder& text(const char* s);
    TextBuilder& bytes(const char* s, uint16_t length);
    // Bytes as a message shows them: a byte below 0x20 or from 0x7F as \xHH, so that a NUL
    // or a control byte in what was read neither cuts nor garbles the message.
    TextBuilder& shown(const char* s, uint16_t length);
    TextBuilder& character(char c);
    TextBuilder& unsignedDecimal(uint32_t value);
    TextBuilder& signedDecimal(int32_t value);
    TextBuilder& hex(uint32_t value, uint16_t digits);  // upper case, zero-padded
    uint16_t length() const { return length_; }
    // Whether something did not fit (the text is cut there).
    bool truncated() const { return truncated_; }
    const char* str() const { return buffer_; }

   private:
    char* buffer_;
    uint16_t capacity_;
    uint16_t length_ = 0;
    bool truncated_ = false;
};

uint16_t textLength(const char* s);

}  // namespace formats
