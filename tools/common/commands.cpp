/*
 * Turns a list of words into one run of a vgacell command and an exit code. runCommandLine builds
 * the parser, has the command groups add themselves around one shared CommandStatus, then parses;
 * the chosen command's callback runs inside that parse and leaves its code in the status. Parse
 * failures become usage errors that name the command reached and, where they can, suggest a
 * spelling. The short functions at the end take the same route with their command words put in
 * front.
 */
#include "tools/common/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "tools/common/help_pages.h"
#include "tools/common/suggest.h"

#ifndef VGACELL_VERSION
#define VGACELL_VERSION "unknown"
#endif
#ifndef VGACELL_COMMIT
#define VGACELL_COMMIT ""
#endif

namespace tools {

namespace {

// The deepest sub-command the command line selected.
const CLI::App* selected(const CLI::App& app) {
    // Without an argument, get_subcommands gives the sub-commands met while parsing, so the walk
    // goes app, config, build and stops where nothing further was chosen. Before a parse it yields
    // the app itself.
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    return at;
}

// "vgacell config build": the app and the sub-commands the command line selected.
std::string commandName(const CLI::App& app) {
    std::string name = "vgacell";
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        name += " " + at->get_name();
    }
    return name;
}

std::vector<std::string> subcommandNames(const CLI::App& command) {
    std::vector<std::string> names;
    // The empty filter asks CLI11 for all declared sub-commands; without it the call would give
    // just those the command line chose.
    for (const CLI::App* sub : command.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// What the parser left over, said in the command's terms: the first unknown option, else
// the unknown command of a group, else the words not expected, in the order given.
// CLI11 reports words it could not place (even before a sub-command it requires) in
// reverse and without naming the option, so the message is made here from what is left.
std::string leftOverMessage(const CLI::App& command, const std::vector<std::string>& left) {
    for (const std::string& word : left) {
        // A lone "-" names standard input or output and "--" ends the options, so neither counts
        // as an unknown option.
        if (word.size() > 1 && word[0] == '-' && word != "--") {
            const std::string name = word.substr(0, word.find('='));
            const std::vector<std::string> known = optionNames(command);
            // The size test must come first: "-=x" leaves just "-", which has no second character
            // to look at.
            if (name.size() != 2 || name[1] == '-')
                return "unknown option '" + name + "'" + didYouMean(name, known);
            // A lone letter may stand for a long option it begins: "-v", "--version".
            std::vector<std::string> begun;
            // For "-v", "--version" matches at index 2. The size test passes over short names and
            // one-letter long ones, and the first three matches in declaration order are kept.
            for (const std::string& option : known)
                if (option.size() > 3 && option[2] == name[1] && begun.size() < 3)
                    begun.push_back(option);
            return "unknown option '" + name + "'" + didYouMean(begun);
        }
    }
    // left must hold at least one word; the caller checks that before calling.
    if (!command.get_subcommands({}).empty())
        return "unknown command '" + left.front() + "'" +
               didYouMean(left.front(), subcommandNames(command));
    std::string words;
    for (const std::string& word : left) words += " " + word;
    return std::string(left.size() > 1 ? "these arguments were not expected:"
                                       : "this argument was not expected:") +
           words;
}

Args prefixed(std::initializer_list<const char*> words, const Args& args) {
    Args all(words.begin(), words.end());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

std::string versionText() {
    const std::string commit = VGACELL_COMMIT;
    return std::string(VGACELL_VERSION) + (commit.empty() ? "" : " (commit " + commit + ")");
}

int commandFailed(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), message.c_str());
    return EXIT_FAILED;
}

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", command.c_str(), message.c_str(),
                 command.c_str());
    return EXIT_USAGE;
}

int runCommandLine(const Args& args) {
    CLI::App app{
        "vgacell: a loadable display driver for a character-cell host, on a bench of "
        "software models of the PC it drives.",
        "vgacell"};
    // Set before the commands are added, because CLI11 copies a parent's formatter into a
    // sub-command when it is created.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", "vgacell " + versionText());
    app.require_subcommand(1);
    app.footer("'vgacell COMMAND --help' describes one command.");
    // The callbacks write here through a reference during the parse, so it must outlive app.parse.
    CommandStatus status;
    addDemoCommand(app, status);
    addRunCommand(app, status);
    addShowCommand(app, status);
    addConfigCommands(app, status);
    addFontCommands(app, status);
    addVgaCommands(app, status);
    // The build makes the manual page and the completion script from the declarations above.
    if (args.size() == 1 && args[0] == "--manual-page") {
        std::fputs(manualPage(app, versionText()).c_str(), stdout);
        return EXIT_DONE;
    }
    if (args.size() == 1 && args[0] == "--bash-completion") {
        std::fputs(bashCompletion(app).c_str(), stdout);
        return EXIT_DONE;
    }
    // A mistyped first word is refused before parsing, so the message names it whatever follows.
    // Words that begin with a dash are left to the parser.
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' &&
        app.get_subcommands([&](const CLI::App* command) { return command->get_name() == args[0]; })
            .empty())
        return usageError("vgacell", "unknown command '" + args[0] + "'" +
                                         didYouMean(args[0], subcommandNames(app)));
    Args reversed(args.rbegin(), args.rend());  // CLI11 takes the words last first
    // CLI11 derives its help and version signals from ParseError, so their handlers must stand
    // before the general one.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // help() describes the sub-command that was reached, so "config build --help" prints the
        // page of build.
        std::fputs(app.help().c_str(), stdout);
        return EXIT_DONE;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return EXIT_DONE;
    } catch (const CLI::ParseError& error) {
        const CLI::App* at = selected(app);
        const std::vector<std::string> left = at->remaining();
        // Leftover words take precedence; the parser's own text serves when none are left, such as
        // when a required option is missing.
        if (!left.empty()) return usageError(commandName(app), leftOverMessage(*at, left));
        return usageError(commandName(app), error.what());
    }
    return status.code;
}

// These calls pass through the full parser, so their arguments meet the same checks as typed ones:
// runVgaReplay({"x"}) parses "vga replay x".
int runVgaReplay(const Args& args) { return runCommandLine(prefixed({"vga", "replay"}, args)); }
int runConfigBuild(const Args& args) { return runCommandLine(prefixed({"config", "build"}, args)); }
int runConfigDump(const Args& args) { return runCommandLine(prefixed({"config", "dump"}, args)); }
int runFontImport(const Args& args) { return runCommandLine(prefixed({"font", "import"}, args)); }
int runSession(const Args& args) { return runCommandLine(prefixed({"run"}, args)); }
int runDemo(const Args& args) { return runCommandLine(prefixed({"demo"}, args)); }

}  // namespace tools
