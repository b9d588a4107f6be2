// The nearest known word to a mistyped one, and when none is near enough.
#include "host/cli/suggest.h"

#include <gtest/gtest.h>

namespace {

TEST(Suggest, NearestWordWithinTheAllowedEdits) {
  const std::vector<std::string> commands = {"info", "run", "configure", "about", "apply", "gallery", "demo"};
  struct Case {
    std::string word;
    std::string nearest;  // empty: nothing near enough
  } cases[] = {
      {"rn", "run"},           // one deletion
      {"rnu", "run"},          // two letters swapped: one edit
      {"aply", "apply"},       // one deletion
      {"confgiure", "configure"},
      {"galery", "gallery"},
      {"x", ""},               // one letter: nothing is one edit away
      {"frobnicate", ""},
      {"runner", ""},          // three insertions
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zarn::host::Nearest(c.word, commands), c.nearest) << c.word;
  EXPECT_EQ(zarn::host::DidYouMean("--frame", {"--frames", "--jobs"}), "; did you mean \"--frames\"?");
  EXPECT_EQ(zarn::host::DidYouMean("--zzz", {"--frames", "--jobs"}), "");
}

TEST(Suggest, EditDistanceCountsASwapAsOne) {
  struct Case {
    std::string a, b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0}, {"run", "run", 0}, {"", "abc", 3}, {"abc", "", 3}, {"ab", "ba", 1},
      {"kitten", "sitting", 3}, {"ca", "abc", 3},  // a swap is not followed by an insert between
  };
  for (const Case& c : cases) EXPECT_EQ(zarn::host::EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

}  // namespace
