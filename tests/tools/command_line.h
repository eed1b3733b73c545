// The built vgacell run as a person runs it, in a temporary folder of the test's own.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tools_test {

namespace fs = std::filesystem;

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and error together, unless told apart
    std::string firstLine() const { return output.substr(0, output.find('\n')); }
};

class CommandLine : public ::testing::Test {
   protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("vgacell-cli-" + std::to_string(::getpid()) + "-" +
                                            test->test_suite_name() + "-" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string file(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        return file(name, std::string(bytes.begin(), bytes.end()));
    }
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // args as a shell reads them, redirections included (standard error is caught apart
    // from them); binary: another vgacell (a moved copy).
    CommandResult run(const std::string& args, bool withErrors = true,
                      const std::string& binary = VGACELL_BINARY) {
        CommandResult result;
        const std::string command =
            "{ " + binary + " " + args + "; }" + (withErrors ? " 2>&1" : " 2>/dev/null");
        std::FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.output.append(buffer, n);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    fs::path dir_;
};

}  // namespace tools_test
