// vgacell vga replay: plays a script of port, memory and BIOS operations on a fresh adapter
// model and prints what each read returned.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/vga_model.h"
#include "sim/video_bios.h"
#include "tools/common/commands.h"
#include "tools/replay/vga_replay_script.h"

namespace tools {

namespace {

constexpr const char* REPLAY_HELP =
    "usage: vgacell vga replay FILE [--planes OUT] [--png OUT]\n"
    "\n"
    "Plays FILE, one operation a line, on a fresh VGA model and video BIOS with their own\n"
    "1 MB of memory (addresses A000:0000-B000:FFFF reach the adapter, the rest that memory):\n"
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
    "  --planes OUT   write the four planes, plane 0 first, 128 KB each\n"
    "  --png OUT      write the visible screen as an indexed PNG\n"
    "\n"
    "A bad line stops the replay before anything runs: FILE:LINE: expected ..., exit 1.\n";

struct ReplayOptions {
    std::string script;
    std::string planesPath;
    std::string pngPath;
};

// 0: parsed, 2: usage error, -1: help printed.
int parseOptions(const Args& args, ReplayOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(REPLAY_HELP, stdout);
            return -1;
        }
        if (arg == "--planes" || arg == "--png") {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "vgacell vga replay: %s needs a file name\n", arg.c_str());
                return 2;
            }
            (arg == "--planes" ? options.planesPath : options.pngPath) = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "vgacell vga replay: unknown option '%s'\n", arg.c_str());
            return 2;
        } else if (options.script.empty()) {
            options.script = arg;
        } else {
            std::fprintf(stderr, "vgacell vga replay: one script only ('%s')\n", arg.c_str());
            return 2;
        }
    }
    if (options.script.empty()) {
        std::fputs("usage: vgacell vga replay FILE [--planes OUT] [--png OUT]\n", stderr);
        return 2;
    }
    return 0;
}

class Replay {
   public:
    Replay() : ram_(0x100000, 0), bios_(vga_, ram_.data()) {}

    void run(const ReplayOperation& operation);
    bool writePlanes(const std::string& path, std::string& error) const;
    const sim::VgaModel& vga() const { return vga_; }

   private:
    uint8_t readByte(uint32_t linear);
    void writeByte(uint32_t linear, uint8_t value);

    std::vector<uint8_t> ram_;
    sim::VgaModel vga_;
    sim::VideoBios bios_;
};

bool isVideo(uint32_t linear) { return linear >= 0xA0000 && linear < 0xC0000; }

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
    const uint16_t port = uint16_t(operation.address);
    const uint8_t byte = uint8_t(operation.value);
    switch (operation.kind) {
        case Kind::OutByte:
            vga_.portWrite(port, byte);
            break;
        case Kind::OutWord:
            vga_.portWriteWord(port, uint16_t(operation.value));
            break;
        case Kind::InByte:
            std::printf("inb 0x%03x = 0x%02x\n", port, vga_.portRead(port));
            break;
        case Kind::ReadByte:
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

bool Replay::writePlanes(const std::string& path, std::string& error) const {
    std::vector<char> bytes;
    bytes.reserve(4 * 0x20000);
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t offset = 0; offset < 0x20000; ++offset)
            bytes.push_back(char(vga_.planeByte(plane, offset)));
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) error = path + ": cannot write the planes";
    return bool(out);
}

bool readScript(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

}  // namespace

int runVgaReplay(const Args& args) {
    ReplayOptions options;
    if (const int status = parseOptions(args, options); status != 0) return status < 0 ? 0 : status;
    std::string text;
    if (!readScript(options.script, text)) {
        std::fprintf(stderr, "%s: cannot read the file\n", options.script.c_str());
        return 1;
    }
    std::vector<ReplayOperation> operations;
    std::string error;
    if (!parseReplayScript(options.script, text, operations, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Replay replay;
    for (const ReplayOperation& operation : operations) replay.run(operation);
    if (!options.planesPath.empty() && !replay.writePlanes(options.planesPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!options.pngPath.empty() && !replay.vga().writePng(options.pngPath, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tools
