// The two forms of a configuration file told apart soundly, input that is neither refused
// with its reason, and the font ranges the authoring tools accept being the driver's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/config.h"
#include "tests/tools/command_line.h"
#include "tools/common/embedded_defaults.h"
#include "tools/config/config_builder.h"
#include "tools/config/config_json.h"

namespace {

using tools::Bytes;
using tools_test::CommandLine;

std::string shippedJson(const std::string& name) {
    std::ifstream in(std::string(VGACELL_SOURCE_DIR) + "/configs/" + name + ".json");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A resource of exactly size bytes: the embedded configuration with trailing bytes.
Bytes resourceOfSize(size_t size) {
    Bytes resource = tools::embeddedConfig();
    EXPECT_LE(resource.size(), size);
    resource.resize(size, 0xA5);
    tools::setWord(resource, 0, uint16_t(size));
    return resource;
}

class ConfigForms : public CommandLine {};

// The first byte of a resource is the low byte of its size: 123, 379, 635 ... bytes start
// with '{', which once made the tools read them as JSON.
TEST_F(ConfigForms, AResourceOfAnySizeIsTakenAsAResource) {
    const size_t above = (tools::embeddedConfig().size() + 0xFF) & ~size_t(0xFF);
    for (const size_t size : {above + 0x7B, above + 0x17B, above + 0x107B, above + 0x7C}) {
        SCOPED_TRACE(size);
        const Bytes resource = resourceOfSize(size);
        const std::string res = file("r.res", resource);
        const tools_test::CommandResult dump = run("config dump " + res + " -o " + path("r.json"));
        ASSERT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(run("config build " + path("r.json") + " -o " + path("again.res")).status, 0);
        EXPECT_EQ(bytes("again.res"), resource);
        const tools_test::CommandResult played =
            run("run " + file("s.txt", "TextWidth \"ab\"\n") + " --config " + res);
        EXPECT_EQ(played.status, 0) << played.output;
    }
}

TEST_F(ConfigForms, InputThatIsNotJsonIsRefusedWithItsReason) {
    const std::string bom = "\xEF\xBB\xBF";
    const Bytes resource = tools::embeddedConfig();
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const struct {
        const char* what;
        std::string bytes;
        int buildStatus;
        const char* buildError;  // the start of the message after the file name
        int dumpStatus;
        const char* dumpError;
    } cases[] = {
        {"a README", "# vgacell\n\nA driver.\n", 1, ":1: ", 1,
         ": neither a configuration resource"},
        {"a PNG", std::string(png.begin(), png.end()), 1, ":1: ", 1,
         ": neither a configuration resource"},
        {"JSON cut short", "{\"version\": 259,\n\"chunks\": [", 1, ":2: ", 1, ":2: "},
        {"JSON with a byte-order mark", bom + shippedJson("vga200-80x25"), 0, "", 0, ""},
        {"a binary resource", std::string(resource.begin(), resource.end()), 1,
         ": expected the JSON form", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = file("in", c.bytes);
        const tools_test::CommandResult build = run("config build " + in + " -o " + path("o.res"));
        EXPECT_EQ(build.status, c.buildStatus) << build.output;
        if (c.buildStatus != 0) {
            EXPECT_NE(build.output.find(in + c.buildError), std::string::npos) << build.output;
        }
        const tools_test::CommandResult dump = run("config dump " + in, true);
        EXPECT_EQ(dump.status, c.dumpStatus) << dump.output;
        if (c.dumpStatus != 0) {
            EXPECT_NE(dump.output.find(in + c.dumpError), std::string::npos) << dump.output;
        }
    }
    // With the mark, the same bytes as without it.
    EXPECT_EQ(run("config build " + file("marked.json", bom + shippedJson("vga200-80x25")) +
                  " -o " + path("marked.res"))
                  .status,
              0);
    EXPECT_EQ(run("config build " + file("plain.json", shippedJson("vga200-80x25")) + " -o " +
                  path("plain.res"))
                  .status,
              0);
    EXPECT_EQ(bytes("marked.res"), bytes("plain.res"));
}

// What the authoring tools accept is what the driver opens: every accepted font opens on
// the bench, every refused one is refused by the driver too.
TEST_F(ConfigForms, FontRangesAreTheDriversOwn) {
    const struct {
        int glyphCount;
        int glyphHeight;
        bool opens;
    } cases[] = {
        {256, 1, true},  {256, 20, true},  {0, 14, true},     {2462, 20, true},
        {256, 0, false}, {256, 21, false}, {256, 255, false}, {2463, 20, false},
    };
    const std::string json = shippedJson("vga350-colour-80x25");
    const std::string font = "\"glyphCount\": 256,\n      \"glyphHeight\": 14,";
    ASSERT_NE(json.find(font), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.glyphCount) + " x " + std::to_string(c.glyphHeight));
        std::string text = json;
        text.replace(text.find(font), font.size(),
                     "\"glyphCount\": " + std::to_string(c.glyphCount) +
                         ", \"glyphHeight\": " + std::to_string(c.glyphHeight) + ",");
        const std::string in = file("c.json", text);
        file("fonts/TERM8X14.FNT", std::string(size_t(c.glyphCount) * size_t(c.glyphHeight), 'x'));
        const std::string session = file("s.txt", "WriteText \"A\" 1\n");
        const tools_test::CommandResult build = run("config build " + in + " -o " + path("c.res"));
        EXPECT_EQ(build.status, c.opens ? 0 : 1) << build.output;
        // The same font given to the driver in a resource built around the tools' check.
        Bytes resource = tools::embeddedConfig();
        tools::ConfigImage image;
        std::string error;
        ASSERT_TRUE(tools::parseImage(resource, image, error));
        for (tools::BuilderChunk& chunk : image.chunks)
            if (chunk.tag == TAG_FONT)
                chunk.data = tools::chunk::font(uint16_t(c.glyphCount), uint16_t(c.glyphHeight),
                                                "TERM8X14.FNT");
        ASSERT_TRUE(tools::serializeImage(image, resource, error));
        const tools_test::CommandResult played =
            run("run " + session + " --config " + file("d.res", resource) + " --font-dir " +
                path("fonts"));
        EXPECT_EQ(played.status, c.opens ? 0 : 1) << played.output;
        if (!c.opens) {
            EXPECT_TRUE(build.output.find("the glyph heights the driver opens") !=
                            std::string::npos ||
                        build.output.find("the driver's cell block can hold") != std::string::npos)
                << build.output;
        }
    }
}

}  // namespace
