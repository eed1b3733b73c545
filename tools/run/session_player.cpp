/*
 * Runs a parsed session against the emulated machine and gathers what it leaves behind. play opens
 * the driver, turns each call's arguments into 16-bit words, calls the entry through the gates,
 * then traces, prints and releases before the next call. check belongs before play, which uses the
 * display lists without looking at parse errors again. Blocks placed for a call are kept in
 * callBlocks_ until its result has been printed. Trace and stats come from marks taken before each
 * call: a position in the host's log and a copy of the adapter's counters.
 */
#include "tools/run/session_player.h"

#include <algorithm>

#include "formats/session_entries.h"
#include "formats/session_play.h"
#include "text/text.h"
#include "tools/common/data_dir.h"
#include "tools/common/embedded_defaults.h"
#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"

namespace tools {

namespace {

using formats::GRAPHIC_DATA_AT;
using formats::GRAPHIC_OBJECT_BYTES;

// Callers dereference the result untested, so a session may hold only names the entry table knows;
// parseSession copies them from that table.
const formats::EntryRow* entryOf(const SessionCall& call) {
    return formats::findEntry(call.entry.data(), uint16_t(call.entry.size()));
}

std::string where(const Session& session, const SessionCall& call) {
    return session.path + ":" + std::to_string(call.line) + ": ";
}

}  // namespace

// options is moved into options_ before the body runs, so the body must read options_ alone.
SessionPlayer::SessionPlayer(sim::Machine& machine, PlayerOptions options, std::FILE* out)
    : machine_(machine),
      options_(std::move(options)),
      out_(out),
      renderer_(machine.memory, machine.gates) {
    renderer_.install(machine_.host);
    if (options_.fontDir.empty()) {
        // The shipped fonts by the names the shipped configurations give them, from the
        // shipped data beside the executable, and the embedded font in any case.
        if (dataDir().empty()) fonts_.missingData = dataDirMissing();
        for (const ShippedFont& font : shippedFonts()) {
            std::vector<uint8_t> glyphs;
            std::string ignored;
            // A shipped font that cannot be loaded is passed over without an error; its name then
            // stays out of fonts_.names.
            if (!loadShippedFont(font.fontFile, glyphs, ignored)) continue;
            machine_.host.addFile(font.fontFile, glyphs);
            fonts_.names.push_back(font.fontFile);
        }
        machine_.host.addFile(embeddedFontFile(), embeddedFont());
        // The embedded font may carry the name of a shipped one already listed, and the list
        // should hold each name once.
        if (std::find(fonts_.names.begin(), fonts_.names.end(), embeddedFontFile()) ==
            fonts_.names.end())
            fonts_.names.push_back(embeddedFontFile());
    } else {
        machine_.host.setFileRoot(options_.fontDir);
        fonts_.folder = options_.fontDir;
    }
    for (const ServiceFailure& failure : options_.failures) {
        if (failure.call == 0)
            machine_.host.failService(failure.offset);
        else
            machine_.host.failServiceCall(failure.offset, failure.call);
    }
    // This count runs over all services together, unlike the failures above, which are set per
    // service.
    if (options_.failCall != 0) machine_.host.failCallNumber(options_.failCall);
}

// Stops at the first refused call. One state is carried through the calls in order, so what an
// entry may do depends on the calls before it.
bool SessionPlayer::check(const Session& session, std::string& error) {
    formats::OpenState state;
    for (const SessionCall& call : session.calls) {
        char why[120];
        formats::TextBuilder out(why, sizeof why);
        if (!state.allows(*entryOf(call), out)) {
            error = where(session, call) + why;
            return false;
        }
        std::vector<uint8_t> bytes;
        std::string what;
        // Parsed here only for the verdict: the bytes are dropped, and drawGraphic parses the same
        // text again when the call is played.
        if (call.entry == "DrawGraphic" && !sim::parseDisplayList(call.displayList, bytes, what)) {
            error = where(session, call) + what;
            return false;
        }
    }
    return true;
}

// Copies bytes into a block of their own and records it in callBlocks_, so the pointer is good
// only until play releases the blocks after the call.
FarPtr SessionPlayer::placeBytes(const std::vector<uint8_t>& bytes) {
    // An empty string still gets a one-byte block, so that it has a real address to pass.
    const uint32_t size = bytes.empty() ? 1 : uint32_t(bytes.size());
    const uint32_t linear =
        machine_.memory.allocate(size, sim::RegionOwner::TEST_BLOCK, "session bytes");
    if (linear == 0) return NULL_FAR_PTR;  // the host's memory is full: the driver faults on it
    callBlocks_.push_back(linear);
    machine_.memory.hostWriteBytes(linear, bytes);
    // Splits the linear address so that the offset stays below 16: 0x12345 becomes segment 0x1234,
    // offset 5.
    return FarPtr{uint16_t(linear & 0xF), uint16_t(linear >> 4)};
}

// line is the session line of an Open, or 0 for the opening play makes itself, whose problem text
// then names no line.
bool SessionPlayer::openDriver(std::vector<std::string>& problems, int line) {
    // Marks the log's end before the driver runs, so the failure text can tell this opening's
    // service calls from earlier ones.
    const size_t firstCall = machine_.host.log.size();
    const uint32_t resource = machine_.host.createResource(options_.configuration);
    const FarPtr table = machine_.host.servicesTable();
    // Double words go high word first: a resource 0x00120034 is passed as 0x0012, 0x0034.
    const uint32_t status = machine_.gates.call(
        machine_.entry(entry_slot::Open),
        std::vector<uint16_t>{table.segment, table.offset, uint16_t(resource >> 16),
                              uint16_t(resource), 0, 0, 0});
    // The status is the low word alone, read as signed for the message: 0xFFFE is -2.
    if (uint16_t(status) != 0) {
        problems.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                           "the driver did not open: " +
                           openFailureText(int16_t(status), machine_.host, firstCall,
                                           options_.configuration, fonts_));
        return false;
    }
    // Set only on success, so play does not close a driver whose first opening failed.
    open_ = true;
    return true;
}

// Whoever needs the screen or the cells must call takeScreen first, since the driver may change or
// free them while closing.
void SessionPlayer::closeDriver() {
    machine_.gates.call(machine_.entry(entry_slot::Close), std::vector<uint16_t>{});
    open_ = false;
}

// The lambdas capture nothing; the player reaches them through context, so the result must not
// outlive this player.
formats::CallMemory SessionPlayer::callMemory() {
    formats::CallMemory memory;
    memory.context = this;
    memory.place = [](void* context, const uint8_t* bytes, uint32_t length) {
        return static_cast<SessionPlayer*>(context)->placeBytes(
            std::vector<uint8_t>(bytes, bytes + length));
    };
    // The zeroed buffer's address is kept in infoBuffer_ because printResult reads the answer from
    // there once the entry has returned.
    memory.screenInfo = [](void* context) {
        SessionPlayer& player = *static_cast<SessionPlayer*>(context);
        player.infoBuffer_ = player.placeBytes(std::vector<uint8_t>(formats::SCREEN_INFO_BYTES, 0));
        return player.infoBuffer_;
    };
    // The braces make a list of two zero bytes, one word, whose address printResult needs later.
    memory.fitWord = [](void* context) {
        SessionPlayer& player = *static_cast<SessionPlayer*>(context);
        player.fitWord_ = player.placeBytes({0, 0});
        return player.fitWord_;
    };
    return memory;
}

// A call can give more words than it has arguments: in WriteText "AB" 7 the string stands for a
// length and a far pointer, followed by the colour. Strings are placed in host memory on the way,
// through callMemory.
std::vector<uint16_t> SessionPlayer::pushWords(const SessionCall& call) {
    std::vector<formats::CallArg> args;
    for (const SessionArg& arg : call.args) {
        formats::CallArg& held = args.emplace_back();
        held.value = arg.value;
        // Borrowed from the session's call, not copied; the call outlives args, so the pointer
        // holds until callWords is done.
        held.bytes = arg.bytes.data();
        held.length = uint32_t(arg.bytes.size());
        switch (arg.kind) {
            case SessionArg::Kind::Word:
                held.kind = formats::ArgKind::WORD;
                break;
            case SessionArg::Kind::Pointer:
                held.kind = formats::ArgKind::POINTER;
                break;
            case SessionArg::Kind::Bytes:
                held.kind = formats::ArgKind::BYTES;
                break;
        }
    }
    uint16_t words[formats::CALL_MAX_WORDS];
    const uint16_t count =
        formats::callWords(*entryOf(call), args.data(), uint16_t(args.size()), callMemory(), words);
    return std::vector<uint16_t>(words, words + count);
}

// The entry takes a handle instead of plain arguments: the list is built into a graphic object,
// the object is registered with the host, and its handle is pushed high word first.
uint32_t SessionPlayer::drawGraphic(const SessionCall& call) {
    std::vector<uint8_t> list;
    std::string error;
    sim::parseDisplayList(call.displayList, list, error);  // checked before playing
    uint8_t object[GRAPHIC_OBJECT_BYTES];
    // Without any item text the length is given as 0, whatever the parser left in list.
    formats::graphicObject(object, list.data(),
                           call.displayList.empty() ? 0 : uint32_t(list.size()), callMemory());
    const uint32_t handle =
        machine_.host.createGraphic(std::vector<uint8_t>(object, object + GRAPHIC_OBJECT_BYTES));
    const uint32_t result = machine_.gates.call(
        machine_.entry(call.slot), std::vector<uint16_t>{uint16_t(handle >> 16), uint16_t(handle)});
    machine_.host.dropObject(handle);  // the host's for the call only
    return result;
}

// Open and Close do not come through here; play handles them itself because they change open_ and,
// for Close, need the screen taken first.
uint32_t SessionPlayer::call(const SessionCall& call) {
    if (call.entry == "DrawGraphic") return drawGraphic(call);
    const std::vector<uint16_t> words = pushWords(call);
    return machine_.gates.call(machine_.entry(call.slot), words);
}

// Has to run before play releases callBlocks_, since GetInfo's buffer and TextFit's word are read
// back from the machine's memory.
void SessionPlayer::printResult(const SessionCall& call, uint32_t result) {
    if (out_ == nullptr) return;
    uint8_t info[formats::SCREEN_INFO_BYTES] = {};
    uint16_t fit = 0;
    if (call.slot == entry_slot::GetInfo) {
        const std::vector<uint8_t> bytes =
            machine_.memory.hostReadBytes(linearAddress(infoBuffer_), formats::SCREEN_INFO_BYTES);
        std::copy(bytes.begin(), bytes.end(), info);
    }
    if (call.slot == entry_slot::TextFit)
        fit = machine_.memory.hostReadWord(linearAddress(fitWord_));
    char line[160];
    formats::TextBuilder out(line, sizeof line);
    // resultLine decides whether the entry has something to print; when it says no, not even an
    // empty line appears.
    if (formats::resultLine(out, *entryOf(call), result, fit, info))
        std::fprintf(out_, "%s\n", line);
}

// The cellBlock is the driver's block that holds the CellBuffer: the latest live block
// large enough for it (the device build's blocks come before it and are small).
FarPtr SessionPlayer::cellBlock() const {
    // Walks from the newest block back and skips freed ones. With no match the pointer is null,
    // takeScreen leaves the cells empty, and writeOutputs reports that.
    const auto& blocks = machine_.host.blocks();
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        if (!block->freed && block->size >= CELL_AREA_BYTES)
            return FarPtr{uint16_t(block->linear & 0xF), uint16_t(block->linear >> 4)};
    return NULL_FAR_PTR;
}

// Copies what the outputs need while the driver is still open; parts whose path is empty are left
// unfilled.
SessionPlayer::Screen SessionPlayer::takeScreen() {
    Screen screen;
    screen.taken = true;
    // A dump of 524,288 bytes gives 131,072 per plane, one of 262,144 gives 65,536. In the smaller
    // one, plane 2 offset 5 is byte 131,077.
    const uint32_t shownPlaneBytes = uint32_t(options_.shownPlanes.size() / 4);
    for (int plane = 0; plane < 4 && shownPlaneBytes != 0; ++plane)
        for (uint32_t offset = 0; offset < shownPlaneBytes; ++offset)
            machine_.vga.setPlaneByte(
                plane, offset, options_.shownPlanes[size_t(plane) * shownPlaneBytes + offset]);
    if (!options_.pngPath.empty()) screen.frame = machine_.vga.visibleFrame();
    if (!options_.planesPath.empty()) {
        // 0x20000 is 131,072 bytes, the 128 KB of one plane, so the file comes to 524,288 bytes.
        screen.planes.reserve(4 * 0x20000);
        for (int plane = 0; plane < 4; ++plane)
            for (uint32_t offset = 0; offset < 0x20000; ++offset)
                screen.planes.push_back(machine_.vga.planeByte(plane, offset));
    }
    const FarPtr block = cellBlock();
    if (!options_.cellsPath.empty() && !isNull(block))
        screen.cells = machine_.memory.hostReadBytes(linearAddress(block), CELL_BUFFER_BYTES);
    return screen;
}

// Failures are collected, not fatal: one output that cannot be written does not keep the next from
// being tried.
void SessionPlayer::writeOutputs(const Screen& screen, std::vector<std::string>& problems) {
    std::string error;
    // Without a screen, each output that was asked for gets its own problem line.
    for (const std::string* path : {&options_.pngPath, &options_.planesPath, &options_.cellsPath}) {
        if (!path->empty() && !screen.taken)
            problems.push_back("cannot write " + *path +
                               ": the driver never opened, so there is no screen to show");
    }
    if (!screen.taken) return;
    const size_t shownPlaneBytes = options_.shownPlanes.size() / 4;
    // Each plane holds one bit per pixel, so 1024 by 768 needs 98,304 bytes of it. That is more
    // than a 65,536-byte plane holds and is refused, while 800 by 600 needs 60,000 and fits.
    const size_t frameBytes = size_t(screen.frame.width) * size_t(screen.frame.height) / 8;
    if (shownPlaneBytes != 0 && frameBytes > shownPlaneBytes) {
        problems.push_back("the planes hold " + std::to_string(shownPlaneBytes) +
                           " bytes each (an adapter without the bank register), but this mode "
                           "shows " +
                           std::to_string(frameBytes));
        // Leaves before the first write, so the planes and cells files are not written either.
        return;
    }
    if (!options_.pngPath.empty() &&
        !writeFramePng(options_.pngPath, screen.frame, options_.picture, error))
        problems.push_back(error);
    if (!options_.planesPath.empty() && !writeOutputFile(options_.planesPath, screen.planes, error))
        problems.push_back(error);
    if (!options_.cellsPath.empty()) {
        if (screen.cells.empty())
            problems.push_back("cannot write " + options_.cellsPath + ": no cell store was found");
        else if (!writeOutputFile(options_.cellsPath, screen.cells, error))
            problems.push_back(error);
    }
}

bool SessionPlayer::writeFrame(size_t index, const std::string& entry,
                               std::vector<std::string>& problems) {
    char name[32];
    std::snprintf(name, sizeof name, "%04zu-", index);
    const std::string path = options_.framesDir + "/" + name + entry + ".png";
    std::string error;
    if (writeFramePng(path, machine_.vga.visibleFrame(), options_.picture, error)) return true;
    problems.push_back(error);
    return false;
}

// The counters run on through the session, so before must be a copy made ahead of the call: 1200
// then and 1500 now prints 300.
void SessionPlayer::printStats(const std::string& what, const sim::VgaCounters& before) {
    if (!options_.stats || out_ == nullptr) return;
    const sim::VgaCounters& after = machine_.vga.counters;
    std::fprintf(out_, "stats %s: port writes %llu, video reads %llu, video writes %llu\n",
                 what.c_str(), (unsigned long long)(after.portWrites - before.portWrites),
                 (unsigned long long)(after.videoReads - before.videoReads),
                 (unsigned long long)(after.videoWrites - before.videoWrites));
}

// heading is empty when play has already printed the line's own heading before making the call.
void SessionPlayer::printTrace(const std::string& heading, size_t firstCall,
                               const sim::VgaCounters& before, uint8_t modeBefore) {
    if (options_.trace == TraceLevel::NONE || out_ == nullptr) return;
    if (!heading.empty()) std::fprintf(out_, "%s\n", heading.c_str());
    for (size_t i = firstCall; i < machine_.host.log.size(); ++i)
        std::fprintf(out_, "  %s\n",
                     serviceCallText(machine_.host, machine_.host.log[i], fonts_).c_str());
    const uint8_t mode = machine_.bios.getMode();
    if (mode != modeBefore) std::fprintf(out_, "  BIOS mode 0x%02X -> 0x%02X\n", modeBefore, mode);
    // Relies on the order of TraceLevel's values: ALL comes after PORTS and so includes it.
    if (options_.trace >= TraceLevel::PORTS) {
        for (const sim::PortWrite& write : machine_.vga.trace())
            std::fprintf(out_, write.word ? "  outw 0x%03x 0x%04x\n" : "  outb 0x%03x 0x%02x\n",
                         write.port, write.value);
        // The recorded writes pile up until cleared; without this the next line would show them
        // again.
        machine_.vga.clearTrace();
    }
    if (options_.trace == TraceLevel::ALL) {
        const sim::VgaCounters& after = machine_.vga.counters;
        std::fprintf(out_, "  window reads %llu, writes %llu\n",
                     (unsigned long long)(after.videoReads - before.videoReads),
                     (unsigned long long)(after.videoWrites - before.videoWrites));
    }
}

// The result is whether problems is empty at the end, so the caller must pass it in empty.
bool SessionPlayer::play(const Session& session, std::vector<std::string>& problems) {
    const bool tracing = options_.trace != TraceLevel::NONE && out_ != nullptr;
    // Switched on before the first opening, so that the driver's port writes while opening are
    // recorded too.
    if (tracing && options_.trace >= TraceLevel::PORTS) machine_.vga.setTrace(true);
    const sim::VgaCounters start = machine_.vga.counters;
    if (tracing) std::fprintf(out_, "open (the session's start)\n");
    size_t firstCall = machine_.host.log.size();
    uint8_t mode = machine_.bios.getMode();
    const bool opened = openDriver(problems, 0);
    printTrace("", firstCall, start, mode);
    printStats("open", start);
    Screen last;  // as it stood before the last close
    // A failed first opening skips every call, but the outputs, the totals and the host's report
    // below still run.
    for (size_t i = 0; opened && i < session.calls.size(); ++i) {
        const SessionCall& call = session.calls[i];
        const sim::VgaCounters before = machine_.vga.counters;
        firstCall = machine_.host.log.size();
        mode = machine_.bios.getMode();
        if (tracing)
            std::fprintf(out_, "line %d: %s\n", call.line,
                         call.text.empty() ? call.entry.c_str() : call.text.c_str());
        bool called = false;
        uint32_t result = 0;
        if (call.entry == "Open") {
            if (!openDriver(problems, call.line)) {
                printTrace("", firstCall, before, mode);
                // The screen taken at an earlier Close stays in last, so the outputs are still
                // written from it.
                break;
            }
        } else if (call.entry == "Close") {
            // Each Close replaces the earlier capture, which leaves the outputs with the latest
            // one.
            last = takeScreen();
            closeDriver();
        } else {
            // this-> is needed because the loop's own call hides the method of that name.
            result = this->call(call);
            called = true;
        }
        printTrace("", firstCall, before, mode);
        // Comes after the trace, so a result stands below the services that led to it, and before
        // the release, which gives up the buffers it reads.
        if (called) printResult(call, result);
        // The bytes a call was handed live as long as the call.
        for (uint32_t block : callBlocks_) machine_.memory.release(block);
        callBlocks_.clear();
        printStats(std::to_string(call.line) + " " + call.entry, before);
        // A frame that cannot be written ends the session: the next would fail the same way.
        if (!options_.framesDir.empty() && !writeFrame(i + 1, call.entry, problems)) break;
    }
    // Closes a driver the session left open, also when the loop ended early on a frame that could
    // not be written.
    if (open_) {
        last = takeScreen();
        const sim::VgaCounters before = machine_.vga.counters;
        firstCall = machine_.host.log.size();
        mode = machine_.bios.getMode();
        closeDriver();
        printTrace(tracing ? "close (the session's end)" : "", firstCall, before, mode);
        printStats("close", before);
    }
    writeOutputs(last, problems);
    if (options_.stats && out_ != nullptr) {
        const sim::VgaCounters& end = machine_.vga.counters;
        std::fprintf(out_, "stats total: port writes %llu, video reads %llu, video writes %llu\n",
                     (unsigned long long)(end.portWrites - start.portWrites),
                     (unsigned long long)(end.videoReads - start.videoReads),
                     (unsigned long long)(end.videoWrites - start.videoWrites));
    }
    // The host's report on every path, a failed open included: what it holds is what the
    // driver left behind.
    for (const std::string& line : machine_.host.report()) problems.push_back(line);
    // Read after the last close, so faults raised while closing count as well; a single line here
    // makes play return false.
    for (const std::string& line : machine_.faults.lines()) problems.push_back(line);
    return problems.empty();
}

}  // namespace tools
