/*
 * Adapts OpenEXR's stream interface to in-memory bytes and to a C file. Every stream is given the
 * same name, so that Reason can cut that name out of OpenEXR's messages. The input stream reads
 * from a borrowed byte vector and throws when a read would pass its end. The output streams either
 * grow a byte vector or write to the file, keeping the first failure. StartThreads sets OpenEXR's
 * global thread count just once per process.
 */
#include <Iex.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/io/exr/exr_private.h"
#include "platform/files.h"

namespace zarn::io::exr {
namespace {

constexpr char kStreamName[] = "<zarn>";

}  // namespace

// When the message holds the quoted stream name followed by ". ", only the text after that mark is
// kept. Otherwise the whole message is kept, and an empty result becomes "unreadable".
std::string Reason(const char* what) {
  const std::string text = what ? what : "";
  const std::string mark = std::string("\"") + kStreamName + "\". ";
  const std::size_t at = text.find(mark);
  std::string reason = at == std::string::npos ? text : text.substr(at + mark.size());
  if (reason.empty()) reason = "unreadable";
  return reason;
}

// The stream only points into the vector, so the bytes must outlive it and must not be resized
// while it is in use.
MemoryIn::MemoryIn(const std::vector<std::uint8_t>& bytes, bool mapped)
    : Imf::IStream(kStreamName),
      data_(reinterpret_cast<const char*>(bytes.data())),
      size_(bytes.size()),
      mapped_(mapped) {}

// Hands back a pointer into the bytes instead of copying them, after the same bounds check that
// read uses.
char* MemoryIn::readMemoryMapped(int n) {
  Need(n);
  char* at = const_cast<char*>(data_ + at_);
  at_ += static_cast<std::uint64_t>(n);
  return at;
}

bool MemoryIn::read(char c[], int n) {
  Need(n);
  std::memcpy(c, data_ + at_, static_cast<std::size_t>(n));
  at_ += static_cast<std::uint64_t>(n);
  // Reports false once the read has reached the end of the bytes, even though this read itself
  // succeeded.
  return at_ < size_;
}

void MemoryIn::Need(int n) const {
  // The test at_ > size_ comes before the subtraction, so size_ - at_ cannot wrap around.
  if (n < 0 || at_ > size_ || static_cast<std::uint64_t>(n) > size_ - at_)
    throw IEX_NAMESPACE::InputExc("the file ends early");
}

MemoryOut::MemoryOut(std::vector<std::uint8_t>& bytes) : Imf::OStream(kStreamName), bytes_(bytes) {}

void MemoryOut::write(const char c[], int n) {
  const std::uint64_t end = at_ + static_cast<std::uint64_t>(n);
  // The vector grows only when a write passes its current end, so writing at an earlier offset
  // overwrites in place.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + at_, c, static_cast<std::size_t>(n));
  at_ = end;
}

FileOut::FileOut(std::FILE* file) : Imf::OStream(kStreamName), file_(file) {}

void FileOut::write(const char c[], int n) {
  // Once a failure is recorded, every later write and seek throws it again.
  if (!failure_.empty()) Fail(failure_.c_str());
  if (n <= 0) return;
  errno = 0;
  if (std::fwrite(c, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n))
    Fail(errno ? std::strerror(errno) : "disk full?");
}

std::uint64_t FileOut::tellp() {
  const std::int64_t at = platform::TellFile(file_);
  if (at < 0) Fail(std::strerror(errno));
  return static_cast<std::uint64_t>(at);
}

void FileOut::seekp(std::uint64_t at) {
  if (!failure_.empty()) Fail(failure_.c_str());
  if (!platform::SeekFile(file_, at)) Fail(std::strerror(errno));
}

// Only the first reason is kept, so a later error cannot hide what first went wrong.
void FileOut::Fail(const char* why) {
  if (failure_.empty()) failure_ = why;
  throw IEX_NAMESPACE::IoExc(failure_);
}

void StartThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The core count is clamped to 1..64, because hardware_concurrency gives 0 when the count is
    // unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    Imf::setGlobalThreadCount(static_cast<int>(std::clamp(cores, 1u, 64u)));
  });
}

}  // namespace zarn::io::exr
