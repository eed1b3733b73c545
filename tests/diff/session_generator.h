// Random sessions from a seed, for playing one session on both builds and comparing what
// they leave. A seed always gives the same case: the configuration, the session text and the
// host failure it runs under.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace diff {

// The deterministic generator every choice is drawn from (splitmix64: the same numbers on
// every compiler and library, unlike the standard distributions).
class Random {
   public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    uint32_t below(uint32_t bound);  // 0 to bound - 1
    int between(int low, int high);  // low to high, both included
    bool percent(unsigned chance) { return below(100) < chance; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(uint32_t(N))];
    }

   private:
    uint64_t state_;
};

// The size of the screen a configuration opens, for arguments at and around its edges.
struct ScreenShape {
    int columns = 80;
    int rows = 25;
    int width = 640;
    int lines = 350;
};
// Read from a shipped configuration's name, "vga350-colour-80x25"; false when it has none.
bool shapeFromName(const std::string& name, ScreenShape& shape);

// Case classes that a run may leave out while a known fault of one build makes them
// disagree; every class is generated unless its bit is cleared.
enum CaseClass : uint32_t {
    // SEG:OFF pointers to memory nobody lent the driver (vectors, ROM, above 1 MB, gaps).
    CASE_UNLENT_POINTERS = 1u << 0,
    // SEG:OFF pointers at odd offsets and at offset 0xFFFF of a segment.
    CASE_ODD_AND_WRAPPING_POINTERS = 1u << 1,
    // Host services failed from the start: one service always or at its Nth call, or the Nth
    // call of any.
    CASE_HOST_FAILURES = 1u << 2,
    // Display lists longer than 65,535 bytes.
    CASE_LONG_DISPLAY_LISTS = 1u << 3,
    // One line the session reader or checker refuses.
    CASE_BAD_LINES = 1u << 4,
    // A Close, and Open again, between calls; and sessions that end closed.
    CASE_REOPEN = 1u << 5,
    // Colour and group arguments beyond their fields (flag bits, whole words).
    CASE_WIDE_COLOURS = 1u << 6,
    CASE_ALL = (1u << 7) - 1,
};

// As `vgacell run --fail SERVICE[:N]` and `--fail-call N` give them.
struct HostFailure {
    std::string service;       // this service fails; empty: none
    uint64_t serviceCall = 0;  // only its Nth call; 0: every call
    uint64_t callNumber = 0;   // the Nth service call of the session fails; 0: none
};

struct GeneratedCase {
    uint64_t seed = 0;
    std::string configName;  // a shipped configuration, configs/NAME.json
    HostFailure failure;
    std::string text;      // the session file
    uint32_t classes = 0;  // the case classes it holds
};

// configNames: the shipped configurations, each with its shape; the seed picks one.
struct GeneratorSetup {
    std::vector<std::string> configNames;
    std::vector<ScreenShape> shapes;
    uint32_t classes = CASE_ALL;
};

GeneratedCase generateCase(uint64_t seed, const GeneratorSetup& setup);

// The services a failure may name, in the host's table order.
const std::vector<std::string>& hostServiceNames();

// The command line that plays the case, for a report: "vgacell run --config ... FILE", with
// the image on the CPU named ("interpreter", "unicorn") or natively (nullptr).
std::string reproduceCommand(const GeneratedCase& generated, const std::string& sessionFile,
                             const char* imageCpu);

}  // namespace diff
