// vgacell font import: PSF fonts to the driver's raw font format.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "text/cell_block.h"
#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/font/font_import.h"

namespace tools {

namespace {

constexpr const char* IMPORT_COMMAND = "vgacell font import";

struct ImportOptions {
    std::vector<std::string> in;
    std::string out;
    int height = 0;
    bool cp437 = false;
    bool joinLines = false;
};

bool readFonts(const ImportOptions& options, std::vector<PsfFont>& fonts, std::string& error) {
    for (const std::string& path : options.in) {
        std::vector<uint8_t> file;
        if (!readWholeFile(path, file, error)) return false;
        fonts.emplace_back();
        if (!inflateIfCompressed(file, error) || !parsePsf(file, fonts.back(), error))
            return error = path + ": " + error, false;
    }
    return true;
}

int importCommand(const ImportOptions& options) {
    if (options.in.size() > 1 && !options.cp437)
        return usageError(IMPORT_COMMAND, "several input fonts are merged only with --cp437");
    std::vector<PsfFont> fonts;
    std::string error;
    if (!readFonts(options, fonts, error)) return commandFailed(IMPORT_COMMAND, error);
    PsfFont font = fonts.front();
    if (options.cp437) {
        std::vector<int> missing;
        if (!reorderCp437(fonts, font, missing, error))
            return commandFailed(IMPORT_COMMAND, options.in.front() + ": " + error);
        for (int code : missing)
            std::fprintf(stderr, "%s: no glyph for code 0x%02X, left blank\n", IMPORT_COMMAND,
                         code);
    }
    if (options.height != 0) changeHeight(font, uint16_t(options.height), options.joinLines);
    if (font.glyphHeight < 1 || font.glyphHeight > MAX_PAINTED_GLYPH_HEIGHT)
        return commandFailed(
            IMPORT_COMMAND, options.in.front() + ": glyphs of " + std::to_string(font.glyphHeight) +
                                " lines; the driver opens 1-" +
                                std::to_string(MAX_PAINTED_GLYPH_HEIGHT) + " (use --height)");
    if (!writeWholeFile(options.out, font.glyphs, error))
        return commandFailed(IMPORT_COMMAND, error);
    return EXIT_DONE;
}

}  // namespace

void addFontCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* font = app.add_subcommand("font", "convert fonts to the driver's raw font format");
    font->require_subcommand(1);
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
        ->check(CLI::Range(1, int(MAX_PAINTED_GLYPH_HEIGHT)).description(""));
    import->add_flag("--cp437", options->cp437,
                     "put 256 glyphs in code page 437 order through the fonts' Unicode tables; a "
                     "code missing from the first font is taken from the next");
    import->add_flag("--join-lines", options->joinLines,
                     "with --height, continue glyphs 0xB0-0xDF (shades, box drawing, blocks) into "
                     "the added lines so that they still meet between cells");
    import->callback([options, &status] { status.code = importCommand(*options);
});
}  // namespace tools

}  // namespace tools
