/*
 * Declares the command-line options that run and demo share, and plays a session with them.
 * addRunOptions only ties options to fields; playSessionText later turns the texts into player
 * settings, loads the configuration, parses the session, and builds the machine and player. Bad
 * options, configuration, session or output paths end the command before anything is played. Bad
 * option values go through usageError, the other failures through commandFailed.
 */
#include "tools/run/run_options.h"

#include <strings.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "host/host_services.h"
#include "sim/cpu_host.h"
#include "tools/common/embedded_defaults.h"
#include "tools/common/files.h"
#include "tools/common/number_check.h"
#include "tools/config/config_load.h"
#include "tools/config/shipped_configs.h"

namespace tools {

namespace {

std::vector<uint16_t> serviceOffsets() {
    std::vector<uint16_t> offsets;
    // Entries lie four bytes apart; offsets without a name are left out, so they can be neither
    // listed nor asked to fail.
    for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 4)
        if (sim::HostModel::serviceName(offset) != nullptr) offsets.push_back(offset);
    return offsets;
}

// Text that is none of the three words, such as an empty one, means no trace.
TraceLevel traceLevel(const std::string& text) {
    if (text == "services") return TraceLevel::SERVICES;
    if (text == "ports") return TraceLevel::PORTS;
    if (text == "all") return TraceLevel::ALL;
    return TraceLevel::NONE;
}

}  // namespace

std::string serviceNameList() {
    std::string list;
    for (const uint16_t offset : serviceOffsets())
        list += (list.empty() ? "" : ", ") + std::string(sim::HostModel::serviceName(offset));
    return list;
}

bool parseCallNumber(const std::string& text, uint64_t& call) {
    // At most nine digits, so stoull can neither overflow nor throw. Signs and spaces are refused:
    // "007" gives 7, "+7" is an error.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    call = std::stoull(text);
    // Zero is refused as a call number, though call has been set to it by then.
    return call != 0;
}

bool checkOutputs(const PlayerOptions& player, std::string& error) {
    // An empty path means the output was not asked for. The first path that fails gives the error.
    for (const std::string* path : {&player.pngPath, &player.planesPath, &player.cellsPath})
        if (!path->empty() && !checkOutputFile(*path, error)) return false;
    if (player.framesDir.empty()) return true;
    std::error_code made;
    // A folder that already exists is no error, so the error code is tested and not the return
    // value, which is false in that case too.
    std::filesystem::create_directories(player.framesDir, made);
    if (made) {
        error = "cannot make " + player.framesDir + ": " + made.message();
        return false;
    }
    // One file name in the folder stands for all the pictures, so a folder that cannot take them
    // is noticed before the session runs.
    return checkOutputFile(player.framesDir + "/0001-Open.png", error);
}

bool parseServiceFailure(const std::string& text, ServiceFailure& failure, std::string& error) {
    const size_t colon = text.find(':');
    // Without a colon find gives npos, and substr then takes the whole text. "HostReadFile:3"
    // splits into the name and call 3.
    const std::string name = text.substr(0, colon);
    // Stays 0 when no number follows, which stands for every call of the service. parseCallNumber
    // refuses 0, so it cannot be typed by mistake.
    failure.call = 0;
    if (colon != std::string::npos && !parseCallNumber(text.substr(colon + 1), failure.call)) {
        error = "--fail " + text + ": expected SERVICE or SERVICE:N with N from 1 to 999999999";
        return false;
    }
    for (const uint16_t offset : serviceOffsets()) {
        const std::string known = sim::HostModel::serviceName(offset);
        // Case is ignored, and the second comparison skips the four letters of "Host":
        // "HostReadFile" and "readfile" find the same service. This needs each service name to
        // have at least four characters.
        if (strcasecmp(known.c_str(), name.c_str()) == 0 ||
            strcasecmp(known.c_str() + 4, name.c_str()) == 0) {
            failure.offset = offset;
            return true;
        }
    }
    error = "--fail " + text + ": expected a host service (" + serviceNameList() + ")";
    return false;
}

// CLI11 keeps references to the fields of options, so the object must live until parsing is over.
// The texts for trace, failures and call number are stored as typed and worked out in
// playSessionText.
void addRunOptions(CLI::App& command, RunOptions& options, RunOptionSet set) {
    PlayerOptions& player = options.player;
    if (set == RunOptionSet::RUN) {
        command
            .add_option("SESSION", options.sessionPath, "the session file ('-': standard input)")
            ->required()
            ->type_name("FILE");
        command
            .add_option("--config", options.configPath,
                        "configuration: a binary resource, its JSON source, or the name of a "
                        "shipped one ('vgacell config list'); default: the embedded one")
            ->type_name("NAME|FILE");
        command
            .add_option("--font-dir", player.fontDir,
                        "folder the host resolves font names in (default: the embedded font "
                        "and the shipped fonts under their configuration names)")
            ->type_name("DIR");
    }
    command
        .add_option("--png", player.pngPath,
                    "the visible screen before the last close, through palette and DAC: an "
                    "indexed PNG whose pixel indices are the pixel values ('-': standard "
                    "output)")
        ->type_name("OUT");
    command.add_option("--scale", player.picture.scale, "enlarge the pictures N times (1-16)")
        ->type_name("N")
        ->check(wholeNumberIn(1, 16));
    command.add_flag("--aspect", player.picture.aspect,
                     "draw 200- and 350-line modes at the 4:3 shape of the screen");
    // A second block for run alone, since CLI11 shows options in the help in the order they are
    // added.
    if (set == RunOptionSet::RUN) {
        command
            .add_option("--planes", player.planesPath,
                        "the four planes, plane 0 first, 128 KB each ('-': standard output)")
            ->type_name("OUT");
        command
            .add_option("--cells", player.cellsPath,
                        "the 16,256 bytes of the cell store ('-': standard output)")
            ->type_name("OUT");
        command
            .add_option("--frames", player.framesDir,
                        "a picture after every session line in DIR: 0001-WriteText.png ...")
            ->type_name("DIR");
        // The value in braces is what a bare --trace stores; --trace=ports stores "ports" instead.
        command
            .add_flag("--trace{services}", options.traceLevel,
                      "under each session line the host services called, with arguments and "
                      "results; --trace=ports adds the port writes, --trace=all the window "
                      "reads and writes")
            ->type_name("[=ports|all]")
            ->check(CLI::IsMember({"services", "ports", "all"}).description(""));
        command
            .add_option(
                "--fail", options.failures,
                "that host service fails (only its Nth call, with :N); one of " + serviceNameList())
            ->type_name("SERVICE[:N]");
        command
            .add_option("--fail-call", options.failCall,
                        "the Nth host service call, of any service, fails")
            ->type_name("N");
    }
    command.add_flag("--stats", player.stats,
                     "port writes, video reads and video writes per call line, then totals");
    command
        .add_option("--image", options.imagePath,
                    "run the 16-bit driver image (vgacell.drv) in the emulated CPU instead "
                    "of the native build, against the same bench")
        ->type_name("FILE");
    command
        .add_option("--cpu", options.cpuEngine,
                    "the CPU that runs --image: the bench's own interpreter (the default), or "
                    "unicorn, the library's, as a second opinion")
        ->check(CLI::IsMember({"interpreter", "unicorn"}).description(""))
        ->type_name("ENGINE");
}

// Returns the exit code. path is used for the session parser, while the text itself is already in
// memory, which lets demo pass a built-in session under a mere label.
int playSessionText(RunOptions& options, const std::string& path, const std::string& text,
                    const char* command) {
    std::string error;
    options.player.trace = traceLevel(options.traceLevel);
    for (const std::string& failure : options.failures) {
        ServiceFailure parsed;
        if (!parseServiceFailure(failure, parsed, error)) return usageError(command, error);
        // Added to whatever the list holds, so playing twice with the same options would enter
        // each failure twice.
        options.player.failures.push_back(parsed);
    }
    // An empty text means the option was not given, and the player's own default stays.
    if (!options.failCall.empty() && !parseCallNumber(options.failCall, options.player.failCall))
        return usageError(command, "--fail-call " + options.failCall +
                                       ": expected a call number from 1 to 999999999");
    if (options.configPath.empty()) {
        options.player.configuration = embeddedConfig();
    } else {
        std::string configFile;
        // Each step needs the one before: the name is resolved to a file, the file is loaded, then
        // its size word is checked. The first failure stops the chain and leaves its message in
        // error.
        if (!findConfig(options.configPath, configFile, error) ||
            !loadConfig(configFile, options.player.configuration, error) ||
            !checkSizeWord(configFile, options.player.configuration, error))
            return commandFailed(command, error);
    }
    Session session;
    if (!parseSession(path, text, session, error)) return commandFailed(command, error);
    // Done after the session has parsed, because it can create the frames folder; a bad session
    // thus leaves no empty folder behind.
    if (!checkOutputs(options.player, error)) return commandFailed(command, error);
    sim::Machine machine;
    machine.bind();
    sim::CpuEngineKind engine = sim::CpuEngineKind::INTERPRETER;
    // Matters only when an image is given, since the load below is the one place engine is used.
    sim::parseCpuEngine(options.cpuEngine, engine);
    if (!options.imagePath.empty() &&
        !sim::loadImageDriver(machine, options.imagePath, error, engine))
        return commandFailed(command, error);
    // Declared after machine, so it is destroyed before the machine it was given. A null stream is
    // passed when results are not to be printed.
    SessionPlayer player(machine, options.player, options.printResults ? stdout : nullptr);
    // The whole session is checked before play starts, so a refused one has no line run.
    if (!player.check(session, error)) return commandFailed(command, error);
    std::vector<std::string> problems;
    const bool clean = player.play(session, problems);
    // Warnings go to standard error and leave the exit code alone.
    for (const std::string& warning : machine.host.warnings())
        std::fprintf(stderr, "%s: warning: %s\n", command, warning.c_str());
    // Used here for its message only; the code it returns is dropped, and clean decides the exit.
    for (const std::string& problem : problems) commandFailed(command, problem);
    return clean ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace tools
