// The progress line as a terminal receives it: each drawing starts at the
// line's start and covers a longer line left before it with spaces, and a
// clear blanks the whole width, with no escape sequence a Windows console
// would print as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/runner/progress.h"

namespace {
using zarn::host::Progress;

std::string Written(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

// The pieces between carriage returns.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\r') pieces.emplace_back();
    else pieces.back().push_back(c);
  }
  return pieces;
}

TEST(ProgressLine, ShorterLinesAreCoveredAndClearsBlankTheWidth) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    Progress progress(file, true, 1000, "rows");
    progress.Set(1000);      // drawn at once: the last row
    progress.Step(-995);     // "5/1000": shorter than "1000/1000"
    progress.Message("note");
    progress.Finish();
  }
  const std::string text = Written(file);
  std::fclose(file);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;

  const std::vector<std::string> pieces = Pieces(text);
  // Before the first return, the two drawings, a clear, the message, the
  // drawing after it, the last clear, and after the last return.
  ASSERT_EQ(pieces.size(), 8u) << text;
  EXPECT_EQ(pieces[0], "");
  const std::string& full = pieces[1];
  EXPECT_EQ(full.rfind("[########################] 1000/1000 rows  ", 0), 0u) << full;
  const std::string& shorter = pieces[2];
  EXPECT_EQ(shorter.rfind("[........................] 5/1000 rows  ", 0), 0u) << shorter;
  EXPECT_EQ(shorter.size(), full.size()) << "the shorter line is padded over the longer";
  EXPECT_EQ(shorter.back(), ' ');
  EXPECT_EQ(pieces[3], std::string(full.size(), ' '));
  EXPECT_EQ(pieces[4], "note\n");
  EXPECT_EQ(pieces[5].rfind("[........................] 5/1000 rows  ", 0), 0u) << pieces[5];
  EXPECT_EQ(pieces[6], std::string(pieces[5].size(), ' '));
  EXPECT_EQ(pieces[7], "");
}

TEST(ProgressLine, NothingWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    Progress progress(file, false, 10, "frames");
    progress.Step();
    progress.Message("frame 1 failed");
  }
  EXPECT_EQ(Written(file), "frame 1 failed\n");
  std::fclose(file);
}

}  // namespace
