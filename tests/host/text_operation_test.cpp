// The text operation from UTF-8 to glyphs, in both runners. The code-page
// bytes are worked out by hand (checked against iconv's and Python's
// tables); the face each row must get is named here, the same in both
// builds. Glyph shapes are checked against things the glyph source cannot
// fake: a drawn glyph is never the face's missing-glyph shape, different
// characters never share one bitmap, and a backslash leans the right way.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/ops/registry.h"
#include "host/ops/text_request.h"
#include "platform/gdi.h"
#include "support/bitmaps.h"
#include "support/fonts.h"

namespace {

using zarn::ops::PrepareText;
using zarn::ops::Status;
using zarn::ops::TextRequest;

struct Glyph {
  GLYPHMETRICS metrics{};
  std::vector<unsigned char> bits;  // rows padded to 4 bytes, as the query gives them
  bool operator==(const Glyph& o) const {
    return metrics.gmBlackBoxX == o.metrics.gmBlackBoxX &&
           metrics.gmBlackBoxY == o.metrics.gmBlackBoxY && bits == o.bits;
  }
};

Glyph GlyphOf(HDC dc, UINT code, UINT format) {
  const MAT2 identity = zarntest::IdentityTransform();
  Glyph glyph;
  const DWORD size = platform::GetGlyphOutlineA(dc, code, format, &glyph.metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR || size == 0) return glyph;
  glyph.bits.resize(size);
  platform::GetGlyphOutlineA(dc, code, format, &glyph.metrics, size, glyph.bits.data(), &identity);
  return glyph;
}

bool Ink(const Glyph& g, UINT x, UINT y) {
  const UINT stride = (g.metrics.gmBlackBoxX + 31) / 32 * 4;
  return (g.bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

// Character codes of code-page bytes, a lead byte taking its trail byte.
std::vector<UINT> Codes(const std::string& bytes) {
  std::vector<UINT> codes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    UINT c = static_cast<unsigned char>(bytes[i]);
    if (platform::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < bytes.size())
      c = c * 256 + static_cast<unsigned char>(bytes[++i]);
    codes.push_back(c);
  }
  return codes;
}

struct DrawnRow {
  const char* name;
  std::string text;  // UTF-8
  std::string font;
  int codePage;
  int expectedCodePage;
  std::string expectedBytes;
  BYTE expectedCharset;
  std::string expectedFace;    // as GetTextFaceA names it
  std::string expectedFamily;  // the font file drawn
};
void PrintTo(const DrawnRow& row, std::ostream* os) { *os << row.name; }

class TextDrawn : public testing::TestWithParam<DrawnRow> {
 protected:
  void TearDown() override { platform::SetMultiByteCodePage(0); }
};

TEST_P(TextDrawn, RightBytesRightFaceRealGlyphs) {
  const DrawnRow& row = GetParam();
  TextRequest request;
  std::string error;
  ASSERT_TRUE(PrepareText(row.text, row.font, 28, row.codePage, request, error)) << error;
  EXPECT_EQ(request.codePage, row.expectedCodePage);
  EXPECT_EQ(request.bytes, row.expectedBytes);
  EXPECT_EQ(request.font.lfCharSet, row.expectedCharset);

  HFONT font = platform::CreateFontIndirectA(&request.font);
  HDC dc = platform::GetDC(nullptr);
  HGDIOBJ kept = platform::SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  platform::GetTextFaceA(dc, LF_FACESIZE, face);
  EXPECT_EQ(std::string(face), row.expectedFace);
  EXPECT_EQ(platform::FontFamilyOf(dc), row.expectedFamily);

  ASSERT_TRUE(platform::SetMultiByteCodePage(request.codePage));
  const Glyph missing = GlyphOf(dc, 0, GGO_BITMAP | GGO_GLYPH_INDEX);
  ASSERT_FALSE(missing.bits.empty()) << "the face's missing-glyph shape";
  std::set<UINT> seen;
  std::vector<Glyph> shapes;
  for (UINT code : Codes(request.bytes)) {
    if (code == ' ' || !seen.insert(code).second) continue;
    SCOPED_TRACE("code " + std::to_string(code));
    const Glyph glyph = GlyphOf(dc, code, GGO_BITMAP);
    ASSERT_FALSE(glyph.bits.empty());
    EXPECT_FALSE(glyph == missing) << "the missing-glyph box";
    for (const Glyph& other : shapes) EXPECT_FALSE(glyph == other) << "two characters, one shape";
    shapes.push_back(glyph);
  }
  platform::SelectObject(dc, kept);
  platform::DeleteObject(font);
  platform::ReleaseDC(nullptr, dc);
}

const DrawnRow kDrawn[] = {
    {"LatinAccentsAndEuro", "Caf\xC3\xA9 \xC3\xBC \xE2\x82\xAC end", "", 0, 1252,
     "Caf\xE9 \xFC \x80 end", ANSI_CHARSET, "Liberation Sans", "Liberation Sans"},
    {"Korean", "Hello \xEC\x95\x88\xEB\x85\x95", "", 0, 949, "Hello \xBE\xC8\xB3\xE7",
     HANGEUL_CHARSET, "NanumGothic", "NanumGothic"},
    {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "", 932, 932, "\x93\xFA\x96\x7B\x8C\xEA",
     SHIFTJIS_CHARSET, "IPAGothic", "IPAGothic"},
    {"Backslash", "C:\\path", "", 0, 1252, "C:\\path", ANSI_CHARSET, "Liberation Sans",
     "Liberation Sans"},
    {"ArialIsLiberationSans", "Hello AB", "Arial", 0, 1252, "Hello AB", ANSI_CHARSET, "Arial",
     "Liberation Sans"},
};

INSTANTIATE_TEST_SUITE_P(Text, TextDrawn, testing::ValuesIn(kDrawn),
                         [](const auto& info) { return std::string(info.param.name); });

// A backslash runs from top left to bottom right: the won or yen sign a
// Korean or Japanese face puts at 0x5C does not.
TEST(TextOperation, BackslashLeansLeftToRight) {
  TextRequest request;
  std::string error;
  ASSERT_TRUE(PrepareText("\\", "", 40, 0, request, error)) << error;
  HFONT font = platform::CreateFontIndirectA(&request.font);
  HDC dc = platform::GetDC(nullptr);
  HGDIOBJ kept = platform::SelectObject(dc, font);
  const Glyph glyph = GlyphOf(dc, '\\', GGO_BITMAP);
  platform::SelectObject(dc, kept);
  platform::DeleteObject(font);
  platform::ReleaseDC(nullptr, dc);
  ASSERT_FALSE(glyph.bits.empty());
  const UINT w = glyph.metrics.gmBlackBoxX, h = glyph.metrics.gmBlackBoxY;
  ASSERT_GT(h, w);
  // The middle of a row's ink, in columns: far left at the top, far right at
  // the bottom. A won or yen sign is symmetric about its middle.
  auto middle = [&](UINT y) {
    double sum = 0;
    int count = 0;
    for (UINT x = 0; x < w; ++x)
      if (Ink(glyph, x, y)) sum += x, ++count;
    return count ? sum / count : -1.0;
  };
  EXPECT_GE(middle(0), 0.0);
  EXPECT_LT(middle(0), w / 3.0);
  EXPECT_GT(middle(h - 1), 2 * w / 3.0);
}

Status RunText(const std::vector<std::string>& words, Bitmap& bitmap, std::string& error) {
  const auto* op = zarn::ops::Operations().Find("text");
  zarn::ops::Args args;
  if (!zarn::ops::ParseArgs(*op, words, args, error)) return Status::Failed;
  return zarn::ops::Apply(*op, bitmap, args, zarn::ops::Context{}, error);
}

struct RefusedRow {
  const char* name;
  std::vector<std::string> words;
  std::string message;  // exact, or the start of it when the faces are listed
  std::string listed;   // a face the list must name; empty for an exact message
};
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

class TextRefused : public testing::TestWithParam<RefusedRow> {};

TEST_P(TextRefused, NamesWhatCannotBeDrawnAndDrawsNothing) {
  const RefusedRow& row = GetParam();
  auto bitmap = zarntest::PositionBitmap(40, 20);
  const auto before = zarntest::Pixels(*bitmap);
  std::string error;
  EXPECT_EQ(RunText(row.words, *bitmap, error), Status::Failed);
  if (row.listed.empty()) {
    EXPECT_EQ(error, row.message);
  } else {
    EXPECT_EQ(error.substr(0, row.message.size()), row.message) << error;
    EXPECT_NE(error.find(row.listed), std::string::npos) << error;
  }
  EXPECT_TRUE(zarntest::Pixels(*bitmap) == before);
}

const RefusedRow kRefused[] = {
    {"Emoji", {"text=ok \xF0\x9F\x98\x80"},
     "text: \"ok \xF0\x9F\x98\x80\" has characters no supported code page holds: U+1F600", ""},
    {"WrongCodePage", {"text=Caf\xC3\xA9 \xED\x95\x9C", "codepage=932"},
     "text: \"Caf\xC3\xA9 \xED\x95\x9C\" has characters code page 932 does not hold: U+00E9, U+D55C",
     ""},
    // Every character is in some code page, but none holds them all: once
    // the list of characters was empty.
    {"NoOneCodePageHoldsAll", {"text=Caf\xC3\xA9 \xEC\x95\x88\xEB\x85\x95"},
     "text: \"Caf\xC3\xA9 \xEC\x95\x88\xEB\x85\x95\" needs more than one code page; the toolkit draws text "
     "in one, and the nearest, 949, lacks U+00E9",
     ""},
    {"NotUtf8", {"text=Caf\xE9"}, "text: the text is not UTF-8", ""},
    {"ControlCharactersEscaped", {"text=\x1b[2J\xF0\x9F\x98\x80"},
     "text: \"\\x1B[2J\xF0\x9F\x98\x80\" has characters no supported code page holds: U+1F600", ""},
    {"NoGlyphInTheFace", {"text=\xE2\x88\x91", "codepage=932"},
     "text: face IPAGothic has no glyph for U+2211", ""},
    {"UnknownFace", {"text=Hello", "font=NoSuchFont"},
     "text: font=NoSuchFont: no such face here; faces that can draw this text: Liberation Sans, ",
     "DejaVu Sans"},
    {"FaceWithoutTheScript", {"text=\xED\x95\x9C", "font=Liberation Sans"},
     "text: font=Liberation Sans cannot draw this text (code page 949); faces that can: "
     "NanumGothic, ",
     "NanumMyeongjo"},
};

INSTANTIATE_TEST_SUITE_P(Text, TextRefused, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The gallery's text tile, on black: each line's ink falls into glyph-wide
// column runs, and runs of different letters differ; missing-glyph boxes
// would all be one shape.
TEST(TextOperation, GalleryTileHasLetterShapes) {
  constexpr int kW = 240, kH = 110;
  auto bitmap = zarntest::PositionBitmap(kW, kH);
  const auto* op = zarn::ops::Operations().Find("text");
  std::vector<std::string> words = op->galleryArgs;
  std::string error;
  // Ink is told from the fixture by its colour.
  for (std::string& w : words)
    if (w.rfind("color=", 0) == 0) w = "color=0,0,0,1";
  ASSERT_EQ(RunText(words, *bitmap, error), Status::Done) << error;
  const auto pixels = zarntest::Pixels(*bitmap);
  auto inked = [&](int x, int y) {
    const BMM_Color_64& p = pixels[static_cast<std::size_t>(y) * kW + x];
    return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 1;
  };
  // Lines: bands of rows with ink, split at the first blank row after ink.
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < kH; ++y) {
    bool any = false;
    for (int x = 0; x < kW && !any; ++x) any = inked(x, y);
    if (any && (bands.empty() || bands.back().second != y)) bands.push_back({y, y + 1});
    else if (any) bands.back().second = y + 1;
  }
  ASSERT_GE(bands.size(), 2u);
  auto shapesIn = [&](int top, int bottom) {
    std::set<std::vector<bool>> shapes;
    int x = 0;
    while (x < kW) {
      auto column = [&](int cx) {
        for (int y = top; y < bottom; ++y)
          if (inked(cx, y)) return true;
        return false;
      };
      if (!column(x)) {
        ++x;
        continue;
      }
      std::vector<bool> shape;
      for (; x < kW && column(x); ++x)
        for (int y = top; y < bottom; ++y) shape.push_back(inked(x, y));
      shapes.insert(shape);
    }
    return shapes.size();
  };
  // "Zarn text 28": Z a r n t e x 2 8 are nine shapes.
  EXPECT_GE(shapesIn(bands[0].first, bands[0].second), 9u);
  // The Korean line, all bands below the first: five syllables.
  EXPECT_GE(shapesIn(bands[1].first, kH), 5u);
}

}  // namespace
