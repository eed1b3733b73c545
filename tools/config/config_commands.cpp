// vgacell config build | dump | list: the authoring tools of the configuration resource.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/common/commands.h"
#include "tools/common/data_dir.h"
#include "tools/config/config_json.h"
#include "tools/config/config_load.h"
#include "tools/config/shipped_configs.h"

namespace tools {

namespace {

// The paths of one command, filled in by CLI11 during parsing. out stays empty when dump is run
// without its output option.
struct InOut {
    std::string in;
    std::string out;
};

// The output is written only once the build has succeeded, so bad input does not replace an
// earlier result.
int buildCommand(const InOut& files) {
    const char* command = "vgacell config build";
    std::vector<uint8_t> resource;
    std::string error;
    if (!buildConfigFile(files.in, resource, error)) return commandFailed(command, error);
    if (!writeOutputFile(files.out, resource, error)) return commandFailed(command, error);
    return EXIT_DONE;
}

int dumpCommand(const InOut& files) {
    const char* command = "vgacell config dump";
    std::string path;
    std::vector<uint8_t> resource;
    std::string error;
    std::string text;
    // The order matters: findConfig turns the argument into the path that loadConfig then reads.
    if (!findConfig(files.in, path, error) || !loadConfig(path, resource, error))
        return commandFailed(command, error);
    if (!dumpConfigJson(resource, text, error)) return commandFailed(command, path + ": " + error);
    // Without an output option "-" is passed on, which selects standard output. The text is copied
    // because writeOutputFile takes bytes.
    if (!writeOutputFile(files.out.empty() ? "-" : files.out,
                         std::vector<uint8_t>(text.begin(), text.end()), error))
        return commandFailed(command, error);
    return EXIT_DONE;
}

int listCommand() {
    const std::vector<std::string> names = shippedConfigNames();
    // An empty list has two causes, told apart by the message: there is no data directory, or it
    // holds no configurations.
    if (names.empty())
        return commandFailed("vgacell config list",
                             dataDir().empty() ? dataDirMissing()
                                               : "no configurations in " + dataDir() + "/configs");
    for (const std::string& name : names) {
        std::string path;
        std::vector<uint8_t> resource;
        std::string error;
        // A configuration that cannot be loaded still gets its row, with the error in place of the
        // description, and the listing goes on to the next name.
        const bool loaded = findConfig(name, path, error) && loadConfig(path, resource, error);
        std::printf("%-22s %s\n", name.c_str(),
                    loaded ? describeConfig(resource).c_str() : error.c_str());
    }
    return EXIT_DONE;
}

}  // namespace

// Only registers the commands. The callbacks run later, while CLI11 parses the command line, and
// leave their exit code in status because they return nothing. status is captured by reference, so
// it must outlive the parsing.
void addConfigCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* config =
        app.add_subcommand("config", "build, print and list configuration resources");
    // Exactly one of the subcommands has to follow "config".
    config->require_subcommand(1);

    // add_option keeps references to these strings, which are filled in after this function has
    // returned. The callback's copy of the shared_ptr keeps them alive until then.
    auto build = std::make_shared<InOut>();
    CLI::App* buildCommandApp = config->add_subcommand(
        "build", "build the binary configuration resource from its JSON form");
    buildCommandApp->add_option("IN", build->in, "the JSON form ('-': standard input)")
        ->type_name("FILE")
        ->required();
    buildCommandApp
        ->add_option("-o,--output", build->out, "the resource to write ('-': standard output)")
        ->type_name("OUT")
        ->required();
    buildCommandApp->callback([build, &status] { status.code = buildCommand(*build); });

    auto dump = std::make_shared<InOut>();
    CLI::App* dumpCommandApp = config->add_subcommand(
        "dump",
        "print a configuration (a binary resource, its JSON form to normalise, or the name of a "
        "shipped one) in its JSON form; building the output gives back the same bytes");
    dumpCommandApp
        ->add_option("IN", dump->in, "file or shipped configuration name ('-': standard input)")
        ->type_name("FILE")
        ->required();
    // Not required, unlike the option of build, so dumpCommand has to cope with an empty out.
    dumpCommandApp
        ->add_option("-o,--output", dump->out, "where to write the JSON (default: standard output)")
        ->type_name("OUT");
    dumpCommandApp->callback([dump, &status] { status.code = dumpCommand(*dump); });

    CLI::App* list = config->add_subcommand(
        "list", "list the shipped configurations with their mode, lines, cells and font");
    list->callback([&status] { status.code = listCommand(); });
}

}  // namespace tools
