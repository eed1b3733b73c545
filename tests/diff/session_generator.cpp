/*
 * Turns a seed into one session script: a configuration, perhaps a host failure to inject, and
 * lines of driver calls. generateCase draws the first two and then lends the same Random to a
 * SessionWriter, whose session() loop tracks whether the driver is open and appends lines to
 * text_. The order of draws matters: a draw added, dropped or moved changes what follows it for
 * the same seed. The case classes in the setup gate the harsher inputs, and because a class left
 * out often skips its draw too, replaying a seed needs the same classes. use() records which
 * classes came up, and the result carries them.
 */
#include "tests/diff/session_generator.h"

#include <cstdio>
#include <regex>

#include "formats/session_entries.h"
#include "host/host_services.h"
#include "sim/host_model.h"

namespace diff {

// SplitMix64: the state is a counter stepped by an odd constant, and the shifts and
// multiplications mix it into the output. Neighbouring seeds such as 1 and 2 therefore still give
// unlike streams, which matters because the tests count seeds up one by one.
uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A bound of 0 gives 0 and draws nothing. A caller that uses the result as an index must still
// have a list that is not empty.
uint32_t Random::below(uint32_t bound) { return bound == 0 ? 0 : uint32_t(next() % bound); }

// Both ends can come up: between(1, 4) adds below(4), which is 0 to 3, to 1. low must not exceed
// high.
int Random::between(int low, int high) { return low + int(below(uint32_t(high - low + 1))); }

// Reads the screen's size out of a configuration's name: "vga200-80x25" gives 200 lines, 80
// columns, 25 rows and a width of 80 * 8 = 640 pixels. A name of another form returns false and
// leaves shape as it was.
bool shapeFromName(const std::string& name, ScreenShape& shape) {
    // The optional middle group lets a name carry more parts between the line count and the size.
    // Static, so the pattern is compiled once.
    static const std::regex form(R"(^[a-z]*([0-9]+)-(?:.*-)?([0-9]+)x([0-9]+)$)");
    std::smatch match;
    if (!std::regex_match(name, match, form)) return false;
    shape.lines = std::stoi(match[1]);
    shape.columns = std::stoi(match[2]);
    shape.rows = std::stoi(match[3]);
    shape.width = shape.columns * 8;
    return true;
}

// Built on the first call and kept. generateCase picks from the list by index, so a service added
// to or moved in the table changes which one a seed fails.
const std::vector<std::string>& hostServiceNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        // Steps a word at a time through the services table; offsets for which serviceName gives
        // null are passed over.
        for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 2)
            if (const char* name = sim::HostModel::serviceName(offset)) list.push_back(name);
        return list;
    }();
    return names;
}

// A null imageCpu leaves out the image and CPU options, which gives the command for the native
// build. The paths are relative, so the command has to be run from the directory that holds
// configs/ and build/.
std::string reproduceCommand(const GeneratedCase& generated, const std::string& sessionFile,
                             const char* imageCpu) {
    std::string command = "vgacell run";
    if (imageCpu != nullptr) command += std::string(" --image build/vgacell.drv --cpu ") + imageCpu;
    command += " --config configs/" + generated.configName + ".json";
    // An empty service name and a zero count both mean "not set". With a serviceCall of 2 the
    // option ends in ":2"; with 0 it is the bare name.
    if (!generated.failure.service.empty())
        command += " --fail " + generated.failure.service +
                   (generated.failure.serviceCall != 0
                        ? ":" + std::to_string(generated.failure.serviceCall)
                        : "");
    // Independent of the service failure above: generateCase sets one or the other, but both are
    // written if both are set.
    if (generated.failure.callNumber != 0)
        command += " --fail-call " + std::to_string(generated.failure.callNumber);
    return command + " " + sessionFile;
}

namespace {

// Offsets at a segment's end, where a word access would reach past it.
const uint32_t SEGMENT_ENDS[] = {0xFFFF, 0xFFFE, 0xFFF1, 0xFFF0};

// An entry the player lets a session call while the driver is closed.
std::string closedEntry(Random& random) {
    // The names come from the entry table, so an entry newly marked callableClosed is picked up
    // here by itself. If it takes arguments it also needs a branch in closedCalls, which writes
    // the others bare.
    std::vector<const char*> names;
    for (uint16_t i = 0; i < formats::ENTRY_ROW_COUNT; ++i)
        if (formats::ENTRY_ROWS[i].callableClosed) names.push_back(formats::ENTRY_ROWS[i].name);
    return names[random.below(uint32_t(names.size()))];
}

// Writes one session and is then done with: text_ and used_ only grow, so a second call of
// session() would append to the first.
class SessionWriter {
   public:
    SessionWriter(Random& random, const ScreenShape& shape, uint32_t classes)
        : random_(random), shape_(shape), classes_(classes) {}

    std::string session();
    uint32_t used() const { return used_; }

   private:
    bool has(CaseClass c) const { return (classes_ & c) != 0; }
    // Call this where a class's input is really written, not where it is merely allowed: the
    // coverage test relies on the difference.
    void use(CaseClass c) { used_ |= c; }
    void line(const std::string& text) { text_ += text + "\n"; }
    void openCall();
    void closedCalls();
    void badLine();

    // Words around a limit: the limit itself, its neighbours, the field's and the word's ends.
    std::string coordinate(int limit);
    std::string word();
    std::string signedWord();
    std::string colour();
    std::string group();
    std::string text();
    std::string bytes(std::vector<uint8_t> value);
    std::string pointer(uint32_t& reach);
    std::string displayList();
    std::string displayItem();
    std::string longDisplayList();

    // Borrowed from generateCase and must outlive the writer; the draws carry on from where the
    // choice of configuration and failure left off.
    Random& random_;
    ScreenShape shape_;
    uint32_t classes_;
    uint32_t used_ = 0;
    std::string text_;
};

std::string number(long value) { return std::to_string(value); }

std::string hexNumber(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// For a limit of 80, 70 in 100 values lie in 0 to 79, 15 come from the edges (79, 80 and 81 among
// them) and 15 are any word. Most calls thus land on the screen and leave something to compare.
std::string SessionWriter::coordinate(int limit) {
    const uint32_t kind = random_.below(100);
    if (kind < 70) return number(random_.between(0, limit > 0 ? limit - 1 : 0));
    if (kind < 85) {
        const int edges[] = {0, 1, limit - 1, limit, limit + 1, 127, 128, 255, 256};
        const int edge = random_.pick(edges);
        // With a limit of 0, limit - 1 is -1. A minus sign would make the reader refuse the whole
        // session, which only badLine is meant to bring about.
        return number(edge < 0 ? 0 : edge);
    }
    return word();
}

// Half are edge values; the rest are split between decimal and hexadecimal, so the reader meets
// both ways of writing a number.
std::string SessionWriter::word() {
    if (random_.percent(50)) {
        const uint32_t edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
        return hexNumber(random_.pick(edges));
    }
    return random_.percent(50) ? number(random_.below(0x10000)) : hexNumber(random_.below(0x10000));
}

// Mostly up to two screen widths either side of zero, -160 to 160 on 80 columns, so that text
// starts, ends or lies wholly off the screen.
std::string SessionWriter::signedWord() {
    if (random_.percent(60))
        return number(random_.between(-2 * shape_.columns, 2 * shape_.columns));
    // -32768 is the lowest value written, since badLine uses -32769 as one the reader refuses.
    // 0xFFFF is written as 65535, not as -1.
    const long edges[] = {-32768, -32767, -1, 0, 32767, 0xFFFF};
    return number(random_.pick(edges));
}

// Without CASE_WIDE_COLOURS values stay in 0 to 63. The class is marked as used whenever the wider
// range is drawn from, even if the value then happens to be small.
std::string SessionWriter::colour() {
    if (!has(CASE_WIDE_COLOURS) || random_.percent(75)) return number(random_.below(0x40));
    use(CASE_WIDE_COLOURS);
    return random_.percent(70) ? hexNumber(random_.below(0x100)) : word();
}

// Works as colour() does, with 0 to 3 as the ordinary range.
std::string SessionWriter::group() {
    if (!has(CASE_WIDE_COLOURS) || random_.percent(80)) return number(random_.below(4));
    use(CASE_WIDE_COLOURS);
    return random_.percent(70) ? number(random_.below(0x100)) : word();
}

// A string of any bytes: every value, the glyph escape before any byte, quotes and
// backslashes; written with escapes or, where the reader allows, as they are.
std::string SessionWriter::bytes(std::vector<uint8_t> value) {
    std::string written = "\"";
    char escape[8];
    for (const uint8_t b : value) {
        // Quotes and backslashes must be escaped or they would end or alter the string, and line
        // breaks because a session is read line by line. For other bytes the choice is random, so
        // that the reader sees both forms.
        const bool printable = b >= 0x20 && b < 0x7F;
        if (b == '"' || b == '\\') {
            written += '\\';
            written += char(b);
        } else if (b == '\n' || b == '\r' ||
                   (printable ? random_.percent(10) : random_.percent(70))) {
            // Two digits every time: the reader refuses "\x4", and a fixed width keeps a following
            // character such as "A" out of the escape.
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            written += escape;
        } else {
            written += char(b);
        }
    }
    return written + "\"";
}

std::string SessionWriter::text() {
    // Of 100 strings about 8 are empty, 37 have up to 8 bytes, 35 up to 80, 17 up to 400 and 3 up
    // to 3000. Long ones are kept rare, yet they run far past the end of a row.
    const uint32_t size = random_.below(100);
    size_t length = size < 8    ? 0
                    : size < 45 ? random_.between(1, 8)
                    : size < 80 ? random_.between(9, 80)
                    : size < 97 ? random_.between(81, 400)
                                : random_.between(401, 3000);
    std::vector<uint8_t> value;
    // Drawn once, so a string keeps one style throughout.
    const uint32_t style = random_.below(4);
    while (value.size() < length) {
        switch (style) {
            case 0:  // any byte
                value.push_back(uint8_t(random_.below(256)));
                break;
            case 1:  // printable text
                value.push_back(uint8_t(random_.between(0x20, 0x7E)));
                break;
            case 2:  // glyph escapes among text: 0x01 then the glyph's low byte
                if (random_.percent(30)) value.push_back(0x01);
                value.push_back(uint8_t(random_.below(256)));
                break;
            default:  // runs of one byte
                value.insert(value.end(), random_.between(1, 16), uint8_t(random_.below(256)));
                break;
        }
    }
    // Escapes and runs can overshoot the length. Cutting back may also leave 0x01 as the last
    // byte, a glyph escape with nothing after it, which is a case worth playing.
    value.resize(length);
    return bytes(value);
}

// A far pointer written SEG:OFF, into memory lent to the driver or not. reach: how many bytes
// from it a length may cover without running into the low memory where the two builds keep
// different things (the native driver's image and data from 0200:0000, the 16-bit image from
// 0400:0000 and the CPU host's stack at 0F00:0000, and INT 10h's vector, which only the image
// has): below 1000:0000 only the vector table from 0000:0044, the BIOS data area and the
// host's table are pointed at.
std::string SessionWriter::pointer(uint32_t& reach) {
    uint32_t segment = 0;
    uint32_t offset = 0;
    reach = 0x10000;
    // Without CASE_UNLENT_POINTERS the draw stops at 54, so only the first three branches can be
    // reached; the test for kind >= 55 further down depends on that split.
    const uint32_t kind = random_.below(has(CASE_UNLENT_POINTERS) ? 100 : 55);
    if (kind < 30) {  // the video window
        segment = 0xA000;
        offset = random_.below(0x10000);
    } else if (kind < 40) {  // the host's services table, lent read-only
        segment = 0x0100;
        offset = random_.below(HOST_SERVICES_BYTES);
    } else if (kind < 55) {  // host memory: the driver's blocks and objects, and the gaps
        segment = 0x1000 + random_.below(0x200);
        offset = random_.below(0x10000);
    } else if (kind < 65) {  // the vector table past INT 10h's, and the BIOS data area
        segment = 0;
        offset = random_.between(0x44, 0x600);
    } else if (kind < 75) {  // the ROM, where the host's services live
        segment = 0xF000;
        offset = random_.percent(50) ? 0xFFF0 : random_.below(0x10000);
    } else if (kind < 85) {  // above the first megabyte
        // From offset 0x10 on, this segment points past the first megabyte: FFFF:0010 is linear
        // 0x100000.
        segment = 0xFFFF;
        offset = random_.below(0x10000);
    } else if (kind < 92) {  // adapter ROM and the rest of the window
        const uint32_t segments[] = {0xB000, 0xB800, 0xC000, 0xD000, 0xE000};
        segment = random_.pick(segments);
        offset = random_.below(0x10000);
    } else {  // gaps of the arena far from any allocation
        segment = 0x8000 + random_.below(0x2000);
        offset = random_.below(0x10000);
    }
    // Without the class every offset is made even. With it, one in five is moved to a segment's
    // end or made odd, but low segments are only made odd: 0100:FFFF would be linear 0x10FFF, well
    // past the tables that may be pointed at.
    if (!has(CASE_ODD_AND_WRAPPING_POINTERS))
        offset &= 0xFFFE;
    else if (random_.percent(20))
        offset = segment >= 0x1000 ? random_.pick(SEGMENT_ENDS) : offset | 1;
    if (kind >= 55) use(CASE_UNLENT_POINTERS);
    if (offset & 1) use(CASE_ODD_AND_WRAPPING_POINTERS);
    // 0x2000 is the linear address of 0200:0000, where the two builds' memory starts to differ.
    // 0100:0010 is linear 0x1010, so its reach is 0xFF0 bytes.
    if (segment < 0x1000)
        reach = 0x2000 - (segment * 16 + offset);
    else if (!has(CASE_ODD_AND_WRAPPING_POINTERS))
        reach = 0x10000 - offset;  // no run past the segment's end
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

// The lambdas draw afresh at each call, so a line's two ends are independent. Patterns hold two of
// the seven cases and come up twice as often as any other item.
std::string SessionWriter::displayItem() {
    const auto x = [&] { return random_.percent(85) ? coordinate(shape_.width) : signedWord(); };
    const auto y = [&] { return random_.percent(85) ? coordinate(shape_.lines) : signedWord(); };
    const auto c = [&] {
        return number(random_.percent(90) ? random_.below(16) : random_.below(256));
    };
    // Sizes mostly stay within half the screen; the rest go through coordinate() and may be its
    // edges or any word.
    const auto size = [&](int limit) {
        return random_.percent(80) ? number(random_.between(0, limit / 2)) : coordinate(limit);
    };
    switch (random_.below(7)) {
        case 0:
            return "span " + x() + " " + y() + " " + size(shape_.width) + " " + c();
        case 1:
            return "rect " + x() + " " + y() + " " + size(shape_.width) + " " + size(shape_.lines) +
                   " " + c();
        case 2:
            return "line " + x() + " " + y() + " " + x() + " " + y() + " " + c();
        case 3:
            return "vline " + x() + " " + y() + " " + size(shape_.lines) + " " + c();
        case 4:
        case 5: {
            std::string item =
                "pattern " +
                number(random_.percent(90) ? random_.below(8) : random_.below(0x10000)) + " " +
                x() + " " + y() + " " + size(shape_.width) + " " + size(shape_.lines) + " " + c();
            // The two trailing words are optional in the item, so both forms are written.
            if (random_.percent(50)) item += " " + word() + " " + word();
            return item;
        }
        default:
            return "nop";
    }
}

// The list starts with a space because openCall joins it straight to "DrawGraphic"; an empty one
// leaves the bare entry name.
std::string SessionWriter::displayList() {
    if (random_.percent(5)) return "";  // no items: a null data pointer
    std::string list;
    const int items = random_.between(1, 10);
    for (int i = 0; i < items; ++i) list += (i ? "; " : "") + displayItem();
    return " " + list;
}

// Over 65,535 bytes of items: a count word that cannot hold the length. Mostly nops, so that
// a renderer that takes the wrapped count draws only the few items it leaves.
std::string SessionWriter::longDisplayList() {
    use(CASE_LONG_DISPLAY_LISTS);
    const int extra = random_.between(0, 24);
    std::string list;
    // The items come to 0x10000 + extra bytes, the rect standing in for 11 nops, so a 16-bit count
    // wraps to extra. With extra at 5 the count says 5: five nops, or a rect cut off in the
    // middle.
    const int nops = 0x10000 + extra - (random_.percent(50) ? 11 : 0);
    if (nops != 0x10000 + extra) list += " rect 8 8 100 50 " + number(random_.below(16)) + ";";
    for (int i = 0; i < nops; ++i) list += " nop;";
    // Drops the last semicolon, which would otherwise have no item after it.
    list.pop_back();
    return list;
}

// One draw picks the entry, and the thresholds add up: SetPosition has 14 in 100, WriteText the
// next 14, and so on to the last 6, shared by the entries in others. Changing one threshold shifts
// the share of the next entry too.
void SessionWriter::openCall() {
    const uint32_t kind = random_.below(100);
    uint32_t reach = 0;
    const auto textOrPointer = [&](uint32_t longest) {
        if (random_.percent(85)) return text();
        const std::string at = pointer(reach);
        const uint32_t lengths[] = {0, 1, 2, 3, 15, 20, 64};
        uint32_t length = random_.percent(70) ? random_.pick(lengths) : random_.below(longest);
        // Keeps the string inside the memory that reads alike on both builds: at 0100:0010 a drawn
        // length of 5000 becomes 4080. Without this, sessions would disagree though the driver is
        // right.
        if (length > reach) length = reach;
        return number(length) + " " + at;
    };
    const auto column = [&] { return coordinate(shape_.columns); };
    const auto row = [&] { return coordinate(shape_.rows); };
    if (kind < 14)
        line("SetPosition " + column() + " " + row());
    else if (kind < 28)
        line("WriteText " + textOrPointer(400) + " " + colour());
    else if (kind < 35)
        line("WriteField " + textOrPointer(400) + " " + colour() + " " + signedWord() + " " +
             column());
    else if (kind < 40)
        line("FillBlank " + column() + " " + row() + " " + group());
    else if (kind < 45)
        line("SetBackground " + column() + " " + row() + " " + group());
    else if (kind < 50)
        line("Erase " + column() + " " + row());
    else if (kind < 56)
        line("MoveBlock " + column() + " " + row() + " " + column() + " " + row());
    else if (kind < 61)
        line("TextWidth " + textOrPointer(0x10000));
    else if (kind < 66)
        line("TextFit " + textOrPointer(0x10000) + " " + coordinate(shape_.width));
    else if (kind < 70)
        line("CursorOn");
    else if (kind < 73)
        line("CursorOff");
    else if (kind < 76)
        line("CursorShape " + word() + " " + word());
    else if (kind < 82)
        line("DrawGraphic" + (has(CASE_LONG_DISPLAY_LISTS) && random_.percent(2) ? longDisplayList()
                                                                                 : displayList()));
    else if (kind < 84)
        line("GetInfo");
    else if (kind < 86)
        line("InvalidateBlanks");
    else if (kind < 88)
        line("Relay64 " + word() + " " + word());
    else if (kind < 90)
        line("Relay68 " + word() + " " + word() + " " + word());
    else if (kind < 92) {
        std::string words;
        for (int i = 0; i < 6; ++i) words += " " + word();
        line("Relay6C" + words);
    } else if (kind < 94)
        line("SetRelayContext " + pointer(reach));
    else {
        const char* const others[] = {"ReportTwo", "ReturnZero", "Nop", "DrvNop2 1 2",
                                      "DrvSetPosition 0 0"};
        line(random_.pick(others));
    }
}

// Only for use straight after a Close. It writes none to three calls and never an Open, which is
// left to session().
void SessionWriter::closedCalls() {
    uint32_t reach = 0;
    for (int i = random_.between(0, 3); i > 0; --i) {
        const std::string entry = closedEntry(random_);
        if (entry == "Nop2")
            line(entry + " " + word() + " " + word());
        else if (entry == "SetRelayContext")
            line(entry + " " + pointer(reach));
        else
            line(entry);
    }
}

// Lines the reader refuses (the whole session is refused before anything is drawn) and
// calls the checker refuses where the driver is open or closed.
void SessionWriter::badLine() {
    // Several lines sit one past a limit: 0x10000 for a word, -32769 for a signed one. "Open" is
    // well formed and is refused only where the driver is already open.
    const char* const lines[] = {
        "Bogus 1 2",
        "SetPosition 1",
        "SetPosition 1 2 3",
        "SetPosition 0x10000 0",
        "SetPosition -1 0",
        "WriteText \"unclosed 7",
        "WriteText \"\\q\" 7",
        "WriteText \"\\x4\" 7",
        "WriteField \"x\" 1 -32769 3",
        "TextWidth 12 G000:0000",
        "TextWidth 12 10000:0000",
        "TextWidth 12 :0000",
        "DrawGraphic rect 1 2 3",
        "DrawGraphic circle 1 2 3",
        "DrawGraphic rect 1 2 3 4 70000",
        "Open",
        "\"WriteText\" 1 2",
    };
    line(random_.pick(lines));
    use(CASE_BAD_LINES);
}

// Starts with open set, as the session's first call needs no Open before it. Each turn writes one
// call or a Close; a Close at turn 3 is followed by its closed calls, and turn 4 then writes Open
// before its own call.
std::string SessionWriter::session() {
    const int calls = random_.percent(10) ? random_.between(0, 3) : random_.between(4, 40);
    // -1 matches no turn, so no bad line is written. The range includes calls itself, which stands
    // for a bad line after the last turn.
    const int badAt = has(CASE_BAD_LINES) && random_.percent(4) ? random_.between(0, calls) : -1;
    bool open = true;
    for (int i = 0; i < calls; ++i) {
        if (i == badAt) badLine();
        if (open && has(CASE_REOPEN) && random_.percent(5)) {
            line("Close");
            use(CASE_REOPEN);
            open = false;
            closedCalls();
            // Leaves the driver closed until the next turn. If there is none, the session simply
            // ends closed.
            continue;
        }
        if (!open) {
            line("Open");
            open = true;
        }
        openCall();
        if (random_.percent(3)) line(random_.percent(50) ? "# a comment" : "");
    }
    if (badAt == calls) badLine();
    // Tests open first, so a session that already ended closed does not get a second Close.
    if (open && has(CASE_REOPEN) && random_.percent(5)) {
        line("Close");
        use(CASE_REOPEN);
    }
    return text_;
}

}  // namespace

// setup.configNames must not be empty, and setup.shapes must run parallel to it, as one index
// picks from both.
GeneratedCase generateCase(uint64_t seed, const GeneratorSetup& setup) {
    Random random(seed);
    GeneratedCase generated;
    generated.seed = seed;
    const uint32_t config = random.below(uint32_t(setup.configNames.size()));
    generated.configName = setup.configNames[config];
    if ((setup.classes & CASE_HOST_FAILURES) && random.percent(15)) {
        const std::vector<std::string>& services = hostServiceNames();
        // Below 25 the service is named without a call number, from 25 to 59 with one from 1 to 4,
        // and from 60 on a call number from 1 to 60 is set instead of a service.
        const uint32_t kind = random.below(100);
        if (kind < 60) {
            generated.failure.service = services[random.below(uint32_t(services.size()))];
            if (kind >= 25) generated.failure.serviceCall = random.between(1, 4);
        } else {
            generated.failure.callNumber = random.between(1, 60);
        }
        generated.classes |= CASE_HOST_FAILURES;
    }
    SessionWriter writer(random, setup.shapes[config], setup.classes);
    // The seed line is a comment to the reader. It also puts a line break before the first call,
    // which the coverage test needs, since it searches for each entry's name after a line break.
    generated.text = "# seed " + std::to_string(seed) + "\n" + writer.session();
    // Added to, not assigned: the writer knows nothing of the host failure marked above.
    generated.classes |= writer.used();
    return generated;
}

}  // namespace diff
