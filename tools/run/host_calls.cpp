/*
 * Puts the host's call log into words: a line for one call, and the reason an open failed.
 * openFailureText picks the call to blame with serviceCallFailed, then failureReason looks again
 * at that call's argument words, the host's memory and the files on disk to find a cause. When no
 * call failed, some statuses are explained from the configuration resource instead. The reasons
 * are worked out after the event, so they describe memory and folders as they are when asked, not
 * as they were during the call.
 */
#include "tools/run/host_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "config/config.h"
#include "formats/service_log.h"
#include "formats/session_play.h"
#include "host/host_services.h"
#include "sim/host_words.h"
#include "text/cell_block.h"
#include "tools/config/config_chunk_codecs.h"
#include "tools/config/config_image.h"

namespace tools {

namespace {

namespace fs = std::filesystem;
using Words = std::vector<uint16_t>;

// The zero-terminated string at a far pointer, as the host read it.
std::string stringAt(sim::HostModel& host, FarPtr at, uint16_t limit) {
    std::string text;
    // limit ends the read when no zero byte turns up; the text is then cut at limit bytes without
    // any sign of it.
    for (uint16_t i = 0; i < limit; ++i) {
        const uint8_t byte = host.memory().hostRead(linearAddress(farAdd(at, i)));
        if (byte == 0) break;
        text.push_back(char(byte));
    }
    return text;
}

std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The casts matter where char is signed: byte 0xE9 would be negative and print with extra
        // digits. Through uint8_t it becomes \xE9.
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(uint8_t(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// first is the index in the call's words where the far pointer to the name begins. Without fonts
// the path is quoted as it stands.
std::string nameArgument(sim::HostModel& host, const sim::HostServiceCall& call, size_t first,
                         const FontSource* fonts = nullptr) {
    std::string name = stringAt(host, sim::farPtrAt(call.words, first), sim::HOST_PATH_BYTES);
    const std::string root = host.fileRoot() + "/";
    // The slash at the end of root keeps out folders whose names merely begin the same: with root
    // "/t/a/", the path "/t/ab/X.FNT" stays whole.
    if (fonts != nullptr && fonts->folder.empty() && name.compare(0, root.size(), root) == 0)
        name = "(shipped fonts)/" + name.substr(root.size());
    return quotedText(name);
}

// A callback for ServiceMemory. The context is the address of the host that serviceCallText took
// as a non-const reference, so casting the const away is valid here.
uint8_t byteAt(const void* context, FarPtr at) {
    return static_cast<sim::HostModel*>(const_cast<void*>(context))
        ->memory()
        .hostRead(linearAddress(at));
}

uint16_t wordAt(const void* context, FarPtr at) {
    return static_cast<sim::HostModel*>(const_cast<void*>(context))
        ->memory()
        .hostReadWord(linearAddress(at));
}

// "fonts" and "fonts/" both give "fonts/"; an empty folder would give "/", so resolveReason deals
// with that case before calling this.
std::string withSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Why HostResolveFile refused a name, found the way the host looks it up.
std::string resolveReason(const sim::HostModel& host, const std::string& name,
                          const FontSource& fonts) {
    // With no folder given there is no directory of the user's to search, so the answer is the
    // list of names that would have worked.
    if (fonts.folder.empty()) {
        std::string list;
        for (const std::string& known : fonts.names) list += (list.empty() ? "" : ", ") + known;
        return "not among the fonts the bench gives the host (" + list + ")" +
               (fonts.missingData.empty() ? "" : "; " + fonts.missingData);
    }
    const std::string folder = withSlash(fonts.folder);
    std::error_code error;
    // From here the tests go from the folder to the form of the name, its length and the files
    // present, and the first that applies is the one told.
    if (!fs::is_directory(fonts.folder, error))
        return "the font folder " + folder + " does not exist";
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
        name.find("..") != std::string::npos)
        return "not a plain file name";
    // Root, slash, name and terminator: a root of 5 bytes and a name of 12 take 5 + 1 + 12 + 1 =
    // 19. The length is that of the host's root, though the message shows the folder as it was
    // given.
    const size_t pathBytes = host.fileRoot().size() + 1 + name.size() + 1;
    if (pathBytes > sim::HOST_PATH_BYTES)
        return "the path " + folder + name + " takes " + std::to_string(pathBytes) +
               " bytes with its terminator, more than the host's " +
               std::to_string(sim::HOST_PATH_BYTES) + "-byte buffer";
    // With the error argument a folder that cannot be opened gives an empty loop instead of an
    // exception, and the plain answer below is used.
    for (const auto& entry : fs::directory_iterator(fonts.folder, error)) {
        const std::string file = entry.path().filename().string();
        // The sizes must match first, because strncasecmp looks at no more than name.size()
        // characters: "a.fnt" would otherwise match "A.FNT.BAK".
        if (file.size() == name.size() && strncasecmp(file.c_str(), name.c_str(), name.size()) == 0)
            return "no such file in " + folder + " (" + file +
                   " differs in case; the host's names are exact)";
    }
    return "no such file in " + folder;
}

std::string failureReason(sim::HostModel& host, const sim::HostServiceCall& call,
                          const FontSource& fonts) {
    // Tested first: a call made to fail says nothing about files or memory, so looking there would
    // give a false cause.
    if (call.failed) return "failed on request";
    switch (call.offset) {
        case HOST_RESOLVE_FILE:
            return resolveReason(host, stringAt(host, sim::farPtrAt(call.words, 2), 0x100), fonts);
        case HOST_OPEN_FILE: {
            const std::string path = stringAt(host, sim::farPtrAt(call.words, 2), 0x100);
            if (host.hasAddedFile(path)) return "the host did not open it";
            // The file is opened again here just to get an errno to report. If it opens now, the
            // reason lies elsewhere and only the host's refusal can be told.
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) return std::string("cannot open it: ") + std::strerror(errno);
            std::fclose(file);
            return "the host did not open it";
        }
        case HOST_READ_FILE: {
            // The far pointer at word 5 leads to the count of bytes read, and word 2 is the count
            // asked for; the message sets the two side by side.
            const uint16_t read =
                host.memory().hostReadWord(linearAddress(sim::farPtrAt(call.words, 5)));
            return "the font file holds " + std::to_string(read) + " of the " +
                   std::to_string(call.words[2]) + " bytes asked for";
        }
        case HOST_ALLOC_MEM:
        case HOST_ALLOC_OBJECT:
            return "the host's memory is full";
        case HOST_OPEN_DEVICE:
            // Read as signed, as serviceCallFailed does, so 0xFFFF shows as -1.
            return "the host gave handle " + std::to_string(int16_t(call.result));
        case HOST_SLOT_ADDRESS:
            return "the host gave a null address";
        default:
            return "it failed";
    }
}

// Status 5: the first chunk the open sequence asks for that the resource lacks.
std::string missingChunk(const std::vector<uint8_t>& resource) {
    ConfigImage image;
    std::string error;
    // An image that does not parse gives an empty text, and openFailureText then adds no detail.
    if (!parseImage(resource, image, error)) return "";
    // The order decides which chunk is named when several are missing: without both font and
    // palette, only the font is reported. Each tag listed here needs a codec, since its name is
    // taken without a null test.
    for (const uint16_t tag : {TAG_INFO, TAG_MODE_MAIN, TAG_FONT, TAG_DEVICE, TAG_PALETTE,
                               TAG_FG_COLORS, TAG_BG_COLORS}) {
        bool present = false;
        for (const BuilderChunk& chunk : image.chunks) present = present || chunk.tag == tag;
        if (!present) return std::string("no \"") + codecForTag(tag)->name + "\" chunk";
    }
    return "a chunk the driver reads is missing or short";
}

// Status 1 with no failed service: the font the configuration describes is one the driver
// does not open.
std::string fontRefused(const std::vector<uint8_t>& resource) {
    ConfigImage image;
    std::string error;
    if (!parseImage(resource, image, error)) return "";
    for (const BuilderChunk& chunk : image.chunks) {
        // The words read below lie at bytes 2-3 and 6-7, so a chunk under 8 bytes is passed over.
        if (chunk.tag != TAG_FONT || chunk.data.size() < 8) continue;
        const uint16_t count = getWord(chunk.data, 2);
        const uint16_t height = getWord(chunk.data, 6);
        // The numbers are set beside the limits without being compared; the caller asks only when
        // the open gave CFG_ERR_NO_HANDLE and no service failed.
        return "glyphCount " + std::to_string(count) + ", glyphHeight " + std::to_string(height) +
               ": the driver opens glyphs of 1-" + std::to_string(MAX_PAINTED_GLYPH_HEIGHT) +
               " lines and at most " + std::to_string(MAX_GLYPH_BYTES) + " glyph bytes";
    }
    return "";
}

}  // namespace

// Each service has its own failure value, so the test goes by offset. An offset not listed counts
// as failed only when it was made to fail.
bool serviceCallFailed(const sim::HostServiceCall& call) {
    switch (call.offset) {
        case HOST_ALLOC_OBJECT:
        case HOST_OPEN_FILE:
            return call.result == 0;
        case HOST_ALLOC_MEM:
        case HOST_SLOT_ADDRESS:
            // The whole result must be zero. A block at 1234:0000 has one zero word and is still
            // good.
            return call.result == 0;
        case HOST_RESOLVE_FILE:
        case HOST_READ_FILE:
            // Here only the low 16 bits are the status; anything above them is ignored.
            return uint16_t(call.result) != 0;
        case HOST_OPEN_DEVICE:
            return int16_t(call.result) < 0;
        case HOST_FREE_OBJECT:
        case HOST_FREE_MEM:
        case HOST_CLOSE_FILE:
        case HOST_CLOSE_DEVICE:
        case HOST_UNMAP_SEGMENT:
            return false;  // a give-back takes the thing back even when made to fail
        default:
            return call.failed;
    }
}

std::string serviceCallText(sim::HostModel& host, const sim::HostServiceCall& call,
                            const FontSource& fonts) {
    // The record points at the call's own name and words, so the call must stay in place until the
    // line is written.
    const formats::ServiceCallRecord record{call.offset, call.name.c_str(), call.words.data(),
                                            uint16_t(call.words.size()), call.result};
    const formats::ServiceMemory memory{&host, byteAt, wordAt};
    // The folder the bench made for the shipped fonts differs from run to run.
    const std::string root = host.fileRoot() + "/";
    formats::ServicePaths paths;
    // paths keeps a pointer into root, which therefore has to live until serviceCallLine is done.
    // With a folder given, paths stays at its defaults.
    if (fonts.folder.empty()) paths = formats::ServicePaths{root.c_str(), "(shipped fonts)/"};
    std::vector<char> line(4096);
    formats::TextBuilder out(line.data(), uint16_t(line.size()));
    formats::serviceCallLine(out, record, memory, paths);
    std::string text = out.str();
    if (call.failed) text += " (failed on request)";
    return text;
}

std::string openFailureText(int16_t status, sim::HostModel& host, size_t firstCall,
                            const std::vector<uint8_t>& resource, const FontSource& fonts) {
    // A failure asked for (--fail) is the cause of what follows it; else the last one seen.
    const sim::HostServiceCall* failed = nullptr;
    // Each later failure replaces the one before, until one made to fail is found; that one stays.
    // With plain failures at entries 3 and 5, a requested one at 7 and another plain one at 9,
    // entry 7 is chosen. A give-back made to fail is passed over, as serviceCallFailed returns
    // false for it. failed points into host.log, so the log must not grow while it is in use.
    for (size_t i = firstCall; i < host.log.size(); ++i)
        if (serviceCallFailed(host.log[i]) && (failed == nullptr || !failed->failed))
            failed = &host.log[i];
    const std::string meaning = formats::openStatusMeaning(
        status, failed != nullptr, failed != nullptr ? failed->offset : uint16_t(0));
    // Shown only when no call failed; a failed service is the nearer cause and wins below.
    std::string detail;
    if (status == CFG_ERR_NO_HANDLE && failed == nullptr) detail = fontRefused(resource);
    if (status == CFG_ERR_BAD_VERSION)
        detail = "the resource's size word is under 8 or its version word is not 0x0103";
    if (status == CFG_ERR_NO_CHUNK) detail = missingChunk(resource);
    std::string text = "status " + std::to_string(status) + " (" + meaning + ")";
    if (failed != nullptr) {
        std::string what = failed->name;
        if (failed->offset == HOST_RESOLVE_FILE || failed->offset == HOST_OPEN_FILE)
            // Appended apart: GCC 12 at -O3 sees an overlapping copy in a literal + temporary
            // string that cannot overlap.
            what += ' ', what += nameArgument(host, *failed, 2, &fonts);
        text += ": " + what + ": " + failureReason(host, *failed, fonts);
    } else if (!detail.empty()) {
        text += ": " + detail;
    }
    return text;
}

}  // namespace tools
