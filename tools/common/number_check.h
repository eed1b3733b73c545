// A check for options that take a whole number in a range, telling "not a number" apart
// from "out of range" (CLI11's range check says the second for both).
#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace tools {

inline CLI::Validator wholeNumberIn(long lowest, long highest) {
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            const std::string range = std::to_string(lowest) + "-" + std::to_string(highest);
            size_t used = 0;
            long value = 0;
            try {
                value = std::stol(text, &used, 10);
            } catch (const std::exception&) {
                used = 0;
            }
            if (text.empty() || used != text.size())
                return "'" + text + "' is not a whole number (expected " + range + ")";
            if (value < lowest || value > highest) return text + " is not in the range " + range;
            return "";
        },
        "");
}

}  // namespace tools
