// The help, the manual page and the shell completion, all made from the one declaration of
// the commands (each command group's add*Commands), so that they cannot disagree.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace tools {

// The help's option column: a positional shows its name alone ("SESSION", not "SESSION
// FILE"), and a flag that may take a value shows it as "--trace[=ports|all]" rather than
// with the default CLI11 writes into the flag's name.
class HelpFormatter : public CLI::Formatter {
   public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        for (size_t open; (open = name.find('{')) != std::string::npos;) {
            const size_t close = name.find('}', open);
            if (close == std::string::npos) break;
            name.erase(open, close - open + 1);
        }
        return name;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->nonpositional()) {
            std::string opts =
                option->get_expected_max() == CLI::detail::expected_max_vector_size ? " ..." : "";
            return option->get_required() ? opts + " REQUIRED" : opts;
        }
        std::string opts = CLI::Formatter::make_option_opts(option);
        if (opts.rfind(" [=", 0) == 0) opts.erase(0, 1);
        return opts;
    }
};

// vgacell(1) in roff: every command with its options, its help and its footer, then the
// environment, files and exit codes.
std::string manualPage(const CLI::App& app, const std::string& version);
// A bash completion script: commands, options, and for --config the shipped configurations'
// names (asked of vgacell config list when completing) and files.
std::string bashCompletion(const CLI::App& app);

}  // namespace tools
