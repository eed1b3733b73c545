// Unicorn's library is loaded only for an image run on that engine: neither a native run nor
// an image run on the bench's interpreter maps or relocates it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What the dynamic loader reports opening while the command runs.
std::string loadedFiles(const std::string& args) {
    const std::string command =
        std::string("LD_DEBUG=files ") + VGACELL_BINARY + " " + args + " 2>&1 >/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

TEST(CpuLibrary, OnlyAnImageRunOnUnicornLoadsIt) {
    const std::string session = (std::filesystem::temp_directory_path() /
                                 ("vgacell-cpu-library-" + std::to_string(::getpid()) + ".txt"))
                                    .string();
    std::ofstream(session) << "SetPosition 1 1\n";
    const std::string native = loadedFiles("run " + session);
    const std::string image = loadedFiles("run --image " VGACELL_IMAGE_PATH " " + session);
    const std::string unicorn =
        loadedFiles("run --image " VGACELL_IMAGE_PATH " --cpu unicorn " + session);
    std::filesystem::remove(session);
    EXPECT_NE(native.find("libc.so"), std::string::npos) << native;  // the loader did report
    EXPECT_EQ(native.find("libunicorn"), std::string::npos);
    EXPECT_EQ(image.find("libunicorn"), std::string::npos);
    EXPECT_NE(unicorn.find("libunicorn"), std::string::npos);
}

}  // namespace
