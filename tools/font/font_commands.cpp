// vgacell font import | show | export: PSF fonts to the driver's raw font format and back,
// and the glyph table as a picture.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "text/cell_block.h"
#include "text/text.h"
#include "tools/common/commands.h"
#include "tools/common/embedded_defaults.h"
#include "tools/common/number_check.h"
#include "tools/config/config_load.h"
#include "tools/font/font_import.h"
#include "tools/font/font_view.h"

namespace tools {

namespace {

constexpr const char* IMPORT_COMMAND = "vgacell font import";
constexpr const char* SHOW_COMMAND = "vgacell font show";
constexpr const char* EXPORT_COMMAND = "vgacell font export";
// Where Debian puts the console fonts (console-setup), searched for missing glyphs.
constexpr const char* CONSOLE_FONT_FOLDER = "/usr/share/consolefonts";

// The command line parser fills this and importCommand reads it. A height of 0 means that --height
// was not given, since the option accepts nothing below 1.
struct ImportOptions {
    std::vector<std::string> in;
    std::string out;
    int height = 0;
    bool cp437 = false;
    bool joinLines = false;
    bool anySize = false;
};

// Keeps the fonts in command line order, which decides the result: the first is the base and later
// ones fill its gaps.
bool readFonts(const ImportOptions& options, std::vector<PsfFont>& fonts, std::string& error) {
    for (const std::string& path : options.in) {
        std::vector<uint8_t> file;
        if (!readInputFile(path, PSF_INPUT, file, error)) return false;
        // The element is added before parsing so that parsePsf can fill it in place; after a
        // failure the caller gives up the whole list.
        fonts.emplace_back();
        // Unpacking has to come first, because the PSF header lies inside the compressed data.
        if (!inflateIfCompressed(file, error) || !parsePsf(file, fonts.back(), error))
            return error = path + ": " + error, false;
    }
    return true;
}

// One line: the codes no input font has, and the fonts of that height beside the first
// input or among the system's console fonts that have them, to add after it.
std::string missingGlyphs(const std::vector<int>& missing, uint16_t glyphHeight,
                          const std::vector<std::string>& inputs) {
    std::string line = "no glyph for";
    // Runs of codes as ranges: "0x01-0x1F, 0x7F".
    for (size_t i = 0; i < missing.size();) {
        // last moves on while the next code is one higher, so 1, 2, 3, 127 becomes "0x01-0x03,
        // 0x7F". Codes merge into runs only if missing is in ascending order.
        size_t last = i;
        while (last + 1 < missing.size() && missing[last + 1] == missing[last] + 1) ++last;
        // A range of two-digit codes such as "0x01-0x1F" takes 9 characters and the closing zero.
        char codes[16];
        if (last == i)
            std::snprintf(codes, sizeof codes, "0x%02X", missing[i]);
        else
            std::snprintf(codes, sizeof codes, "0x%02X-0x%02X", missing[i], missing[last]);
        line += std::string(i == 0 ? " " : ", ") + codes;
        i = last + 1;
    }
    line += " (left blank)";
    std::vector<std::string> folders;
    // A bare file name, or "-" for standard input, has an empty parent path, and the current
    // folder is searched instead. inputs must not be empty, which the required IN option ensures.
    const std::string beside = std::filesystem::path(inputs.front()).parent_path().string();
    folders.push_back(beside.empty() ? "." : beside);
    folders.push_back(CONSOLE_FONT_FOLDER);
    const std::vector<FallbackFont> fallbacks =
        fallbackFonts(missing, glyphHeight, folders, inputs);
    if (fallbacks.empty())
        return line + "; no font of " + std::to_string(glyphHeight) + " lines in " +
               folders.front() + " or " + CONSOLE_FONT_FOLDER + " has them";
    line += "; to fill them, add after the first font";
    // The order of the list matters to the user, since a code is taken from the first font that
    // has it; ", then " says so. A font with every missing code is marked "all", others with their
    // number of codes.
    for (size_t i = 0; i < fallbacks.size(); ++i)
        line += std::string(i == 0 ? " " : ", then ") + fallbacks[i].path + " (" +
                (fallbacks[i].codes == missing.size() ? std::string("all")
                                                      : std::to_string(fallbacks[i].codes)) +
                ")";
    return line;
}

// Reordering comes first, then the change of height, and only then the tests against the limits,
// so that --cp437 and --height can bring a font within them. Nothing is written until the tests
// have passed.
int importCommand(const ImportOptions& options) {
    // Without --cp437 only the first font is used, so further ones would be dropped without a
    // word.
    if (options.in.size() > 1 && !options.cp437)
        return usageError(IMPORT_COMMAND, "several input fonts are merged only with --cp437");
    std::vector<PsfFont> fonts;
    std::string error;
    // The output is checked before any font is read, so a bad target is reported ahead of the
    // longer work.
    if (!checkOutputFile(options.out, error) || !readFonts(options, fonts, error))
        return commandFailed(IMPORT_COMMAND, error);
    // A copy, so that fonts still holds all inputs as read while reorderCp437 fills font.
    PsfFont font = fonts.front();
    if (options.cp437) {
        std::vector<int> missing;
        if (!reorderCp437(fonts, font, missing, error))
            return commandFailed(IMPORT_COMMAND, options.in.front() + ": " + error);
        // Missing glyphs are only a warning, and the import goes on with blanks. It goes to
        // standard error because the font itself may be going to standard output.
        if (!missing.empty())
            std::fprintf(stderr, "%s: %s\n", IMPORT_COMMAND,
                         missingGlyphs(missing, font.glyphHeight, options.in).c_str());
    }
    // --join-lines picks its glyphs by code, 0xB0 to 0xDF, so this has to follow the reordering
    // that puts code page 437 glyphs at those codes.
    if (options.height != 0) changeHeight(font, uint16_t(options.height), options.joinLines);
    // Without --height this is the first test of the font's own height; one of 32 lines is refused
    // here unless --height brings it down.
    if (font.glyphHeight < 1 || font.glyphHeight > MAX_PAINTED_GLYPH_HEIGHT)
        return commandFailed(
            IMPORT_COMMAND, options.in.front() + ": glyphs of " + std::to_string(font.glyphHeight) +
                                " lines; the driver opens 1-" +
                                std::to_string(MAX_PAINTED_GLYPH_HEIGHT) + " (use --height)");
    // 512 glyphs of 16 lines take 8192 bytes and 256 take 4096, which is how --cp437 helps.
    // --any-size lifts this limit but not the one on height above.
    if (font.glyphs.size() > MAX_GLYPH_BYTES && !options.anySize)
        return commandFailed(IMPORT_COMMAND,
                             options.in.front() + ": " + std::to_string(font.glyphCount()) +
                                 " glyphs of " + std::to_string(font.glyphHeight) + " lines take " +
                                 std::to_string(font.glyphs.size()) +
                                 " bytes; no configuration opens more than " +
                                 std::to_string(MAX_GLYPH_BYTES) +
                                 " (--cp437 keeps 256 glyphs; --any-size " + "writes it anyway)");
    // Only the glyph bytes are written. The raw format has no header, so the height and the
    // Unicode table are lost, and reading the file again needs --height or the assumption of 256
    // glyphs.
    if (!writeOutputFile(options.out, font.glyphs, error))
        return commandFailed(IMPORT_COMMAND, error);
    return EXIT_DONE;
}

// Serves both show and export, though export does not use scale. A height of 0 leaves it to
// readAnyFont to find the height: a raw font of 4096 bytes over 256 glyphs has 16 lines.
struct ViewOptions {
    std::string in;
    std::string out;
    int height = 0;
    int scale = 1;
};

int showCommand(const ViewOptions& options) {
    PsfFont font;
    std::string error;
    if (!readAnyFont(options.in, uint16_t(options.height), font, error))
        return commandFailed(SHOW_COMMAND, error);
    // The labels in the embedded font, whatever the font shown draws at those codes.
    const std::vector<uint8_t> labels = embeddedFont();
    // A glyph line is one byte, so the size of the 256 label glyphs divided by 256 is their
    // height.
    const sim::IndexedImage image =
        glyphTable(font, labels, uint16_t(labels.size() / 256), options.scale);
    // The PNG writer takes a path and not a stream, so "-" is replaced by the device that stands
    // for standard output.
    const std::string target = options.out == "-" ? "/dev/stdout" : options.out;
    // The system's reason when the file cannot be made; the PNG writer gives none.
    if (std::FILE* file = std::fopen(target.c_str(), "wb"))
        std::fclose(file);
    else
        return commandFailed(SHOW_COMMAND,
                             "cannot write " + options.out + ": " + std::strerror(errno));
    // The attempt above opened the target with "wb", so an existing file is already empty by now;
    // the writer opens it again by name.
    if (!sim::writeIndexedPng(target, image, &error)) return commandFailed(SHOW_COMMAND, error);
    return EXIT_DONE;
}

// The input may be a PSF font as well as a raw one, so this also turns other PSF files into PSF2.
int exportCommand(const ViewOptions& options) {
    PsfFont font;
    std::string error;
    if (!readAnyFont(options.in, uint16_t(options.height), font, error))
        return commandFailed(EXPORT_COMMAND, error);
    if (!writeWholeFile(options.out, psf2File(font), error))
        return commandFailed(EXPORT_COMMAND, error);
    return EXIT_DONE;
}

// CLI11 keeps references to these fields and writes to them during parsing, so options must
// outlive this call. Heights up to 32 are accepted, more than import allows, so fonts too tall for
// the driver can still be viewed.
void addViewOptions(CLI::App& command, ViewOptions& options) {
    command.add_option("FILE", options.in, "a raw font, or a PSF one ('-': standard input)")
        ->required();
    command
        .add_option("--height", options.height,
                    "the glyph height of a raw font (default: its size over 256 glyphs)")
        ->type_name("N")
        ->check(wholeNumberIn(1, 32));
}

}  // namespace

// Only registers the commands; the work is done in the callbacks, which run during parsing and
// leave their exit code in status. status is captured by reference and has to live until then.
void addFontCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* font = app.add_subcommand(
        "font", "convert fonts to the driver's raw font format and back, and show them");
    font->require_subcommand(1);
    // Parsing happens after this function has returned, so the options live on the heap, and the
    // callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* import = font->add_subcommand(
        "import",
        "convert a PSF1 or PSF2 font 8 pixels wide (plain or gzip-compressed, as .psf.gz) to the "
        "raw font format: glyphCount x glyphHeight bytes, one byte per glyph line, MSB the "
        "leftmost pixel");
    import->add_option("IN", options->in, "PSF fonts ('-': standard input)")
        ->type_name("FILE")
        ->required();
    import->add_option("-o,--output", options->out, "the raw font to write ('-': standard output)")
        ->type_name("OUT")
        ->required();
    import
        ->add_option("--height", options->height,
                     "pad or crop every glyph to N lines, centred (1-20, the heights the driver "
                     "opens)")
        ->type_name("N")
        ->check(wholeNumberIn(1, MAX_PAINTED_GLYPH_HEIGHT));
    import->add_flag("--cp437", options->cp437,
                     "put 256 glyphs in code page 437 order through the fonts' Unicode tables; a "
                     "code missing from the first font is taken from the next");
    import->add_flag("--join-lines", options->joinLines,
                     "with --height, continue glyphs 0xB0-0xDF (shades, box drawing, blocks) into "
                     "the added lines so that they still meet between cells");
    import->add_flag("--any-size", options->anySize,
                     "write a font larger than the " + std::to_string(MAX_GLYPH_BYTES) +
                         " glyph bytes the driver opens");
    import->callback([options, &status] { status.code = importCommand(*options);
});

// Each subcommand has its own ViewOptions, so the settings of show and export never mix.
auto shown = std::make_shared<ViewOptions>();
CLI::App* show = font->add_subcommand(
    "show",
    "draw a font's glyph table: 16 glyphs a row, rows and columns labelled with the "
    "codes in hex");
addViewOptions(*show, *shown);
show->add_option("--png", shown->out, "the picture to write ('-': standard output)")
    ->type_name("OUT")
    ->required();
show->add_option("--scale", shown->scale, "enlarge the picture N times (1-16)")
    ->type_name("N")
    ->check(wholeNumberIn(1, 16));
show->callback([shown, &status] { status.code = showCommand(*shown); });

auto exported = std::make_shared<ViewOptions>();
CLI::App* exportApp = font->add_subcommand(
    "export",
    "write a raw font as a PSF2 font (with the code page 437 Unicode table for "
    "256 glyphs), for the console and font editors");
addViewOptions(*exportApp, *exported);
// Bound to the same field that show fills through --png.
exportApp->add_option("-o,--output", exported->out, "the PSF2 font to write ('-': standard output)")
    ->type_name("OUT")
    ->required();
exportApp->callback([exported, &status] { status.code = exportCommand(*exported); });
}  // namespace tools

}  // namespace tools
