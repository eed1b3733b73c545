// vgacell vga replay: plays a script of port, memory and BIOS operations on a fresh adapter
// model and prints what each read returned.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/vga_model.h"
#include "sim/video_bios.h"
#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/replay/vga_replay_script.h"
#include "tools/run/picture.h"

namespace tools {

namespace {

constexpr const char* REPLAY_COMMAND = "vgacell vga replay";

// This text is the user's description of the script format, so the output forms shown must match
// the printf calls in Replay::run.
constexpr const char* REPLAY_FOOTER =
    "FILE holds one operation a line, played on a fresh VGA model and video BIOS with their\n"
    "own 1 MB of memory (addresses A000:0000-B000:FFFF reach the adapter, the rest that\n"
    "memory):\n"
    "  outb PORT VALUE        byte OUT\n"
    "  outw PORT VALUE        word OUT: low byte to PORT, high byte to PORT + 1\n"
    "  inb PORT               byte IN, printed\n"
    "  rb SEG:OFF             byte read, printed\n"
    "  wb SEG:OFF VALUE       byte write\n"
    "  bios setmode MODE      INT 10h AH=00h (bit 7 of MODE keeps video memory)\n"
    "  bios getmode           INT 10h AH=0Fh, AL printed\n"
    "  bios palette REG VALUE INT 10h AX=1000h\n"
    "Numbers are decimal or 0x hex; SEG:OFF is hex. '#' starts a comment.\n"
    "\n"
    "Each read prints one line, the operation then its value in hex:\n"
    "  inb 0x3da = 0x09\n"
    "  rb a000:0010 = 0xff\n"
    "  bios getmode = 0x12\n"
    "\n"
    "A bad line stops the replay before anything runs: FILE:LINE: expected ..., exit 1.";

// An empty output path means the option was not given, and replayCommand then writes no such file.
struct ReplayOptions {
    std::string script;
    std::string planesPath;
    std::string pngPath;
};

// One adapter, its BIOS and their memory, all starting fresh. State carries over from one run call
// to the next, so operations must be played in script order; planes and vga show what they left
// behind.
class Replay {
   public:
    Replay() : ram_(0x100000, 0), bios_(vga_, ram_.data()) {}

    void run(const ReplayOperation& operation);
    std::vector<uint8_t> planes() const;
    const sim::VgaModel& vga() const { return vga_; }

   private:
    uint8_t readByte(uint32_t linear);
    void writeByte(uint32_t linear, uint8_t value);

    // The order of these members matters: they are initialised as declared, and bios_ is built
    // from vga_ and the address of the bytes in ram_, so it must come last. Resizing ram_ later
    // could move those bytes.
    std::vector<uint8_t> ram_;
    sim::VgaModel vga_;
    sim::VideoBios bios_;
};

// Covers A000:0000 to B000:FFFF, linear 0xA0000 to 0xBFFFF; text memory at B800:0000 is 0xB8000
// and so falls inside.
bool isVideo(uint32_t linear) { return linear >= 0xA0000 && linear < 0xC0000; }

// Outside the video window the address indexes ram_ directly, so it must be below 0x100000, the
// size of ram_.
uint8_t Replay::readByte(uint32_t linear) {
    return isVideo(linear) ? vga_.memoryRead(linear) : ram_[linear];
}

void Replay::writeByte(uint32_t linear, uint8_t value) {
    if (isVideo(linear))
        vga_.memoryWrite(linear, value);
    else
        ram_[linear] = value;
}

void Replay::run(const ReplayOperation& operation) {
    using Kind = ReplayOperation::Kind;
    // The address field serves several kinds: a port here, a linear memory address for rb and wb,
    // a register number for the palette. The narrowing to 16 and 8 bits keeps only the low bits.
    const uint16_t port = uint16_t(operation.address);
    const uint8_t byte = uint8_t(operation.value);
    switch (operation.kind) {
        case Kind::OutByte:
            vga_.portWrite(port, byte);
            break;
        case Kind::OutWord:
            // One word sets an index and its data together: 0x0F02 to port 0x3C4 puts 02 in 0x3C4
            // and 0F in 0x3C5.
            vga_.portWriteWord(port, uint16_t(operation.value));
            break;
        case Kind::InByte:
            // The port is padded to at least three hex digits, so 0x60 prints as 0x060.
            std::printf("inb 0x%03x = 0x%02x\n", port, vga_.portRead(port));
            break;
        case Kind::ReadByte:
            // Prints the operation's text because the address is already linear, and several
            // SEG:OFF pairs give the same linear address.
            std::printf("rb %s = 0x%02x\n", operation.text.c_str(), readByte(operation.address));
            break;
        case Kind::WriteByte:
            writeByte(operation.address, byte);
            break;
        case Kind::SetMode:
            bios_.setMode(byte);
            break;
        case Kind::GetMode:
            std::printf("bios getmode = 0x%02x\n", bios_.getMode());
            break;
        case Kind::Palette:
            bios_.setPaletteRegister(uint8_t(operation.address), byte);
            break;
    }
}

std::vector<uint8_t> Replay::planes() const {
    std::vector<uint8_t> bytes;
    // Four planes of 128 KB make 524288 bytes. Byte offset of a plane lands at plane * 0x20000 +
    // offset, so plane 2, offset 0x10 is at 0x40010.
    bytes.reserve(4 * 0x20000);
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t offset = 0; offset < 0x20000; ++offset)
            bytes.push_back(vga_.planeByte(plane, offset));
    return bytes;
}

int replayCommand(const ReplayOptions& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Output paths are checked first, so an unusable one is reported before the script is read and
    // before any read prints a line.
    for (const std::string* path : {&options.planesPath, &options.pngPath})
        if (!path->empty() && !checkOutputFile(*path, error))
            return commandFailed(REPLAY_COMMAND, error);
    if (!readInputFile(options.script, REPLAY_INPUT, bytes, error))
        return commandFailed(REPLAY_COMMAND, error);
    std::vector<ReplayOperation> operations;
    // The whole script is parsed before the first operation runs, so an error on the last line
    // still leaves nothing played or printed.
    if (!parseReplayScript(options.script, std::string(bytes.begin(), bytes.end()), operations,
                           error))
        return commandFailed(REPLAY_COMMAND, error);
    Replay replay;
    for (const ReplayOperation& operation : operations) replay.run(operation);
    // Both outputs are taken after the last operation, so they show the final state and nothing in
    // between.
    if (!options.planesPath.empty() && !writeOutputFile(options.planesPath, replay.planes(), error))
        return commandFailed(REPLAY_COMMAND, error);
    if (!options.pngPath.empty() &&
        !writeFramePng(options.pngPath, replay.vga().visibleFrame(), PictureOptions{}, error))
        return commandFailed(REPLAY_COMMAND, error);
    return EXIT_DONE;
}

}  // namespace

void addVgaCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* vga = app.add_subcommand("vga", "the VGA model on its own");
    vga->require_subcommand(1);
    // Shared ownership keeps the options alive after this function returns: CLI11 fills them while
    // parsing the command line and the callback reads them later.
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* replay = vga->add_subcommand(
        "replay", "replay a file of port, memory and BIOS operations on a fresh VGA model");
    replay->add_option("FILE", options->script, "the operations ('-': standard input)")
        ->type_name("FILE")
        ->required();
    replay
        ->add_option("--planes", options->planesPath,
                     "write the four planes, plane 0 first, 128 KB each")
        ->type_name("OUT");
    replay->add_option("--png", options->pngPath, "write the visible screen as an indexed PNG")
        ->type_name("OUT");
    replay->footer(REPLAY_FOOTER);
    // The callback holds its own copy of the pointer but only a reference to status, so status
    // must outlive the parsing.
    replay->callback([options, &status] { status.code = replayCommand(*options); });
}

}  // namespace tools
