// The runner's image I/O as a unit: exact round trips and sound edges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "host/io/image_io.h"
#include "png_suite.h"
#include "runner.h"

using namespace zarn::io;
using namespace zarntest;

namespace {

TEST(ImageIo, ToU16Edges) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float in;
    std::uint16_t out;
  };
  // Each row pairs an input with the 16-bit code ToU16 must give: inputs clamp to [0, 1], so -1
  // and negative infinity give 0 and 2 and infinity give 65535, and NaN also gives 0. The value
  // 0.5 gives 32768, so 0.5 × 65535 = 32767.5 rounds up. 1/65535 gives 1, so the scale is exactly
  // one code per step.
  for (Row row : {Row{0.0f, 0}, Row{1.0f, 65535}, Row{0.5f, 32768}, Row{-1.0f, 0}, Row{2.0f, 65535},
                  Row{inf, 65535}, Row{-inf, 0}, Row{std::nanf(""), 0}, Row{1.0f / 65535.0f, 1}}) {
    // The trace names the input so a failing row shows which value broke.
    SCOPED_TRACE(row.in);
    EXPECT_EQ(ToU16(row.in), row.out);
  }
}

TEST(ImageIo, EightBitWidensAndNarrowsExactly) {
  Image image;
  std::string error;
  // One row of 256 pixels holds one pixel per 8-bit level.
  ASSERT_TRUE(Allocate(image, 256, 1, 0, error));
  image.type = FileType::Png;
  image.pngChannels = 1;
  image.pngDepth = 8;
  // Each level v is stored as v × 257, the exact 16-bit widening of an 8-bit value (255 × 257 =
  // 65535). The same value goes into all three colour channels with opaque alpha, which is what a
  // one-channel 8-bit file can hold.
  for (int v = 0; v < 256; ++v)
    image.storage->Pixels()[v] = {static_cast<std::uint16_t>(v * 257), static_cast<std::uint16_t>(v * 257),
                                  static_cast<std::uint16_t>(v * 257), 65535};
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(Encode(image, FileType::Png, bytes, error)) << error;
  Image back;
  ASSERT_TRUE(Decode(bytes, back, error)) << error;
  // Equal pixels mean narrowing to 8 bits and widening back lost nothing. The decoder must also
  // report the one-channel 8-bit layout the image asked for.
  EXPECT_EQ(PixelsOf(back), PixelsOf(image));
  EXPECT_EQ(back.pngChannels, 1);
  EXPECT_EQ(back.pngDepth, 8);
}

TEST(ImageIo, NotAnImage) {
  Image image;
  std::string error;
  // Three bytes are too few for either format to be recognised, so the generic message is
  // expected.
  EXPECT_FALSE(Decode({0x89, 'P', 'N'}, image, error));
  EXPECT_EQ(error, "not a PNG or OpenEXR image");
  // These bytes are taken as OpenEXR but hold no usable header. rfind at position 0 checks that
  // the message starts with the OpenEXR corruption prefix.
  EXPECT_FALSE(Decode({0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0}, image, error));
  EXPECT_EQ(error.rfind("corrupt OpenEXR (", 0), 0u) << error;
  // After the failed decodes the image still has no pixel storage.
  EXPECT_EQ(image.storage, nullptr);
}

TEST(ImageIo, EveryTruncationIsRefused) {
  // The same 6x5 image is encoded as EXR and as PNG. Every prefix of each file, in steps of 3
  // bytes from the empty one, must be refused.
  Image image = PositionImage(6, 5);
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(Encode(image, FileType::Exr, bytes, error)) << error;
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(Encode(image, FileType::Png, png, error)) << error;
  for (const auto* file : {&bytes, &png}) {
    for (std::size_t n = 0; n < file->size(); n += 3) {
      Image back;
      // n stays below the full size, so every cut is at least one byte short.
      std::vector<std::uint8_t> cut(file->begin(), file->begin() + n);
      EXPECT_FALSE(Decode(cut, back, error)) << "kept " << n << " of " << file->size();
    }
  }
}

}  // namespace

namespace {

TEST(ImageIo, ExrWindowsAndAspectSurvive) {
  Image image = PositionImage(4, 3);
  image.type = FileType::Exr;
  // The data window spans x 10..13 and y -20..-18, 4 by 3 like the source image. The display
  // window spans x 0..99 and y -30..49, 100 by 80.
  image.dataWindow[0] = 10;
  image.dataWindow[1] = -20;
  image.dataWindow[2] = 13;
  image.dataWindow[3] = -18;
  image.displayWindow[0] = 0;
  image.displayWindow[1] = -30;
  image.displayWindow[2] = 99;
  image.displayWindow[3] = 49;
  image.pixelAspect = 2.0f;
  // The origin is set to the data window's top-left corner.
  image.origin[0] = 10;
  image.origin[1] = -20;
  // Four float channels named R, G, B and A describe the EXR layout.
  for (const char* name : {"R", "G", "B", "A"}) {
    ExrChannel c;
    c.name = name;
    c.pixelType = 2;  // float
    image.exr.push_back(c);
  }
  std::string repainted;
  // Repaint must succeed before any encode; on failure the string it filled is printed.
  ASSERT_TRUE(Repaint(image, repainted)) << repainted;
  // Uncompressed, RLE, one-line zip and 16-line zip chunks.
  for (int compression : {0, 1, 2, 3}) {
    SCOPED_TRACE(compression);
    // The decoder must report the same compression mode the file was written with.
    image.exrCompression = compression;
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Encode(image, FileType::Exr, bytes, error)) << error;
    Image back;
    ASSERT_TRUE(Decode(bytes, back, error)) << error;
    EXPECT_EQ(back.exrCompression, compression);
    // Read back as the frame is shown: the whole display window, with the
    // data window's pixels in their place and nothing around them.
    EXPECT_EQ(back.width, 100);
    EXPECT_EQ(back.height, 80);
    // After decoding, the origin is the display window's corner (0, -30), not the data window's.
    EXPECT_EQ(std::vector<int>(back.origin, back.origin + 2), (std::vector<int>{0, -30}));
    EXPECT_EQ(std::vector<int>(back.dataWindow, back.dataWindow + 4), (std::vector<int>{10, -20, 13, -18}));
    EXPECT_EQ(std::vector<int>(back.displayWindow, back.displayWindow + 4), (std::vector<int>{0, -30, 99, 49}));
    EXPECT_EQ(back.pixelAspect, 2.0f);
    const std::vector<BMM_Color_64> in = PixelsOf(image), out = PixelsOf(back);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        // The data window sits 10 columns and 10 rows inside the display window: x 10 - 0 and y
        // -20 - -30. For example, display pixel (11, 10) is source pixel (1, 0), at index 1.
        const bool data = x >= 10 && x <= 13 && y >= 10 && y <= 12;
        // Pixels outside the data window must be zero in every channel, alpha included.
        const BMM_Color_64 expected = data ? in[static_cast<std::size_t>(y - 10) * 4 + (x - 10)] : BMM_Color_64{0, 0, 0, 0};
        ASSERT_EQ(out[static_cast<std::size_t>(y) * 100 + x], expected) << x << "," << y;
      }
  }
}

}  // namespace

// ---- libpng's own test images -------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The layout a file's pixels are written back in, from its IHDR and whether
// it has a tRNS chunk: colour or palette gives RGB, alpha or tRNS adds A,
// 16-bit stays 16-bit and everything else becomes 8-bit.
std::pair<int, int> LayoutOfFile(const std::vector<std::uint8_t>& png) {
  // Bytes 24 and 25 are IHDR's bit depth and colour type. They follow the 8-byte signature and
  // IHDR's length, type, width and height. They are read with no size check, so the file must hold
  // at least that much.
  const int depth = png[24];
  const int colorType = png[25];
  bool transparency = false;
  // Each chunk takes 4 bytes of length, 4 of type, its data and 4 of CRC, hence the step of 12 +
  // length.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length =
        static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "tRNS")
      transparency = true;
    at += 12 + length;
  }
  // Colour-type bit 2 gives three channels, and bit 4 or a tRNS chunk adds one. Palette type 3 has
  // bit 2 set, so it counts as RGB. For example, palette with tRNS gives {4, 8}, and 4-bit grey
  // gives {1, 8}.
  const int channels = ((colorType & 2) ? 3 : 1) + ((colorType & 4) || transparency ? 1 : 0);
  return {channels, depth == 16 ? 16 : 8};
}

TEST(PngSuite, EveryValidFileIsReadAndWrittenBackWithItsChunks) {
  // Set-up always unpacks the suite: its absence is a failure, never a skip.
  ASSERT_FALSE(LibpngContrib().empty()) << "libpng's source is not unpacked in build/mingw-src/png (run scripts/setup)";
  int files = 0;
  for (const fs::path& folder : ValidPngFolders()) {
    for (const fs::path& file : PngFilesIn(folder)) {
      SCOPED_TRACE(file.string());
      ++files;
      const std::vector<std::uint8_t> bytes = Bytes(file.string());
      Image image;
      std::string error;
      ASSERT_TRUE(Decode(bytes, image, error)) << error;
      // The layout the decoder picks must match what the header and tRNS imply.
      EXPECT_EQ(std::make_pair(image.pngChannels, image.pngDepth), LayoutOfFile(bytes));
      std::vector<std::uint8_t> written;
      ASSERT_TRUE(Encode(image, FileType::Png, written, error)) << error;
      // Only the chunk types DescriptiveChunks keeps are compared, in order and byte for byte.
      EXPECT_EQ(DescriptiveChunks(written), DescriptiveChunks(bytes));
      Image back;
      ASSERT_TRUE(Decode(written, back, error)) << error;
      EXPECT_EQ(std::make_pair(back.pngChannels, back.pngDepth), std::make_pair(image.pngChannels, image.pngDepth));
      EXPECT_EQ(PixelsOf(back), PixelsOf(image));
    }
  }
  // The three folders together must hold exactly 164 files, so a missing or extra file fails.
  EXPECT_EQ(files, 164);
}

// What the reader says of each damaged file of contrib/testpngs/crashers.
struct Rejected {
  const char* name;
  const char* error;  // empty: libpng reads the file
};

TEST(PngSuite, DamagedFilesGiveLibpngsReason) {
  // Set-up always unpacks the suite: its absence is a failure, never a skip.
  ASSERT_FALSE(LibpngContrib().empty()) << "libpng's source is not unpacked in build/mingw-src/png (run scripts/setup)";
  const Rejected table[] = {
      {"bad_iCCP.png", "corrupt PNG (IHDR: CRC error)"},
      {"badadler.png", "corrupt PNG (IDAT: incorrect data check)"},
      {"badcrc.png", "corrupt PNG (IDAT: CRC error)"},
      {"empty_ancillary_chunks.png", ""},
      {"huge_IDAT.png", "truncated PNG"},
      {"huge_bKGD_chunk.png", "truncated PNG"},
      {"huge_cHRM_chunk.png", "truncated PNG"},
      {"huge_eXIf_chunk.png", "truncated PNG"},
      {"huge_gAMA_chunk.png", "truncated PNG"},
      {"huge_hIST_chunk.png", "truncated PNG"},
      {"huge_iCCP_chunk.png", "truncated PNG"},
      {"huge_iTXt_chunk.png", "truncated PNG"},
      {"huge_juNK_unsafe_to_copy.png", "truncated PNG"},
      {"huge_juNk_safe_to_copy.png", "truncated PNG"},
      {"huge_pCAL_chunk.png", "truncated PNG"},
      {"huge_pHYs_chunk.png", "truncated PNG"},
      {"huge_sCAL_chunk.png", "truncated PNG"},
      {"huge_sPLT_chunk.png", "truncated PNG"},
      {"huge_sRGB_chunk.png", "truncated PNG"},
      {"huge_sTER_chunk.png", "truncated PNG"},
      {"huge_tEXt_chunk.png", "truncated PNG"},
      {"huge_tIME_chunk.png", "truncated PNG"},
      {"huge_zTXt_chunk.png", "truncated PNG"},
  };
  const fs::path folder = LibpngContrib() / "testpngs" / "crashers";
  // The table must name as many files as the folder holds.
  ASSERT_EQ(PngFilesIn(folder).size(), std::size(table));
  for (const Rejected& row : table) {
    SCOPED_TRACE(row.name);
    Image image;
    std::string error;
    // Read must succeed exactly when the row's error is empty, and the error text must then stay
    // empty.
    EXPECT_EQ(Read((folder / row.name).string(), image, error), row.error[0] == '\0');
    EXPECT_EQ(error, row.error);
  }
}

}  // namespace
