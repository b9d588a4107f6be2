/*
 * Suggests a known word for a mistyped one. EditDistance counts the edits between two words,
 * Nearest keeps the closest candidate within a limit that grows with the word's length, and
 * DidYouMean turns that candidate into a message suffix.
 */
#include "host/cli/suggest.h"

#include <algorithm>

namespace zarn::host {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Optimal string alignment: Levenshtein with transpositions, three rows.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // The two swaps rotate the rows: before becomes row i-1, previous becomes row i, and current
    // reuses the oldest buffer, which the next row overwrites in full.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  // One edit per three letters, clamped between one and two: "rnu" allows 1, "statsu" allows 2,
  // and any longer word still allows 2.
  const std::size_t allowed = std::min<std::size_t>(2, std::max<std::size_t>(1, word.size() / 3));
  std::string best;
  std::size_t bestDistance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t d = EditDistance(word, candidate);
    // Starting at allowed + 1 rejects anything farther than allowed, and the strict comparison
    // lets a tie keep the earlier candidate.
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string nearest = Nearest(word, candidates);
  return nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?";
}

}  // namespace zarn::host
