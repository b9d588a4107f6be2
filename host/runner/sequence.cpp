/*
 * Turns IN, OUT and an optional --frames list into a plan of numbered frames, each with an input
 * and an output path. ListInputs maps frame numbers to input files from a pattern, a folder or one
 * file; SelectFrames narrows that map to the list; PlaceFrames derives each output from OUT;
 * CheckFrames refuses collisions and accidental overwrites. PlanFrames runs them in that order,
 * each reading what the one before filled, and marks a failure as a usage error or a missing
 * input.
 */
#include "host/runner/sequence.h"


#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "host/io/codec.h"
#include "host/io/image_io.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace zarn::host {
namespace {

bool IsDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Accepts an optional leading minus and 1 to 15 decimal digits; the limit keeps the value far
// inside long long, so stoll cannot throw. "-", "+5" and "" are rejected.
bool ParseNumber(const std::string& s, long long& out) {
  std::string digits = s;
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits = digits.substr(1);
  }
  if (!IsDigits(digits) || digits.size() > 15) return false;
  out = std::stoll(digits);
  if (negative) out = -out;
  return true;
}

// Trailing digits of a file's stem (shot.0012.png -> 12), if any.
bool TrailingNumber(const fs::path& path, long long& out) {
  std::string stem = platform::Utf8FromPath(path.stem());
  std::size_t end = stem.size();
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(stem[start - 1]))) --start;
  if (start == end || end - start > 15) return false;
  out = std::stoll(stem.substr(start, end - start));
  return true;
}

std::string Join(const fs::path& dir, const std::string& name) {
  return dir.empty() ? name : platform::Utf8FromPath(dir / platform::PathFromUtf8(name));
}

bool IsImageName(const fs::path& path) {
  io::FileType type;
  return io::TypeFromName(platform::Utf8FromPath(path.filename()), type);
}

// Names at most five and counts the rest: seven names give "a, b, c, d, e and 2 more".
std::string ListNames(const std::vector<std::string>& names) {
  std::string text;
  const std::size_t shown = std::min<std::size_t>(names.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

// weakly_canonical resolves the part that exists and normalises the rest, so an output not yet
// written still matches an input spelled differently; on error the text is compared as given.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(platform::PathFromUtf8(path), ec);
  return ec ? path : platform::Utf8FromPath(p);
}

}  // namespace

// Pads to width with zeros after the sign or spaces before it, the sign counting toward width:
// width 4 zero-padded gives 7 -> 0007 and -7 -> -007; unpadded, -7 -> "  -7". Longer numbers are
// never cut.
std::string Pattern::Format(long long number) const {
  std::string digits = std::to_string(number < 0 ? -number : number);
  const int pad = width - static_cast<int>(digits.size()) - (number < 0 ? 1 : 0);
  std::string body;
  if (number < 0) body = "-";
  if (pad > 0) {
    if (zeroPad) body += std::string(static_cast<std::size_t>(pad), '0');
    else body = std::string(static_cast<std::size_t>(pad), ' ') + body;
  }
  return prefix + body + digits + suffix;
}

// Copies literal characters into prefix until the frame number, then into suffix; pattern is
// written only on success.
bool ParsePattern(const std::string& text, Pattern& pattern, std::string& error) {
  Pattern result;
  bool found = false;
  std::string* part = &result.prefix;
  // Records the frame number found at text[i]; false when it is the second.
  auto takeNumber = [&](int width, bool zeroPad) {
    if (found) {
      error = "'" + text + "': a frame pattern takes only one frame number (%d, # or @)";
      return false;
    }
    found = true;
    result.width = width;
    result.zeroPad = zeroPad;
    part = &result.suffix;
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A run of one repeated mark sets the width by its length (#### -> 4, zero-padded); a mixed
    // run such as #@ is two numbers and is refused.
    if (text[i] == '#' || text[i] == '@') {
      std::size_t j = i;
      while (j < text.size() && text[j] == text[i]) ++j;
      if (j - i > 18) {
        error = "'" + text + "': at most 18 digits in a frame number";
        return false;
      }
      if (!takeNumber(static_cast<int>(j - i), true)) return false;
      i = j - 1;
      continue;
    }
    if (text[i] != '%') {
      *part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    // Reads %[0][width]d: an optional zero flag, then at most two width digits, so %123d, %s or a
    // lone trailing % are refused.
    std::size_t j = i + 1;
    bool zero = false;
    if (j < text.size() && text[j] == '0') {
      zero = true;
      ++j;
    }
    std::string width;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) width += text[j++];
    if (j >= text.size() || text[j] != 'd' || width.size() > 2) {
      error = "'" + text + "': a frame pattern takes one %d, %4d or %04d";
      return false;
    }
    if (!takeNumber(width.empty() ? 0 : std::stoi(width), zero)) return false;
    i = j;
  }
  // No frame number: false with error left empty, which callers read as a plain path rather than a
  // malformed pattern.
  if (!found) return false;
  // A separator after the number means it sits in a folder name, as in take%02d/img.png.
  if (result.suffix.find_first_of("/\\") != std::string::npos) {
    error = "'" + text + "': the frame number must be in the file name, not a folder";
    return false;
  }
  pattern = result;
  return true;
}

bool ParseRange(const std::string& text, std::pair<long long, long long>& range) {
  // Split at the first '-' that is not a sign.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '-') {
      long long a, b;
      // Both sides must parse and be in order: "-5--1" splits at index 2 into -5 and -1; "5-3" and
      // "1-" fail.
      if (ParseNumber(text.substr(0, i), a) && ParseNumber(text.substr(i + 1), b) && a <= b) {
        range = {a, b};
        return true;
      }
      return false;
    }
  }
  long long a;
  if (!ParseNumber(text, a)) return false;
  range = {a, a};
  return true;
}

FrameList::FrameList(std::pair<long long, long long> range)
    : spans{{range.first, range.second, 1}},
      text(std::to_string(range.first) + "-" + std::to_string(range.second)) {}

// Splits at commas; an empty item, as in "1,,2" or a trailing comma, fails in ParseRange. list is
// replaced only when every item parses.
bool ParseFrameList(const std::string& text, FrameList& list) {
  FrameList result;
  result.text = text;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    FrameSpan span;
    // An x ends the range and starts the step: "1001-1100x2" gives step 2 over 1001-1100; "x0" and
    // "x-2" are refused.
    const std::size_t x = item.find('x');
    if (x != std::string::npos) {
      if (!ParseNumber(item.substr(x + 1), span.step) || span.step < 1) return false;
      item.resize(x);
    }
    std::pair<long long, long long> range;
    if (!ParseRange(item, range)) return false;
    span.first = range.first;
    span.last = range.second;
    result.spans.push_back(span);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  list = std::move(result);
  return true;
}

namespace {

// Names in the pattern's folder that the pattern itself would write.
bool ListPatternInputs(const std::string& in, const Pattern& pattern, InputFrames& inputs,
                       std::string& error) {
  // Splits the prefix into the folder to list and the start of each name: "renders/shot." gives
  // folder renders, name prefix "shot." and dirPart "renders/"; a prefix that is empty or ends in
  // / is all folder.
  const bool prefixIsFolder = pattern.prefix.empty() || pattern.prefix.back() == '/';
  const fs::path prefix = platform::PathFromUtf8(pattern.prefix);
  const std::string namePrefix = prefixIsFolder ? std::string() : platform::Utf8FromPath(prefix.filename());
  const fs::path dir = prefixIsFolder ? prefix : prefix.parent_path();
  const fs::path listed = dir.empty() ? fs::path(".") : dir;
  // dirPart keeps the user's own spelling of the folder, so listed inputs read as IN does.
  const std::string dirPart = pattern.prefix.substr(0, pattern.prefix.size() - namePrefix.size());
  std::error_code ec;
  if (!fs::is_directory(listed, ec)) {
    error = "no such folder: " + platform::Utf8FromPath(listed);
    return false;
  }
  Pattern probe = pattern;
  probe.prefix = namePrefix;
  for (const auto& entry : fs::directory_iterator(listed, ec)) {
    const std::string name = platform::Utf8FromPath(entry.path().filename());
    // Leaves at least one character between prefix and suffix for the number.
    if (name.size() <= namePrefix.size() + pattern.suffix.size()) continue;
    if (name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
    if (name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
      continue;
    const std::string middle =
        name.substr(namePrefix.size(), name.size() - namePrefix.size() - pattern.suffix.size());
    long long number;
    // The name must be exactly what the pattern would write: with %04d, shot.0007.exr is frame 7,
    // but shot.7.exr and shot.00007.exr are skipped.
    if (!ParseNumber(middle, number) || probe.Format(number) != name) continue;
    inputs.byNumber[number] = dirPart + name;
  }
  if (inputs.byNumber.empty()) {
    error = "no frames match " + in;
    return false;
  }
  return true;
}

bool ListFolderInputs(const std::string& in, InputFrames& inputs, std::string& error) {
  std::error_code ec;
  std::vector<fs::path> files;
  // With the error_code overload a folder that cannot be listed yields no entries and ends in the
  // no-images error below; names starting with a dot are skipped.
  for (const auto& entry : fs::directory_iterator(platform::PathFromUtf8(in), ec)) {
    if (entry.is_regular_file(ec) && IsImageName(entry.path()) &&
        platform::Utf8FromPath(entry.path().filename())[0] != '.')
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    error = "no PNG or EXR images in " + in;
    return false;
  }
  // Frames are the numbers the files carry, so --frames means the same
  // frames on every machine; only a folder of unnumbered images goes by
  // position.
  const bool anyNumbered = std::any_of(files.begin(), files.end(), [](const fs::path& f) {
    long long n;
    return TrailingNumber(f, n);
  });
  // position advances for every file in sorted order but is kept only when no file is numbered:
  // a.png, b.png are frames 1 and 2.
  long long position = 1;
  for (const fs::path& f : files) {
    long long n = position++;
    const std::string name = platform::Utf8FromPath(f);
    if (anyNumbered && !TrailingNumber(f, n)) {
      error = name + " has no frame number, and other images in " + in +
              " have (name it by its number, or move it out)";
      return false;
    }
    // Two names with one number collide, such as a.01.png and b.1.png, both frame 1.
    auto [at, added] = inputs.byNumber.emplace(n, platform::Utf8FromPath(f));
    if (!added) {
      error = at->second + " and " + name + " are both frame " + std::to_string(n) +
              " (one number a frame; move one of them out)";
      return false;
    }
  }
  return true;
}

}  // namespace

bool NamesExistingFile(const std::string& in) {
  std::error_code ec;
  return in.find('%') == std::string::npos && fs::exists(platform::PathFromUtf8(in), ec);
}

bool ListInputs(const std::string& in, InputFrames& inputs, std::string& error) {
  inputs = {};
  std::string patternError;
  // A parse error is reported even though parsing returned false; false with an empty error means
  // IN is a plain path.
  const bool isPattern = !NamesExistingFile(in) && ParsePattern(in, inputs.pattern, patternError);
  if (!patternError.empty()) {
    error = patternError;
    return false;
  }
  std::error_code ec;
  if (isPattern) {
    inputs.kind = InputKind::Pattern;
    return ListPatternInputs(in, inputs.pattern, inputs, error);
  }
  const fs::path inPath = platform::PathFromUtf8(in);
  if (fs::is_directory(inPath, ec)) {
    inputs.kind = InputKind::Folder;
    return ListFolderInputs(in, inputs, error);
  }
  if (!fs::exists(inPath, ec)) {
    error = "no such file or folder: " + in;
    return false;
  }
  inputs.kind = InputKind::File;
  // A single file takes its trailing number as its frame, else 1: beauty.0042.exr is 42, plate.exr
  // is 1.
  long long n = 1;
  TrailingNumber(inPath, n);
  inputs.byNumber[n] = in;
  return true;
}

// Totals every span, duplicates included, before SelectFrames would enumerate them.
bool CheckFrameCount(const FrameList& list, std::string& error) {
  constexpr long long kMaxFrames = 10000000;
  long long count = 0;
  for (const FrameSpan& span : list.spans) {
    // Counted in unsigned arithmetic: last - first can pass the signed range.
    const unsigned long long length =
        (static_cast<unsigned long long>(span.last) - static_cast<unsigned long long>(span.first)) /
            static_cast<unsigned long long>(span.step) +
        1;
    // For 1001-1100x2 the length is 99 / 2 + 1 = 50. Comparing with what is left of the limit
    // keeps count from overflowing; a reversed span or a step below 1 fails the same way.
    if (span.last < span.first || span.step < 1 ||
        length > static_cast<unsigned long long>(kMaxFrames - count)) {
      error = "--frames " + list.text + ": at most " + std::to_string(kMaxFrames) + " frames at once";
      return false;
    }
    count += static_cast<long long>(length);
  }
  return true;
}

// Without a list every input is taken in map order; with one, numbers are gathered into a set, so
// "1-3,2-4" selects 1, 2, 3, 4 once each, in order.
bool SelectFrames(const InputFrames& inputs, const std::optional<FrameList>& list, std::vector<Frame>& selected,
                  std::string& error) {
  selected.clear();
  if (!list) {
    for (const auto& [n, path] : inputs.byNumber) selected.push_back({n, path, {}});
    return true;
  }
  if (!CheckFrameCount(*list, error)) return false;
  std::set<long long> numbers;
  // 1-10x4 yields 1, 5, 9; at 9, 10 - 9 < 4 ends the span.
  for (const FrameSpan& span : list->spans)
    for (long long n = span.first; n <= span.last; n += span.step) {
      numbers.insert(n);
      if (span.last - n < span.step) break;  // n + step would pass last, or overflow
    }
  std::vector<std::string> missing;  // the first few, by name
  long long missingCount = 0;
  for (long long n : numbers) {
    auto it = inputs.byNumber.find(n);
    if (it != inputs.byNumber.end()) {
      selected.push_back({n, it->second, {}});
      continue;
    }
    // The first five missing frames are named as the pattern would write them, or by number for a
    // folder or file.
    if (missing.size() < 5)
      missing.push_back(inputs.kind == InputKind::Pattern ? inputs.pattern.Format(n)
                                                          : "frame " + std::to_string(n));
    ++missingCount;
  }
  if (missingCount == 0) return true;
  std::string names = ListNames(missing);
  if (missingCount > static_cast<long long>(missing.size()))
    names += " and " + std::to_string(missingCount - static_cast<long long>(missing.size())) + " more";
  error = "missing frame" + std::string(missingCount > 1 ? "s" : "") + " in " + list->text + ": " + names;
  selected.clear();
  return false;
}

// Decides the output kind from OUT once, then fills each frame's output in place.
bool PlaceFrames(const std::string& out, InputKind inputKind, std::vector<Frame>& frames,
                 OutputKind& outputKind, std::string& error) {
  Pattern pattern;
  std::string patternError;
  const bool isPattern = ParsePattern(out, pattern, patternError);
  if (!patternError.empty()) {
    error = patternError;
    return false;
  }
  std::error_code ec;
  io::FileType type;
  if (isPattern) {
    outputKind = OutputKind::Pattern;
  } else if (fs::is_directory(platform::PathFromUtf8(out), ec) || (!out.empty() && (out.back() == '/' || out.back() == '\\')) ||
             (inputKind != InputKind::File && !io::TypeFromName(out, type))) {
    outputKind = OutputKind::Folder;
  } else {
    outputKind = OutputKind::File;
    if (frames.size() > 1) {
      error = "OUT must be a folder or a pattern (like out.%04d.png) for " + std::to_string(frames.size()) +
              " frames";
      return false;
    }
  }
  for (Frame& frame : frames) {
    switch (outputKind) {
      case OutputKind::Pattern: frame.output = pattern.Format(frame.number); break;
      case OutputKind::Folder:
        // The input's file name is kept, so renders/a.png with OUT done gives done/a.png.
        frame.output =
            Join(platform::PathFromUtf8(out), platform::Utf8FromPath(platform::PathFromUtf8(frame.input).filename()));
        break;
      case OutputKind::File: frame.output = out; break;
    }
    // Every output must carry a known image type; a pattern like out.%04d fails here on its first
    // frame.
    if (!io::TypeFromName(frame.output, type)) {
      error = frame.output + ": " + io::UnknownTypeMessage();
      return false;
    }
  }
  return true;
}

bool CheckFrames(const InputFrames& inputs, const std::vector<Frame>& frames, OutputKind outputKind,
                 std::string& error) {
  std::map<std::string, long long> inputByPath;
  for (const auto& [n, path] : inputs.byNumber) inputByPath[Canonical(path)] = n;
  std::set<std::string> outputs;
  for (const Frame& frame : frames) {
    const std::string target = Canonical(frame.output);
    if (!outputs.insert(target).second) {
      error = "two frames would be written to " + frame.output;
      return false;
    }
    auto it = inputByPath.find(target);
    // Writing over an input is allowed only when it is that same frame's input and OUT is a
    // pattern or file, as with IN and OUT both shot.%04d.png; a folder OUT onto its own inputs is
    // refused.
    if (it != inputByPath.end() && (it->second != frame.number || outputKind == OutputKind::Folder)) {
      error = frame.output +
              " is an input frame and would be overwritten; "
              "name it as the output to replace it";
      return false;
    }
  }
  return true;
}

bool PlanFrames(const std::string& in, const std::string& out, const std::optional<FrameList>& list,
                FramePlan& plan, std::string& error, PlanFailure& failure) {
  plan = {};
  InputFrames inputs;
  std::vector<Frame> frames;
  OutputKind outputKind;
  // A malformed IN pattern or a list too long is the command line's fault;
  // frames that are not there are a failed input.
  failure = PlanFailure::Usage;
  Pattern inPattern;
  // These checks touch no files, so a malformed IN pattern or an oversized list is reported before
  // any folder is listed.
  if ((!NamesExistingFile(in) && !ParsePattern(in, inPattern, error) && !error.empty()) ||
      (list && !CheckFrameCount(*list, error)))
    return false;
  failure = PlanFailure::MissingInput;
  if (!ListInputs(in, inputs, error) || !SelectFrames(inputs, list, frames, error)) return false;
  failure = PlanFailure::Usage;
  if (!PlaceFrames(out, inputs.kind, frames, outputKind, error) || !CheckFrames(inputs, frames, outputKind, error))
    return false;
  plan.frames = std::move(frames);
  plan.first = plan.frames.front().number;
  plan.last = plan.frames.back().number;
  return true;
}

}  // namespace zarn::host
