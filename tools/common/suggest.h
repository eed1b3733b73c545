// "did you mean ..." for a word the command line does not know: a command, an option, a
// shipped configuration or a session entry.
#pragma once
#include <string>
#include <vector>

namespace tools {

// The candidates the word most likely stands for, best first: those equal to it but for
// case, else those it begins (from three letters on), else those a letter or two away
// (a transposed pair counts as one). At most three; none when nothing is close.
std::vector<std::string> closeMatches(const std::string& word,
                                      const std::vector<std::string>& candidates);
// "; did you mean 'run'?" (or "'a', 'b' or 'c'"), or "" when nothing is close.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);
// The same for matches found otherwise.
std::string didYouMean(const std::vector<std::string>& found);

}  // namespace tools
