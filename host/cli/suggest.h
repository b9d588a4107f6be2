// "Did you mean": the nearest of a few known words to a mistyped one.
#pragma once
#include <string>
#include <vector>

namespace zarn::host {

// Edits (insert, delete, replace, swap two neighbours) turning a into b.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest the word, when it is near enough to be what was
// meant (at most one edit in three letters, two at most); else empty.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// " did you mean "run"?" after a message, or empty when nothing is near.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace zarn::host
