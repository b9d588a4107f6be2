/*
 * Draws a one-line text progress bar on a stream and rewrites it in place with carriage returns,
 * letting messages print above it. A mutex guards every public method, and the Locked helpers
 * assume the caller holds it. width_ records the longest line drawn so far, so every redraw or
 * clear pads with that many spaces.
 */
#include "host/runner/progress.h"

#include <algorithm>
#include <cmath>

namespace zarn::host {

Progress::Progress(std::FILE* stream, bool enabled, int total, std::string unit)
    : stream_(stream), enabled_(enabled), total_(total), unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Step(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ += count;
  DrawLocked();
}

void Progress::Set(int done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  // Rows arrive fast: redraw at most ten times a second.
  const auto now = std::chrono::steady_clock::now();
  // The first draw is never skipped, and neither is a count at or past total_.
  if (drawn_ && done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  DrawLocked();
}

void Progress::DrawLocked() {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0.0 ? done_ / seconds : 0.0;
  const int width = 24;
  // For example, 7 of 28 done fills 24*7/28 = 6 of the 24 cells; multiplying first, as long long,
  // keeps the precision and cannot overflow int.
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(width) * done_ / total_) : 0;
  std::string bar(static_cast<std::size_t>(filled < 0 ? 0 : filled > width ? width : filled), '#');
  bar.resize(width, '.');
  char left[32] = "--:--";
  if (rate > 0.0 && done_ <= total_) {
    const double remaining = (total_ - done_) / rate;
    // Beyond 100 hours (360000 s) the estimate stays --:--; minutes are not wrapped into hours, so
    // 90 minutes shows as 90:00.
    if (std::isfinite(remaining) && remaining < 360000.0) {
      const long s = static_cast<long>(remaining + 0.5);
      std::snprintf(left, sizeof(left), "%ld:%02ld", s / 60, s % 60);
    }
  }
  char line[256];
  const int length = std::snprintf(line, sizeof(line), "[%s] %d/%d %s  %.1f %s/s  %s left", bar.c_str(), done_,
                                   total_, unit_.c_str(), rate, unit_.c_str(), left);
  const int shown = length < 0 ? 0 : std::min(length, static_cast<int>(sizeof(line)) - 1);
  // Spaces cover what a longer line left: escape sequences would show as
  // text in a Windows console.
  std::fprintf(stream_, "\r%s%*s", line, std::max(0, width_ - shown), "");
  std::fflush(stream_);
  width_ = std::max(width_, shown);
  drawn_ = true;
}

void Progress::ClearLocked() {
  std::fprintf(stream_, "\r%*s\r", width_, "");
  width_ = 0;
}

void Progress::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enabled_ && drawn_) {
    ClearLocked();
    std::fflush(stream_);
  }
  drawn_ = false;
}

void Progress::Message(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The bar is erased, the message is printed on its own line, and the bar is drawn again below
  // it.
  if (enabled_ && drawn_) ClearLocked();
  std::fprintf(stream_, "%s\n", text.c_str());
  if (enabled_ && drawn_) DrawLocked();
  std::fflush(stream_);
}

}  // namespace zarn::host
