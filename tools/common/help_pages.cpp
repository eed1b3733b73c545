/*
 * Generates the manual page and the bash completion script from the live CLI11 declarations, so
 * both follow the commands and options as they are declared. Each walks the command tree into a
 * list of full names and commands: the manual takes the leaves, the completion also needs the
 * groups and the top. The manual passes declared text through roff() while writing its own macros
 * raw; the completion turns the tree into shell case arms.
 */
#include "tools/common/help_pages.h"

#include <sstream>
#include <vector>

#include "tools/common/data_dir.h"

namespace tools {

namespace {

// Text for roff: backslashes doubled, hyphens as minus signs (so that options can be
// searched and copied), and a line starting with a control character guarded.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // The guard is a zero-width character that stops roff from reading the line as a macro.
        // ".x-y" becomes "\&.x\-y", which prints as typed.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Starts true and is set again after each newline, so later lines of a text are guarded
        // like the first.
        lineStart = c == '\n';
    }
    return out;
}

// The commands that run something (not the groups), depth first, with their full names.
void leafCommands(const CLI::App& app, const std::string& name,
                  std::vector<std::pair<std::string, const CLI::App*>>& out) {
    const auto subs = app.get_subcommands({});
    // The top has an empty name and is left out, even if it has no sub-commands.
    if (subs.empty() && !name.empty()) out.emplace_back(name, &app);
    for (const CLI::App* sub : subs)
        leafCommands(*sub, name.empty() ? sub->get_name() : name + " " + sub->get_name(), out);
}

// Every command and group, the top ("") first.
void allCommands(const CLI::App& app, const std::string& name,
                 std::vector<std::pair<std::string, const CLI::App*>>& out) {
    // A command is added before its children. The names leave out the program: "", then "config",
    // then "config build".
    out.emplace_back(name, &app);
    for (const CLI::App* sub : app.get_subcommands({}))
        allCommands(*sub, name.empty() ? sub->get_name() : name + " " + sub->get_name(), out);
}

std::vector<const CLI::Option*> options(const CLI::App& command, bool positional) {
    std::vector<const CLI::Option*> found;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;  // hidden
        // Drops the kind not asked for: with positional true, an option whose nonpositional() is
        // also true is skipped.
        if (option->nonpositional() == positional) continue;
        // The page gives --help once in its synopsis instead of under each command.
        if (option->get_lnames().size() == 1 && option->get_lnames()[0] == "help") continue;
        found.push_back(option);
    }
    return found;
}

std::string usage(const HelpFormatter& formatter, const CLI::App& command,
                  const std::string& name) {
    std::string text = formatter.make_usage(&command, "vgacell " + name);
    // Cuts the label up to the first ": ", so "Usage: vgacell run" becomes "vgacell run", fit for
    // a heading.
    const size_t colon = text.find(": ");
    if (colon != std::string::npos) text.erase(0, colon + 2);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The footer: paragraphs of flowing text, with indented lines (lists) kept as they are.
void footer(std::ostringstream& out, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool kept = false;
    out << ".PP\n";
    while (std::getline(lines, line)) {
        // rfind with position 0 tests only the start of the line, so two leading spaces mark a
        // list line.
        const bool indented = line.rfind("  ", 0) == 0;
        // .nf and .fi are written only where the text changes between list and prose, so a run of
        // list lines shares one pair. An empty line counts as prose and closes a list before .PP
        // begins a paragraph.
        if (indented && !kept) out << ".nf\n";
        if (!indented && kept) out << ".fi\n";
        kept = indented;
        out << (line.empty() ? ".PP" : roff(line)) << "\n";
    }
    // Without this, a footer that ends in a list would leave filling off for the rest of the page.
    if (kept) out << ".fi\n";
}

// The option names that take a value, and those among them that name a folder or a
// configuration, for the completion.
bool takesValue(const CLI::Option* option) {
    // These tests leave out options that can stand without a value and positionals, which have no
    // name to complete after. Otherwise the word after a flag would be completed as its value.
    return option->get_type_size() != 0 && option->get_expected_min() > 0 &&
           option->get_lnames().size() + option->get_snames().size() > 0 &&
           option->get_type_name().rfind("[=", 0) != 0;
}

std::string names(const CLI::Option* option) {
    // Names carry a leading space, as in " --out -o", so lists can be joined directly;
    // bashCompletion cuts the first space.
    std::string text;
    for (const std::string& name : option->get_lnames()) text += " --" + name;
    for (const std::string& name : option->get_snames()) text += " -" + name;
    return text;
}

}  // namespace

std::string manualPage(const CLI::App& app, const std::string& version) {
    HelpFormatter formatter;
    std::ostringstream out;
    // The NAME line takes what follows the first ": " in the app's description, so that
    // description must keep its "vgacell: " lead.
    out << ".TH VGACELL 1 \"\" \"vgacell " << roff(version) << "\" \"User Commands\"\n"
        << ".SH NAME\nvgacell \\- "
        << roff(app.get_description().substr(app.get_description().find(": ") + 2)) << "\n"
        << ".SH SYNOPSIS\n.B vgacell\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]\n.br\n"
        << ".B vgacell\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
        << ".SH DESCRIPTION\n"
        << roff(
               "vgacell runs the driver on the bench and converts its data. Options take their "
               "value as --option value or --option=value; -- ends the options; - names standard "
               "input or output wherever a file is read or written. vgacell COMMAND --help "
               "prints what this page says of one command.")
        << "\n.SH COMMANDS\n";
    std::vector<std::pair<std::string, const CLI::App*>> commands;
    // Groups get no section of their own; they show as the first word of their commands' names.
    leafCommands(app, "", commands);
    for (const auto& [name, command] : commands) {
        out << ".SS \"" << roff(usage(formatter, *command, name)) << "\"\n"
            << roff(command->get_description()) << "\n";
        // Positional arguments come first, then options. .TP takes the next line as the tag, so
        // name and value text must share a line, with the description below.
        for (bool positional : {true, false}) {
            for (const CLI::Option* option : options(*command, positional)) {
                const std::string opts = formatter.make_option_opts(option);
                out << ".TP\n\\fB" << roff(formatter.make_option_name(option, positional)) << "\\fR"
                    << roff(opts) << "\n"
                    << roff(option->get_description()) << "\n";
            }
        }
        if (!command->get_footer().empty()) footer(out, command->get_footer());
    }
    out << ".SH ENVIRONMENT\n.TP\n.B " << DATA_DIR_VARIABLE << "\n"
        << roff(
               "The folder of the shipped data (the driver image, configs/ and fonts/), in "
               "place of the one beside the executable, ../share/vgacell.")
        << "\n.SH FILES\n.TP\n.I /usr/share/vgacell/\n"
        << roff(
               "vgacell.drv, the 16-bit driver image; configs/, each shipped configuration as "
               "JSON and built .res; fonts/, the raw fonts they name; dos/, the folder for a "
               "DOS machine, when built.")
        << "\n.TP\n.I /usr/share/doc/vgacell/\n"
        << roff("README.md, the documentation; examples/, session files for vgacell run.")
        << "\n.SH EXIT STATUS\n"
        << roff(
               "0 when the command did what it was asked, 1 when it failed (with the reason on "
               "standard error), 2 for a usage error.")
        << "\n.SH SEE ALSO\n"
        << roff("/usr/share/doc/vgacell/README.md") << "\n";
    return out.str();
}

std::string bashCompletion(const CLI::App& app) {
    std::ostringstream out;
    // The script first finds which command is being typed. It walks the words before the cursor
    // and looks up "key:word": ":config" sets key to "config", then "config:build" sets "config
    // build". Options and file names normally match no arm and leave key as it was.
    out << "# bash completion for vgacell: made by the vgacell it completes, from its command\n"
           "# declarations. Shipped configuration names come from 'vgacell config list'.\n"
           "_vgacell() {\n"
           "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "  local key='' word i\n"
           "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "    word=${COMP_WORDS[i]}\n"
           "    case \"$key:$word\" in\n";
    std::vector<std::pair<std::string, const CLI::App*>> commands;
    allCommands(app, "", commands);
    // One arm for each parent and child pair. The top's empty name gives arms such as ':run'.
    for (const auto& [name, command] : commands)
        for (const CLI::App* sub : command->get_subcommands({}))
            out << "      '" << name << ":" << sub->get_name() << "') key='"
                << (name.empty() ? "" : name + " ") << sub->get_name() << "' ;;\n";
    out << "    esac\n"
           "  done\n"
           "  local words='' options='' configs='' folders='' files=''\n"
           "  case \"$key\" in\n";
    // The second case turns the final key into its word lists; a group offers sub-commands, a leaf
    // has none.
    for (const auto& [name, command] : commands) {
        std::string words, opts, configs, folders, files;
        for (const CLI::App* sub : command->get_subcommands({})) words += " " + sub->get_name();
        for (const CLI::Option* option : command->get_options()) {
            if (!option->nonpositional() || option->get_group().empty()) continue;
            // A visible option is offered by name even when it takes no value; the lists below
            // only decide what to offer after it.
            opts += names(option);
            if (!takesValue(option)) continue;
            const std::string type = option->get_type_name();
            // NAME is looked for anywhere in the type and tested first, while the folder and file
            // types must match exactly.
            if (type.find("NAME") != std::string::npos)
                configs += names(option);
            else if (type == "DIR")
                folders += names(option);
            else if (type == "OUT" || type == "FILE")
                files += names(option);
            // numbers and service names: nothing to offer
        }
        // The leading space is cut only from a list that has one, since substr(1) on an empty
        // string throws.
        out << "    '" << name << "') words='" << words.substr(words.empty() ? 0 : 1)
            << "' options='" << opts.substr(opts.empty() ? 0 : 1) << "' configs='"
            << configs.substr(configs.empty() ? 0 : 1) << "' folders='"
            << folders.substr(folders.empty() ? 0 : 1) << "' files='"
            << files.substr(files.empty() ? 0 : 1) << "' ;;\n";
    }
    // The value of the preceding option is tried first, then option names, sub-commands and
    // finally files. The spaces around both sides make the match whole-word, so "--out" is not
    // found inside "--output". Configuration names come from running the command being completed,
    // with file names added because a path may be meant.
    out << "  esac\n"
           "  if [[ -n $configs && \" $configs \" == *\" $prev \"* ]]; then\n"
           "    local names\n"
           "    names=$(\"${COMP_WORDS[0]}\" config list 2>/dev/null | cut -d' ' -f1)\n"
           "    COMPREPLY=($(compgen -W \"$names\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n"
           "  elif [[ -n $folders && \" $folders \" == *\" $prev \"* ]]; then\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "  elif [[ -n $files && \" $files \" == *\" $prev \"* ]]; then\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "  elif [[ $cur == -* ]]; then\n"
           "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "  elif [[ -n $words ]]; then\n"
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "  else\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "  fi\n"
           "}\n"
           "complete -o filenames -F _vgacell vgacell\n";
    return out.str();
}

}  // namespace tools
