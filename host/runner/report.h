// --report FILE: one JSON object per frame as it finishes, then a summary,
// each a whole line appended in one write, so a dashboard can tail the file
// while the run goes on and never sees half a line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zarn::host {

struct FrameRecord {
  std::string input;
  std::string output;
  long long frame = 0;
  const char* status = "done";  // done, skipped, failed, interrupted
  double seconds = 0;
  std::string error;  // empty unless failed or interrupted
};

struct RunSummary {
  int frames = 0;
  int done = 0;
  int skipped = 0;
  int failed = 0;
  int interrupted = 0;
  int jobs = 0;
  double seconds = 0;
  int exitCode = 0;
};

class Report {
 public:
  // Opens the file for appending (made when missing); null with the reason.
  static std::unique_ptr<Report> Open(const std::string& path, std::string& error);
  ~Report();
  // {"input":…,"output":…,"frame":7,"status":"done","seconds":0.4,
  //  "peak_memory_bytes":…,"error":""}; the peak is the process's so far.
  void Frame(const FrameRecord& record);
  // {"summary":true,"frames":…,"done":…,"skipped":…,"failed":…,
  //  "interrupted":…,"jobs":…,"seconds":…,"exit_code":…}
  void Summary(const RunSummary& summary);

 private:
  explicit Report(std::FILE* file) : file_(file) {}
  void Line(const std::string& json);
  std::mutex mutex_;
  std::FILE* file_;
};

}  // namespace zarn::host
