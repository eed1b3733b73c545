// VCHOST: the DOS host program of the driver. The command line, the program's folder, and the
// video mode and memory given back on every way out.
#include "config/config.h"
#include "dos/dos.h"
#include "dos/driver.h"
#include "dos/host.h"
#include "dos/output.h"
#include "dos/player.h"
#include "dos/vga_replay.h"
#include "formats/demo_session.h"
#include "formats/text_builder.h"
#include "hw/hw.h"
#include "hw/vga_regs.h"

extern "C" char vchostStackTop[];  // the end of the program's memory (dos/host.ld)

namespace dos {

using formats::TextBuilder;

namespace {

constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_COMMAND_LINE = 0x80;
// The command line holds at most 127 characters, so at most 64 arguments.
constexpr uint16_t MAX_ARGUMENTS = 64;
constexpr uint16_t PATH_BYTES = 128;
constexpr uint16_t MAX_PATH_CHARACTERS = 64;
constexpr const char* DRIVER_FILE = "VGACELL.DRV";
constexpr const char* DEFAULT_CONFIG = "V350C.RES";
// The tallest screen the first 64 KB of the planes holds below the colour cache's lines.
constexpr uint16_t ONE_BANK_LINES = 480;
constexpr uint16_t MODE_FLAGS_AT = 1;  // in the mode chunk's data
constexpr uint16_t LINE_COUNT_AT = 8;
constexpr uint8_t RAW_BIOS_MODE_FLAGS = 0xFF;

constexpr const char* USAGE[] = {
    "usage: VCHOST [/CONFIG FILE.RES] [/DUMP DIR] [/FONTS DIR] [/DRIVER FILE]",
    "              [/FORCE] SESSION.TXT",
    "       VCHOST /DEMO [FILE.RES] [/DUMP DIR] [/FORCE]",
    "       VCHOST /VGA OPS.TXT DIR",
    "       VCHOST /?",
    "",
    "Loads VGACELL.DRV, opens it with the configuration, plays the session (one",
    "driver entry a line; README.TXT lists them) and writes what the entries return",
    "to RESULTS.TXT.",
    "  /CONFIG FILE  the configuration resource (default V350C.RES beside VCHOST)",
    "  /DUMP DIR     before the last close: DIR\\PLANES.BIN, CELLS.BIN, RESULTS.TXT",
    "                and SERVICES.TXT",
    "  /FONTS DIR    where the fonts are (default: beside VCHOST)",
    "  /DRIVER FILE  another driver image than VGACELL.DRV beside VCHOST",
    "  /FORCE        open a configuration over 480 lines where the adapter has no",
    "                bank register (the screen below line 511 then lands on its top)",
    "  /DEMO         the demo screen; a key ends it",
    "  /VGA          replays port, memory and BIOS operations on the adapter:",
    "                DIR\\READS.TXT and DIR\\PLANES.BIN",
    "  /?            this text",
    "Exit code 0 done (and after /?), 1 failed, 2 a command line not understood.",
};

struct CommandLine {
    char text[PSP_COMMAND_LINE];
    char* arguments[MAX_ARGUMENTS];
    uint16_t count;
};

struct Paths {
    char folder[PATH_BYTES];  // the program's own, without a trailing '\'
    char driver[PATH_BYTES];
    char config[PATH_BYTES];
    char results[PATH_BYTES];
};

constinit CommandLine commandLine{};
constinit Paths paths{};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool isOption(const char* argument, const char* name) {
    uint16_t i = 0;
    for (; name[i] != 0; ++i)
        if (upper(argument[i]) != name[i]) return false;
    return argument[i] == 0;
}

void splitCommandLine(uint16_t psp) {
    const FarPtr tail{PSP_COMMAND_LINE, psp};
    uint16_t length = hw::peekb(tail);
    if (length > sizeof commandLine.text - 1) length = sizeof commandLine.text - 1;
    for (uint16_t i = 0; i < length; ++i)
        commandLine.text[i] = char(hw::peekb(farAdd(tail, uint16_t(1 + i))));
    commandLine.text[length] = 0;
    for (uint16_t i = 0; i < length;) {
        while (i < length && (commandLine.text[i] == ' ' || commandLine.text[i] == '\t' ||
                              commandLine.text[i] == '\r'))
            commandLine.text[i++] = 0;
        if (i >= length) break;
        if (commandLine.count < MAX_ARGUMENTS)
            commandLine.arguments[commandLine.count++] = commandLine.text + i;
        while (i < length && commandLine.text[i] != ' ' && commandLine.text[i] != '\t' &&
               commandLine.text[i] != '\r')
            ++i;
    }
}

// The program's folder from the path DOS puts after the environment's strings.
void findProgramFolder(uint16_t psp) {
    const uint16_t environment = hw::peekw(FarPtr{PSP_ENVIRONMENT, psp});
    TextBuilder out(paths.folder, sizeof paths.folder);
    if (environment != 0) {
        uint16_t at = 0;
        while (at < 0x7FF0 && (hw::peekb(FarPtr{at, environment}) != 0 ||
                               hw::peekb(FarPtr{uint16_t(at + 1), environment}) != 0))
            ++at;
        at = uint16_t(at + 2);
        if (hw::peekw(FarPtr{at, environment}) >= 1) {
            at = uint16_t(at + 2);
            uint16_t lastSlash = 0;
            for (uint16_t i = 0; i + 1u < sizeof paths.folder; ++i) {
                const char c = char(hw::peekb(FarPtr{uint16_t(at + i), environment}));
                if (c == 0) break;
                if (c == '\\') lastSlash = uint16_t(i + 1);
            }
            for (uint16_t i = 0; i + 1u < lastSlash; ++i)
                out.character(char(hw::peekb(FarPtr{uint16_t(at + i), environment})));
        }
    }
    // A program in a drive's root folder: "C:\", not "C:" (which names the current folder).
    if (out.length() > 0 && paths.folder[out.length() - 1] == ':') out.character('\\');
    if (out.length() == 0) out.character('.');
}

// A file beside the program; empty (a file DOS never finds) when the path does not fit.
void besideProgram(char* path, const char* name) {
    TextBuilder out(path, PATH_BYTES);
    out.text(paths.folder);
    if (paths.folder[out.length() - 1] != '\\') out.character('\\');
    out.text(name);
    if (out.truncated()) path[0] = 0;
}

int usage(const char* problem) {
    if (problem != nullptr) {
        char line[120];
        TextBuilder out(line, sizeof line);
        say(out.text("VCHOST: ").text(problem).str());
    }
    for (const char* line : USAGE) say(line);
    return 2;
}

struct Request {
    const char* session = nullptr;
    const char* config = nullptr;
    const char* dump = nullptr;
    const char* fonts = nullptr;
    const char* driver = nullptr;
    const char* vgaScript = nullptr;
    const char* vgaFolder = nullptr;
    bool demo = false;
    bool help = false;
    bool force = false;
};

// A folder as given, without the trailing '\' DOS does not take in a folder's name ("OUT\"
// is OUT), but the root's ("\", "C:\") kept.
char* folderName(char* path) {
    uint16_t length = 0;
    while (path[length] != 0) ++length;
    while (length > 1 && path[length - 1] == '\\' && path[length - 2] != ':' &&
           path[length - 2] != '\\')
        path[--length] = 0;
    return path;
}

// Makes the folder the outputs go to; false with the message said when it is not there after.
bool outputFolder(const char* folder) {
    makeDirectory(folder);
    uint16_t length = 0;
    while (folder[length] != 0) ++length;
    const bool root = folder[length - 1] == '\\' || folder[length - 1] == ':';
    if (root || isDirectory(folder)) return true;
    char line[120];
    TextBuilder out(line, sizeof line);
    say(out.text("VCHOST: ").text(folder).text(": cannot make the folder").str());
    return false;
}

const char* parseRequest(Request& request) {
    for (uint16_t i = 0; i < commandLine.count; ++i) {
        const char* argument = commandLine.arguments[i];
        const bool hasValue = i + 1 < commandLine.count && commandLine.arguments[i + 1][0] != '/';
        const char** value = nullptr;
        if (argument[0] != '/') {
            if (request.session != nullptr) return "one session file only";
            request.session = argument;
        } else if (isOption(argument, "/?") || isOption(argument, "/HELP")) {
            request.help = true;
        } else if (isOption(argument, "/DEMO")) {
            request.demo = true;
            if (hasValue) request.config = commandLine.arguments[++i];
        } else if (isOption(argument, "/VGA")) {
            if (i + 2 >= commandLine.count) return "/VGA expects OPS.TXT and DIR";
            request.vgaScript = commandLine.arguments[++i];
            request.vgaFolder = folderName(commandLine.arguments[++i]);
        } else if (isOption(argument, "/FORCE")) {
            request.force = true;
        } else if (isOption(argument, "/CONFIG")) {
            value = &request.config;
        } else if (isOption(argument, "/DUMP")) {
            value = &request.dump;
        } else if (isOption(argument, "/FONTS")) {
            value = &request.fonts;
        } else if (isOption(argument, "/DRIVER")) {
            value = &request.driver;
        } else {
            return "unknown option";
        }
        if (value != nullptr) {
            if (!hasValue) return "an option expects a value";
            *value = value == &request.dump ? folderName(commandLine.arguments[++i])
                                            : commandLine.arguments[++i];
        }
    }
    // DOS paths are short; so the names made from them fit the program's buffers.
    for (uint16_t i = 0; i < commandLine.count; ++i) {
        uint16_t length = 0;
        while (commandLine.arguments[i][length] != 0) ++length;
        if (length > MAX_PATH_CHARACTERS) return "a path has at most 64 characters";
    }
    if (request.help) return nullptr;
    if (request.vgaScript != nullptr) {
        if (request.demo || request.session != nullptr) return "/VGA takes no session";
        return nullptr;
    }
    if (request.demo && request.session != nullptr) return "/DEMO takes no session";
    if (!request.demo && request.session == nullptr) return "expected a SESSION file";
    return nullptr;
}

// Whether two paths name one file, by the names DOS gives them.
bool sameFile(const char* a, const char* b) {
    char first[128];
    char second[128];
    if (!trueName(a, first) || !trueName(b, second)) return false;
    uint16_t i = 0;
    for (; first[i] != 0 && second[i] != 0; ++i)
        if (upper(first[i]) != upper(second[i])) return false;
    return first[i] == second[i];
}

// The files a run reads are never among those it writes: a session called RESULTS.TXT, or a
// dump folder holding the configuration, would be lost.
const char* clashingInput(const char* const* inputs, uint16_t inputCount, const char* folder,
                          const char* const* outputs, uint16_t outputCount) {
    for (uint16_t o = 0; o < outputCount; ++o) {
        char path[PATH_BYTES];
        TextBuilder out(path, sizeof path);
        if (folder != nullptr) out.text(folder).character('\\');
        out.text(outputs[o]);
        for (uint16_t i = 0; i < inputCount; ++i)
            if (inputs[i] != nullptr && sameFile(inputs[i], path)) return inputs[i];
    }
    return nullptr;
}

int refuseClash(const char* input) {
    char line[160];
    TextBuilder out(line, sizeof line);
    say(out.text("VCHOST: ")
            .text(input)
            .text(" would be overwritten by an output; name another file or folder")
            .str());
    return 1;
}

// The line count of the configuration's main mode, read from its chunks; 0 where the file
// gives none (a raw BIOS mode, or a file the driver's open will refuse with its reason).
uint16_t configurationLines(const char* path) {
    const int32_t handle = openFile(path);
    if (handle < 0) return 0;
    uint8_t bytes[LINE_COUNT_AT + 2];  // the largest read: the mode's data up to its lines
    uint16_t lines = 0;
    const auto readAt = [&](uint32_t at, uint16_t count) {
        return seekFile(uint16_t(handle), at) >= 0 &&
               readFile(uint16_t(handle), nearToFar(bytes), count) == count;
    };
    const auto word = [&](uint16_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    if (readAt(0, CONFIG_HEADER_BYTES)) {
        const uint32_t size = word(0);
        uint32_t at = CONFIG_HEADER_BYTES;
        while (at + CHUNK_HEADER_BYTES <= size && readAt(at, CHUNK_HEADER_BYTES)) {
            const uint16_t tag = word(0);
            const uint32_t data = at + CHUNK_HEADER_BYTES;
            if (tag == TAG_END) break;
            if (tag == TAG_MODE_MAIN) {
                if (data + LINE_COUNT_AT + 2 <= size && readAt(data, LINE_COUNT_AT + 2) &&
                    bytes[MODE_FLAGS_AT] != RAW_BIOS_MODE_FLAGS)
                    lines = word(LINE_COUNT_AT);
                break;
            }
            at = data + word(2);
        }
    }
    closeFile(uint16_t(handle));
    return lines;
}

// Without the bank register a screen over 480 lines draws its lower part over its top and
// the colour cache: refused unless the user asks for it.
int refuseTallScreen(const char* config, uint16_t lines) {
    char line[160];
    TextBuilder out(line, sizeof line);
    say(out.text("VCHOST: ")
            .text(config)
            .text(": ")
            .unsignedDecimal(lines)
            .text(" lines need the adapter's bank register, which does not answer here;"
                  " /FORCE opens it anyway")
            .str());
    return 1;
}

constexpr const char* DUMP_OUTPUTS[] = {"RESULTS.TXT", "SERVICES.TXT", "PLANES.BIN", "CELLS.BIN"};
constexpr const char* REPLAY_OUTPUTS[] = {"READS.TXT", "PLANES.BIN"};

int run(uint16_t psp) {
    splitCommandLine(psp);
    findProgramFolder(psp);
    Request request;
    if (const char* problem = parseRequest(request)) return usage(problem);
    if (request.help) {
        for (const char* line : USAGE) say(line);
        return 0;  // asked for: not a failure
    }
    if (request.vgaScript != nullptr) {
        if (!outputFolder(request.vgaFolder)) return 1;
        if (const char* clash =
                clashingInput(&request.vgaScript, 1, request.vgaFolder, REPLAY_OUTPUTS, 2))
            return refuseClash(clash);
        return replayVga(request.vgaScript, request.vgaFolder);
    }

    if (request.driver == nullptr)
        besideProgram(paths.driver, DRIVER_FILE);
    else
        TextBuilder(paths.driver, PATH_BYTES).text(request.driver);
    if (request.config == nullptr)
        besideProgram(paths.config, DEFAULT_CONFIG);
    else
        TextBuilder(paths.config, PATH_BYTES).text(request.config);

    if (request.dump != nullptr && !outputFolder(request.dump)) return 1;
    const char* const inputs[] = {request.session, paths.config, paths.driver};
    const char* clash = request.dump != nullptr
                            ? clashingInput(inputs, 3, request.dump, DUMP_OUTPUTS, 4)
                        : request.demo ? nullptr
                                       : clashingInput(inputs, 3, nullptr, DUMP_OUTPUTS, 1);
    if (clash != nullptr) return refuseClash(clash);
    if (!request.force) {
        const uint16_t lines = configurationLines(paths.config);
        if (lines > ONE_BANK_LINES && !vga::bankRegisterAnswers())
            return refuseTallScreen(paths.config, lines);
    }

    LoadedDriver driver;
    const LoadStatus loaded = loadDriver(paths.driver, driver);
    if (loaded != LoadStatus::LOADED) {
        char line[160];
        TextBuilder out(line, sizeof line);
        char why[120];
        loadStatusText(loaded, driver, why, sizeof why);
        say(out.text("VCHOST: ").text(paths.driver).text(": ").text(why).str());
        return 1;
    }
    hostInstall(request.fonts != nullptr ? request.fonts : paths.folder);

    PlayOptions options;
    options.configPath = paths.config;
    options.dumpFolder = request.dump;
    TextBuilder results(paths.results, PATH_BYTES);
    if (request.dump != nullptr) {
        results.text(request.dump);
        if (results.str()[results.length() - 1] != '\\') results.character('\\');
    }
    results.text("RESULTS.TXT");
    if (request.demo) {
        // The demo's results are of no note; with /DUMP they go with the rest.
        options.sessionName = "demo";
        options.sessionText = DEMO_SESSION_TEXT;
        options.waitForKey = true;
        options.resultsPath = request.dump != nullptr ? paths.results : nullptr;
    } else {
        options.sessionName = request.session;
        options.sessionPath = request.session;
        options.resultsPath = paths.results;
    }
    const int status = playSession(driver, options);
    unloadDriver(driver);
    return status;
}

}  // namespace

}  // namespace dos

extern "C" uint32_t vchostMain(uint32_t psp) {
    // DOS gave the program all memory: keep what it occupies, for the driver's blocks.
    const uint16_t end =
        uint16_t(dos::dataSegment() + (reinterpret_cast<uintptr_t>(vchostStackTop) + 15) / 16);
    dos::resizeSegment(uint16_t(psp), uint16_t(end - psp));
    const uint8_t mode = dos::videoMode();
    const int status = dos::run(uint16_t(psp));
    if (dos::videoMode() != mode) dos::setVideoMode(mode);
    return uint32_t(status);
}
