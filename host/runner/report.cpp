#include "host/runner/report.h"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/resources.h"

namespace zarn::host {
namespace {
// Fields in the order a person reads them.
using Json = nlohmann::ordered_json;

// Names are bytes on Linux and may not be UTF-8: such bytes become U+FFFD
// rather than stop the report.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Seconds to the millisecond: enough for a dashboard, short to read.
double Rounded(double seconds) { return static_cast<double>(static_cast<long long>(seconds * 1000 + 0.5)) / 1000; }
}  // namespace

std::unique_ptr<Report> Report::Open(const std::string& path, std::string& error) {
  // Append: each line goes to the end in one write, whoever else appends.
  std::FILE* file = platform::OpenUtf8(path, "ab");
  if (!file) {
    error = path + ": cannot write the report (" + std::strerror(errno) + ")";
    return nullptr;
  }
  // A buffer larger than any line, emptied after each: one write a line.
  std::setvbuf(file, nullptr, _IOFBF, std::size_t{1} << 16);
  return std::unique_ptr<Report>(new Report(file));
}

Report::~Report() { std::fclose(file_); }

void Report::Line(const std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = json + "\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void Report::Frame(const FrameRecord& record) {
  Line(Dump(Json{{"input", record.input},
                 {"output", record.output},
                 {"frame", record.frame},
                 {"status", record.status},
                 {"seconds", Rounded(record.seconds)},
                 {"peak_memory_bytes", platform::PeakMemory()},
                 {"error", record.error}}));
}

void Report::Summary(const RunSummary& summary) {
  Line(Dump(Json{{"summary", true},
                 {"frames", summary.frames},
                 {"done", summary.done},
                 {"skipped", summary.skipped},
                 {"failed", summary.failed},
                 {"interrupted", summary.interrupted},
                 {"jobs", summary.jobs},
                 {"seconds", Rounded(summary.seconds)},
                 {"exit_code", summary.exitCode}}));
}

}  // namespace zarn::host
