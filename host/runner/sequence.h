// Frames named by IN and OUT: a file, a folder, or a pattern with one frame
// number: printf-style (shot.%04d.exr) or a run of # or @, one per digit
// (shot.####.exr, shot.@@@@.exr).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarn::host {

struct Pattern {
  std::string prefix;
  std::string suffix;
  int width = 0;  // minimum digits
  bool zeroPad = false;
  std::string Format(long long number) const;
};

// True when text holds one frame number: a %d conversion (%d, %4d, %04d; %%
// is a percent sign) or a run of '#' or '@' (zero-padded to the run's
// length); false with no error for text without one; false with an error
// for a malformed one or a second one.
bool ParsePattern(const std::string& text, Pattern& pattern, std::string& error);

// Frames as --frames names them: ranges with an optional step, separated by
// commas (1001-1100, 1001,1005,1010-1020, 1001-1100x2).
struct FrameSpan {
  long long first = 0;
  long long last = 0;
  long long step = 1;
};

struct FrameList {
  FrameList() = default;
  // One range A-B, every frame in it.
  FrameList(std::pair<long long, long long> range);
  std::vector<FrameSpan> spans;
  std::string text;  // as the user wrote it, for messages
};

struct Frame {
  long long number = 0;
  std::string input;
  std::string output;
};

struct FramePlan {
  std::vector<Frame> frames;  // in frame order
  long long first = 0;        // span of the whole selection
  long long last = 0;
};

// Planning runs in four steps, each false with a one-line message (a usage
// error): list what IN names, select the range, place each frame's output,
// check that no two frames collide and no input is overwritten by accident.
enum class InputKind { Pattern, Folder, File };
enum class OutputKind { Pattern, Folder, File };

struct InputFrames {
  InputKind kind = InputKind::File;
  Pattern pattern;                            // when kind is Pattern
  std::map<long long, std::string> byNumber;  // frame number -> path
};

// True when IN is taken as the file or folder it names, not as a pattern:
// it holds no % and exists (icon@2x.png, take#3/).
bool NamesExistingFile(const std::string& in);

// A pattern lists the names it would itself write (%04d: 0007, not 7); a
// folder numbers its images by the digits that end their names when those
// are distinct, else by position from 1; a file is one frame.
bool ListInputs(const std::string& in, InputFrames& inputs, std::string& error);

// False with a message when the list names more frames than one run takes.
bool CheckFrameCount(const FrameList& list, std::string& error);

// Every frame of the list (all of them without one), each of which must
// exist; in frame order, each once.
bool SelectFrames(const InputFrames& inputs, const std::optional<FrameList>& list, std::vector<Frame>& selected,
                  std::string& error);

// Fills each frame's output from OUT: a pattern, a folder (keeping the input
// file name) or, for a single frame, a file.
bool PlaceFrames(const std::string& out, InputKind inputKind, std::vector<Frame>& frames,
                 OutputKind& outputKind, std::string& error);

// No two frames to one file; an input is overwritten only when it is itself
// the named output.
bool CheckFrames(const InputFrames& inputs, const std::vector<Frame>& frames, OutputKind outputKind,
                 std::string& error);

// Why planning failed: frames IN names are not there (a failed input), or
// the command line asks for something that cannot be done (a usage error).
enum class PlanFailure { MissingInput, Usage };

// All four steps.
bool PlanFrames(const std::string& in, const std::string& out, const std::optional<FrameList>& list,
                FramePlan& plan, std::string& error, PlanFailure& failure);

// "A-B" or "A" (negative numbers allowed as "-5--1"); false when malformed.
bool ParseRange(const std::string& text, std::pair<long long, long long>& range);

// A --frames value: comma-separated ranges (ParseRange), each optionally
// followed by xN, a step of N frames (N 1 or more); false when malformed.
bool ParseFrameList(const std::string& text, FrameList& list);

}  // namespace zarn::host
