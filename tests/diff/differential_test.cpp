// Generated sessions on the native build and on the image on both CPUs (the interpreter and
// Unicorn), each image run compared with the native one: every entry with edge and random
// arguments, strings of every byte, far pointers, display lists, reopening, every shipped
// configuration. Exit codes, printed results and stats, messages, faults, the written planes and
// cells, the host service log and what the session left in the driver's data and the adapter must
// agree. scripts/soak.sh plays more seeds and shortens a session that disagrees.
#include <gtest/gtest.h>

#include <set>

#include "formats/session_entries.h"
#include "tests/diff/both_builds.h"

namespace {

using diff::GeneratedCase;
using diff::Runner;

// Every case class. A class the builds come to disagree on while its fault is being mended
// can be left out here (CASE_ALL & ~CASE_...), with the fault named.
constexpr uint32_t CLASSES = diff::CASE_ALL;

// CTest runs the shards side by side. A sanitizer build (unoptimised, every access checked)
// plays the first quarter of each shard's seeds: it looks for memory faults, which a few
// sessions of each kind find as well as all.
constexpr int SHARDS = 16;
constexpr uint64_t SESSIONS_PER_SHARD = 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t SESSIONS_PLAYED = SESSIONS_PER_SHARD / 4;
#else
constexpr uint64_t SESSIONS_PLAYED = SESSIONS_PER_SHARD;
#endif
constexpr int FAILURES_SHOWN = 3;

Runner& runner() {
    static Runner shared(VGACELL_SOURCE_DIR, VGACELL_IMAGE_PATH);
    return shared;
}

class GeneratedSessions : public testing::TestWithParam<int> {};

TEST_P(GeneratedSessions, BothBuildsAgree) {
    std::string error;
    ASSERT_TRUE(runner().ready(error)) << error;
    const diff::GeneratorSetup setup = runner().setup(CLASSES);
    int failures = 0;
    const uint64_t first = uint64_t(GetParam()) * SESSIONS_PER_SHARD + 1;
    for (uint64_t seed = first; seed < first + SESSIONS_PLAYED && failures < FAILURES_SHOWN;
         ++seed) {
        const GeneratedCase generated = diff::generateCase(seed, setup);
        const std::string disagreement = runner().compare(generated);
        if (disagreement.empty()) continue;
        ++failures;
        ADD_FAILURE() << "seed " << seed << " (" << generated.configName << "): " << disagreement
                      << "\n  scripts/soak.sh " << seed << " 1 --classes 0x" << std::hex << CLASSES
                      << " writes the session and a shortened one";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedSessions, testing::Range(0, SHARDS));

// The sessions above are only as strong as what they contain: every configuration, every
// entry and every case class comes up in them.
TEST(GeneratedSessions, CoverEveryConfigurationEntryAndCase) {
    std::string error;
    ASSERT_TRUE(runner().ready(error)) << error;
    const diff::GeneratorSetup setup = runner().setup(CLASSES);
    std::set<std::string> configs;
    uint32_t classes = 0;
    std::string all;
    for (uint64_t seed = 1; seed <= SHARDS * SESSIONS_PER_SHARD; ++seed) {
        const GeneratedCase generated = diff::generateCase(seed, setup);
        configs.insert(generated.configName);
        classes |= generated.classes;
        all += generated.text;
    }
    EXPECT_EQ(configs.size(), setup.configNames.size());
    for (uint16_t i = 0; i < formats::ENTRY_ROW_COUNT; ++i) {
        const std::string name = formats::ENTRY_ROWS[i].name;
        if (name == "Open") continue;  // comes with Close
        EXPECT_NE(all.find("\n" + name), std::string::npos) << name;
    }
    EXPECT_EQ(classes, CLASSES);
}

// A difference in any one thing compared is a disagreement; a far pointer into each build's
// own data segment is not.
TEST(GeneratedSessions, ComparisonSeesEachDifference) {
    diff::Outcome native;
    native.planes.assign(16, 0);
    native.cells.assign(16, 0);
    native.dataSegment = 0x0212;
    native.services.push_back(sim::HostServiceCall{0x24, "HostResolveFile", {0x0212, 0x10}});
    diff::Outcome image = native;
    image.dataSegment = 0x0409;
    image.services[0].words[0] = 0x0409;
    EXPECT_EQ(Runner::firstDisagreement(native, image), "");

    const struct {
        const char* what;
        void (*change)(diff::Outcome&);
    } changes[] = {
        {"exit code", [](diff::Outcome& o) { o.exitCode = 1; }},
        {"printed", [](diff::Outcome& o) { o.printed = "TextWidth = 3\n"; }},
        {"message", [](diff::Outcome& o) { o.messages.push_back("block not given back"); }},
        {"faults", [](diff::Outcome& o) { o.faultCount = 65; }},
        {"planes", [](diff::Outcome& o) { o.planes[9] = 1; }},
        {"cells", [](diff::Outcome& o) { o.cells[3] = 0x20; }},
        {"host service", [](diff::Outcome& o) { o.services[0].words[1] = 0x11; }},
        {"host service", [](diff::Outcome& o) { o.services[0].words[0] = 0x0213; }},
        {"host service", [](diff::Outcome& o) { o.services[0].failed = true; }},
        {"host service", [](diff::Outcome& o) { o.services[0].result = 1; }},
        {"driver data", [](diff::Outcome& o) { o.finalState.push_back(0); }},
        {"adapter", [](diff::Outcome& o) { o.finalAdapter.push_back(0); }},
        {"planes after", [](diff::Outcome& o) { o.finalPlanes.push_back(0); }},
    };
    for (const auto& change : changes) {
        diff::Outcome changed = image;
        change.change(changed);
        EXPECT_EQ(Runner::firstDisagreement(native, changed).rfind(change.what, 0), 0u)
            << change.what << ": " << Runner::firstDisagreement(native, changed);
    }
}

}  // namespace

// Host memory read after the objects have moved: the copies a move leaves behind (the device
// object's holds far pointers into each build's code) must read alike on both builds.
TEST(GeneratedSessions, MemoryObjectsMovedFromReadsAlikeOnBothBuilds) {
    std::string error;
    ASSERT_TRUE(runner().ready(error)) << error;
    GeneratedCase generated;
    generated.configName = "vga200-80x25";
    generated.text = "DrawGraphic rect 0 0 8 8 1\nDrawGraphic rect 4 4 8 8 2\n";
    char line[64];
    for (uint32_t row = 0; row < 25; ++row) {
        std::snprintf(line, sizeof line, "SetPosition %u 0\nWriteText 128 %04X:0000 7\n", row,
                      0x1000 + row * 8);
        generated.text += line;
    }
    EXPECT_EQ(runner().compare(generated), "");
}
