/*
 * Plays a generated session on the native driver and on the driver image under two CPU engines,
 * and describes the first point where they differ. The Runner's constructor loads the
 * configurations and copies the fonts into a temporary folder; its errors come out only through
 * ready(), which is to be asked before playing. compare() calls play() once per build, play()
 * gathers the results into an Outcome, and firstDisagreement() goes through two of those, with an
 * empty string for agreement. The plays write to the same output paths, so on one Runner they must
 * follow one another and not overlap.
 */
#include "tests/diff/both_builds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frame/driver_state.h"
#include "host/host_services.h"
#include "sim/cpu_engine.h"
#include "sim/cpu_host.h"
#include "sim/machine.h"
#include "tests/support/state_members.h"
#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"
#include "tools/run/session.h"
#include "tools/run/session_player.h"

namespace diff {

const char* buildName(Build build) {
    switch (build) {
        case Build::NATIVE:
            return "native";
        case Build::INTERPRETER:
            return "interpreter";
        case Build::UNICORN:
            return "unicorn";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty vector, so a session that wrote no planes or cells can be compared
// like any other.
std::vector<uint8_t> readIfThere(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (fs::exists(path)) tools::readInputFile(path, tools::PSF_INPUT, bytes, ignored);
    return bytes;
}

// The planes follow one another, 0x20000 bytes each, so a reported offset gives both plane and
// address: 0x20010 is offset 0x10 of plane 1.
std::vector<uint8_t> allPlanes(const sim::VgaModel& vga) {
    std::vector<uint8_t> planes;
    planes.reserve(4 * 0x20000);
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t offset = 0; offset < 0x20000; ++offset)
            planes.push_back(vga.planeByte(plane, offset));
    return planes;
}

// The registers a mode set or the driver programs, the bank and the whole DAC.
std::vector<uint8_t> adapterState(const sim::VgaModel& vga) {
    // The order matters for reading a reported offset: 5 sequencer, 9 graphics, 25 CRTC and 21
    // attribute registers fill offsets 0 to 59, three single registers follow, and the DAC starts
    // at 63 (0x3F) with three bytes an entry. Offset 0x45 is therefore component 0 of entry 2.
    std::vector<uint8_t> state;
    for (uint8_t i = 0; i < 5; ++i) state.push_back(vga.sequencer(i));
    for (uint8_t i = 0; i < 9; ++i) state.push_back(vga.graphics(i));
    for (uint8_t i = 0; i < 0x19; ++i) state.push_back(vga.crtc(i));
    for (uint8_t i = 0; i < 0x15; ++i) state.push_back(vga.attribute(i));
    state.push_back(vga.miscOutput());
    state.push_back(vga.pelMask());
    state.push_back(vga.bankRegister());
    for (int index = 0; index < 256; ++index)
        for (int component = 0; component < 3; ++component)
            state.push_back(vga.dacEntry(uint8_t(index), component));
    return state;
}

// A generated case names the service to fail, while the player wants its offset in the service
// table. The search steps through the offsets two bytes at a time and skips those without a name;
// a name that none of them has adds no failure.
void addFailure(tools::PlayerOptions& options, const HostFailure& failure) {
    options.failCall = failure.callNumber;
    for (uint16_t offset = 0; offset < HOST_SERVICES_BYTES; offset += 2) {
        const char* name = sim::HostModel::serviceName(offset);
        if (name != nullptr && failure.service == name)
            options.failures.push_back(tools::ServiceFailure{offset, failure.serviceCall});
    }
}

// A memory access fault names the address and then the regions around it; the regions below
// 1000:0000 differ by build (each loads its driver elsewhere), so the address is compared.
std::string comparable(const std::string& message) {
    // Messages with any other beginning are compared whole.
    if (message.rfind("driver ", 0) != 0) return message;
    const size_t at = message.find(" at ");
    // The search is for a colon with a space after it, so the colon inside an address such as
    // 1000:0000 does not end the text too early. A message of the form "driver X at A: rest" is
    // cut to "driver X at A"; without both marks it stays whole.
    const size_t end = at == std::string::npos ? at : message.find(": ", at);
    return end == std::string::npos ? message : message.substr(0, end);
}

std::string firstLineDifference(const char* what, const std::vector<std::string>& native,
                                const std::vector<std::string>& image) {
    // Runs to the longer list, with "(none)" standing for a line one side lacks, so extra lines at
    // the end count as a difference. The result quotes the full lines, although only their
    // comparable parts were compared.
    for (size_t i = 0; i < std::max(native.size(), image.size()); ++i) {
        const std::string n = i < native.size() ? native[i] : "(none)";
        const std::string m = i < image.size() ? image[i] : "(none)";
        if (comparable(n) != comparable(m))
            return std::string(what) + " line " + std::to_string(i + 1) + ": native '" + n +
                   "', image '" + m + "'";
    }
    return "";
}

// A newline ends a line and does not start another: "a\nb\n" gives two lines, "a\n\nb" gives three
// with an empty one in the middle, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> split;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        split.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

std::string firstByteDifference(const char* what, const std::vector<uint8_t>& native,
                                const std::vector<uint8_t>& image) {
    // The sizes must be settled first, since std::mismatch with one end iterator reads as many
    // bytes from the second range as the first one has.
    if (native.size() != image.size())
        return std::string(what) + ": native " + std::to_string(native.size()) + " bytes, image " +
               std::to_string(image.size());
    const auto differ = std::mismatch(native.begin(), native.end(), image.begin());
    if (differ.first == native.end()) return "";
    char text[128];
    std::snprintf(text, sizeof text, "%s at offset 0x%zX: native %02X, image %02X", what,
                  size_t(differ.first - native.begin()), *differ.first, *differ.second);
    return text;
}

// The DriverState by its members: the padding between them is left as it happens to be.
std::string stateDifferenceText(const Outcome& native, const Outcome& image) {
    const std::string difference = test::stateDifference(native.finalState, image.finalState);
    return difference.empty() ? "" : "driver data after the session: " + difference;
}

// The name, the words as four hex digits each, a mark if the call failed, and the result, as in
// "Name 0001 0E00 (failed) = 1".
std::string callText(const sim::HostServiceCall& call) {
    std::string text = call.name;
    char word[16];
    for (uint16_t value : call.words) {
        std::snprintf(word, sizeof word, " %04X", value);
        text += word;
    }
    // The 16-byte buffer is used again: the equals sign with its spaces, up to eight hex digits
    // and the closing zero take 12.
    std::snprintf(word, sizeof word, " = %X", unsigned(call.result));
    return text + (call.failed ? " (failed)" : "") + word;
}

// The same calls with the same words, where a word that is each build's own data segment
// counts as the same.
std::string firstServiceDifference(const Outcome& native, const Outcome& image) {
    for (size_t i = 0; i < std::max(native.services.size(), image.services.size()); ++i) {
        const std::string prefix = "host service call " + std::to_string(i + 1) + ": native '";
        if (i >= native.services.size())
            return prefix + "(none)', image '" + callText(image.services[i]) + "'";
        if (i >= image.services.size())
            return prefix + callText(native.services[i]) + "', image '(none)'";
        const sim::HostServiceCall& n = native.services[i];
        const sim::HostServiceCall& m = image.services[i];
        // The word counts are compared here, so the loop below can index both lists by the same
        // number.
        bool same = n.name == m.name && n.failed == m.failed && n.result == m.result &&
                    n.words.size() == m.words.size();
        for (size_t w = 0; same && w < n.words.size(); ++w)
            same = n.words[w] == m.words[w] ||
                   (n.words[w] == native.dataSegment && m.words[w] == image.dataSegment);
        if (!same) return prefix + callText(n) + "', image '" + callText(m) + "'";
    }
    return "";
}

}  // namespace

// A failure sets error_ and returns early. The object still counts as constructed then, so the
// destructor runs and removes whatever folder was made.
Runner::Runner(const std::string& sourceDir, const std::string& imagePath) : imagePath_(imagePath) {
    std::vector<fs::path> configs;
    std::error_code failed;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception,
    // and the check for no configurations below reports it.
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir + "/configs", failed))
        if (entry.path().extension() == ".json") configs.push_back(entry.path());
    // A directory is listed in no particular order; sorting makes a configuration's position the
    // same from run to run.
    std::sort(configs.begin(), configs.end());
    for (const fs::path& path : configs) {
        std::vector<uint8_t> resource;
        if (!tools::loadConfig(path.string(), resource, error_)) return;
        ScreenShape shape;
        // The shape is worked out from the file's name, not from the resource just loaded.
        shapeFromName(path.stem().string(), shape);
        // The three lists grow together and must stay in step: play() finds a name's position in
        // this one and uses it as the index into resources_.
        configNames_.push_back(path.stem().string());
        shapes_.push_back(shape);
        resources_.push_back(std::move(resource));
    }
    if (configNames_.empty()) {
        error_ = "no configurations in " + sourceDir + "/configs";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "vgacell-diff-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
    // writable buffer, and pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a folder for the outputs";
        return;
    }
    // Set only once the folder exists, so the destructor never removes a folder this object did
    // not make.
    workDir_ = pattern;
    fs::create_directory(workDir_ + "/fonts");
    for (const tools::ShippedFont& font : tools::shippedFonts()) {
        std::vector<uint8_t> glyphs;
        // The source tree stores a font under one name and the copy gets another, its fontFile;
        // the player is pointed at the copies through fontDir.
        if (!tools::readInputFile(sourceDir + "/fonts/" + font.file, tools::PSF_INPUT, glyphs,
                                  error_) ||
            !tools::writeOutputFile(workDir_ + "/fonts/" + font.fontFile, glyphs, error_))
            return;
    }
}

Runner::~Runner() {
    // The form with an error code is used because an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    if (!workDir_.empty()) fs::remove_all(workDir_, ignored);
}

// The caller's string is overwritten on success too, with an empty one.
bool Runner::ready(std::string& error) const {
    error = error_;
    return error_.empty();
}

GeneratorSetup Runner::setup(uint32_t classes) const {
    return GeneratorSetup{configNames_, shapes_, classes};
}

Outcome Runner::play(const GeneratedCase& generated, Build build) {
    Outcome outcome;
    // Ends a play that could not start. The message goes into the outcome like one from the
    // session, so it takes part in the comparison.
    const auto fail = [&](const std::string& message) {
        outcome.exitCode = 1;
        outcome.messages.push_back(message);
        return outcome;
    };
    const auto config = std::find(configNames_.begin(), configNames_.end(), generated.configName);
    if (config == configNames_.end()) return fail("no configuration " + generated.configName);
    tools::Session session;
    std::string error;
    if (!tools::parseSession("session", generated.text, session, error)) return fail(error);

    // A new machine for each play, so its memory, adapter and call log hold nothing from the build
    // played before.
    sim::Machine machine;
    machine.bind();
    if (build != Build::NATIVE &&
        !sim::loadImageDriver(machine, imagePath_, error,
                              build == Build::UNICORN ? sim::CpuEngineKind::UNICORN
                                                      : sim::CpuEngineKind::INTERPRETER))
        return fail(error);
    tools::PlayerOptions options;
    addFailure(options, generated.failure);
    // The configuration comes from the resources loaded by the constructor, at the position where
    // its name was found.
    options.configuration = resources_[size_t(config - configNames_.begin())];
    options.fontDir = workDir_ + "/fonts";
    options.stats = true;
    options.planesPath = workDir_ + "/planes";
    options.cellsPath = workDir_ + "/cells";
    std::error_code ignored;
    // Every play writes to these two paths. Without the removal, a session that wrote no file
    // would pick up the one from the previous build and seem to agree with it.
    fs::remove(options.planesPath, ignored);
    fs::remove(options.cellsPath, ignored);

    char* printed = nullptr;
    size_t printedBytes = 0;
    std::FILE* out = open_memstream(&printed, &printedBytes);
    {
        // The player holds the stream, so its scope ends before the stream is closed.
        tools::SessionPlayer player(machine, options, out);
        // A session that fails the check is not played, but the code goes on, so the stream is
        // closed, the image unloaded and the machine's state collected as after a full run.
        if (!player.check(session, error)) {
            outcome.exitCode = 1;
            outcome.messages.push_back(error);
        } else {
            outcome.exitCode = player.play(session, outcome.messages) ? 0 : 1;
        }
    }
    // The buffer and its size are final only once the stream is flushed or closed, so the text is
    // copied after this. The buffer then belongs to the caller and has to be freed.
    std::fclose(out);
    outcome.printed.assign(printed, printedBytes);
    std::free(printed);

    outcome.faultCount = machine.faults.count();
    outcome.planes = readIfThere(options.planesPath);
    outcome.cells = readIfThere(options.cellsPath);
    outcome.finalPlanes = allPlanes(machine.vga);
    outcome.finalAdapter = adapterState(machine.vga);
    outcome.dataSegment = machine.driver.dataSegment;
    // A real-mode segment times 16 is its linear address: segment 0x1234 starts at 0x12340. Each
    // build's state is read through its own segment.
    outcome.finalState =
        machine.memory.hostReadBytes(uint32_t(outcome.dataSegment) * 16, sizeof(DriverState));
    outcome.services = machine.host.log;
    machine.host.renderer = nullptr;
    // Comes last, after the state and the log have been taken from the machine.
    if (build != Build::NATIVE) sim::unloadImageDriver(machine);
    return outcome;
}

// The exit code and the session's own output come before the machine's final state, and the first
// difference ends the search, so a result says nothing about the parts after it.
std::string Runner::firstDisagreement(const Outcome& native, const Outcome& image) {
    std::string difference;
    if (native.exitCode != image.exitCode)
        return "exit code: native " + std::to_string(native.exitCode) + ", image " +
               std::to_string(image.exitCode);
    // Each test assigns and then checks, and the || stops at the first text that is not empty;
    // that keeps the difference found from being overwritten by a later comparison.
    if (!(difference = firstLineDifference("message", native.messages, image.messages)).empty() ||
        !(difference = firstLineDifference("printed", lines(native.printed), lines(image.printed)))
             .empty())
        return difference;
    if (native.faultCount != image.faultCount)
        return "faults: native " + std::to_string(native.faultCount) + ", image " +
               std::to_string(image.faultCount);
    // The two files are compared before the final state; if neither build wrote one, both sides
    // are empty and equal.
    if (!(difference = firstByteDifference("planes", native.planes, image.planes)).empty() ||
        !(difference = firstByteDifference("cells", native.cells, image.cells)).empty() ||
        !(difference = firstServiceDifference(native, image)).empty() ||
        !(difference = stateDifferenceText(native, image)).empty() ||
        !(difference = firstByteDifference("adapter registers and DAC after the session",
                                           native.finalAdapter, image.finalAdapter))
             .empty() ||
        !(difference = firstByteDifference("planes after the session", native.finalPlanes,
                                           image.finalPlanes))
             .empty())
        return difference;
    return "";
}

// Returns an empty string if both image runs agree with the native one. The pointer may be null,
// and what it points to is set only on a disagreement.
std::string Runner::compare(const GeneratedCase& generated, Build* disagreeing) {
    // The images first: the native machine's load resets the core's state, which the image
    // never reads, so the native run starts as `vgacell run` would.
    const Outcome interpreted = play(generated, Build::INTERPRETER);
    const Outcome emulated = play(generated, Build::UNICORN);
    const Outcome native = play(generated, Build::NATIVE);
    // The interpreter is looked at first, so if both engines disagree it is the one named and the
    // other difference goes unreported. The pairs hold pointers, which spares copying whole
    // outcomes.
    for (const auto& [build, image] :
         {std::pair{Build::INTERPRETER, &interpreted}, std::pair{Build::UNICORN, &emulated}}) {
        const std::string difference = firstDisagreement(native, *image);
        if (difference.empty()) continue;
        if (disagreeing != nullptr) *disagreeing = build;
        return difference + " (the image on the " + buildName(build) + " CPU)";
    }
    return "";
}

}  // namespace diff
