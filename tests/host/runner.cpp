/*
 * Runs the built zarn through the shell from inside a fresh scratch folder per test, and reads
 * back its exit code, output and error text. Run builds one shell line: change into the folder,
 * quote the executable and each word, and for an interrupted run start zarn in the background,
 * wait until it catches SIGINT, sleep, then signal it. Output and error go to two files in the
 * folder, which Run reads and deletes before returning. The image helpers save, load and compare
 * through zarn::io and record a test failure on error instead of returning one.
 */
#include "runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>

#include "platform/module.h"
#include "platform/win.h"
#include "support/bitmaps.h"

namespace fs = std::filesystem;

namespace zarntest {
namespace {
// A file that cannot be opened reads as an empty string, so a missing output shows up as a text
// mismatch rather than an exception.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  // Windows programs end their text lines with CR LF.
  std::erase(text, '\r');
  return text;
}

}  // namespace

// The regex wants one decimal digit: "0 skipped in 12.3 s\n" becomes "0 skipped in T s\n", while a
// time printed with no decimal or with two stays as it is.
std::string WithoutRunTime(const std::string& err) {
  static const std::regex seconds(" skipped in [0-9]+\\.[0-9] s\n");
  return std::regex_replace(err, seconds, " skipped in T s\n");
}

Scratch::Scratch() {
  // The counter is shared by every Scratch in the process and is atomic so concurrent construction
  // still gets distinct numbers; the random_device number keeps separate test processes apart.
  static std::atomic<int> counter{0};
  std::random_device device;
  std::string name = "zarn-host-test-";
  name.append(std::to_string(device())).append("-").append(std::to_string(counter++));
  dir_ = fs::temp_directory_path() / name;
  fs::create_directories(dir_);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

Result Scratch::Zarn(const std::vector<std::string>& words) const { return Run(words, "", ""); }

Result Scratch::ZarnInterrupted(const std::vector<std::string>& words, const std::string& delay,
                                const std::string& signal) const {
  return Run(words, delay, signal);
}

Result Scratch::Run(const std::vector<std::string>& words, const std::string& delay,
                    const std::string& signal) const {
  // Without ZARN_BIN the test is marked failed but goes on, with "." standing in for the folder so
  // the command can still be built.
  const char* bin = std::getenv("ZARN_BIN");
  EXPECT_NE(bin, nullptr) << "ZARN_BIN is not set";
  const fs::path exe = fs::path(bin ? bin : ".") / platform::ExecutableName("zarn");
  // The && runs zarn only if the change of folder worked, and makes relative words resolve inside
  // the scratch folder.
  std::string command = platform::ShellChangeDirectory(dir_.string()) + " && ";
  // With a delay, zarn runs in the background inside a { ... } group so the redirections appended
  // below cover the whole group, and the group's status is that of wait $p, which is zarn's. The
  // grep looks at the last hex digit of SigCgt, which covers signals 1 to 4; 2, 3, 6, 7, a, b, e
  // and f are the digits with the bit of signal 2, SIGINT, set. The loop also ends if zarn exits
  // first.
  if (!delay.empty()) command.append("{ ");
  command.append(platform::ShellQuote(exe.string()));
  for (const std::string& w : words) command.append(" ").append(platform::ShellQuote(w));
  // The delay counts from when zarn catches SIGINT (its mask in /proc), so a
  // slow start never meets the signal ignored, as background jobs inherit it.
  if (!delay.empty())
    command
        .append(" & p=$!; until grep -qs '^SigCgt:.*[2367abef]$' /proc/$p/status || ! kill -0 $p 2>/dev/null; "
                "do sleep 0.05; done; sleep ")
        .append(delay)
        .append("; kill -")
        .append(signal)
        .append(" $p; wait $p; }");
  // Both streams go to hidden files inside the folder, quoted because the temporary path may hold
  // spaces.
  command.append(" >").append(platform::ShellQuote((dir_ / ".stdout").string()));
  command.append(" 2>").append(platform::ShellQuote((dir_ / ".stderr").string()));
  Result result;
  // std::system blocks until the whole shell line, including any waiting and signalling, has
  // finished.
  result.code = platform::ExitCodeOf(std::system(command.c_str()));
  result.out = Read(dir_ / ".stdout");
  result.err = WithoutRunTime(Read(dir_ / ".stderr"));
  // Removing the capture files keeps them out of the folder listings that tests compare against
  // exact lists.
  fs::remove(dir_ / ".stdout");
  fs::remove(dir_ / ".stderr");
  return result;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // EXPECT rather than ASSERT, so the test goes on after a failed read with whatever bytes holds.
  EXPECT_TRUE(zarn::io::ReadFile(path, bytes, error)) << path << ": " << error;
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Opening truncates an existing file; write errors are not checked here.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

zarn::io::Image PositionImage(int width, int height, std::uint32_t channels) {
  zarn::io::Image image;
  std::string error;
  EXPECT_TRUE(zarn::io::Allocate(image, width, height, channels, error)) << error;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.storage->Pixels()[y * width + x] = PositionColor(x, y);
  return image;
}

// An ASSERT inside this void helper returns from Save only; the calling test keeps running after a
// failure.
void Save(const std::string& path, const zarn::io::Image& image) {
  zarn::io::FileType type;
  ASSERT_TRUE(zarn::io::TypeFromName(path, type)) << path;
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(zarn::io::Encode(image, type, bytes, error)) << error;
  WriteBytes(path, bytes);
}

zarn::io::Image Load(const std::string& path) {
  zarn::io::Image image;
  std::string error;
  EXPECT_TRUE(zarn::io::Read(path, image, error)) << path << ": " << error;
  return image;
}

// Width is widened to size_t before multiplying so large frames cannot overflow int; an image
// without storage gives an empty vector.
std::vector<BMM_Color_64> PixelsOf(const zarn::io::Image& image) {
  if (!image.storage) return {};
  return std::vector<BMM_Color_64>(image.storage->Pixels(),
                                   image.storage->Pixels() + static_cast<std::size_t>(image.width) * image.height);
}

void ExpectMirrored(const std::vector<BMM_Color_64>& in, const std::vector<BMM_Color_64>& out, int w, int h,
                    bool horizontal, bool vertical) {
  // Checking sizes first keeps the index into out in range; the loop stops at the first wrong
  // pixel and names its coordinates.
  ASSERT_EQ(out.size(), in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(out[y * w + x], in[Source(x, y, w, h, horizontal, vertical)]) << "pixel " << x << "," << y;
}

}  // namespace zarntest
