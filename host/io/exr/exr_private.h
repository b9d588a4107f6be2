// What the OpenEXR codec's units share: the headers kept with an image, a
// deep part's samples, the streams OpenEXR reads and writes through,
// and the checks made before OpenEXR sees a file.
#pragma once
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfMultiPartInputFile.h>
#include <ImfMultiPartOutputFile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/io/image_io.h"

namespace zarn::io {

// The headers of every part of a file, exactly as read.
struct ExrHeaders {
  std::vector<Imf::Header> parts;
  // OpenEXR gives a one-part file's header a "type" it may not have had;
  // such a file is written back without it.
  bool inventedType = false;
};

// A deep part's samples over its data window (image.dataWindow): each
// pixel's count, where its samples begin, and per channel the samples of
// every pixel one after another, as stored (2 bytes a half, 4 else).
struct ExrDeep {
  struct Channel {
    std::string name;
    int pixelType = kPixelHalf;
    std::vector<std::uint8_t> samples;
  };
  std::vector<std::uint32_t> counts;
  std::vector<std::uint64_t> starts;  // counts' running sum, one more than pixels
  std::vector<Channel> channels;

  static int SampleBytes(int pixelType) { return pixelType == kPixelHalf ? 2 : 4; }
  // Fills starts from counts (throws std::bad_alloc when short of memory).
  void Index();
};

namespace exr {

constexpr int kMaxSide = 65535;

// OpenEXR names the stream in its messages ('Cannot read image file
// "<name>". reason'); the runner names the file itself, so Reason() keeps
// only what follows.
std::string Reason(const char* what);

// OpenEXR reads from the bytes already in memory.
class MemoryIn final : public Imf::IStream {
 public:
  // Mapped, OpenEXR takes chunks in place instead of copying them.
  explicit MemoryIn(const std::vector<std::uint8_t>& bytes, bool mapped = true);
  bool isMemoryMapped() const override { return mapped_; }
  char* readMemoryMapped(int n) override;
  bool read(char c[], int n) override;
  std::uint64_t tellg() override { return at_; }
  void seekg(std::uint64_t at) override { at_ = at; }

 private:
  void Need(int n) const;
  const char* data_;
  std::uint64_t size_;
  bool mapped_;
  std::uint64_t at_ = 0;
};

// And writes into a byte vector; the offset tables are written last, after
// a seek back, so writes may land anywhere.
class MemoryOut final : public Imf::OStream {
 public:
  explicit MemoryOut(std::vector<std::uint8_t>& bytes);
  void write(const char c[], int n) override;
  std::uint64_t tellp() override { return at_; }
  void seekp(std::uint64_t at) override { at_ = at; }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t at_ = 0;
};

// And writes into an open file as the chunks are made. A refused write
// throws and is kept: OpenEXR's writers swallow what their destructors
// throw, and the offset tables are written there.
class FileOut final : public Imf::OStream {
 public:
  explicit FileOut(std::FILE* file);
  void write(const char c[], int n) override;
  std::uint64_t tellp() override;
  void seekp(std::uint64_t at) override;
  // Why the first refused write failed ("No space left on device"), or "".
  const std::string& Failure() const { return failure_; }

 private:
  [[noreturn]] void Fail(const char* why);
  std::FILE* file_;
  std::string failure_;
};

// Chunks are compressed and decompressed on every core, by OpenEXR's own pool.
void StartThreads();

bool IsTiled(const Imf::Header& header);
bool IsDeep(const Imf::Header& header);

// OpenEXR copies an uncompressed chunk's pixels by what the header says
// they take, whatever size the chunk gives: each is measured first.
bool CheckUncompressedChunks(const std::vector<std::uint8_t>& bytes, Imf::MultiPartInputFile& file, int part,
                             std::string& error);

// Refuses, before OpenEXR reads the file, a header whose attributes claim
// more bytes than follow them, tiles far larger than the picture, or more
// pixels than limits allow. The pixels claimed, every part and level
// together, go to `claimed` when it is given (0 when no size was read).
bool CheckHeaders(const std::vector<std::uint8_t>& bytes, const ReadLimits& limits, std::string& error,
                  std::uint64_t* claimed = nullptr);
// True when the file at path was written to its end (see exr_complete.cpp);
// false with why ("empty", "... cut short").
bool FileComplete(const std::string& path, std::string& why);

// Walks a one-part file's header for an attribute of that name.
bool HasAttribute(const std::vector<std::uint8_t>& bytes, const std::string& wanted);

// The rectangle a part's level 0 is held in: the display window and the
// data window with its mirror image about the display window's centre, so
// that mirroring it mirrors the frame as shown.
Imath::Box2i FrameWindow(const Imath::Box2i& data, const Imath::Box2i& display);

// A part's deep samples over its data window, read and written through
// OpenEXR's deep interface.
bool ReadDeep(Imf::MultiPartInputFile& file, int part, ExrDeep& deep, std::string& error);
void WriteDeep(Imf::MultiPartOutputFile& file, int part, const Imf::Header& header, const ExrDeep& deep);
// Deep samples after a move: pixel i of the new data window takes the
// samples of pixel sourceOf[i] of the old one, or none where it is -1.
bool MoveDeep(ExrDeep& deep, const std::vector<std::int64_t>& sourceOf, std::string& error);

}  // namespace exr
}  // namespace zarn::io
