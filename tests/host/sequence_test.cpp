// Frame planning, one step at a time, on small folders of empty files (the
// planner looks only at names).
#include "host/runner/sequence.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "runner.h"

namespace fs = std::filesystem;
using zarn::host::CheckFrames;
using zarn::host::Frame;
using zarn::host::InputFrames;
using zarn::host::InputKind;
using zarn::host::ListInputs;
using zarn::host::OutputKind;
using zarn::host::PlaceFrames;
using zarn::host::SelectFrames;

namespace {

// A name in quotes as pattern errors give it.
std::string Quoted(const std::string& name) { return std::string(1, '\'').append(name).append(1, '\''); }

// Each test gets a new Scratch folder. Touch fills it with files, P turns a relative name into a
// path inside it, and Listed gives a compact view of what ListInputs found.
class Planning : public ::testing::Test {
 protected:
  // Parent folders are made first, so names such as seq/f.0007.png can be created in one call.
  // Each file gets one byte.
  void Touch(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      fs::create_directories(fs::path(s_.Path(name)).parent_path());
      std::ofstream(s_.Path(name)).put('x');
    }
  }
  std::string P(const std::string& name) const { return s_.Path(name); }
  // The listed frames as "number:file name".
  static std::vector<std::string> Listed(const InputFrames& inputs) {
    // Follows byNumber's own order, which the expectations show ascending by frame number (-1
    // before 7 before 12).
    std::vector<std::string> out;
    for (const auto& [n, path] : inputs.byNumber)
      out.push_back(std::to_string(n) + ":" + fs::path(path).filename().string());
    return out;
  }
  zarntest::Scratch s_;
};

// With %04d only names that Format would write are taken: f.-001.png is frame -1, since the sign
// counts toward the four characters. f.7.png is skipped (too short), as are f.0003.exr (other
// extension), g.0001.png (other prefix) and f.00x1.png (not digits).
TEST_F(Planning, PatternListsOnlyNamesItWouldWrite) {
  Touch({"seq/f.0007.png", "seq/f.7.png", "seq/f.0012.png", "seq/f.-001.png", "seq/f.0003.exr",
         "seq/g.0001.png", "seq/f.00x1.png"});
  InputFrames inputs;
  std::string error;
  // The same InputFrames is reused below. The second listing shows only f.7.png, so ListInputs
  // replaces what it held, and f.0007.png is left out because %d would write 7 as "7".
  ASSERT_TRUE(ListInputs(P("seq/f.%04d.png"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::Pattern);
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"-1:f.-001.png", "7:f.0007.png", "12:f.0012.png"}));
  EXPECT_EQ(inputs.byNumber.at(7), P("seq/f.0007.png"));

  ASSERT_TRUE(ListInputs(P("seq/f.%d.png"), inputs, error)) << error;
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"7:f.7.png"}));
}

// # and @ stand for one digit each, zero-padded, as %0Nd does.
TEST(PatternSyntax, HashAndAtAreOneDigitEach) {
  // One field encodes three outcomes: a formatted name, an empty string for text that is no
  // pattern, or a message beginning with a quote.
  struct Case {
    std::string text;
    long long number;
    std::string formatted;  // empty: not a pattern; starting with ': the error
  } cases[] = {
      {"shot.####.exr", 7, "shot.0007.exr"},
      {"shot.@@@@.exr", 12345, "shot.12345.exr"},
      {"shot.@@@.exr", -7, "shot.-07.exr"},
      {"shot.#.exr", 42, "shot.42.exr"},
      {"shot.%04d.exr", 7, "shot.0007.exr"},
      {"100%%.##.png", 3, "100%.03.png"},
      {"plain.exr", 1, ""},
      {"a.##.#.png", 1, "'a.##.#.png': a frame pattern takes only one frame number (%d, # or @)"},
      {"a.##@@.png", 1, "'a.##@@.png': a frame pattern takes only one frame number (%d, # or @)"},
      {"a.%d.#.png", 1, "'a.%d.#.png': a frame pattern takes only one frame number (%d, # or @)"},
      {"s##/f.png", 1, "'s##/f.png': the frame number must be in the file name, not a folder"},
      {"a." + std::string(19, '#') + ".png", 1,
       "'a." + std::string(19, '#') + ".png': at most 18 digits in a frame number"},
  };
  // Rows trace the width rule. @@@ with -7 gives "-07", because the sign uses one of the three
  // places as %03d does. @@@@ with 12345 grows to five digits rather than cutting it. %% stays a
  // literal %. Nineteen # exceed the limit of 18 digits.
  for (const Case& c : cases) {
    zarn::host::Pattern pattern;
    std::string error;
    // A name with no frame number returns false but leaves error empty, so callers can tell a
    // plain name from a bad pattern.
    const bool found = zarn::host::ParsePattern(c.text, pattern, error);
    if (c.formatted.empty()) {
      EXPECT_FALSE(found) << c.text;
      EXPECT_EQ(error, "") << c.text;
    } else if (c.formatted[0] == '\'') {
      EXPECT_FALSE(found) << c.text;
      EXPECT_EQ(error, c.formatted);
    } else {
      ASSERT_TRUE(found) << c.text << ": " << error;
      EXPECT_EQ(pattern.Format(c.number), c.formatted) << c.text;
    }
  }
}

// Each span is (first, last, step): a single number is a span of itself with step 1. In "-5--1x2"
// the leading minus is a sign, and the dash after the first number separates the ends. Refused
// texts include an empty list, an open end, a falling range (5-1), a missing, zero, negative or
// repeated step, an empty item and any other separator.
TEST(FrameListSyntax, RangesListsAndSteps) {
  using Spans = std::vector<std::tuple<long long, long long, long long>>;
  struct Case {
    std::string text;
    Spans spans;  // empty: refused
  } cases[] = {
      {"1001-1100", {{1001, 1100, 1}}},
      {"1001,1005,1010-1020", {{1001, 1001, 1}, {1005, 1005, 1}, {1010, 1020, 1}}},
      {"1001-1100x2", {{1001, 1100, 2}}},
      {"-5--1x2,7", {{-5, -1, 2}, {7, 7, 1}}},
      {"", {}},
      {"1-", {}},
      {"5-1", {}},
      {"1-5x", {}},
      {"1-5x0", {}},
      {"1-5x-1", {}},
      {"1-5x2x3", {}},
      {"1,,2", {}},
      {",1", {}},
      {"1;2", {}},
  };
  for (const Case& c : cases) {
    zarn::host::FrameList list;
    const bool parsed = zarn::host::ParseFrameList(c.text, list);
    EXPECT_EQ(parsed, !c.spans.empty()) << c.text;
    if (!parsed) continue;
    Spans got;
    for (const zarn::host::FrameSpan& span : list.spans) got.emplace_back(span.first, span.last, span.step);
    EXPECT_EQ(got, c.spans) << c.text;
    // The original text is kept, and the frame limit's error message quotes it as written.
    EXPECT_EQ(list.text, c.text);
  }
}

// In a, shot10.png is frame 10 and shot2.exr is frame 2. The hidden file and the .txt file are not
// listed. In c no name ends in digits, so the files are numbered 1, 2 by position, in name order.
TEST_F(Planning, FolderNumbersByTrailingDigitsOrByPositionWhenNoneHasOne) {
  Touch({"a/shot10.png", "a/shot2.exr", "a/.hidden3.png", "a/notes5.txt", "c/p.png", "c/q.exr"});
  InputFrames inputs;
  std::string error;
  ASSERT_TRUE(ListInputs(P("a"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::Folder);
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"2:shot2.exr", "10:shot10.png"}));
  ASSERT_TRUE(ListInputs(P("c"), inputs, error)) << error;
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"1:p.png", "2:q.exr"}));
}

// Renumbering would make --frames name other frames than the files'.
TEST_F(Planning, FolderWithASharedOrMissingFrameNumberIsRefused) {
  // In b, a.0001.png and b.0001.png are both frame 1. In d, thumbnail.png has no number while
  // shot.0001.png has one. Both folders are refused.
  Touch({"b/a.0001.png", "b/b.0001.png", "b/c.0002.png", "d/shot.0001.png", "d/thumbnail.png"});
  InputFrames inputs;
  std::string error;
  EXPECT_FALSE(ListInputs(P("b"), inputs, error));
  // Named as the folder's listing names them (with \\ on Windows).
  auto listed = [&](const char* folder, const char* name) { return (fs::path(P(folder)) / name).string(); };
  EXPECT_EQ(error, listed("b", "a.0001.png") + " and " + listed("b", "b.0001.png") +
                       " are both frame 1 (one number a frame; move one of them out)");
  EXPECT_FALSE(ListInputs(P("d"), inputs, error));
  EXPECT_EQ(error, listed("d", "thumbnail.png") + " has no frame number, and other images in " + P("d") +
                       " have (name it by its number, or move it out)");
}

// The number comes from the digits ending the stem, so shot.0042.png is frame 42. A name with no
// such digits is frame 1.
TEST_F(Planning, FileIsOneFrameNumberedByItsName) {
  Touch({"shot.0042.png", "plain.png"});
  InputFrames inputs;
  std::string error;
  ASSERT_TRUE(ListInputs(P("shot.0042.png"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::File);
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"42:shot.0042.png"}));
  ASSERT_TRUE(ListInputs(P("plain.png"), inputs, error)) << error;
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"1:plain.png"}));
}

// A name with # or @ that exists is that file or folder; % always makes a
// pattern.
TEST_F(Planning, ExistingNamesWithHashOrAtAreFiles) {
  // f.3.png would match f.@.png read as a pattern, but that name exists, so it is read as one
  // file. f.%d.png still lists f.3.png, because % makes a pattern even beside existing files.
  Touch({"icon@2x.png", "take#1/a.png", "take#1/b.png", "f.@.png", "f.3.png"});
  InputFrames inputs;
  std::string error;
  ASSERT_TRUE(ListInputs(P("icon@2x.png"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::File);
  // Its stem ends in x, not digits: frame 1.
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"1:icon@2x.png"}));
  ASSERT_TRUE(ListInputs(P("take#1"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::Folder);
  ASSERT_TRUE(ListInputs(P("f.@.png"), inputs, error)) << error;
  EXPECT_EQ(inputs.kind, InputKind::File);
  ASSERT_TRUE(ListInputs(P("f.%d.png"), inputs, error)) << error;
  EXPECT_EQ(Listed(inputs), (std::vector<std::string>{"3:f.3.png"}));
}

// Cases: a pattern in a missing folder names the folder, not the pattern. A pattern with nothing
// matching, a folder holding only a .txt file, and a missing path each get their own message. %x
// is refused, being none of the accepted %d forms.
TEST_F(Planning, ListingErrors) {
  Touch({"empty/readme.txt"});
  struct Case {
    std::string in, error;
  } cases[] = {
      {P("gone/f.%d.png"), "no such folder: " + P("gone")},
      {P("empty/f.%d.png"), "no frames match " + P("empty/f.%d.png")},
      {P("empty"), "no PNG or EXR images in " + P("empty")},
      {P("nothing.png"), "no such file or folder: " + P("nothing.png")},
      {P("f.%d.%d.png"), Quoted(P("f.%d.%d.png")) + ": a frame pattern takes only one frame number (%d, # or @)"},
      {P("f.%x.png"), Quoted(P("f.%x.png")) + ": a frame pattern takes one %d, %4d or %04d"},
      {P("f%d/x.png"), Quoted(P("f%d/x.png")) + ": the frame number must be in the file name, not a folder"},
  };
  for (const Case& c : cases) {
    InputFrames inputs;
    std::string error;
    EXPECT_FALSE(ListInputs(c.in, inputs, error)) << c.in;
    EXPECT_EQ(error, c.error);
  }
}

// Builds the inputs directly, with no files on disk. Each number maps to its formatted name with
// no folder: 3 becomes f.003.png. ParsePattern's result is not checked.
InputFrames PatternInputs(const std::vector<long long>& numbers) {
  InputFrames inputs;
  std::string error;
  zarn::host::ParsePattern("f.%03d.png", inputs.pattern, error);
  inputs.kind = InputKind::Pattern;
  for (long long n : numbers) inputs.byNumber[n] = inputs.pattern.Format(n);
  return inputs;
}

std::vector<long long> Numbers(const std::vector<Frame>& frames) {
  std::vector<long long> out;
  for (const Frame& f : frames) out.push_back(f.number);
  return out;
}

// nullopt takes every listed frame. A pair is an inclusive first-to-last range. The output stays
// empty until PlaceFrames fills it.
TEST(PlanningSelect, RangeTakesEveryFrameInItOrAll) {
  const InputFrames inputs = PatternInputs({1, 2, 3, 5, 8});
  std::vector<Frame> frames;
  std::string error;
  ASSERT_TRUE(SelectFrames(inputs, std::nullopt, frames, error));
  EXPECT_EQ(Numbers(frames), (std::vector<long long>{1, 2, 3, 5, 8}));
  ASSERT_TRUE(SelectFrames(inputs, std::make_pair(2LL, 3LL), frames, error));
  EXPECT_EQ(Numbers(frames), (std::vector<long long>{2, 3}));
  EXPECT_EQ(frames[1].input, "f.003.png");
  EXPECT_TRUE(frames[1].output.empty());
}

// Each frame once and in order, whatever order and overlap the list has; a
// step stops at the range's end.
TEST(PlanningSelect, ListsAndStepsTakeEachFrameOnceInOrder) {
  // 1-10x3 gives 1, 4, 7, 10. In "1-9x3,2,4-4" the 4 from 4-4 repeats one the step already took
  // and is kept once. 9 is listed first yet comes last. 2-10x100 takes only 2, because the next
  // step passes 10.
  const InputFrames inputs = PatternInputs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  struct Case {
    std::string list;
    std::vector<long long> numbers;
  } cases[] = {
      {"1-10x3", {1, 4, 7, 10}},
      {"1-9x3,2,4-4", {1, 2, 4, 7}},
      {"9,1-2", {1, 2, 9}},
      {"2-10x100", {2}},
  };
  for (const Case& c : cases) {
    zarn::host::FrameList list;
    ASSERT_TRUE(zarn::host::ParseFrameList(c.list, list)) << c.list;
    std::vector<Frame> frames;
    std::string error;
    ASSERT_TRUE(SelectFrames(inputs, list, frames, error)) << c.list << ": " << error;
    EXPECT_EQ(Numbers(frames), c.numbers) << c.list;
  }
  zarn::host::FrameList tooMany;
  // The two ranges hold 6000000 + 6000001 = 12000001 frames, above the 10000000 limit. The refusal
  // comes even though only frames 1 to 10 exist, and the message quotes the list's own text.
  ASSERT_TRUE(zarn::host::ParseFrameList("1-6000000,7000000-13000000", tooMany));
  std::vector<Frame> frames;
  std::string error;
  EXPECT_FALSE(SelectFrames(inputs, tooMany, frames, error));
  EXPECT_EQ(error, "--frames 1-6000000,7000000-13000000: at most 10000000 frames at once");
}

// With frames 1, 2, 3, 5, 8 present, 9-20 misses 12. The first five are named, then "and 7 more".
// 0-99999 has 100000 numbers less 5 present, which is 99995 missing: 5 named and 99990 more.
// 0-10000000 holds 10000001 frames, one over the limit. One missing frame reads "frame", not
// "frames".
TEST(PlanningSelect, MissingFramesAreNamed) {
  struct Case {
    long long first, last;
    std::string error;
  } cases[] = {
      {4, 4, "missing frame in 4-4: f.004.png"},
      {1, 8, "missing frames in 1-8: f.004.png, f.006.png, f.007.png"},
      {9, 20,
       "missing frames in 9-20: f.009.png, f.010.png, f.011.png, f.012.png, "
       "f.013.png and 7 more"},
      {0, 99999,
       "missing frames in 0-99999: f.000.png, f.004.png, f.006.png, f.007.png, "
       "f.009.png and 99990 more"},
      {0, 10000000, "--frames 0-10000000: at most 10000000 frames at once"},
  };
  const InputFrames inputs = PatternInputs({1, 2, 3, 5, 8});
  for (const Case& c : cases) {
    std::vector<Frame> frames;
    std::string error;
    EXPECT_FALSE(SelectFrames(inputs, std::make_pair(c.first, c.last), frames, error));
    EXPECT_EQ(error, c.error);
    // A refused selection leaves frames empty.
    EXPECT_TRUE(frames.empty());
  }
  InputFrames folder = inputs;
  folder.kind = InputKind::Folder;
  std::vector<Frame> frames;
  std::string error;
  // For a folder, the message gives the missing frame by number, as "frame 4", not by a formatted
  // file name.
  EXPECT_FALSE(SelectFrames(folder, std::make_pair(4LL, 4LL), frames, error));
  EXPECT_EQ(error, "missing frame in 4-4: frame 4");
}

// Builds frames with the given number and input and an empty output, ready for PlaceFrames.
std::vector<Frame> Inputs(const std::vector<std::pair<long long, std::string>>& list) {
  std::vector<Frame> frames;
  for (const auto& [n, path] : list) frames.push_back({n, path, {}});
  return frames;
}

// A folder output as the platform joins it.
std::string In(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

std::vector<std::string> Outputs(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const Frame& f : frames) out.push_back(f.output);
  return out;
}

// A pattern output formats each frame's number (3 becomes b.03.exr). A folder output keeps each
// input's file name. The "o/" row expects the name appended right after the slash, while the other
// folder rows expect an fs::path join. "newfolder" does not exist yet and has no extension, and is
// taken as a folder.
TEST_F(Planning, PlacesByPatternFolderOrFile) {
  Touch({"existing/keep.txt"});
  const std::vector<Frame> two = Inputs({{3, "in/a.0003.png"}, {4, "in/a.0004.exr"}});
  struct Case {
    std::string out;
    InputKind inputKind;
    OutputKind kind;
    std::vector<std::string> outputs;
  } cases[] = {
      {"o/b.%02d.exr", InputKind::Pattern, OutputKind::Pattern, {"o/b.03.exr", "o/b.04.exr"}},
      {"o/", InputKind::Pattern, OutputKind::Folder, {"o/a.0003.png", "o/a.0004.exr"}},
      {"newfolder",
       InputKind::Folder,
       OutputKind::Folder,
       {In("newfolder", "a.0003.png"), In("newfolder", "a.0004.exr")}},
      {P("existing"),
       InputKind::Pattern,
       OutputKind::Folder,
       {In(P("existing"), "a.0003.png"), In(P("existing"), "a.0004.exr")}},
  };
  for (const Case& c : cases) {
    std::vector<Frame> frames = two;
    OutputKind kind;
    std::string error;
    ASSERT_TRUE(PlaceFrames(c.out, c.inputKind, frames, kind, error)) << c.out << ": " << error;
    EXPECT_EQ(kind, c.kind) << c.out;
    EXPECT_EQ(Outputs(frames), c.outputs);
  }
  std::vector<Frame> one = Inputs({{1, "in.png"}});
  OutputKind kind;
  std::string error;
  // One input frame may go to a single named file, which keeps the name as given.
  ASSERT_TRUE(PlaceFrames("out.exr", InputKind::File, one, kind, error)) << error;
  EXPECT_EQ(kind, OutputKind::File);
  EXPECT_EQ(Outputs(one), (std::vector<std::string>{"out.exr"}));
}

// Cases: a plain file name for two frames. An unknown extension, reported by the first name the
// pattern would write (out.3.tif) or by the folder output plus the input's name (dir/a.txt). A
// pattern with two numbers.
TEST(PlanningPlace, Errors) {
  const std::vector<Frame> two = Inputs({{3, "in/a.png"}, {4, "in/b.png"}});
  struct Case {
    std::string out;
    InputKind inputKind;
    std::vector<Frame> frames;
    std::string error;
  } cases[] = {
      {"out.png", InputKind::Pattern, two,
       "OUT must be a folder or a pattern (like out.%04d.png) for 2 frames"},
      {"out.%d.tif", InputKind::Pattern, two,
       "out.3.tif: cannot tell the image type from the name (use .png or "
       ".exr)"},
      {"out.tif", InputKind::File, Inputs({{1, "in.png"}}),
       "out.tif: cannot tell the image type from the name (use .png or .exr)"},
      {"dir/", InputKind::Folder, Inputs({{1, "in/a.txt"}}),
       "dir/a.txt: cannot tell the image type from the name (use .png or "
       ".exr)"},
      {"o.%d.%d.png", InputKind::Pattern, two,
       "'o.%d.%d.png': a frame pattern takes only one frame number (%d, # or @)"},
  };
  // Not const, because PlaceFrames takes the frames by non-const reference.
  for (Case& c : cases) {
    OutputKind kind;
    std::string error;
    EXPECT_FALSE(PlaceFrames(c.out, c.inputKind, c.frames, kind, error)) << c.out;
    EXPECT_EQ(error, c.error);
  }
}

// o/../o/x.png is the same file as o/x.png, so the two frames collide, and the message gives the
// second path as written. Writing over an input is refused when a single file lands on another
// frame's input, or when a folder output lands on its own input. A pattern output (in/./a.1.png)
// or a named file landing on the frame's own input is accepted.
TEST_F(Planning, CheckRefusesCollisionsAndAccidentalOverwrites) {
  Touch({"in/a.1.png", "in/a.2.png"});
  InputFrames inputs;
  std::string error;
  ASSERT_TRUE(ListInputs(P("in/a.%d.png"), inputs, error)) << error;
  struct Case {
    std::vector<Frame> frames;
    OutputKind kind;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{1, P("in/a.1.png"), P("o/x.png")}, {2, P("in/a.2.png"), P("o/../o/x.png")}},
       OutputKind::Pattern,
       "two frames would be written to " + P("o/../o/x.png")},
      {{{1, P("in/a.1.png"), P("in/a.2.png")}},
       OutputKind::File,
       P("in/a.2.png") + " is an input frame and would be overwritten; name it "
                         "as the output to replace it"},
      {{{1, P("in/a.1.png"), P("in/a.1.png")}},
       OutputKind::Folder,
       P("in/a.1.png") + " is an input frame and would be overwritten; name it "
                         "as the output to replace it"},
      {{{1, P("in/a.1.png"), P("in/./a.1.png")}}, OutputKind::Pattern, ""},
      {{{1, P("in/a.1.png"), P("in/a.1.png")}}, OutputKind::File, ""},
  };
  for (const Case& c : cases) {
    std::string message;
    // CheckFrames returns true exactly when the row expects no message, and message must then stay
    // empty.
    EXPECT_EQ(CheckFrames(inputs, c.frames, c.kind, message), c.error.empty()) << c.error;
    EXPECT_EQ(message, c.error);
  }
}

}  // namespace
