// GLOW.FLT: a second image filter on the Zarn toolkit, and the template to
// copy for your own. It puts a star of fading rays on every bright pixel of
// each frame (the toolkit's sparkle), with its radius, ray count and
// brightness threshold kept in a 12-byte configuration block.
//
// A filter module is four exported functions (below, at the end), a class
// descriptor through which the host creates filter objects, and the filter
// class itself. Nothing may throw across the boundary: the host is C code.
#include <cstdint>
#include <cstring>
#include <new>

#include "canvas/canvas.h"
#include "hostsdk/classdesc.h"
#include "hostsdk/filter.h"
#include "platform/win.h"

namespace {

// Your filter's identity: make up a class id of your own (two random
// 32-bit numbers); the host tells filters apart by it. 0xE00 is the family
// of image filters.
constexpr ClassId kGlowClassId = {0x6C0E2A71u, 0x1F5B93D4u};
constexpr std::uint32_t kImageFilterFamily = 0xE00;
constexpr std::uint32_t kInterfaceVersion = 110;  // what the host checks

// The configuration the host stores with the queue: plain data, fixed size,
// little-endian 32-bit fields.
struct GlowConfig {
  std::int32_t radius = 8;      // ray length in pixels
  std::int32_t rays = 4;        // rays per star
  std::int32_t threshold = 230; // brightness (0-255) a pixel needs to glow
};
static_assert(sizeof(GlowConfig) == 12);

class GlowFilter final : public ImageFilter {
 public:
  const char* FilterName() noexcept override { return "Glow"; }
  const char* AuthorText() noexcept override { return "the Zarn developers"; }
  const char* CopyrightText() noexcept override { return "Copyright (c) 2026 the Zarn developers"; }
  std::uint32_t FilterIdent() noexcept override { return kGlowClassId.a; }
  std::uint32_t FilterFlags() noexcept override { return 0; }
  INT_PTR ShowAbout(HWND) noexcept override { return 0; }

  std::uint32_t EvaluateConfigure() noexcept override { return sizeof(GlowConfig); }
  int SaveConfigure(void* block) noexcept override {
    if (!block) return 0;
    std::memcpy(block, &config_, sizeof(config_));
    return 1;
  }
  // Refuse what you cannot render, so a damaged queue file is caught here.
  int LoadConfigure(void* block) noexcept override {
    if (!block) return 0;
    GlowConfig c;
    std::memcpy(&c, block, sizeof(c));
    if (c.radius < 1 || c.radius > Canvas::kMaxStarRadius || c.rays < 1 || c.rays > Canvas::kMaxStarRays ||
        c.threshold < 0 || c.threshold > 255)
      return 0;
    config_ = c;
    return 1;
  }

  // Called once per frame with the frame in Source(). The canvas reads the
  // frame in, the effect works on it, Store() writes it back. Answer 1 when
  // the frame is done, 0 when it is not (the host then drops the frame).
  int Render(HWND window) noexcept override {
    try {
      Bitmap* frame = Source();
      if (!frame) return 0;
      SourceCanvas canvas(window, FilterInfo(), frame);
      if (!canvas.HasPixels()) return 0;  // out of memory: the frame is untouched
      canvas.Sparkle(-1, 0, BMM_Color_64{65535, 65535, 65535, 65535}, config_.radius, config_.threshold,
                     config_.rays, 45.0f);
      if (canvas.aborted) return 0;  // the user stopped the queue
      canvas.Store();
      return 1;
    } catch (...) {
      return 0;
    }
  }

 private:
  GlowConfig config_;
};

class GlowClassDesc final : public ClassDescriptor {
 public:
  int Available() noexcept override { return 1; }
  // The host deletes what this makes through the filter's virtual destructor.
  void* Create(int) noexcept override { return static_cast<ImageFilter*>(new (std::nothrow) GlowFilter()); }
  const char* ClassName() noexcept override { return "Glow"; }
  std::uint32_t FamilyCode() noexcept override { return kImageFilterFamily; }
  ClassId ClassID() noexcept override { return kGlowClassId; }
  const char* Category() noexcept override { return "Image Filter"; }
};

GlowClassDesc glowClassDesc;

}  // namespace

// The four exports the host looks up by name.
extern "C" {
PLATFORM_EXPORT const char* LibDescription() noexcept { return "Glow: stars on bright pixels (a Zarn SDK example)"; }
PLATFORM_EXPORT int LibNumberClasses() noexcept { return 1; }
PLATFORM_EXPORT ClassDescriptor* LibClassDesc(int index) noexcept { return index == 0 ? &glowClassDesc : nullptr; }
PLATFORM_EXPORT std::uint32_t LibVersion() noexcept { return kInterfaceVersion; }
}
