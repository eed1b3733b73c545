// Lines of a text file read through DOS a chunk at a time, or of a text in memory.
#pragma once
#include <cstdint>

#include "dos/dos.h"

namespace dos {

class LineSource {
   public:
    constexpr LineSource() = default;
    // From the file at path (false when it cannot be opened), or with path null from text.
    bool open(const char* path, const char* text) {
        text_ = text;
        at_ = 0;
        used_ = 0;
        end_ = false;
        if (path == nullptr) return true;
        const int32_t handle = openFile(path);
        fromFile_ = handle >= 0;
        handle_ = uint16_t(handle);
        return fromFile_;
    }
    void close() {
        if (fromFile_) closeFile(handle_);
        fromFile_ = false;
    }
    // The next line without its newline and the CR before it; false at the end. The comment
    // of a line (from a '#' outside quotes) is kept as its '#' alone, so a comment of any
    // length reads. tooLong: the rest was cut at the capacity (less one byte). A DOS end-of-
    // file byte (^Z) as the file's last byte ends it.
    bool next(char* line, uint16_t capacity, uint16_t& length, bool& tooLong) {
        length = 0;
        tooLong = false;
        bool any = false;
        bool quoted = false;
        bool escaped = false;
        bool comment = false;
        bool heldCR = false;  // a CR that did not fit: dropped if the newline follows
        for (;;) {
            const int c = nextByte();
            if (c < 0 || (c == 0x1A && atEnd())) {
                if (heldCR) tooLong = true;
                return any;
            }
            any = true;
            if (c == '\n') {
                if (length > 0 && line[length - 1] == '\r') --length;
                return true;
            }
            if (heldCR) {
                tooLong = true;
                heldCR = false;
            }
            if (comment) continue;
            if (!quoted && c == '#') comment = true;
            if (quoted && c == '\\' && !escaped) {
                escaped = true;
            } else {
                if (c == '"' && !escaped) quoted = !quoted;
                escaped = false;
            }
            if (length + 1 < capacity)
                line[length++] = char(c);
            else if (c == '\r')
                heldCR = true;
            else
                tooLong = true;
        }
    }

   private:
    bool atEnd() {
        if (!fromFile_) return text_ == nullptr || text_[at_] == 0;
        if (at_ < used_) return false;
        if (!fill()) return true;
        return false;
    }

    bool fill() {
        if (end_) return false;
        const int32_t got = readFile(handle_, nearToFar(chunk_), sizeof chunk_);
        if (got <= 0) {
            end_ = true;
            return false;
        }
        used_ = uint16_t(got);
        at_ = 0;
        return true;
    }

    int nextByte() {
        if (!fromFile_) {
            if (text_ == nullptr || text_[at_] == 0) return -1;
            return uint8_t(text_[at_++]);
        }
        if (at_ == used_ && !fill()) return -1;
        return uint8_t(chunk_[at_++]);
    }

    // Zero-initialised throughout, so that a global reader takes no room in the program file.
    bool fromFile_ = false;
    uint16_t handle_ = 0;
    const char* text_ = nullptr;
    uint16_t at_ = 0;
    uint16_t used_ = 0;
    bool end_ = false;
    char chunk_[512] = {};
};

}  // namespace dos
