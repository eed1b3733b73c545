// The operations file: `outb PORT VALUE`, `outw PORT VALUE`, `inb PORT`, `rb SEG:OFF`,
// `wb SEG:OFF VALUE`, `bios setmode M`, `bios getmode`, `bios palette REG VALUE`; numbers
// decimal or 0x hex, SEG:OFF hex; '#' starts a comment. Read whole before anything runs, as
// the replay command reads it. Memory operations reach only the adapter's window
// (A000:0000 to B000:FFFF): on a real machine the rest is DOS's.
#include "dos/vga_replay.h"

#include "dos/line_source.h"
#include "dos/output.h"
#include "dos/player.h"
#include "dos/session_reader.h"
#include "hw/hw.h"

namespace dos {

namespace {

constexpr uint16_t LINE_BYTES = 256;
constexpr uint16_t MAX_WORDS = 5;
constexpr uint32_t WINDOW_START = 0xA0000;
constexpr uint32_t WINDOW_END = 0xC0000;

enum class Kind : uint8_t {
    OUT_BYTE,
    OUT_WORD,
    IN_BYTE,
    READ_BYTE,
    WRITE_BYTE,
    SET_MODE,
    GET_MODE,
    PALETTE
};

struct Operation {
    Kind kind = Kind::OUT_BYTE;
    uint32_t address = 0;  // port, linear address, or palette register
    uint32_t value = 0;
    const char* text = nullptr;  // the address as written
    uint16_t textLength = 0;
};

struct Word {
    const char* at;
    uint16_t length;
};

bool same(const Word& word, const char* text) {
    uint16_t i = 0;
    for (; i < word.length; ++i)
        if (text[i] != word.at[i]) return false;
    return text[i] == 0;
}

bool parseDigits(const char* digits, uint16_t length, uint32_t base, uint32_t& value) {
    if (length == 0 || length > 8) return false;
    value = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const char c = digits[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
    }
    return true;
}

bool hasHexPrefix(const char* text, uint16_t length) {
    return length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool parseNumber(const Word& word, uint32_t limit, uint32_t& value) {
    const bool hex = hasHexPrefix(word.at, word.length);
    return parseDigits(word.at + (hex ? 2 : 0), uint16_t(word.length - (hex ? 2 : 0)),
                       hex ? 16 : 10, value) &&
           value <= limit;
}

bool parseHexWord(const char* text, uint16_t length, uint32_t& value) {
    if (hasHexPrefix(text, length)) {
        text += 2;
        length = uint16_t(length - 2);
    }
    return length <= 4 && parseDigits(text, length, 16, value);
}

bool parseFarAddress(const Word& word, uint32_t& linear) {
    uint16_t colon = 0;
    while (colon < word.length && word.at[colon] != ':') ++colon;
    uint32_t segment = 0;
    uint32_t offset = 0;
    if (colon == word.length || !parseHexWord(word.at, colon, segment) ||
        !parseHexWord(word.at + colon + 1, uint16_t(word.length - colon - 1), offset))
        return false;
    linear = (segment * 16 + offset) & 0xFFFFF;
    return true;
}

class LineParser {
   public:
    LineParser(char* error, uint16_t capacity) : out_(error, capacity) {}

    // False with the reason; true with count 0 for a blank line.
    bool parse(const char* line, uint16_t length, Operation& operation, uint16_t& count) {
        count = 0;
        for (uint16_t i = 0; i < length && line[i] != '#';) {
            while (i < length && line[i] != '#' && isBlank(line[i])) ++i;
            if (i >= length || line[i] == '#') break;
            const uint16_t start = i;
            while (i < length && line[i] != '#' && !isBlank(line[i])) ++i;
            if (count == MAX_WORDS) return expect("fewer words");
            words_[count++] = Word{line + start, uint16_t(i - start)};
        }
        if (count == 0) return true;
        operation = Operation{};
        const Word& verb = words_[0];
        if (same(verb, "outb") || same(verb, "outw")) {
            const bool word = same(verb, "outw");
            if (!counted(count, 3, word ? "outw PORT VALUE" : "outb PORT VALUE")) return false;
            operation.kind = word ? Kind::OUT_WORD : Kind::OUT_BYTE;
            return number(words_[1], 0xFFFF, "a port", operation.address) &&
                   number(words_[2], word ? 0xFFFF : 0xFF, word ? "a word" : "a byte",
                          operation.value);
        }
        if (same(verb, "inb")) {
            operation.kind = Kind::IN_BYTE;
            return counted(count, 2, "inb PORT") &&
                   number(words_[1], 0xFFFF, "a port", operation.address);
        }
        if (same(verb, "rb") || same(verb, "wb")) {
            const bool write = same(verb, "wb");
            if (!counted(count, write ? 3 : 2, write ? "wb SEG:OFF VALUE" : "rb SEG:OFF"))
                return false;
            operation.kind = write ? Kind::WRITE_BYTE : Kind::READ_BYTE;
            if (!parseFarAddress(words_[1], operation.address)) {
                out_.text("expected an address SEG:OFF in hex, got '")
                    .bytes(words_[1].at, words_[1].length)
                    .character('\'');
                return false;
            }
            if (operation.address < WINDOW_START || operation.address >= WINDOW_END)
                return expect("an address in the adapter's window, A000:0000 to B000:FFFF");
            operation.text = words_[1].at;
            operation.textLength = words_[1].length;
            return !write || number(words_[2], 0xFF, "a byte", operation.value);
        }
        if (same(verb, "bios")) return parseBios(count, operation);
        out_.text("expected an operation (outb, outw, inb, rb, wb, bios), got '")
            .bytes(verb.at, verb.length)
            .character('\'');
        return false;
    }

   private:
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    }

    bool expect(const char* what) {
        out_.text("expected ").text(what);
        return false;
    }

    bool counted(uint16_t count, uint16_t wanted, const char* form) {
        if (count == wanted) return true;
        out_.text("expected '").text(form).character('\'');
        return false;
    }

    bool number(const Word& word, uint32_t limit, const char* what, uint32_t& value) {
        if (parseNumber(word, limit, value)) return true;
        out_.text("expected ").text(what).text(" (0-0x");
        uint16_t digits = 1;
        while (digits < 8 && (limit >> (4 * digits)) != 0) ++digits;
        TextBuilder lower(hexDigits_, sizeof hexDigits_);
        lower.hex(limit, digits);
        for (uint16_t i = 0; i < lower.length(); ++i)
            if (hexDigits_[i] >= 'A') hexDigits_[i] = char(hexDigits_[i] - 'A' + 'a');
        out_.text(hexDigits_).text("), got '").bytes(word.at, word.length).character('\'');
        return false;
    }

    bool parseBios(uint16_t count, Operation& operation) {
        const Word call = count > 1 ? words_[1] : Word{"", 0};
        if (same(call, "setmode")) {
            operation.kind = Kind::SET_MODE;
            return counted(count, 3, "bios setmode MODE") &&
                   number(words_[2], 0xFF, "a mode", operation.value);
        }
        if (same(call, "getmode")) {
            operation.kind = Kind::GET_MODE;
            return counted(count, 2, "bios getmode");
        }
        if (same(call, "palette")) {
            operation.kind = Kind::PALETTE;
            return counted(count, 4, "bios palette REGISTER VALUE") &&
                   number(words_[2], 0x14, "a palette register", operation.address) &&
                   number(words_[3], 0xFF, "a byte", operation.value);
        }
        out_.text("expected 'setmode', 'getmode' or 'palette' after 'bios', got '")
            .bytes(call.at, call.length)
            .character('\'');
        return false;
    }

    TextBuilder out_;
    Word words_[MAX_WORDS] = {};
    char hexDigits_[12] = {};
};

FarPtr windowAddress(uint32_t linear) {
    const uint16_t segment = linear < 0xB0000 ? 0xA000 : 0xB000;
    return FarPtr{uint16_t(linear - uint32_t(segment) * 16), segment};
}

// A read's line as the replay command prints it: lower-case hex.
void printRead(FileWriter& reads, TextBuilder& line, uint32_t value) {
    char digits[4];
    TextBuilder hex(digits, sizeof digits);
    hex.hex(value, 2);
    for (char& c : digits)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    line.text(" = 0x").text(digits).character('\n');
    reads.write(line.str(), line.length());
}

void run(const Operation& operation, FileWriter& reads) {
    const uint16_t port = uint16_t(operation.address);
    const uint8_t byte = uint8_t(operation.value);
    char text[64];
    TextBuilder line(text, sizeof text);
    switch (operation.kind) {
        case Kind::OUT_BYTE:
            hw::outb(port, byte);
            return;
        case Kind::OUT_WORD:
            hw::outw(port, uint16_t(operation.value));
            return;
        case Kind::IN_BYTE: {
            char digits[8];
            TextBuilder hex(digits, sizeof digits);
            hex.hex(port, port > 0xFFF ? 4 : 3);
            for (char& c : digits)
                if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
            line.text("inb 0x").text(digits);
            printRead(reads, line, hw::inb(port));
            return;
        }
        case Kind::READ_BYTE:
            line.text("rb ").bytes(operation.text, operation.textLength);
            printRead(reads, line, hw::peekb(windowAddress(operation.address)));
            return;
        case Kind::WRITE_BYTE:
            hw::pokeb(windowAddress(operation.address), byte);
            return;
        case Kind::SET_MODE:
            setVideoMode(byte);
            return;
        case Kind::GET_MODE: {
            uint16_t ax = 0x0F00;
            asm volatile("int $0x10"
                         : "+a"(ax)
                         :
                         : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
            line.text("bios getmode");
            printRead(reads, line, uint8_t(ax));
            return;
        }
        case Kind::PALETTE: {
            uint16_t ax = 0x1000;
            const uint16_t bx = uint16_t(byte << 8 | operation.address);
            asm volatile("int $0x10"
                         : "+a"(ax)
                         : "b"(bx)
                         : "ecx", "edx", "esi", "edi", "memory", "cc");
            return;
        }
    }
}

struct ReplayState {
    char line[LINE_BYTES];
    char error[160];
    LineSource source;
    FileWriter reads;
};

constinit ReplayState replay{};

void sayError(const char* path, uint16_t number, const char* what) {
    char text[LINE_BYTES];
    TextBuilder out(text, sizeof text);
    say(out.text("VCHOST: ")
            .text(path)
            .character(':')
            .unsignedDecimal(number)
            .text(": ")
            .text(what)
            .str());
}

// One pass over the file: checks every line, or with reads open runs them too.
bool pass(const char* path, bool running) {
    if (!replay.source.open(path, nullptr)) {
        char text[LINE_BYTES];
        TextBuilder out(text, sizeof text);
        say(out.text("VCHOST: ").text(path).text(": file missing").str());
        return false;
    }
    uint16_t number = 0;
    uint16_t length = 0;
    bool tooLong = false;
    bool good = true;
    while (replay.source.next(replay.line, sizeof replay.line, length, tooLong)) {
        ++number;
        Operation operation;
        uint16_t words = 0;
        LineParser parser(replay.error, sizeof replay.error);
        if (tooLong) {
            sayError(path, number, "expected a line of at most 255 bytes");
            good = false;
            break;
        }
        if (!parser.parse(replay.line, length, operation, words)) {
            sayError(path, number, replay.error);
            good = false;
            break;
        }
        if (running && words > 0) run(operation, replay.reads);
    }
    replay.source.close();
    return good;
}

}  // namespace

int replayVga(const char* scriptPath, const char* outputFolder) {
    if (!pass(scriptPath, false)) return 1;
    char path[128];
    TextBuilder reads(path, sizeof path);
    reads.text(outputFolder).character('\\').text("READS.TXT");
    if (!replay.reads.create(path)) {
        say(TextBuilder(replay.error, sizeof replay.error)
                .text("VCHOST: ")
                .text(path)
                .text(": cannot write")
                .str());
        return 1;
    }
    pass(scriptPath, true);
    bool good = replay.reads.close();
    TextBuilder planes(path, sizeof path);
    planes.text(outputFolder).character('\\').text("PLANES.BIN");
    good = writePlanes(path) && good;
    if (!good) say("VCHOST: cannot write READS.TXT or PLANES.BIN");
    return good ? 0 : 1;
}

}  // namespace dos
