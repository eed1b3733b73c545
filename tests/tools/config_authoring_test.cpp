// The JSON form of configurations: shipped files, exact round trips of odd binaries, and
// errors that name the file, line and field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "tools/common/commands.h"
#include "tools/common/embedded_defaults.h"
#include "tools/config/config_builder.h"
#include "tools/config/config_json.h"
#include "tools/config/config_load.h"
#include "tools/font/font_catalog.h"

namespace {

namespace fs = std::filesystem;
using tools::Bytes;

// Returns the built resource by value, so it has to use EXPECT: ASSERT returns from a function
// without a value and compiles only in one that returns void. After a failed build the caller
// still gets whatever is in resource, and its own comparison then runs on that.
Bytes buildOrFail(const std::string& name, const std::string& text) {
    Bytes resource;
    std::string error;
    EXPECT_TRUE(tools::buildConfigJson(name, text, resource, error)) << error;
    return resource;
}

// Dump then build must give back exactly the bytes.
void expectRoundTrip(const Bytes& resource, const std::string& what) {
    std::string text;
    std::string error;
    // A failed dump leaves only this helper, not the calling test, so a loop over many resources
    // goes on and reports each one that fails. The text is rebuilt under the name in what, so
    // build errors carry the case's name in place of a file name.
    ASSERT_TRUE(tools::dumpConfigJson(resource, text, error)) << what << ": " << error;
    EXPECT_EQ(buildOrFail(what, text), resource) << what << "\n" << text;
}

TEST(ConfigAuthoring, EveryShippedConfigurationBuildsAndComesBackUnchanged) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VGACELL_SOURCE_DIR) / "configs")) {
        // Skipped before the count goes up, so other files in the directory cannot help reach the
        // minimum checked at the end.
        if (entry.path().extension() != ".json") continue;
        ++count;
        Bytes resource;
        std::string error;
        // A fatal check inside the loop: the first configuration that fails to load ends the test,
        // and the remaining files are not tried.
        ASSERT_TRUE(tools::loadConfig(entry.path().string(), resource, error)) << error;
        expectRoundTrip(resource, entry.path().filename().string());
        // The font it names is shipped, with the glyph bytes the chunk asks for.
        tools::ConfigImage image;
        ASSERT_TRUE(tools::parseImage(resource, image, error));
        for (const tools::BuilderChunk& chunk : image.chunks) {
            if (chunk.tag != TAG_FONT) continue;
            // The font's name starts at byte 14 of the chunk and is read as a C string, so this
            // relies on a zero byte after it.
            const std::string name(reinterpret_cast<const char*>(&chunk.data[14]));
            Bytes glyphs;
            ASSERT_TRUE(tools::loadShippedFont(name, glyphs, error))
                << entry.path() << ": " << error;
            // The words at 2 and 6 multiply to the size of the glyph data: 256 glyphs of 14 rows
            // of one byte make 3584. One factor is widened first so that the product is worked out
            // in size_t and not in int.
            EXPECT_EQ(glyphs.size(),
                      size_t(tools::getWord(chunk.data, 2)) * tools::getWord(chunk.data, 6))
                << entry.path();
        }
    }
    // Without a minimum, an empty directory would pass, since the loop body would not run.
    EXPECT_GE(count, 8);
}

// Resources whose bytes the typed fields cannot all hold; the dump must keep them anyway.
TEST(ConfigAuthoring, OddResourcesComeBackByteForByte) {
    using tools::ConfigBuilder;
    Bytes unterminatedName = tools::chunk::font(256, 14, "ABC");
    // The name field starts at byte 14 and a name has at most 12 characters, so byte 26 is where
    // the zero after the longest name goes. "ABC" still ends at byte 17; only the last byte is
    // odd, and a dump that kept just the text would lose it.
    unterminatedName[26] = 'Z';
    // With width 3 only the top three bits of a row are drawn: 0xE1 is 1110 0001, shown as "###"
    // with the lowest bit left over, and 0x20 is "..#". Rows written as '#' and '.' have no place
    // for that extra bit.
    Bytes paddedPattern = tools::chunk::patterns({{2, 3, {0xE1, 0x20}}});  // bit past width 3
    Bytes overlongCount = tools::chunk::deviceBytes({1, 2});
    // The count word now claims 9 entries while the chunk still holds the two it was built with.
    tools::setWord(overlongCount, 0, 9);
    Bytes patternsOverTwelve = tools::chunk::patterns({});
    // The list is built empty and only its count is changed, so the 13 does not come with 13
    // patterns.
    tools::setWord(patternsOverTwelve, 0, 13);
    const struct {
        const char* what;
        Bytes resource;
    } cases[] = {
        {"test configuration", tools::testConfiguration()},
        {"empty list", ConfigBuilder().bytes()},
        {"header only", ConfigBuilder().withoutEnd().bytes()},
        {"extra bytes after a mode", ConfigBuilder()
                                         .chunk(TAG_MODE_MAIN,
                                                [] {
                                                    Bytes d = tools::chunk::mode(0x12, 4, 480, 100);
                                                    // One byte more than the mode chunk's own fields
                                                    // take up, which those fields alone could not bring
                                                    // back.
                                                    d.push_back(0xEE);
                                                    return d;
                                                }())
                                         .bytes()},
        {"short info chunk", ConfigBuilder().chunk(TAG_INFO, {1, 2, 3}).bytes()},
        {"unknown tag", ConfigBuilder().chunk(0x0299, {9, 8, 7}).bytes()},
        {"colour above 15", ConfigBuilder().chunk(TAG_BG_COLORS, {0, 1, 2, 99}).bytes()},
        {"font name without terminator", ConfigBuilder().chunk(TAG_FONT, unterminatedName).bytes()},
        {"pattern padding bit set", ConfigBuilder().chunk(TAG_PATTERNS, paddedPattern).bytes()},
        {"count beyond the data", ConfigBuilder().chunk(TAG_DEVICE_BYTES, overlongCount).bytes()},
        {"thirteen patterns", ConfigBuilder().chunk(TAG_PATTERNS, patternsOverTwelve).bytes()},
        {"trailing bytes",
         ConfigBuilder().chunk(TAG_BG_COLORS, {0, 1, 2, 3}).trailing({5, 6, 7}).bytes()},
        {"size word not the size", ConfigBuilder().sizeWord(3).bytes()},
        {"other version", ConfigBuilder().version(0x0104).bytes()},
        {"chunk passing the end",
         [] {
             Bytes r =
                 ConfigBuilder().withoutEnd().chunk(TAG_INFO, tools::chunk::info(80, 24)).bytes();
             // The word at offset 10 is the length of the first chunk. 500 reaches far past the
             // end of this small resource, which has no end chunk either.
             tools::setWord(r, 10, 500);
             return r;
         }()},
        {"end chunk with a length",
         [] {
             Bytes r = ConfigBuilder().bytes();
             // With no other chunk added, the end chunk is the first one, so the same offset 10 is
             // its length word.
             tools::setWord(r, 10, 0x1234);
             return r;
         }()},
        {"end tag cut short",
         [] {
             Bytes r = ConfigBuilder().bytes();
             r.resize(r.size() - 2);
             // The size word is set to the shortened length, so that the cut end chunk is the only
             // odd thing here; a size word that disagrees has its own case above.
             tools::setWord(r, 0, uint16_t(r.size()));
             return r;
         }()},
    };
    for (const auto& c : cases) expectRoundTrip(c.resource, c.what);
}

TEST(ConfigAuthoring, ErrorsNameFileLineAndField) {
    const struct {
        std::string json;
        // Only the start of the message. The last case names no line because the resource as a
        // whole is too big: 131060 hex digits are 65530 trailing bytes, and with the header and a
        // chunk that is more than a 16-bit size word can hold.
        const char* error;
    } cases[] = {
        {"{\"version\": 259,\n \"chunks\": [\n {\"tag\": \"modeMain\", \"biosMode\": 18, "
         "\"modeFlags\": 4,\n"
         "  \"lineCount\": 70000, \"clearLength\": 0}]}",
         "x.json:4: field \"lineCount\": expected a number 0-65535"},
        {"{\"version\": 259, \"chunks\": [\n{\"tag\": \"info\", \"textColumns\": 80}]}",
         "x.json:2: field \"lastTextRow\": missing"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"info\", \"textColumns\": "
         "80,\n\"lastTextRow\": 2, \"colums\": 1}]}",
         "x.json:2: field \"colums\": not a field of a \"info\" chunk"},
        {"{\"version\": 259, \"chunks\": [\n\n{\"tag\": \"sprites\"}]}",
         "x.json:3: field \"tag\": expected a chunk name"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"device\", \"template\": \"00 11\"}]}",
         "x.json:1: field \"template\": expected 292 hex bytes, found 2"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": 4660, \"hex\": \"0g\"}]}",
         "x.json:1: field \"hex\": expected hex bytes"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"patterns\", \"patterns\": [\n{\"height\": 2, "
         "\"width\": 3,\n"
         "\"rows\": [\"#.#\", \"##\"]}]}]}",
         "x.json:3: field \"rows\": expected 2 rows of 3 characters '#' or '.'"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"background\", \"colors\": [0, 1, 16, 2]}]}",
         "x.json:1: field \"colors\": expected 4 numbers 0-15"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"font\", \"glyphCount\": 256, "
         "\"glyphHeight\": 14,\n"
         "\"fontFile\": \"MUCH-TOO-LONG.FNT\"}]}",
         "x.json:2: field \"fontFile\": expected a file name of 1-12 printable characters"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"font\", \"glyphCount\": 4000, "
         "\"glyphHeight\": 19,\n"
         "\"fontFile\": \"A.FNT\"}]}",
         "x.json:1: glyphCount x glyphHeight is more than the 49259"},
        {"{\"version\": 259,\n\"chunks\": [}", "x.json:2: unexpected character '}'"},
        {"{\"chunks\": []}", "x.json:1: field \"version\": missing"},
        {"{\"version\": 259, \"chunks\": [{\"tag\": \"auxTable\", \"bytes\": \"\"}],\n "
         "\"trailing\": \"" +
             std::string(2 * 65530, 'a') + "\"}",
         "x.json: the resource would be"},
    };
    for (const auto& c : cases) {
        Bytes resource;
        std::string error;
        // The name is only used in messages; the text is passed directly and no x.json is needed
        // on disk.
        EXPECT_FALSE(tools::buildConfigJson("x.json", c.json, resource, error)) << c.json;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix and lets the message go on after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
    }
}

TEST(ConfigAuthoring, CommandsBuildAndDumpThroughFiles) {
    // The process number keeps test processes running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("vgacell-config-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string source =
        (fs::path(VGACELL_SOURCE_DIR) / "configs/vga480-colour-80x30.json").string();
    const std::string res = (dir / "out.res").string();
    const std::string json = (dir / "out.json").string();
    // JSON to binary, binary to JSON, and that JSON to binary again. The two binaries are
    // compared, not the two JSON texts, whose layout may differ for the same configuration.
    EXPECT_EQ(tools::runConfigBuild({source, "-o", res}), 0);
    EXPECT_EQ(tools::runConfigDump({res, "-o", json}), 0);
    EXPECT_EQ(tools::runConfigBuild({json, "-o", (dir / "again.res").string()}), 0);
    Bytes first, second;
    std::string error;
    ASSERT_TRUE(tools::readInputFile(res, tools::PSF_INPUT, first, error));
    ASSERT_TRUE(
        tools::readInputFile((dir / "again.res").string(), tools::PSF_INPUT, second, error));
    EXPECT_EQ(first, second);

    // Status 2 stands for a wrong command line, and 1 for input that cannot be read or is not a
    // configuration.
    EXPECT_EQ(tools::runConfigBuild({source}), 2);        // no -o
    EXPECT_EQ(tools::runConfigBuild({source, "-x"}), 2);  // unknown option
    EXPECT_EQ(tools::runConfigBuild({"--help"}), 0);
    EXPECT_EQ(tools::runConfigDump({(dir / "missing.res").string()}), 1);
    // The stream is a temporary, destroyed at the end of this statement, so the three bytes are
    // written and the file closed before the dump opens it.
    std::ofstream(dir / "short.res") << "abc";
    EXPECT_EQ(tools::runConfigDump({(dir / "short.res").string()}), 1);
    fs::remove_all(dir);
}

TEST(ConfigAuthoring, EmbeddedDefaultsAreTheShippedFiles) {
    Bytes shipped;
    std::string error;
    ASSERT_TRUE(tools::loadConfig(
        std::string(VGACELL_SOURCE_DIR) + "/configs/vga350-colour-80x25.json", shipped, error))
        << error;
    // The embedded copy is in the binary form, so the JSON is built first. A change to the shipped
    // file that does not reach the embedded copy fails here.
    EXPECT_EQ(tools::embeddedConfig(), shipped);
    Bytes font;
    // Looked up by the name the embedded defaults give, so this also checks that the name leads to
    // a shipped font.
    ASSERT_TRUE(tools::loadShippedFont(tools::embeddedFontFile(), font, error)) << error;
    EXPECT_EQ(tools::embeddedFont(), font);
    // 256 glyphs of 14 rows, 3584 bytes, checked apart from the comparison so that two equal but
    // wrongly sized fonts would still fail.
    EXPECT_EQ(tools::embeddedFont().size(), 256u * 14);
}

}  // namespace
