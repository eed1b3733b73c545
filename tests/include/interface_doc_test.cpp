// docs/interface.md against the driver: the tables of entries, primitives and host services
// name each procedure at the slot or offset the driver uses, with the argument words it
// removes, so that a host written from the document calls what the driver is.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "frame/entries.h"
#include "host/host_services.h"

namespace {

struct Row {
    std::string name;
    int words;
};

// VGACELL_SOURCE_DIR comes from the build. If the document cannot be opened the result is an empty
// string, which yields no rows, and the size comparison in each test then fails.
std::string document() {
    std::ifstream in(std::string(VGACELL_SOURCE_DIR) + "/docs/interface.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Table rows "| KEY | ... | `NAME` | ... | WORDS | ..." whose first cells match pattern, by key.
std::map<int, Row> rows(const std::string& text, const std::string& pattern) {
    // A map keeps one row per key, so a key that appears twice in the document leaves the later
    // row.
    std::map<int, Row> found;
    const std::regex row(pattern);
    // Base 0 lets one function read both kinds of key: "12" gives 12 and "0x64" gives 100. A
    // decimal key must not start with 0, or it would be read as octal. The pattern has to supply
    // three groups in the order key, name, words.
    for (std::sregex_iterator at(text.begin(), text.end(), row), end; at != end; ++at)
        found[std::stoi((*at)[1].str(), nullptr, 0)] = Row{(*at)[2].str(), std::stoi((*at)[3])};
    return found;
}

template <typename Result, typename... Args>
constexpr int words(Result (*)(Args...)) {
    // Counts as serviceWords does in header_agrees.cpp: two bytes to a word, and 0 for an empty
    // parameter list.
    return (0 + ... + int(sizeof(Args) / 2));
}

TEST(InterfaceDocument, EntryTableNamesEverySlotWithItsWords) {
    // A table row that strays from this layout is not matched at all, so a formatting slip shows
    // up as a wrong table size.
    const auto table =
        rows(document(), R"(\n\| (\d+) \| 0x[0-9A-F]{2} \| `(Drv\w+)` \| [^|]+\| (\d+) \|)");
    std::map<int, Row> driver;
#define VGACELL_ROW(slot, name, count) driver[slot] = Row{#name, count};
    VGACELL_DRIVER_ENTRIES(VGACELL_ROW)
#undef VGACELL_ROW
    ASSERT_EQ(table.size(), driver.size());
    // Equal sizes do not prove equal keys. If the document lacks a slot, at() throws and the test
    // fails there.
    for (const auto& [slot, row] : driver) {
        EXPECT_EQ(table.at(slot).name, row.name) << "slot " << slot;
        EXPECT_EQ(table.at(slot).words, row.words) << row.name;
    }
}

TEST(InterfaceDocument, PrimitiveTableNamesEverySlotWithItsWords) {
    const auto table =
        rows(document(), R"(\n\| (\d) \| 0x1[0-9A-F]{2} \| `(Gfx\w+)` \| [^|]+\| (\d+) \|)");
    std::map<int, Row> driver;
// The document numbers device slots from 1 and the driver's list from 0, so list slot 5 is looked
// up as document row 6.
#define VGACELL_ROW(slot, name, count) driver[slot + 1] = Row{#name, count};
    VGACELL_PRIMITIVES(VGACELL_ROW)
#undef VGACELL_ROW
    ASSERT_EQ(table.size(), driver.size());
    for (const auto& [slot, row] : driver) {
        EXPECT_EQ(table.at(slot).name, row.name) << "device slot " << slot;
        EXPECT_EQ(table.at(slot).words, row.words) << row.name;
    }
}

TEST(InterfaceDocument, ServiceTableNamesEveryOffsetWithItsWords) {
    const auto table =
        rows(document(), R"(\n\| (0x[0-9A-F]{2}) \| `(Host\w+)` \| [^|]+\| (\d+) \|)");
    // Names are typed by hand but the word counts come from the wrappers' types, so a changed
    // signature makes the document's count fail.
    const std::map<int, Row> driver = {
        {HOST_ALLOC_OBJECT, {"HostAllocObject", words(&HostAllocObject)}},
        {HOST_FREE_OBJECT, {"HostFreeObject", words(&HostFreeObject)}},
        {HOST_ALLOC_MEM, {"HostAllocMem", words(&HostAllocMem)}},
        {HOST_FREE_MEM, {"HostFreeMem", words(&HostFreeMem)}},
        {HOST_BIND_SLOT, {"HostBindSlot", words(&HostBindSlot)}},
        {HOST_SLOT_ADDRESS, {"HostSlotAddress", words(&HostSlotAddress)}},
        {HOST_RESOLVE_FILE, {"HostResolveFile", words(&HostResolveFile)}},
        {HOST_READ_FILE, {"HostReadFile", words(&HostReadFile)}},
        {HOST_CLOSE_FILE, {"HostCloseFile", words(&HostCloseFile)}},
        {HOST_OPEN_DEVICE, {"HostOpenDevice", words(&HostOpenDevice)}},
        {HOST_BEGIN_GRAPHIC, {"HostBeginGraphic", words(&HostBeginGraphic)}},
        {HOST_RENDER_GRAPHIC, {"HostRenderGraphic", words(&HostRenderGraphic)}},
        {HOST_CLOSE_DEVICE, {"HostCloseDevice", words(&HostCloseDevice)}},
        {HOST_GFX_64, {"HostGfx64", words(&HostGfx64)}},
        {HOST_GFX_68, {"HostGfx68", words(&HostGfx68)}},
        {HOST_GFX_6C, {"HostGfx6C", words(&HostGfx6C)}},
        {HOST_MAP_SEGMENT, {"HostMapSegment", words(&HostMapSegment)}},
        {HOST_OPEN_FILE, {"HostOpenFile", words(&HostOpenFile)}},
        {HOST_UNMAP_SEGMENT, {"HostUnmapSegment", words(&HostUnmapSegment)}},
    };
    ASSERT_EQ(table.size(), driver.size());
    for (const auto& [offset, row] : driver) {
        // The offset prints in decimal: a failure at 0x64 reads "offset 100".
        EXPECT_EQ(table.at(offset).name, row.name) << "offset " << offset;
        EXPECT_EQ(table.at(offset).words, row.words) << row.name;
    }
}

}  // namespace
