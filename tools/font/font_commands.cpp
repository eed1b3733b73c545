// vgacell font import: PSF fonts to the driver's raw font format.
#include <cstdio>
#include <string>

#include "tools/common/commands.h"
#include "tools/config/config_load.h"
#include "tools/font/font_import.h"

namespace tools {

namespace {

constexpr const char* IMPORT_USAGE =
    "usage: vgacell font import IN.psf [MORE.psf...] -o OUT.fnt [--height N] [--cp437]\n"
    "                           [--join-lines]\n"
    "Converts a PSF1 or PSF2 font 8 pixels wide (not compressed) to the raw font format:\n"
    "glyphCount x glyphHeight bytes, one byte per glyph line, MSB the leftmost pixel.\n"
    "  --height N     pad or crop every glyph to N lines (1-32), centred\n"
    "  --cp437        put 256 glyphs in code page 437 order through the fonts' Unicode\n"
    "                 tables; a code missing from the first font is taken from the next\n"
    "  --join-lines   with --height, continue glyphs 0xB0-0xDF (shades, box drawing,\n"
    "                 blocks) into the added lines so that they still meet between cells\n";

struct ImportOptions {
    std::vector<std::string> in;
    std::string out;
    int height = 0;
    bool cp437 = false;
    bool joinLines = false;
};

bool parseHeight(const std::string& text, int& height) {
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    height = std::stoi(text);
    return height >= 1 && height <= 32;
}

// 0 parsed, 2 usage error, -1 help shown.
int parseImport(const Args& args, ImportOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(IMPORT_USAGE, stdout);
            return -1;
        } else if (a == "-o" && hasValue) {
            options.out = args[++i];
        } else if (a == "--height" && hasValue) {
            if (!parseHeight(args[++i], options.height)) {
                std::fprintf(stderr, "--height: expected a number 1-32, got '%s'\n",
                             args[i].c_str());
                return 2;
            }
        } else if (a == "--cp437") {
            options.cp437 = true;
        } else if (a == "--join-lines") {
            options.joinLines = true;
        } else if (!a.empty() && a[0] != '-') {
            options.in.push_back(a);
        } else {
            std::fprintf(stderr, "unexpected argument '%s'\n%s", a.c_str(), IMPORT_USAGE);
            return 2;
        }
    }
    if (options.in.empty() || options.out.empty()) {
        std::fputs(IMPORT_USAGE, stderr);
        return 2;
    }
    if (options.in.size() > 1 && !options.cp437) {
        std::fprintf(stderr, "several input fonts are merged only with --cp437\n");
        return 2;
    }
    return 0;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "vgacell: %s\n", error.c_str());
    return 1;
}

bool readFonts(const ImportOptions& options, std::vector<PsfFont>& fonts, std::string& error) {
    for (const std::string& path : options.in) {
        std::vector<uint8_t> file;
        if (!readWholeFile(path, file, error)) return false;
        fonts.emplace_back();
        if (!parsePsf(file, fonts.back(), error)) return error = path + ": " + error, false;
    }
    return true;
}

}  // namespace

int runFontImport(const Args& args) {
    ImportOptions options;
    const int usage = parseImport(args, options);
    if (usage != 0) return usage < 0 ? 0 : usage;
    std::vector<PsfFont> fonts;
    std::string error;
    if (!readFonts(options, fonts, error)) return fail(error);
    PsfFont font = fonts.front();
    if (options.cp437) {
        std::vector<int> missing;
        if (!reorderCp437(fonts, font, missing, error))
            return fail(options.in.front() + ": " + error);
        for (int code : missing)
            std::fprintf(stderr, "vgacell: no glyph for code 0x%02X, left blank\n", code);
    }
    if (options.height != 0) changeHeight(font, uint16_t(options.height), options.joinLines);
    if (!writeWholeFile(options.out, font.glyphs, error)) return fail(error);
    return 0;
}

}  // namespace tools
