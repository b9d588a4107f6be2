// The Windows runner takes every form of path, with Korean and accented
// names: /unix/absolute (Wine finds it on the Z: drive), Z:\back\slashes,
// Z:/forward/slashes, relative, and \\server\share (taken as a path, not an
// option). zarn.exe is started here with a wide command line
// (CreateProcessW), as Explorer or a shell would, so no code page stands
// between the names and the runner; its outputs are read back through the
// runner's own reader from their UTF-8 names and compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/io/image_io.h"
#include "host/runner/atomic_file.h"
#include "host/runner/frame.h"
#include "platform/files.h"
#include "platform/win.h"
#include "support/bitmaps.h"

namespace fs = std::filesystem;
using zarn::io::Image;

namespace {

// "샷 é": Korean and an accented Latin letter, which no single ANSI code
// page holds both of.
const std::string kFolder = "\xEC\x83\xB7 \xC3\xA9";

// A run's closing summary with its seconds as T.
std::string WithoutRunTime(const std::string& err) {
  static const std::regex seconds(" skipped in [0-9]+\\.[0-9] s\n");
  return std::regex_replace(err, seconds, " skipped in T s\n");
}

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

std::wstring Wide(const std::string& utf8) { return platform::PathFromUtf8(utf8).native(); }

// One word of a command line as CommandLineToArgvW and the C runtime split
// it: quoted, backslashes doubled where a quote follows them.
std::wstring Quote(const std::wstring& word) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::string TextOf(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  zarn::io::ReadFile(platform::Utf8FromPath(file), bytes, error);
  std::string text(bytes.begin(), bytes.end());
  std::erase(text, '\r');
  return text;
}

fs::path Zarn() {
  const char* bin = std::getenv("ZARN_BIN");
  // ZARN_BIN is the Unix name of the folder; the full name puts it on a drive.
  return fs::absolute(fs::path(bin ? bin : ".") / "zarn.exe");
}

// A fresh folder under /tmp, which Wine shows as Z:\tmp, so the same files
// have a Unix name (/tmp/...) and Windows names (Z:\tmp\..., Z:/tmp/...).
class Paths : public testing::Test {
 public:
  // The scratch folder's path in each form, ending in a separator.
  std::string Unix() const { return "/tmp/" + name_ + "/"; }
  std::string Back() const { return "Z:\\tmp\\" + name_ + "\\"; }
  std::string Forward() const { return "Z:/tmp/" + name_ + "/"; }

 protected:
  void SetUp() override {
    std::error_code ec;
    if (!fs::is_directory(L"Z:\\tmp", ec)) GTEST_SKIP() << "no Z:\\tmp (not under Wine?)";
    std::random_device device;
    name_ = "zarn-paths-" + std::to_string(device()) + "-" + std::to_string(GetCurrentProcessId());
    dir_ = fs::path(L"Z:\\tmp") / name_;
    fs::create_directories(dir_ / Wide(kFolder), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The file system's path of a name relative to the scratch folder.
  fs::path At(const std::string& relative) const { return dir_ / Wide(relative); }
  std::string Utf8At(const std::string& relative) const { return platform::Utf8FromPath(At(relative)); }

  // Runs zarn.exe with the words from inside the scratch folder.
  Result Run(const std::vector<std::string>& words) const {
    const fs::path exe = Zarn();
    std::wstring line = Quote(exe.native());
    for (const std::string& w : words) line += L" " + Quote(Wide(w));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const fs::path outFile = dir_ / L".stdout", errFile = dir_ / L".stderr";
    HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Result result;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(), &startup,
                       &process)) {
      if (WaitForSingleObject(process.hProcess, 300000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result.code = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << platform::Utf8FromPath(exe) << " (error " << GetLastError() << ")";
    }
    CloseHandle(out);
    CloseHandle(err);
    result.out = TextOf(outFile);
    result.err = TextOf(errFile);
    std::error_code ec;
    fs::remove(outFile, ec);
    fs::remove(errFile, ec);
    return result;
  }

  // Writes frames 1..count of a small sequence to FOLDER/in.000N.png; each
  // frame's first pixel tells it apart.
  void WriteSequence(const std::string& folder, int count) const {
    for (int f = 1; f <= count; ++f) {
      Image image;
      std::string error;
      ASSERT_TRUE(zarn::io::Allocate(image, kWidth, kHeight, 0, error)) << error;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image.storage->Pixels()[y * kWidth + x] = zarntest::PositionColor(x, y);
      image.storage->Pixels()[0].b = static_cast<std::uint16_t>(f);
      image.type = zarn::io::FileType::Png;
      image.pngChannels = 4;
      image.pngDepth = 16;
      ASSERT_TRUE(zarn::host::WriteImage(Utf8At(folder + "/in.000" + std::to_string(f) + ".png"), image, error))
          << error;
    }
  }

  // Fails unless the output is the input mirrored as the flags say, both
  // read back with the runner's reader from their UTF-8 names.
  void ExpectMirrored(const std::string& input, const std::string& output, bool horizontal,
                      bool vertical) const {
    SCOPED_TRACE(output);
    std::error_code ec;
    ASSERT_TRUE(fs::is_regular_file(At(output), ec)) << output << " was not written";
    Image in, out;
    std::string error;
    ASSERT_TRUE(zarn::io::Read(Utf8At(input), in, error)) << input << ": " << error;
    ASSERT_TRUE(zarn::io::Read(Utf8At(output), out, error)) << output << ": " << error;
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    const int w = in.width, h = in.height;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = horizontal ? w - 1 - x : x;
        const int sy = vertical ? h - 1 - y : y;
        ASSERT_EQ(out.storage->Pixels()[y * w + x], in.storage->Pixels()[sy * w + sx])
            << "pixel " << x << "," << y;
      }
  }

  static constexpr int kWidth = 7;
  static constexpr int kHeight = 5;
  std::string name_;
  fs::path dir_;
};

struct Form {
  const char* name;
  std::string (Paths::*root)() const;
};

const Form kForms[] = {
    {"unix", &Paths::Unix},
    {"backslashes", &Paths::Back},
    {"forward_slashes", &Paths::Forward},
};

// run over a short PNG sequence in the Korean-and-accented folder, the
// input as a pattern and the output as a pattern and as a folder, every
// name absolute in the form under test. The Unix form (/tmp/...) begins
// with '/', once taken for a Windows-style option.
TEST_F(Paths, RunTakesEveryAbsoluteForm) {
  ASSERT_NO_FATAL_FAILURE(WriteSequence(kFolder, 3));
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string root = (this->*form.root)();
    const std::string sep = form.root == &Paths::Back ? "\\" : "/";
    const std::string in = root + kFolder + sep + "in.%04d.png";
    Result r = Run({"run", in, root + form.name + "-pattern" + sep + kFolder + sep + "out.%04d.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(WithoutRunTime(r.err), "zarn: 3 frames written, 0 failed, 0 skipped in T s\n");
    for (int f = 1; f <= 3; ++f)
      ExpectMirrored(kFolder + "/in.000" + std::to_string(f) + ".png",
                     std::string(form.name) + "-pattern/" + kFolder + "/out.000" + std::to_string(f) + ".png",
                     true, false);
    // A folder as OUT, named with its separator at the end.
    const std::string folder = std::string(form.name) + "-folder " + kFolder;
    const std::string out = root + folder + sep;
    r = Run({"run", in, out, "--vertical", "on", "--jobs", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(WithoutRunTime(r.err), "zarn: 3 frames written, 0 failed, 0 skipped in T s\n");
    for (int f = 1; f <= 3; ++f)
      ExpectMirrored(kFolder + "/in.000" + std::to_string(f) + ".png",
                     folder + "/in.000" + std::to_string(f) + ".png", true, true);
  }
}

// The names in the bug report: relative, with a space, Korean and an
// accent; then the input folder itself, listed for its frames, into an
// output folder that --resume lists for stale temporaries first.
TEST_F(Paths, RunTakesARelativeNonAsciiSequence) {
  ASSERT_NO_FATAL_FAILURE(WriteSequence("my shots/" + kFolder, 2));
  const std::string out = "my out " + kFolder + "/shot.%04d.png";
  Result r = Run({"run", "my shots/" + kFolder + "/in.%04d.png", out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(WithoutRunTime(r.err), "zarn: 2 frames written, 0 failed, 0 skipped in T s\n");
  for (int f = 1; f <= 2; ++f)
    ExpectMirrored("my shots/" + kFolder + "/in.000" + std::to_string(f) + ".png",
                   "my out " + kFolder + "/shot.000" + std::to_string(f) + ".png", true, false);
  r = Run({"run", "my shots\\" + kFolder, "my out " + kFolder + "\\", "--resume"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (int f = 1; f <= 2; ++f)
    ExpectMirrored("my shots/" + kFolder + "/in.000" + std::to_string(f) + ".png",
                   "my out " + kFolder + "/in.000" + std::to_string(f) + ".png", true, false);
}

// apply reads and writes through the same calls: every form in, another out.
TEST_F(Paths, ApplyTakesEveryForm) {
  ASSERT_NO_FATAL_FAILURE(WriteSequence(kFolder, 1));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Unix() + kFolder + "/in.0001.png", Back() + kFolder + "\\h-" + kFolder + ".png"},
      {Back() + kFolder + "\\in.0001.png", Forward() + kFolder + "/f-" + kFolder + ".png"},
      {Forward() + kFolder + "/in.0001.png", Unix() + kFolder + "/u-" + kFolder + ".png"},
      {kFolder + "/in.0001.png", kFolder + "/r-" + kFolder + ".png"},
  };
  const char* written[] = {"h-", "f-", "u-", "r-"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const Result r = Run({"apply", "mirror-vertical", cases[i].first, cases[i].second});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectMirrored(kFolder + "/in.0001.png", kFolder + "/" + written[i] + kFolder + ".png", false, true);
  }
}

// Every other file the runner opens, by a non-ASCII name in a Unix-form or
// drive-form path: the plug-in module (--plugin), the saved configuration
// (--config: both flags on) and the scene file (--scene).
TEST_F(Paths, PluginConfigAndSceneFilesByNonAsciiNames) {
  ASSERT_NO_FATAL_FAILURE(WriteSequence(kFolder, 2));
  std::error_code ec;
  fs::copy_file(Zarn().parent_path() / L"ZARN.FLT", At(kFolder + "/" + kFolder + ".flt"), ec);
  ASSERT_FALSE(ec) << ec.message();
  std::string error;
  ASSERT_TRUE(zarn::host::WriteFileAtomically(Utf8At(kFolder + "/" + kFolder + ".cfg"),
                                              {0x78, 0x41, 0xFD, 0x43, 1, 0, 0, 0, 1, 0, 0, 0}, error))
      << error;
  const std::string scene =
      R"({"camera": {"position": [0, 0, 0], "target": [0, 0, -1], "fov": 90},)"
      R"( "nodes": [{"name": "ball", "positions": {"0": [0, 0, -5]}}]})";
  ASSERT_TRUE(zarn::host::WriteFileAtomically(Utf8At(kFolder + "/" + kFolder + ".json"),
                                              std::vector<std::uint8_t>(scene.begin(), scene.end()), error))
      << error;
  const Result r = Run({"--plugin", Unix() + kFolder + "/" + kFolder + ".flt", "run", kFolder + "/in.%04d.png",
                        Forward() + "both/out.%04d.png", "--config", Back() + kFolder + "\\" + kFolder + ".cfg",
                        "--scene", Unix() + kFolder + "/" + kFolder + ".json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(WithoutRunTime(r.err), "zarn: 2 frames written, 0 failed, 0 skipped in T s\n");
  for (int f = 1; f <= 2; ++f)
    ExpectMirrored(kFolder + "/in.000" + std::to_string(f) + ".png", "both/out.000" + std::to_string(f) + ".png",
                   true, true);
  // info names the module it loaded, in UTF-8.
  const Result info = Run({"--plugin", Back() + kFolder + "\\" + kFolder + ".flt", "info"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(info.out.rfind("module       " + Back() + kFolder + "\\" + kFolder + ".flt\n", 0), 0u) << info.out;
}

// The gallery and the demo write into a non-ASCII folder they make; the
// demo lists it back on the console in UTF-8.
TEST_F(Paths, GalleryAndDemoWriteIntoNonAsciiFolders) {
  Result r = Run({"gallery", Unix() + kFolder + "/gallery " + kFolder + ".png"});
  ASSERT_EQ(r.code, 0) << r.err;
  Image gallery;
  std::string error;
  EXPECT_TRUE(zarn::io::Read(Utf8At(kFolder + "/gallery " + kFolder + ".png"), gallery, error)) << error;

  const std::string demo = Back() + kFolder + "\\demo " + kFolder;
  r = Run({"demo", demo});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("zarn demo: results in " + demo + "/\n", 0), 0u) << r.out;
  std::error_code ec;
  EXPECT_TRUE(fs::is_regular_file(At(kFolder + "/demo " + kFolder + "/contact-sheet.png"), ec));
  ExpectMirrored(kFolder + "/demo " + kFolder + "/input/frame.0003.png",
                 kFolder + "/demo " + kFolder + "/mirror-default/frame.0003.png", true, false);
}

// A missing input is named as given, Korean and all, in UTF-8, and exits 1
// as any file that failed; a UNC name is a path too (never an option),
// missing here like any other.
TEST_F(Paths, MissingInputsAreNamedInUtf8) {
  Result r = Run({"run", Unix() + kFolder + "/none.png", "out.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: no such file or folder: " + Unix() + kFolder + "/none.png\n");

  r = Run({"run", kFolder + "/gone/in.%04d.png", "out/"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: no such folder: " + kFolder + "/gone\n");

  r = Run({"apply", "mirror-vertical", Back() + kFolder + "\\none.png", "out.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: " + Back() + kFolder + "\\none.png: no such file\n");

  const std::string unc = "\\\\server\\share\\" + kFolder + "\\f.exr";
  r = Run({"run", unc, "out.exr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: no such file or folder: " + unc + "\n");
  std::error_code ec;
  EXPECT_FALSE(fs::exists(At("out.exr"), ec));
}

}  // namespace
