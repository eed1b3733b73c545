/*
 * Finds the known words closest to a mistyped one and phrases them as a question. closeMatches
 * tries three tests from strict to loose, equal but for case, then shared beginning, then few
 * edits, and returns at the first that finds something, so a loose match is not mixed with a
 * better one. didYouMean turns the list into text to append to a message.
 */
#include "tools/common/suggest.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The length without leading dashes.
size_t letters(const std::string& word) {
    const size_t first = word.find_first_not_of('-');
    return first == std::string::npos ? 0 : word.size() - first;
}

// Edits between a and b, where swapping two neighbours is one edit.
size_t distance(const std::string& a, const std::string& b) {
    // d[i][j] is the number of edits between the first i characters of a and the first j of b. The
    // swap step looks two rows and columns back: "rnu" and "run" take d[1][1] + 1 = 1 edit instead
    // of 2.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> closeMatches(const std::string& word,
                                      const std::vector<std::string>& candidates) {
    constexpr size_t MOST = 3;
    const std::string key = lower(word);
    std::vector<std::string> found;
    for (const std::string& candidate : candidates)
        if (lower(candidate) == key) found.push_back(candidate);
    if (!found.empty()) return found;
    // Either word beginning the other: "vga480" for "vga480-colour-80x30", "--help-all" for
    // "--help". Leading dashes alone begin every option.
    if (letters(key) >= 3) {
        for (const std::string& candidate : candidates) {
            const std::string other = lower(candidate);
            if (other.rfind(key, 0) == 0 || (letters(other) >= 3 && key.rfind(other, 0) == 0))
                found.push_back(candidate);
        }
        if (!found.empty()) {
            // These matches keep the order of the candidates, so the first three are kept, not the
            // closest three.
            if (found.size() > MOST) found.resize(MOST);
            return found;
        }
    }
    // Short words allow one edit, longer ones two.
    const size_t allowed = key.size() <= 4 ? 1 : 2;
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& candidate : candidates) {
        const size_t edits = distance(key, lower(candidate));
        // A candidate is dropped when the edits could replace all its letters: "-ab" is one edit
        // from "-a", but "-a" has only one letter.
        if (edits <= allowed && edits < letters(candidate) && letters(key) >= 2)
            near.emplace_back(edits, candidate);
    }
    // The stable sort keeps the candidates' own order among those with equally many edits.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [edits, candidate] : near) {
        if (found.size() == MOST) break;
        found.push_back(candidate);
    }
    return found;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    return didYouMean(closeMatches(word, candidates));
}

std::string didYouMean(const std::vector<std::string>& found) {
    if (found.empty()) return "";
    std::string text = "; did you mean ";
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0) text += i + 1 == found.size() ? " or " : ", ";
        text += "'" + found[i] + "'";
    }
    return text + "?";
}

}  // namespace tools
