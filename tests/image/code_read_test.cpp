// A far pointer from the host into the image's own code is memory lent to nobody, as it is for
// the native build, whose code is not in the bench's memory at all: strict mode reports the
// driver's reads there as it reports the native build's. On the interpreter, that is; Unicorn runs
// the code pages as memory and, once a page is mapped for running, its reads of the page never
// reach the bench.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// The distinct fault lines `vgacell run` prints for the session, each up to the regions it
// names near the address (they differ by build).
std::set<std::string> faultLines(const std::string& session, const std::string& options) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("vgacell-code-read-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    std::ofstream(file) << session << "\n";
    const std::string command =
        std::string(VGACELL_BINARY) + " run " + options + " " + file + " 2>&1 >/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::set<std::string> lines;
    char line[1024];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        lines.insert(text.substr(0, text.find("; ")));
    }
    if (pipe != nullptr) ::pclose(pipe);
    std::filesystem::remove(file);
    return lines;
}

TEST(CodeRead, HostPointersIntoTheCodeFaultAsNatively) {
    // 40:8000 lies inside the image's code (loaded at 0400:0000), past its entry table.
    const char* session = "DrvWriteText 200 40:8000 8";
    const std::set<std::string> native = faultLines(session, "");
    ASSERT_FALSE(native.empty());
    EXPECT_NE(native.begin()->find("driver read at 08400: lent to nobody"), std::string::npos)
        << *native.begin();
    // The bytes read differ (code on the image, none natively), so what the driver does with
    // them and how far it reads may too: each read is reported alike.
    const std::set<std::string> image =
        faultLines(session, "--image " VGACELL_IMAGE_PATH " --cpu interpreter");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(*image.begin(), *native.begin());
    for (const std::string& line : image)
        EXPECT_NE(line.find(": lent to nobody"), std::string::npos) << line;
}

}  // namespace
