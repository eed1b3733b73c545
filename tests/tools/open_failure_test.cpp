// A driver that does not open says why: what its status means and which host service failed
// on what. The shipped data is found beside the executable, wherever the build is moved.
#include <gtest/gtest.h>

#include "tests/tools/command_line.h"

namespace {

using tools_test::CommandLine;
using tools_test::CommandResult;
namespace fs = std::filesystem;

class OpenFailure : public CommandLine {};

// vga480-colour-80x30 names TERM8X16.FNT: 256 glyphs of 16 lines, 4096 bytes.
TEST_F(OpenFailure, NamesTheStatusAndTheFailingService) {
    const std::string config =
        std::string(VGACELL_SOURCE_DIR) + "/configs/vga480-colour-80x30.json";
    const std::string longFolder = "f/" + std::string(170, 'd');
    const struct {
        const char* what;
        std::string fontFile;  // a file to place, under the test folder; empty: none
        size_t fontBytes;
        std::string fontDir;  // as passed, under the test folder
        std::string message;  // after "the driver did not open: "
    } cases[] = {
        {"missing font", "fonts/OTHER.FNT", 4096, "fonts",
         "status 1 (font): HostResolveFile \"TERM8X16.FNT\": no such file in DIR/"},
        {"wrong case", "fonts/term8x16.fnt", 4096, "fonts",
         "status 1 (font): HostResolveFile \"TERM8X16.FNT\": no such file in DIR/ (term8x16.fnt "
         "differs in case; the host's names are exact)"},
        {"short font", "fonts/TERM8X16.FNT", 1000, "fonts",
         "status 1 (font): HostReadFile: the font file holds 1000 of the 4096 bytes asked for"},
        {"missing folder", "", 0, "nowhere",
         "status 1 (font): HostResolveFile \"TERM8X16.FNT\": the font folder DIR/ does not exist"},
        {"folder too long", longFolder + "/TERM8X16.FNT", 4096, longFolder,
         "status 1 (font): HostResolveFile \"TERM8X16.FNT\": the path DIR/TERM8X16.FNT takes "},
    };
    const std::string session = file("s.txt", "TextWidth \"a\"\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "fonts");
        fs::remove_all(dir_ / "f");
        if (!c.fontFile.empty()) file(c.fontFile, std::string(c.fontBytes, 'g'));
        const std::string folder = path(c.fontDir);
        std::string message = c.message;
        if (const size_t at = message.find("DIR"); at != std::string::npos)
            message.replace(at, 3, folder);
        const CommandResult r =
            run("run " + session + " --config " + config + " --font-dir " + folder);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("the driver did not open: " + message), std::string::npos)
            << r.output;
    }
}

// A font file of another size than the configuration's glyphCount x glyphHeight opens (the
// driver reads what it needs) but is most often a font of another height: the host warns.
TEST_F(OpenFailure, AFontOfAnotherSizeIsWarnedOf) {
    const std::string config =
        std::string(VGACELL_SOURCE_DIR) + "/configs/vga480-colour-80x30.json";
    const std::string session = file("s.txt", "TextWidth \"a\"\n");
    const struct {
        size_t fontBytes;
        std::string warning;  // empty: none
    } cases[] = {
        {4096, ""},
        {256 * 19,
         "vgacell run: warning: TERM8X16.FNT is 4864 bytes, but the driver read 4096 "
         "(the configuration's glyphCount x glyphHeight): a font of another glyph "
         "height?"},
        {4097, "vgacell run: warning: TERM8X16.FNT is 4097 bytes, but the driver read 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontBytes);
        file("fonts/TERM8X16.FNT", std::string(c.fontBytes, 'g'));
        const CommandResult r =
            run("run " + session + " --config " + config + " --font-dir " + path("fonts"));
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.warning.empty())
            EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
        else
            EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
    }
}

// A copy of the binary finds the shipped fonts and configurations only where an
// installation or the build tree puts them beside it, or where VGACELL_DATA_DIR says.
TEST_F(OpenFailure, ShippedDataIsFoundBesideTheExecutable) {
    const fs::path built = fs::path(VGACELL_BINARY).parent_path();
    const std::string staged = (built / "share/vgacell").string();
    ASSERT_TRUE(fs::is_directory(staged));
    const std::string session = file("s.txt", "WriteText \"A\" 1\n");
    // A shipped configuration whose font is not the embedded one.
    const std::string config = staged + "/configs/vga480-colour-80x30.res";
    const struct {
        const char* what;
        const char* binary;      // where the copy goes, under the test folder
        const char* dataFolder;  // where the shipped data is copied to; "" none
        bool variable;           // VGACELL_DATA_DIR names the staged folder
        int status;
        const char* output;
    } cases[] = {
        {"installed", "prefix/bin/vgacell", "prefix/share/vgacell", false, 0, ""},
        {"build tree", "tree/vgacell", "tree/share/vgacell", false, 0, ""},
        {"moved alone", "alone/bin/vgacell", "", false, 1,
         "the shipped data is not at ALONE/share/vgacell or ALONE/bin/share/vgacell"},
        {"moved with the variable", "elsewhere/vgacell", "", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path binary = dir_ / c.binary;
        fs::create_directories(binary.parent_path());
        fs::copy_file(VGACELL_BINARY, binary, fs::copy_options::overwrite_existing);
        if (*c.dataFolder) {
            fs::create_directories(dir_ / c.dataFolder);
            fs::copy(staged, dir_ / c.dataFolder, fs::copy_options::recursive);
        }
        const std::string prefix =
            c.variable ? "VGACELL_DATA_DIR=" + staged + " " : "env -u VGACELL_DATA_DIR ";
        const CommandResult r =
            run("run " + session + " --config " + config, true, prefix + binary.string());
        EXPECT_EQ(r.status, c.status) << r.output;
        std::string expected = c.output;
        if (expected.find("ALONE") != std::string::npos) {
            const std::string alone = path("alone");
            expected.replace(expected.find("ALONE"), 5, alone);
            expected.replace(expected.find("ALONE"), 5, alone);
        }
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
    }
}

}  // namespace
