// Production OpenEXR layouts through `zarn run` and `zarn apply`: data
// windows inside, beside and around the display window, several parts,
// MIP levels off the origin, deep parts, luminance/chroma files, every half
// value's bits, and Z as renderers write it. Expected files come from
// oiiotool where it can write them, else from a plain loop over what
// OpenEXR itself reads.
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineInputPart.h>
#include <ImfDeepScanLineOutputPart.h>
#include <ImfDeepTiledInputPart.h>
#include <ImfDeepTiledOutputPart.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "exr_files.h"
#include "fixtures/exr_fixtures.h"
#include "host/runner/frame.h"
#include "runner.h"

namespace {

using zarntest::ExrFile;
using zarntest::Level;
using zarntest::ReadExr;
using zarntest::Result;
using zarntest::SampleSize;
using zarntest::Scratch;
using zarntest::DeepFrame;
using zarntest::DeepPixel;
using zarntest::DeepSamples;
using zarntest::DeepSlices;
using zarntest::kDeepData;
using zarntest::Point;
using zarntest::Repoint;
using zarntest::WriteDeep;
using zarntest::WriteEveryHalf;
using zarntest::WriteLuminanceChroma;

void Oiiotool(const Scratch& s, const std::string& arguments) {
  const std::string command = "cd '" + s.Dir().string() + "' && oiiotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Window(const Imath::Box2i& b) {
  return std::to_string(b.min.x) + "," + std::to_string(b.min.y) + " - " + std::to_string(b.max.x) + "," +
         std::to_string(b.max.y);
}

// The same windows and the same samples, bit for bit, level by level.
void ExpectSameFrames(const ExrFile& expected, const ExrFile& out) {
  ASSERT_EQ(out.headers.size(), expected.headers.size());
  for (std::size_t p = 0; p < expected.headers.size(); ++p) {
    EXPECT_EQ(Window(out.headers[p].dataWindow()), Window(expected.headers[p].dataWindow())) << "part " << p;
    EXPECT_EQ(Window(out.headers[p].displayWindow()), Window(expected.headers[p].displayWindow())) << "part " << p;
  }
  ASSERT_EQ(out.levels.size(), expected.levels.size());
  for (std::size_t i = 0; i < expected.levels.size(); ++i) {
    const Level& a = expected.levels[i];
    const Level& b = out.levels[i];
    SCOPED_TRACE("part " + std::to_string(a.part) + " level " + std::to_string(a.lx) + "," + std::to_string(a.ly));
    EXPECT_EQ(Window(b.window), Window(a.window));
    for (const auto& [name, plane] : a.planes) {
      ASSERT_EQ(b.planes.count(name), 1u) << name;
      EXPECT_TRUE(b.planes.at(name).bytes == plane.bytes) << name << " differs";
    }
  }
}

struct WindowCase {
  const char* name;
  std::string make;           // oiiotool's arguments writing in.exr
  std::vector<std::string> zarn;  // run's flags
  std::string peer;           // oiiotool's operation on every part
};

class ExrWindows : public testing::TestWithParam<WindowCase> {};

TEST_P(ExrWindows, MirrorTheFrameAsShownAsOiiotoolDoes) {
  const WindowCase& c = GetParam();
  Scratch s;
  Oiiotool(s, c.make + " -o in.exr");
  Oiiotool(s, "-a in.exr " + c.peer + " -o expected.exr");
  std::vector<std::string> words{"run", "in.exr", "out.exr"};
  words.insert(words.end(), c.zarn.begin(), c.zarn.end());
  const Result r = s.Zarn(words);
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectSameFrames(ReadExr(s.Path("expected.exr")), ReadExr(s.Path("out.exr")));
}

const std::string kNoise = "--pattern noise:type=uniform:min=-1:max=4:seed=3 ";

INSTANTIATE_TEST_SUITE_P(
    Layouts, ExrWindows,
    testing::Values(
        WindowCase{"DataInsideDisplay", kNoise + "12x6 4 -d half --origin +5+3 --fullsize 30x20+0+0", {}, "--flop"},
        WindowCase{"DisplayOffByOne", kNoise + "10x4 3 -d half --fullsize 10x4+1+0", {}, "--flop"},
        WindowCase{"DataPartlyOutside", kNoise + "8x5 3 -d float --origin -3+2 --fullsize 12x10+0+0", {}, "--flop"},
        WindowCase{"DataWhollyOutside", kNoise + "4x3 3 -d half --origin +20+1 --fullsize 10x10+0+0", {}, "--flop"},
        WindowCase{"Overscan", kNoise + "24x14 4 -d half --origin -2-2 --fullsize 20x10+0+0",
                   {"--horizontal", "on", "--vertical", "on"}, "--flop --flip"},
        WindowCase{"TopBottomOffOrigin", kNoise + "6x7 3 -d half --origin +1+4 --fullsize 9x13+2+3",
                   {"--horizontal", "off", "--vertical", "on"}, "--flip"},
        WindowCase{"PartsWithTheirOwnWindows",
                   kNoise + "6x5 3 --chnames R,G,B -d half --origin +1+2 --fullsize 20x10+0+0 " + kNoise +
                       "13x7 2 --chnames Z,id -d float --origin -4+1 --fullsize 20x10+0+0 --siappend",
                   {}, "--flop"},
        // Over two million pixels: checked and painted in bands on every core.
        WindowCase{"LargeDataPartlyOutside", kNoise + "2048x1100 4 -d half --origin -3-2 --fullsize 2040x1090+0+0",
                   {}, "--flop"}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// The runner checks that a render only moved pixels against the samples a
// file gave the bitmap, not against a copy of the frame: a frame as read
// shows its samples on every layout, every part and level; so does its
// mirror image with the moves that made it, and a pixel changed after
// reading does not.
TEST_P(ExrWindows, AFrameAsReadShowsItsSamples) {
  Scratch s;
  Oiiotool(s, GetParam().make + " -o in.exr");
  zarn::io::Image image;
  std::string error;
  ASSERT_TRUE(zarn::io::Read(s.Path("in.exr"), image, error)) << error;
  std::vector<zarn::io::Image*> levels{&image};
  for (zarn::io::Image& layer : image.exrLayers) levels.push_back(&layer);
  for (zarn::io::Image* level : levels) {
    SCOPED_TRACE("part " + std::to_string(level->exrPart));
    EXPECT_TRUE(zarn::io::ShowsSamples(*level, nullptr));
    const int w = level->width, h = level->height;
    BMM_Color_64* p = level->storage->Pixels();
    std::vector<std::uint32_t> from(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) from[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(y * w + (w - 1 - x));
    for (int y = 0; y < h; ++y) std::reverse(p + static_cast<std::size_t>(y) * w, p + static_cast<std::size_t>(y + 1) * w);
    EXPECT_TRUE(zarn::io::ShowsSamples(*level, &from));
    // A change in the first pixel, then in the last (another band).
    const std::size_t last = static_cast<std::size_t>(w) * h - 1;
    p[0].a ^= 1;
    EXPECT_FALSE(zarn::io::ShowsSamples(*level, &from));
    p[0].a ^= 1;
    p[last].r ^= 1;
    EXPECT_FALSE(zarn::io::ShowsSamples(*level, &from));
  }
}

// Where pixels move is learnt with a frame of coordinates drawn over the
// frame's own pixels when its samples can paint them back: the filter sees
// the probe first, then the frame as read, and a bitmap changed since
// reading still has its change moved, checked against a copy instead.
TEST(ExrMoves, TheProbeLeavesTheFrameAsReadAndAChangedBitmapStillMoves) {
  Scratch s;
  Oiiotool(s, kNoise + "7x3 4 -d half -o in.exr");
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed after reading" : "as read");
    zarn::io::Image image;
    std::string error;
    ASSERT_TRUE(zarn::io::Read(s.Path("in.exr"), image, error)) << error;
    const int w = image.width, h = image.height;
    if (changed) image.storage->Pixels()[0] = {1, 2, 3, 4};
    const std::vector<BMM_Color_64> before(image.storage->Pixels(), image.storage->Pixels() + w * h);
    std::vector<std::vector<BMM_Color_64>> seen;
    // A left-right mirror through the host's row calls.
    const zarn::host::RenderBitmap mirror = [&](Bitmap& bitmap, const zarn::io::Image&, std::string&) {
      std::vector<BMM_Color_64> all(static_cast<std::size_t>(w) * h);
      for (int y = 0; y < h; ++y) bitmap.FetchRow(0, y, w, &all[static_cast<std::size_t>(y) * w]);
      seen.push_back(all);
      for (int y = 0; y < h; ++y) {
        std::reverse(all.begin() + y * w, all.begin() + (y + 1) * w);
        bitmap.PutPixels(0, y, w, &all[static_cast<std::size_t>(y) * w]);
      }
      return true;
    };
    zarn::host::PixelMoves moves;
    ASSERT_TRUE(zarn::host::RenderLayers(mirror, image, true, moves, "", error)) << error;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0][1], (BMM_Color_64{1, 0, 0x5A5A, 0xA5A5}));  // the probe: x, y and the mark
    EXPECT_TRUE(seen[1] == before);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(image.storage->Pixels()[y * w + x], before[y * w + (w - 1 - x)]) << x << "," << y;
    // The samples moved with their pixels (the change is the bitmap's only).
    EXPECT_EQ(moves.from.size(), static_cast<std::size_t>(w) * h);
    EXPECT_EQ(zarn::io::ShowsSamples(image, nullptr), !changed);
  }
}

// Written as it is encoded: a file that refuses bytes part-way is a
// failure in the system's words, never a frame reported written. A small
// file is held in the stream's buffer until the offset tables are written,
// as OpenEXR's writers close, where what a stream throws is swallowed.
TEST(ExrStreamed, RefusedWritesAreFailuresInTheSystemsWords) {
  Scratch s;
  Oiiotool(s, kNoise + "300x200 4 -d half -o big.exr");
  Oiiotool(s, kNoise + "7x3 4 -d half -o small.exr");
  zarntest::WriteBytes(s.Path("readonly.exr"), {});
  struct Case {
    const char* image;
    const char* file;
    const char* mode;
    const char* error;  // "" for a file that takes every byte
  };
  const Case cases[] = {
      {"big.exr", "/dev/full", "wb", "cannot write (No space left on device)"},
      {"small.exr", "/dev/full", "wb", "cannot write (No space left on device)"},
      {"small.exr", "readonly.exr", "rb", "cannot write (Bad file descriptor)"},
      {"big.exr", "out.exr", "wb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " into " + c.file);
    zarn::io::Image image;
    std::string error;
    ASSERT_TRUE(zarn::io::Read(s.Path(c.image), image, error)) << error;
    const std::string path = c.file[0] == '/' ? c.file : s.Path(c.file);
    std::FILE* file = std::fopen(path.c_str(), c.mode);
    ASSERT_NE(file, nullptr);
    const bool written = zarn::io::EncodeTo(image, zarn::io::FileType::Exr, file, error);
    const bool closed = std::fclose(file) == 0;
    if (*c.error) {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(written && closed) << error;
    // The same bytes as the file encoded in memory.
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(zarn::io::Encode(image, zarn::io::FileType::Exr, bytes, error)) << error;
    EXPECT_TRUE(zarntest::Bytes(path) == bytes);
  }
}

// ---- Files oiiotool does not write, made with OpenEXR here ---------------------

DeepFrame ReadDeepFrame(const std::string& path, Imath::Box2i& window) {
  Imf::MultiPartInputFile in(path.c_str());
  const Imf::Header& header = in.header(0);
  window = header.dataWindow();
  const bool tiled = header.type() == Imf::DEEPTILE;
  DeepFrame frame;
  DeepSlices d;
  Point(d, frame, window);
  auto read = [&](auto& part) {
    part.setFrameBuffer(d.buffer);
    if constexpr (requires { part.numXTiles(0); })
      part.readPixelSampleCounts(0, part.numXTiles(0) - 1, 0, part.numYTiles(0) - 1, 0, 0);
    else
      part.readPixelSampleCounts(window.min.y, window.max.y);
    const int width = window.max.x - window.min.x + 1;
    for (int y = window.min.y; y <= window.max.y; ++y)
      for (int x = window.min.x; x <= window.max.x; ++x) {
        const std::uint32_t n = d.counts[static_cast<std::size_t>(y - window.min.y) * width + (x - window.min.x)];
        DeepPixel& p = frame[{x, y}];
        p.z.resize(n);
        p.a.resize(n);
        p.id.resize(n);
      }
    Repoint(d, frame, window);
    if constexpr (requires { part.numXTiles(0); })
      part.readTiles(0, part.numXTiles(0) - 1, 0, part.numYTiles(0) - 1, 0, 0);
    else
      part.readPixels(window.min.y, window.max.y);
  };
  if (tiled) {
    Imf::DeepTiledInputPart part(in, 0);
    read(part);
  } else {
    Imf::DeepScanLineInputPart part(in, 0);
    read(part);
  }
  return frame;
}

TEST(ExrDeep, EverySampleListMovesWithItsPixelAboutTheDisplayWindow) {
  for (const bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "deep tiled" : "deep scan-line");
    Scratch s;
    WriteDeep(s.Path("in.exr"), tiled);
    const Result r = s.Zarn({"run", "in.exr", "out.exr"});
    ASSERT_EQ(r.code, 0) << r.err;
    Imath::Box2i window;
    DeepFrame out = ReadDeepFrame(s.Path("out.exr"), window);
    // Display 0..7 across: x goes to 7 - x, so data 1..5 lands on 2..6.
    EXPECT_EQ(Window(window), "2,1 - 6,3");
    DeepFrame in = DeepSamples();
    for (int y = 1; y <= 3; ++y)
      for (int x = 2; x <= 6; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const DeepPixel& e = in[{7 - x, y}];
        const DeepPixel& o = out[{x, y}];
        EXPECT_EQ(o.z, e.z);
        EXPECT_EQ(o.a, e.a);
        EXPECT_EQ(o.id, e.id);
      }
  }
}

TEST(ExrDeep, OperationsThatPaintAreRefusedByName) {
  Scratch s;
  WriteDeep(s.Path("in.exr"), false);
  const Result r = s.Zarn({"apply", "blur", "radius=1", "in.exr", "out.exr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zarn: deep data: only mirroring is supported\n");
  EXPECT_FALSE(std::filesystem::exists(s.Path("out.exr")));
}

TEST(ExrSubsampled, LuminanceChromaMirrorsInItsOwnSampling) {
  Scratch s;
  const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(7, 3));
  WriteLuminanceChroma(s.Path("in.exr"), display);
  const Result r = s.Zarn({"run", "in.exr", "out.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Read raw, sampling and all, with OpenEXR.
  auto channels = [](const std::string& path, std::map<std::string, std::vector<std::uint16_t>>& planes) {
    Imf::InputFile in(path.c_str());
    const Imath::Box2i w = in.header().dataWindow();
    Imf::FrameBuffer buffer;
    for (auto it = in.header().channels().begin(); it != in.header().channels().end(); ++it) {
      const int sx = it.channel().xSampling, sy = it.channel().ySampling;
      const std::size_t across = static_cast<std::size_t>(w.max.x - w.min.x + 1) / sx;
      std::vector<std::uint16_t>& plane = planes[it.name()];
      plane.assign(across * static_cast<std::size_t>(w.max.y - w.min.y + 1) / sy, 0);
      buffer.insert(it.name(), Imf::Slice::Make(Imf::HALF, plane.data(), w, 2, 2 * across, sx, sy));
    }
    in.setFrameBuffer(buffer);
    in.readPixels(w.min.y, w.max.y);
    return in.header();
  };
  std::map<std::string, std::vector<std::uint16_t>> a, b;
  const Imf::Header inHeader = channels(s.Path("in.exr"), a);
  const Imf::Header outHeader = channels(s.Path("out.exr"), b);
  ASSERT_EQ(b.size(), 3u);  // Y, RY, BY: no RGB made up
  EXPECT_EQ(outHeader.channels().findChannel("RY")->xSampling, 2);
  EXPECT_EQ(Window(outHeader.dataWindow()), "0,0 - 7,3");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b["Y"][y * 8 + x], a["Y"][y * 8 + 7 - x]) << x << "," << y;
  for (const char* chroma : {"RY", "BY"})
    for (int y = 0; y < 2; ++y)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b[chroma][y * 4 + k], a[chroma][y * 4 + 3 - k]) << chroma << " " << k;
}

TEST(ExrSubsampled, AMirrorThatWouldSplitChromaSamplesIsRefused) {
  Scratch s;
  // Display 0..8: pixels 0 and 1 go to 8 and 7, across two chroma samples.
  WriteLuminanceChroma(s.Path("in.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(8, 3)));
  const Result r = s.Zarn({"run", "in.exr", "out.exr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zarn: in.exr: the data window moves to 1,0 - 8,3, where channel 'BY' (sampled 2x2) would "
                       "not keep whole samples; zarn does not resample subsampled channels"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(s.Path("out.exr")));
}

// Every half value, signalling NaN payloads among them, moves bit for bit.
TEST(ExrBits, EveryHalfValueMovesUnchanged) {
  Scratch s;
  WriteEveryHalf(s.Path("in.exr"));
  std::vector<std::uint16_t> bits(65536);
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint16_t>(i);
  const Result r = s.Zarn({"run", "in.exr", "out.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  const ExrFile out = ReadExr(s.Path("out.exr"));
  const std::vector<std::uint8_t>& got = out.levels.at(0).planes.at("Y").bytes;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      std::uint16_t v;
      std::memcpy(&v, &got[(static_cast<std::size_t>(y) * 256 + x) * 2], 2);
      ASSERT_EQ(v, bits[static_cast<std::size_t>(y) * 256 + 255 - x]) << x << "," << y;
    }
}

// Every half value as red, and floats beyond the colour range as blue,
// with no alpha channel: the frame as read shows them all.
TEST(ExrBits, EveryHalfAndFloatValueAsReadIsShown) {
  // Once on the caller's thread, and once over two million pixels, painted
  // and checked in bands.
  for (const int rows : {256, 8192}) {
    SCOPED_TRACE(rows);
    Scratch s;
    const Imath::Box2i w(Imath::V2i(0, 0), Imath::V2i(255, rows - 1));
    const std::size_t n = static_cast<std::size_t>(256) * rows;
    std::vector<std::uint16_t> red(n);
    std::vector<float> blue(n);
    const float odd[] = {-1.0f, 0.0f, 0x1p-17f, 0.5f, 1.0f, 2.0f, INFINITY, -INFINITY, NAN};
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t v = i % 65536;
      red[i] = static_cast<std::uint16_t>(v);
      blue[i] = v < 9 ? odd[v] : static_cast<float>(v) / 65535.0f;
    }
    {
      Imf::Header header(w, w);
      header.channels().insert("R", Imf::Channel(Imf::HALF));
      header.channels().insert("B", Imf::Channel(Imf::FLOAT));
      Imf::OutputFile out(s.Path("in.exr").c_str(), header);
      Imf::FrameBuffer buffer;
      buffer.insert("R", Imf::Slice::Make(Imf::HALF, red.data(), w, 2, 512));
      buffer.insert("B", Imf::Slice::Make(Imf::FLOAT, blue.data(), w, 4, 1024));
      out.setFrameBuffer(buffer);
      out.writePixels(rows);
    }
    zarn::io::Image image;
    std::string error;
    ASSERT_TRUE(zarn::io::Read(s.Path("in.exr"), image, error)) << error;
    // Each sample clamped to 0..1 and scaled to 16 bits, rounded; NaN 0; no
    // alpha channel: opaque.
    auto colour = [](float v) -> std::uint16_t {
      return v != v || v <= 0.0f ? 0 : v >= 1.0f ? 65535 : static_cast<std::uint16_t>(std::lround(v * 65535.0f));
    };
    BMM_Color_64* p = image.storage->Pixels();
    for (std::size_t i = 0; i < n; ++i) {
      const BMM_Color_64 expected{colour(static_cast<float>(Imath::half(Imath::half::FromBits, red[i]))), 0,
                                  colour(blue[i]), 65535};
      ASSERT_EQ(p[i], expected) << i;
    }
    EXPECT_TRUE(zarn::io::ShowsSamples(image, nullptr));
    p[n - 1].r ^= 1;
    EXPECT_FALSE(zarn::io::ShowsSamples(image, nullptr));
  }
}

// ---- apply: every part, --part, and Z as renderers write it -----------------

TEST(ExrApply, EveryPartOrTheOneNamed) {
  Scratch s;
  Oiiotool(s, kNoise + "8x4 3 -d half --attrib oiio:subimagename left " + kNoise +
                  "8x4 3 -d half --attrib oiio:subimagename right --siappend -o in.exr");
  Oiiotool(s, "-a in.exr --flop -o flopped.exr");
  Result r = s.Zarn({"apply", "mirror-horizontal", "in.exr", "both.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectSameFrames(ReadExr(s.Path("flopped.exr")), ReadExr(s.Path("both.exr")));

  r = s.Zarn({"apply", "--part", "right", "mirror-horizontal", "in.exr", "right.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  const ExrFile in = ReadExr(s.Path("in.exr")), flopped = ReadExr(s.Path("flopped.exr"));
  const ExrFile right = ReadExr(s.Path("right.exr"));
  ASSERT_EQ(right.levels.size(), 2u);
  EXPECT_TRUE(right.levels[0].planes.at("R").bytes == in.levels[0].planes.at("R").bytes);
  EXPECT_TRUE(right.levels[1].planes.at("R").bytes == flopped.levels[1].planes.at("R").bytes);

  r = s.Zarn({"apply", "--part", "centre", "blur", "in.exr", "x.exr"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "zarn: in.exr: --part 'centre': no such part; the parts are 'left', 'right'\n"
            "Run 'zarn apply --help' for its options.\n");
}

// Coordinates are the file's: with overscan the bitmap starts left of and
// above the display window, and x=0 y=0 is still the display's corner.
TEST(ExrApply, CoordinatesAreTheFilesPixelCoordinates) {
  Scratch s;
  Oiiotool(s, "--pattern constant:color=0.25,0.25,0.25,1 8x6 4 -d half --origin -2-2 --fullsize 4x2+0+0 -o in.exr");
  const Result r = s.Zarn({"apply", "hrun", "x=0", "y=0", "length=3", "color=#ff0000", "in.exr", "out.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  const ExrFile out = ReadExr(s.Path("out.exr"));
  EXPECT_EQ(Window(out.headers[0].dataWindow()), "-2,-2 - 5,3");
  auto sample = [&](const char* channel, int x, int y) {
    std::uint16_t bits;
    std::memcpy(&bits, &out.levels[0].planes.at(channel).bytes[(static_cast<std::size_t>(y + 2) * 8 + (x + 2)) * 2], 2);
    return static_cast<float>(Imath::half(Imath::half::FromBits, bits));
  };
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(sample("R", x, 0), 1.0f) << x;
    EXPECT_EQ(sample("G", x, 0), 0.0f) << x;
  }
  EXPECT_EQ(sample("R", 3, 0), 0.25f);
  EXPECT_EQ(sample("R", -1, 0), 0.25f);
  EXPECT_EQ(sample("R", 0, -1), 0.25f);
}

TEST(ExrApply, DepthFromARendersZ) {
  Scratch s;
  // Z grows with x from 2 to 9 (distance in front of the camera); the last
  // column is background (infinity).
  Oiiotool(s, "--pattern fill:left=0.5,0.5,0.5,1,2:right=0.5,0.5,0.5,1,9 9x2 5 --chnames R,G,B,A,Z -d half "
              "-d Z=float -o ramp.exr");
  {
    // The background column, written with OpenEXR.
    ExrFile f = ReadExr(s.Path("ramp.exr"));
    std::vector<std::uint8_t>& z = f.levels[0].planes.at("Z").bytes;
    const float inf = INFINITY;
    for (int y = 0; y < 2; ++y) std::memcpy(&z[(static_cast<std::size_t>(y) * 9 + 8) * 4], &inf, 4);
    zarntest::WriteAndReadBack(f, s.Path("in.exr"));
  }
  Result r = s.Zarn({"apply", "depth-grey", "in.exr", "grey.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  const ExrFile grey = ReadExr(s.Path("grey.exr"));
  auto red = [&](int x) {
    std::uint16_t bits;
    std::memcpy(&bits, &grey.levels[0].planes.at("R").bytes[static_cast<std::size_t>(x) * 2], 2);
    return static_cast<float>(Imath::half(Imath::half::FromBits, bits));
  };
  EXPECT_EQ(red(0), 1.0f);  // nearest: white
  EXPECT_EQ(red(7), 0.0f);  // farthest: black
  EXPECT_EQ(red(8), 0.0f);  // background
  EXPECT_GT(red(3), red(4));
  // Z itself is written back as it was read.
  const ExrFile in = ReadExr(s.Path("in.exr"));
  EXPECT_TRUE(grey.levels[0].planes.at("Z").bytes == in.levels[0].planes.at("Z").bytes);
  // --depth camera-z takes Z as it stands: all positive, so no depth is in front.
  r = s.Zarn({"apply", "--depth", "camera-z", "depth-grey", "in.exr", "camera.exr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(ReadExr(s.Path("camera.exr")).levels[0].planes.at("R").bytes == grey.levels[0].planes.at("R").bytes);
}

TEST(ExrMessages, NamesFromTheFileAreEscaped) {
  Scratch s;
  const Imath::Box2i w(Imath::V2i(0, 0), Imath::V2i(3, 1));
  {
    Imf::Header header(w, w);
    header.channels().insert("R\x1b[2J", Imf::Channel(Imf::HALF));
    header.setName("left\x07");
    header.setType(Imf::SCANLINEIMAGE);
    Imf::MultiPartOutputFile out(s.Path("in.exr").c_str(), &header, 1);
    std::vector<std::uint16_t> v(8, 0x3C00);
    Imf::FrameBuffer buffer;
    buffer.insert("R\x1b[2J", Imf::Slice::Make(Imf::HALF, v.data(), w, 2, 8));
    Imf::OutputPart part(out, 0);
    part.setFrameBuffer(buffer);
    part.writePixels(2);
  }
  const Result r = s.Zarn({"apply", "--part", "x", "blur", "in.exr", "out.exr"});
  EXPECT_EQ(r.err,
            "zarn: in.exr: --part 'x': no such part; the parts are 'left\\x07'\n"
            "Run 'zarn apply --help' for its options.\n");
  // A damaged copy: OpenEXR's reason quotes the channel name.
  std::vector<std::uint8_t> bytes;
  {
    std::FILE* f = std::fopen(s.Path("in.exr").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    bytes.resize(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  bytes.resize(bytes.size() - 6);
  {
    std::FILE* f = std::fopen(s.Path("cut.exr").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const Result cut = s.Zarn({"run", "cut.exr", "out.exr"});
  EXPECT_EQ(cut.code, 1);
  EXPECT_EQ(cut.err.find('\x1b'), std::string::npos) << cut.err;
}

}  // namespace
