// Whole files in and out for the tools. Every input is read against a limit that fits its
// kind, so a device or a huge file stops with a clear error instead of filling memory. Every
// output is written to a temporary file beside the target and renamed over it once whole, so
// a failed write leaves no partial file that could pass for a good one. "-" is standard input
// or output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The most the tools read of one kind of input, and its name in the message.
struct InputLimit {
    size_t bytes;
    const char* what;
};
constexpr InputLimit SESSION_INPUT{4u << 20, "a session file"};
constexpr InputLimit REPLAY_INPUT{4u << 20, "a replay file"};
constexpr InputLimit CONFIG_INPUT{1u << 20, "a configuration"};
constexpr InputLimit PSF_INPUT{16u << 20, "a PSF font"};
constexpr InputLimit RAW_FONT_INPUT{64u << 10, "a font the driver opens"};
constexpr InputLimit ANY_INPUT{16u << 20, "a file"};

// Errors name the file and the system's reason: "cannot read x.res: No such file or
// directory"; past the limit: "cannot read x: more than 1048576 bytes, the most read for a
// configuration".
bool readInputFile(const std::string& path, const InputLimit& limit, std::vector<uint8_t>& bytes,
                   std::string& error);
bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error);
// The same for a file of no kind above, and writeOutputFile under the older name.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
// Whether writeOutputFile can make path, before a command spends its time: the folder exists
// and takes a new file, and path is not a folder. Standard output always can.
bool checkOutputFile(const std::string& path, std::string& error);

// "standard output" for "-", else the path.
std::string outputName(const std::string& path);

// A failed write to standard output is told once: the command says it, and the last flush
// in main stays quiet.
void noteStandardOutputFailed();
bool standardOutputFailed();

}  // namespace tools
