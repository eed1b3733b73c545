// The operations file is read whole before anything runs, as the replay command reads it.
// Memory operations reach only the adapter's window (A000:0000 to B000:FFFF): on a real
// machine the rest of memory is DOS's and this program's.
#include "dos/vga_replay.h"

#include "dos/line_source.h"
#include "dos/output.h"
#include "dos/player.h"
#include "formats/replay_line.h"
#include "formats/text_builder.h"
#include "hw/hw.h"
#include "hw/realmode/bios.h"

namespace dos {

using formats::readReplayLine;
using formats::ReplayKind;
using formats::ReplayOperation;
using formats::TextBuilder;

namespace {

constexpr uint16_t LINE_BYTES = 256;
constexpr uint32_t WINDOW_START = 0xA0000;
// The first address past the window, so the last one allowed is 0xBFFFF, B000:FFFF.
constexpr uint32_t WINDOW_END = 0xC0000;

// Splits the window at 0xB0000 so that the offset fits 16 bits: 0xA1234 becomes A000:1234 and
// 0xB1234 becomes B000:1234. The address must already be in the window. 0xC0000 would wrap to
// B000:0000, which is why pass checks the range first.
FarPtr windowAddress(uint32_t linear) {
    const uint16_t segment = linear < 0xB0000 ? 0xA000 : 0xB000;
    return FarPtr{uint16_t(linear - uint32_t(segment) * 16), segment};
}

// A read's line as the replay command prints it: lower-case hex.
void printRead(FileWriter& reads, TextBuilder& line, uint32_t value) {
    char digits[4];
    TextBuilder hex(digits, sizeof digits);
    // Just the low two digits are shown, as each read here is a byte. The builder writes upper
    // case, so the letters are lowered afterwards.
    hex.hex(value, 2);
    for (char& c : digits)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    line.text(" = 0x").text(digits).character('\n');
    reads.write(line.str(), line.length());
}

// Carries out one operation that pass has already checked. Only the three kinds of read add a line
// to reads, in the order they run; the others change the adapter and leave no text.
void run(const ReplayOperation& operation, FileWriter& reads) {
    const uint16_t port = uint16_t(operation.address);
    const uint8_t byte = uint8_t(operation.value);
    char text[64];
    TextBuilder line(text, sizeof text);
    switch (operation.kind) {
        case ReplayKind::OUT_BYTE:
            hw::outb(port, byte);
            return;
        case ReplayKind::OUT_WORD:
            hw::outw(port, uint16_t(operation.value));
            return;
        case ReplayKind::IN_BYTE: {
            char digits[8];
            TextBuilder hex(digits, sizeof digits);
            // Ports up to 0xFFF get three digits and higher ones four, so 0x3DA is printed as "inb
            // 0x3da".
            hex.hex(port, port > 0xFFF ? 4 : 3);
            for (char& c : digits)
                if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
            line.text("inb 0x").text(digits);
            printRead(reads, line, hw::inb(port));
            return;
        }
        case ReplayKind::READ_BYTE:
            // The address is repeated as the script wrote it, whereas a port is formatted anew
            // from its number.
            line.text("rb ").bytes(operation.text, operation.textLength);
            printRead(reads, line, hw::peekb(windowAddress(operation.address)));
            return;
        case ReplayKind::WRITE_BYTE:
            hw::pokeb(windowAddress(operation.address), byte);
            return;
        case ReplayKind::SET_MODE:
            setVideoMode(byte);
            return;
        case ReplayKind::GET_MODE: {
            line.text("bios getmode");
            printRead(reads, line, hw::realmode::biosGetMode());
            return;
        }
        case ReplayKind::PALETTE:
            hw::realmode::biosSetPaletteRegister(uint8_t(operation.address), byte);
            return;
    }
}

struct ReplayState {
    char line[LINE_BYTES];
    char error[160];
    LineSource source;
    FileWriter reads;
};

// Shared by both passes. The source is opened and closed within each pass, while reads is opened
// between them by replayVga and must be open before a running pass.
constinit ReplayState replay{};

// One pass over the file: checks every line, or with reads open runs them too.
bool pass(const char* path, bool running) {
    if (!replay.source.open(path, nullptr)) {
        char text[LINE_BYTES];
        TextBuilder out(text, sizeof text);
        say(out.text("VCHOST: ").text(path).text(": file missing").str());
        return false;
    }
    uint32_t number = 0;
    uint16_t length = 0;
    bool tooLong = false;
    bool good = true;
    while (replay.source.next(replay.line, sizeof replay.line, length, tooLong)) {
        ++number;
        ReplayOperation operation;
        bool blank = false;
        if (tooLong) {
            sayLineError(path, number, "expected a line of at most 255 bytes");
            good = false;
            break;
        }
        if (!readReplayLine(replay.line, length, operation, blank, replay.error,
                            sizeof replay.error)) {
            sayLineError(path, number, replay.error);
            good = false;
            break;
        }
        const bool memory =
            operation.kind == ReplayKind::READ_BYTE || operation.kind == ReplayKind::WRITE_BYTE;
        // A blank line fills in no operation to judge, so it is left out of the range check as
        // well as of the run.
        if (!blank && memory &&
            (operation.address < WINDOW_START || operation.address >= WINDOW_END)) {
            sayLineError(path, number,
                         "expected an address in the adapter's window, A000:0000 to B000:FFFF");
            good = false;
            break;
        }
        // Each line is checked again in the running pass just before it is carried out.
        if (running && !blank) run(operation, replay.reads);
    }
    // The error exits from the loop come through here too, so the source is closed before the next
    // pass opens it again.
    replay.source.close();
    return good;
}

}  // namespace

// Returns 0 when the script reads well and both output files are written, otherwise 1 after a
// message.
int replayVga(const char* scriptPath, const char* outputFolder) {
    // The whole script is checked before the adapter is touched or an output file is created, so
    // an error in its last line leaves nothing half done.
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
    // reads has to be open by now, since run writes to it.
    pass(scriptPath, true);
    bool good = replay.reads.close();
    TextBuilder planes(path, sizeof path);
    planes.text(outputFolder).character('\\').text("PLANES.BIN");
    // The planes are taken after the last operation, so they show the memory as the script left
    // it. writePlanes stands before the && so that it still runs when closing READS.TXT has
    // failed.
    good = writePlanes(path) && good;
    if (!good) say("VCHOST: cannot write READS.TXT or PLANES.BIN");
    return good ? 0 : 1;
}

}  // namespace dos
