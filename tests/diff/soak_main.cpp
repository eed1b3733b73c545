// vgacell_soak: plays the generated sessions of a seed range natively and on the image on
// both CPUs, and stops at the first one on which an image run disagrees with the native one: prints
// the seed and what differs, and writes the session and a shortened one that still disagrees the
// same way, with the commands that play them.
//   vgacell_soak FIRST COUNT [--classes MASK] [--out DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/diff/both_builds.h"

namespace {

// What kind of disagreement it is: the text before its first ':' without its numbers
// ("exit code", "planes", "message line", "host service call").
std::string kindOf(const std::string& disagreement) {
    std::string kind = disagreement.substr(0, disagreement.find(':'));
    kind = kind.substr(0, kind.find(" at offset"));
    kind.erase(
        std::remove_if(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; }),
        kind.end());
    while (!kind.empty() && kind.back() == ' ') kind.pop_back();
    return kind;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The line with its first quoted string cut to the first half of its characters (an escape
// counts as one), or "" when it has none left to cut.
std::string halveString(const std::string& line) {
    const size_t open = line.find('"');
    if (open == std::string::npos) return "";
    std::vector<size_t> starts;  // where each character of the string begins
    size_t at = open + 1;
    while (at < line.size() && line[at] != '"') {
        starts.push_back(at);
        at += line[at] != '\\' ? 1 : line.compare(at, 2, "\\x") == 0 ? 4 : 2;
    }
    if (starts.empty() || at >= line.size()) return "";
    return line.substr(0, starts[starts.size() / 2]) + line.substr(at);
}

// Drops runs of lines, longest first, then halves strings, while the case still disagrees in
// the same way.
diff::GeneratedCase shorten(diff::Runner& runner, diff::GeneratedCase generated,
                            const std::string& kind) {
    std::vector<std::string> lines = splitLines(generated.text);
    const auto stillDisagrees = [&](const std::vector<std::string>& trialLines) {
        diff::GeneratedCase trial = generated;
        trial.text = joinLines(trialLines);
        const std::string disagreement = runner.compare(trial);
        return !disagreement.empty() && kindOf(disagreement) == kind;
    };
    for (size_t run = lines.size() / 2; run >= 1; run /= 2) {
        for (size_t at = 1; at + run <= lines.size();) {
            std::vector<std::string> shorter(lines.begin(), lines.begin() + long(at));
            shorter.insert(shorter.end(), lines.begin() + long(at + run), lines.end());
            if (stillDisagrees(shorter))
                lines = std::move(shorter);
            else
                at += run;
        }
        if (run == 1) break;
    }
    for (std::string& line : lines) {
        for (std::string cut = halveString(line); !cut.empty(); cut = halveString(line)) {
            const std::string kept = line;
            line = cut;
            if (!stillDisagrees(lines)) {
                line = kept;
                break;
            }
        }
    }
    generated.text = joinLines(lines);
    return generated;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

int usage() {
    std::fprintf(stderr, "usage: vgacell_soak FIRST COUNT [--classes MASK] [--out DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    char* end = nullptr;
    const uint64_t first = std::strtoull(argv[1], &end, 0);
    if (*end != 0) return usage();
    const uint64_t count = std::strtoull(argv[2], &end, 0);
    if (*end != 0) return usage();
    uint32_t classes = diff::CASE_ALL;
    std::string outDir = ".";
    for (int i = 3; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        if (option == "--classes")
            classes = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
        else if (option == "--out")
            outDir = argv[i + 1];
        else
            return usage();
    }

    diff::Runner runner(VGACELL_SOURCE_DIR, VGACELL_IMAGE_PATH);
    std::string error;
    if (!runner.ready(error)) {
        std::fprintf(stderr, "vgacell_soak: %s\n", error.c_str());
        return 1;
    }
    const diff::GeneratorSetup setup = runner.setup(classes);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<double, uint64_t>> slowest;  // seconds, seed
    for (uint64_t seed = first; seed < first + count; ++seed) {
        const diff::GeneratedCase generated = diff::generateCase(seed, setup);
        const auto sessionStart = std::chrono::steady_clock::now();
        diff::Build disagreeing = diff::Build::INTERPRETER;
        const std::string disagreement = runner.compare(generated, &disagreeing);
        slowest.emplace_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sessionStart).count(),
            seed);
        std::sort(slowest.rbegin(), slowest.rend());
        if (slowest.size() > 3) slowest.pop_back();
        if (disagreement.empty()) {
            if ((seed - first + 1) % 100 == 0)
                std::fprintf(stderr, "%llu sessions agree\n",
                             (unsigned long long)(seed - first + 1));
            continue;
        }
        const std::string file = outDir + "/seed-" + std::to_string(seed) + ".txt";
        const std::string shortFile = outDir + "/seed-" + std::to_string(seed) + "-short.txt";
        const diff::GeneratedCase shortened = shorten(runner, generated, kindOf(disagreement));
        const std::string shortDisagreement = runner.compare(shortened);
        if (!writeText(file, generated.text) || !writeText(shortFile, shortened.text)) {
            std::fprintf(stderr, "vgacell_soak: cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("seed %llu: the builds disagree: %s\n", (unsigned long long)seed,
                    disagreement.c_str());
        std::printf("session: %s\nshortened: %s (%s)\n", file.c_str(), shortFile.c_str(),
                    shortDisagreement.c_str());
        std::printf(
            "native: %s\nimage:  %s\n",
            diff::reproduceCommand(shortened, shortFile, nullptr).c_str(),
            diff::reproduceCommand(shortened, shortFile, diff::buildName(disagreeing)).c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%llu sessions from seed %llu agree on the native build and the image on both CPUs (%.1f "
        "s, %.1f ms a session)\n",
        (unsigned long long)count, (unsigned long long)first, seconds,
        count ? 1000 * seconds / double(count) : 0.0);
    for (const auto& [time, seed] : slowest)
        std::printf("slowest: seed %llu, %.2f s\n", (unsigned long long)seed, time);
    return 0;
}
