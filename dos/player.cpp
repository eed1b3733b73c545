/*
 * Plays a session against a loaded driver in two passes over the same text. The first pass reads
 * each line and tests it against the open state, so a fault in the session is reported before the
 * driver is touched. Then the configuration is read into a DOS block, the driver is opened on it,
 * and the second pass turns lines into far calls and writes their results. Both passes share the
 * buffers of one static state, which the next line overwrites. The screen and cell dump is taken
 * just before a close, and problems are counted on the way to decide the exit status.
 */
#include "dos/player.h"

#include "config/config.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "dos/line_source.h"
#include "dos/output.h"
#include "formats/session_line.h"
#include "formats/session_play.h"
#include "formats/text_builder.h"
#include "host/host_services.h"
#include "hw/vga_regs.h"
#include "text/text.h"

namespace dos {

using formats::READER_MAX_ARGS;
using formats::ReaderArg;
using formats::ReaderCall;
using formats::readSessionLine;
using formats::TextBuilder;

namespace {

// LineSource::next() stores at most one byte less than its capacity, which is the 4095 that
// checkSession's message names. Change the two together.
constexpr uint16_t LINE_CAPACITY = 4096;
constexpr uint16_t ERROR_BYTES = 200;
using formats::GRAPHIC_DATA_AT;
using formats::GRAPHIC_OBJECT_BYTES;
using formats::SCREEN_INFO_BYTES;
constexpr uint16_t VIDEO_SEGMENT = 0xA000;
// Has to divide 64 KB evenly, because writePlanes steps by it up to 0x10000: 65536 / 2048 = 32
// chunks a bank.
constexpr uint16_t DUMP_CHUNK = 2048;

// Kept in static storage rather than on the stack because of its size: the line and call buffers
// alone take over 8 KB. The driver also receives far pointers into callBytes, screenInfo, fitWord
// and graphic.
struct PlayerState {
    char line[LINE_CAPACITY];
    uint8_t callBytes[LINE_CAPACITY + 2];
    char error[ERROR_BYTES];
    uint8_t screenInfo[SCREEN_INFO_BYTES];
    uint16_t fitWord;
    uint8_t graphic[GRAPHIC_OBJECT_BYTES];
    uint8_t dump[DUMP_CHUNK];
    LineSource source;
    FileWriter results;
    FileWriter services;
    uint16_t configSegment;
    uint16_t configBytes;
    bool open;
    uint16_t problems;
};

constinit PlayerState player{};

// Counts as well as prints: one call is enough to make playSession return 1, even if the session
// plays on to its end. Faults that end the run before the driver opens go through say() instead,
// since their callers return 1 themselves.
void sayProblem(const char* text) {
    char line[ERROR_BYTES + 16];
    TextBuilder out(line, sizeof line);
    say(out.text("VCHOST: ").text(text).str());
    ++player.problems;
}

// The separator is added only where it is lacking: "OUT" gives "OUT\PLANES.BIN", and the root
// "C:\" gives "C:\PLANES.BIN".
void joinPath(TextBuilder& out, const char* folder, const char* name) {
    out.text(folder);
    if (out.length() > 0 && out.str()[out.length() - 1] != '\\') out.character('\\');
    out.text(name);
}

// ---- Before anything is drawn: every line read, then what the open state allows ------------

bool checkSession(const PlayOptions& options) {
    if (!player.source.open(options.sessionPath, options.sessionText)) {
        char line[120];
        TextBuilder out(line, sizeof line);
        out.text("VCHOST: ").text(options.sessionName);
        say(out.text(isDirectory(options.sessionPath) ? ": a folder, not a session file"
                                                      : ": file missing")
                .str());
        return false;
    }
    ReaderCall call;
    call.bytes = player.callBytes;
    call.bytesCapacity = sizeof player.callBytes;
    formats::OpenState state;
    uint32_t number = 0;
    uint32_t checkLine = 0;
    char checkError[ERROR_BYTES] = {};
    uint16_t length = 0;
    bool tooLong = false;
    bool good = true;
    while (player.source.next(player.line, sizeof player.line, length, tooLong)) {
        ++number;
        if (tooLong) {
            sayLineError(options.sessionName, number,
                         "expected at most 4095 bytes before the line's comment, as much as "
                         "VCHOST's line buffer holds");
            good = false;
            break;
        }
        if (!readSessionLine(player.line, length, call, player.error, sizeof player.error)) {
            // A line that cannot be read ends the check at once. A failed list is only held back,
            // like a call the open state refuses, so later unreadable lines still come first.
            if (!call.listFailed) {
                sayLineError(options.sessionName, number, player.error);
                good = false;
                break;
            }
            if (checkLine == 0) {
                checkLine = number;
                TextBuilder(checkError, sizeof checkError).text(player.error);
            }
        }
        // Once a fault is held, the open state is no longer followed: later calls would be judged
        // from a state the session never properly reached. Reading goes on all the same.
        if (call.entry == nullptr || checkLine != 0) continue;
        TextBuilder what(checkError, sizeof checkError);
        if (!state.allows(*call.entry, what)) checkLine = number;
    }
    player.source.close();
    if (good && checkLine != 0) {
        sayLineError(options.sessionName, checkLine, checkError);
        good = false;
    }
    return good;
}

// ---- The configuration ---------------------------------------------------------------------

bool readConfiguration(const char* path) {
    char line[120];
    TextBuilder out(line, sizeof line);
    out.text("VCHOST: ").text(path).text(": ");
    const int32_t handle = openFile(path);
    if (handle < 0) {
        say(out.text("file missing").str());
        return false;
    }
    // Seeking to the end yields the size, so the position must go back to 0 before the read below.
    const int32_t bytes = seekFile(uint16_t(handle), 0, true);
    bool good = false;
    // The upper limit keeps the size within the 16-bit configBytes. The largest file, 65535 bytes,
    // takes (65535 + 15) / 16 = 4096 paragraphs; one of 33 bytes takes 3.
    if (bytes <= 0 || bytes > 0xFFFF) {
        out.text("not a configuration resource (empty or over 64 KB)");
    } else if ((player.configSegment = allocateParagraphs(uint16_t((bytes + 15) / 16))) == 0) {
        out.text("out of memory for the configuration");
    } else if (seekFile(uint16_t(handle), 0) < 0 ||
               readFar(uint16_t(handle), player.configSegment, uint32_t(bytes)) != bytes) {
        out.text("cannot read the file");
    } else {
        player.configBytes = uint16_t(bytes);
        good = true;
    }
    closeFile(uint16_t(handle));
    if (!good) say(out.str());
    return good;
}

// ---- Calls ---------------------------------------------------------------------------------

// What a failed open means, as the command line's run says it: the kind of cause, then the
// service that failed during the open and why, where one did.
void openFailureText(TextBuilder& out, int16_t status, bool serviceFailed, uint16_t failedOffset) {
    out.text("status ").signedDecimal(status).text(" (");
    out.text(formats::openStatusMeaning(status, serviceFailed, failedOffset));
    if (status == CFG_ERR_NO_CHUNK) out.text(": a chunk the driver reads is missing or short");
    if (status == CFG_ERR_BAD_VERSION)
        out.text(": the resource's size word is under 8 or its version word is not 0x0103");
    out.character(')');
}

// Makes a new resource object for each open, over the one configuration block, so that block has
// to stay allocated until the session is over. The line is 0 for the open that playSession makes
// itself, and messages then carry no line number.
bool openDriver(const LoadedDriver& driver, uint32_t line) {
    char why[64];
    const uint32_t resource =
        hostCreateObject(HOST_KIND_RESOURCE, FarPtr{0, player.configSegment}, player.configBytes,
                         Handover::DRIVER_GIVES_BACK, why, sizeof why);
    char text[ERROR_BYTES + 80];
    TextBuilder out(text, sizeof text);
    if (line > 0) out.text("line ").unsignedDecimal(line).text(": ");
    if (resource == 0) {
        sayProblem(out.text("no configuration object: ").text(why).str());
        return false;
    }
    // The host remembers its last failure from any time. Comparing the count before and after the
    // call tells whether a service failed during this open, so an old failure is not given as the
    // cause.
    const uint16_t failuresBefore = hostFailureCount();
    const FarPtr table = hostServicesTable();
    // Far pointer and object handle both go high word first: a handle of 0x00010002 is passed as
    // 1, then 2.
    const uint16_t words[7] = {
        table.segment, table.offset, uint16_t(resource >> 16), uint16_t(resource), 0, 0, 0};
    const int16_t status = int16_t(farCall(driver.entries[entry_slot::Open], words, 7));
    if (status != 0) {
        uint16_t failedOffset = 0;
        const char* why = hostLastFailure(failedOffset);
        const bool serviceFailed = hostFailureCount() != failuresBefore;
        out.text("the driver did not open: ");
        openFailureText(out, status, serviceFailed, failedOffset);
        if (serviceFailed) out.text(": ").text(why);
        sayProblem(out.str());
        return false;
    }
    player.open = true;
    return true;
}

// Clearing the flag keeps the end of playSession from closing the driver a second time after a
// session that closes it itself.
void closeDriver(const LoadedDriver& driver) {
    farCall(driver.entries[entry_slot::Close], nullptr, 0);
    player.open = false;
}

// The line's bytes already lie in host memory, in the call's buffer: they are handed as they
// lie.
FarPtr inPlace(void*, const uint8_t* bytes, uint32_t) { return nearToFar(bytes); }
FarPtr screenInfoBuffer(void*) { return nearToFar(player.screenInfo); }
// Zeroed for each call that asks for it, so that printResult cannot show a value left by an
// earlier call.
FarPtr freshFitWord(void*) {
    player.fitWord = 0;
    return nearToFar(&player.fitWord);
}
constexpr formats::CallMemory CALL_MEMORY{nullptr, inPlace, screenInfoBuffer, freshFitWord};

// This entry takes an object handle instead of plain arguments. The object is built in
// player.graphic, lives for this one call, and is dropped by the host afterwards.
uint32_t drawGraphic(const LoadedDriver& driver, const ReaderCall& call) {
    formats::graphicObject(player.graphic, call.bytes, call.listBytes, CALL_MEMORY);
    char why[64];
    const uint32_t handle =
        hostCreateObject(HOST_KIND_GRAPHIC, nearToFar(player.graphic), GRAPHIC_OBJECT_BYTES,
                         Handover::HOST_KEEPS, why, sizeof why);
    const uint16_t words[2] = {uint16_t(handle >> 16), uint16_t(handle)};
    const uint32_t result = farCall(driver.entries[entry_slot::DrawGraphic], words, 2);
    hostDropObject(handle);
    return result;
}

// The arguments point into call.bytes, which the next line read overwrites, so the words are good
// for this call only.
uint32_t callEntry(const LoadedDriver& driver, const ReaderCall& call) {
    if (call.entry->slot == entry_slot::DrawGraphic) return drawGraphic(driver, call);
    formats::CallArg args[READER_MAX_ARGS];
    for (uint16_t i = 0; i < call.argCount; ++i) {
        const ReaderArg& arg = call.args[i];
        args[i] = {arg.kind, arg.value, call.bytes + arg.bytesAt, arg.bytesLength};
    }
    uint16_t words[formats::CALL_MAX_WORDS];
    const uint16_t count = formats::callWords(*call.entry, args, call.argCount, CALL_MEMORY, words);
    return farCall(driver.entries[call.entry->slot], words, count);
}

// Must follow its call directly: fitWord and screenInfo hold what the latest call left there.
// Entries for which resultLine returns false add no line.
void printResult(const ReaderCall& call, uint32_t result) {
    if (!player.results.isOpen()) return;
    char line[96];
    TextBuilder out(line, sizeof line);
    if (!formats::resultLine(out, *call.entry, result, player.fitWord, player.screenInfo)) return;
    out.character('\n');
    player.results.write(out.str(), out.length());
}

// ---- The dump ------------------------------------------------------------------------------

// Read and write bank alike.
void selectBank(uint8_t bank) { vga::writeBank(uint8_t(bank << 4 | bank)); }

}  // namespace

// The file holds plane after plane, and within a plane bank after bank, 64 KB each: 262144 bytes
// with one bank, 524288 with two. In the two-bank file, offset 5 of plane 2, bank 1 lies at (2 * 2
// + 1) * 65536 + 5 = 327685. Bank 0 is selected again at the end, but the read map stays on plane
// 3.
bool writePlanes(const char* path) {
    FileWriter out;
    if (!out.create(path)) return false;
    const uint8_t banks = vga::bankRegisterAnswers() ? 2 : 1;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        vga::writeGraphics(vga::GC_READ_MAP_SELECT, plane);
        vga::writeGraphics(vga::GC_MODE, vga::MODE_WRITE_0);  // and read mode 0
        for (uint8_t bank = 0; bank < banks; ++bank) {
            if (banks > 1) selectBank(bank);
            // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching
            // 0x10000, and the loop would not end.
            for (uint32_t at = 0; at < 0x10000; at += DUMP_CHUNK) {
                for (uint16_t i = 0; i < DUMP_CHUNK; ++i)
                    player.dump[i] = hw::peekb(FarPtr{uint16_t(at + i), VIDEO_SEGMENT});
                out.write(reinterpret_cast<const char*>(player.dump), DUMP_CHUNK);
            }
        }
    }
    if (banks > 1) selectBank(0);
    return out.close();
}

namespace {

// Call it while the driver is still open: the planes are read from the live screen, and the cells
// from a block the host finds by its size.
void writeOutputs(const char* folder) {
    char path[120];
    TextBuilder planes(path, sizeof path);
    joinPath(planes, folder, "PLANES.BIN");
    if (!writePlanes(path)) sayProblem(planes.text(": cannot write").str());
    // Reuses the buffer of the planes' path, which is finished with by now. Each builder also
    // extends its path into the error message, so the file has to be created first.
    TextBuilder cells(path, sizeof path);
    joinPath(cells, folder, "CELLS.BIN");
    const FarPtr block = hostLatestBlock(CELL_AREA_BYTES);
    FileWriter out;
    if (isNull(block)) {
        sayProblem("no cell store to write: the driver is not open");
    } else if (!out.create(path)) {
        sayProblem(cells.text(": cannot write").str());
    } else {
        out.writeFar(block, CELL_BUFFER_BYTES);
        if (!out.close()) sayProblem(cells.text(": cannot write").str());
    }
}

}  // namespace

int playSession(const LoadedDriver& driver, const PlayOptions& options) {
    player.problems = 0;
    player.open = false;
    if (!checkSession(options)) return 1;
    if (!readConfiguration(options.configPath)) return 1;
    char path[120];
    if (options.dumpFolder != nullptr) {
        TextBuilder services(path, sizeof path);
        joinPath(services, options.dumpFolder, "SERVICES.TXT");
        if (player.services.create(path))
            hostSetLog(&player.services);
        else
            sayProblem(services.text(": cannot write").str());
    }
    // Without a results file the session still plays: printResult then writes nothing, and the
    // counted problem makes the exit status 1.
    if (options.resultsPath != nullptr && !player.results.create(options.resultsPath)) {
        TextBuilder results(path, sizeof path);
        sayProblem(results.text(options.resultsPath).text(": cannot write").str());
    }
    // The session is opened again before the driver, so that no way out leaves the driver open.
    const bool readable = player.source.open(options.sessionPath, options.sessionText);
    if (!readable) {
        TextBuilder missing(path, sizeof path);
        sayProblem(missing.text(options.sessionName).text(": cannot read the file").str());
    }
    // Set once a close has been reached with the driver open, whether or not the dump files could
    // be written. It keeps the message about a driver that never opened from appearing after a
    // mere write error.
    bool captured = false;
    if (readable && openDriver(driver, 0)) {
        ReaderCall call;
        call.bytes = player.callBytes;
        call.bytesCapacity = sizeof player.callBytes;
        uint32_t number = 0;
        uint16_t length = 0;
        bool tooLong = false;
        while (player.source.next(player.line, sizeof player.line, length, tooLong)) {
            ++number;
            // The return value can be ignored because checkSession has already accepted each line
            // of this text.
            readSessionLine(player.line, length, call, player.error, sizeof player.error);
            if (call.entry == nullptr) continue;
            if (call.entry->slot == entry_slot::Open) {
                if (!openDriver(driver, number)) break;
            } else if (call.entry->slot == entry_slot::Close) {
                // Each close overwrites the screen the last one left: the outputs show the
                // screen before the session's last close.
                if (options.dumpFolder != nullptr) writeOutputs(options.dumpFolder);
                captured = true;
                closeDriver(driver);
            } else {
                printResult(call, callEntry(driver, call));
            }
        }
        player.source.close();
        // The session ended without closing the driver. The key is awaited before the close, while
        // the screen is still up.
        if (player.open) {
            if (options.dumpFolder != nullptr) writeOutputs(options.dumpFolder);
            captured = true;
            if (options.waitForKey) waitForKey();
            closeDriver(driver);
        }
    }
    if (options.dumpFolder != nullptr && !captured) {
        static constexpr const char* SCREEN_FILES[] = {"PLANES.BIN", "CELLS.BIN"};
        for (const char* name : SCREEN_FILES) {
            TextBuilder never(path, sizeof path);
            never.text("cannot write ");
            joinPath(never, options.dumpFolder, name);
            sayProblem(
                never.text(": the driver never opened, so there is no screen to show").str());
        }
    }
    // A short write (a full disk) or a failed close: the file is cut short, and named.
    if (player.results.isOpen() && !player.results.close()) {
        TextBuilder results(path, sizeof path);
        sayProblem(results.text(options.resultsPath).text(": cannot write").str());
    }
    // The host holds a pointer to the services writer, so it is detached before that file is
    // closed.
    hostSetLog(nullptr);
    if (player.services.isOpen() && !player.services.close()) {
        TextBuilder services(path, sizeof path);
        joinPath(services, options.dumpFolder, "SERVICES.TXT");
        sayProblem(services.text(": cannot write").str());
    }
    // Whatever the host reports goes through sayProblem, and so counts towards the exit status
    // below.
    hostReport(sayProblem);
    hostGiveBackEverything();
    // Freed last, after the host has given up its objects, since the resource objects point into
    // this block.
    freeSegment(player.configSegment);
    player.configSegment = 0;
    return player.problems == 0 ? 0 : 1;
}

}  // namespace dos
