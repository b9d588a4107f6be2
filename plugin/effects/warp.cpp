#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "canvas/arith.h"
#include "canvas/canvas.h"
#include "kernels/kernels.h"
#include "platform/memory.h"

namespace {

enum class Transform { Scale, Rotate, TiltVertical, TiltHorizontal };

// The fixed point of a transform for an anchor code; false for a code the
// transform has no row for.
bool AnchorPoint(Transform op, int anchor, float w, float h, Point2& a) {
  const float hw = w / 2.0f;
  const float hh = h / 2.0f;
  switch (anchor) {
    case 0:
      a = Point2(hw, hh);
      return true;
    case 1:
      if (op == Transform::TiltVertical) a = Point2(hw, 0.0f);
      else if (op == Transform::TiltHorizontal) a = Point2(w, hh);
      else a = Point2(w, 0.0f);
      return true;
    case -1:
      if (op == Transform::TiltVertical) a = Point2(hw, h);
      else if (op == Transform::TiltHorizontal) a = Point2(0.0f, hh);
      else a = Point2(0.0f, h);
      return true;
    case 2:
      if (op != Transform::Scale) return false;
      a = Point2(0.0f, 0.0f);
      return true;
    default:
      return false;
  }
}

}  // namespace

void Canvas::PutPixel(int x, int y, BMM_Color_64 colour) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  pixels[static_cast<std::size_t>(y) * width + x] = colour;
}

void Canvas::BlendPixel(int x, int y, BMM_Color_64 colour, float weight) {
  BMM_Color_64 c = colour;
  c.r = static_cast<std::uint16_t>(zarn::TruncToInt32(static_cast<float>(colour.r) * weight));
  c.g = static_cast<std::uint16_t>(zarn::TruncToInt32(static_cast<float>(colour.g) * weight));
  c.b = static_cast<std::uint16_t>(zarn::TruncToInt32(static_cast<float>(colour.b) * weight));
  BMM_Color_64 o;
  if (ReadPixel(static_cast<float>(x), static_cast<float>(y), o)) {
    c.r = static_cast<std::uint16_t>((o.r + c.r) / 2);
    c.g = static_cast<std::uint16_t>((o.g + c.g) / 2);
    c.b = static_cast<std::uint16_t>((o.b + c.b) / 2);
    c.a = 65535;
  }
  PutPixel(x, y, c);
}

void Canvas::Splat(float x, float y, BMM_Color_64 colour) {
  if (!pixels) return;
  // The map that sends source pixel (0, 0) to (x, y) gives its origin.
  zarn::WarpMap to{};
  to.x0 = x;
  to.y0 = y;
  to.width = width;
  to.height = height;
  int cx = -1, cy = -1;
  zarn::kPlainKernels.warpOrigins(to, 0, 0, 1, &cx, &cy);
  zarn::kPlainKernels.splats(reinterpret_cast<std::uint16_t*>(pixels), width, height, &cx, &cy,
                             reinterpret_cast<const std::uint16_t*>(&colour), 1, false);
}

void Canvas::Warp(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!pixels) return;
  // One host fetch per row into a row buffer; the per-pixel reads the warp
  // is defined by take the same values from it. Without memory for the
  // buffer the rows come in pieces through one on the stack, with the same
  // pixels, so the warp is never refused.
  BMM_Color_64* row = nullptr;
  if (width >= 1 && height >= 1)
    row = static_cast<BMM_Color_64*>(
        platform::Allocate(static_cast<std::size_t>(width) * sizeof(BMM_Color_64)));
  Clear();
  if (width < 1 || height < 1) return;
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  const float area = static_cast<float>(static_cast<std::int64_t>(width) * height);
  zarn::WarpMap map;
  map.ax = (x2 - x0) / H;
  map.ay = (y2 - y0) / H;
  map.bx = (x3 - x0) / W;
  map.by = (y3 - y0) / W;
  map.cx = (((x1 + x0) - x2) - x3) / area;
  map.cy = (((y1 + y0) - y2) - y3) / area;
  map.x0 = x0;
  map.y0 = y0;
  map.width = width;
  map.height = height;
  const zarn::Kernels& kernels = zarn::SimdKernels();

  // Columns [first, first + count) of source row yi, fetched into `into`
  // and splatted a chunk at a time from origins kept on the stack, so that
  // a row needs no buffer for its origins.
  constexpr int kChunk = 256;
  int origins[2 * kChunk];
  const auto warpPiece = [&](int yi, int first, int count, BMM_Color_64* into) {
    const bool fetched = bitmap->FetchRow(first, yi, count, into);
    // A row the host cannot give is transparent black.
    if (!fetched) std::memset(into, 0, static_cast<std::size_t>(count) * sizeof(BMM_Color_64));
    for (int done = 0; done < count; done += kChunk) {
      const int n = std::min(kChunk, count - done);
      kernels.warpOrigins(map, yi, first + done, n, origins, origins + n);
      // A fetched colour is splatted as opaque.
      kernels.splats(reinterpret_cast<std::uint16_t*>(pixels), width, height, origins, origins + n,
                     reinterpret_cast<const std::uint16_t*>(into + done), n, fetched);
    }
  };
  BMM_Color_64 piece[kChunk];
  for (int yi = 0; yi < height; ++yi) {
    if (row) {
      warpPiece(yi, 0, width, row);
      continue;
    }
    for (int first = 0; first < width; first += kChunk)
      warpPiece(yi, first, std::min(kChunk, width - first), piece);
  }
  std::free(row);
}

namespace {
// Warps the picture with its corners, in the order Warp takes them, sent to
// move(d, a): d is the corner less the anchor a.
template <typename Move>
void WarpCorners(Canvas& canvas, Transform op, int anchor, Move move) {
  const float W = static_cast<float>(canvas.width);
  const float H = static_cast<float>(canvas.height);
  Point2 a(0.0f, 0.0f);
  if (!AnchorPoint(op, anchor, W, H, a)) return;
  const Point2 q[4] = {{0.0f, 0.0f}, {W, H}, {0.0f, H}, {W, 0.0f}};
  Point2 p[4];
  for (int i = 0; i < 4; ++i) p[i] = move(q[i].x - a.x, q[i].y - a.y, a);
  canvas.Warp(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
}

void Scale(Canvas& canvas, int anchor, float sx, float sy) {
  WarpCorners(canvas, Transform::Scale, anchor,
                     [&](float dx, float dy, Point2 a) { return Point2(dx * sx + a.x, dy * sy + a.y); });
}
}  // namespace

void Canvas::ScaleImage(int anchor, float sx, float sy) { Scale(*this, anchor, sx, sy); }

void Canvas::RotateImage(int anchor, float degrees) {
  const float t = zarn::DegToRad(-degrees);
  const double c = std::cos(static_cast<double>(t));
  const double s = std::sin(static_cast<double>(t));
  WarpCorners(*this, Transform::Rotate, anchor, [&](float dx, float dy, Point2 a) {
    // The turn is one double expression, rounded once before the anchor
    // goes back on.
    return Point2(static_cast<float>(c * dx - s * dy) + a.x, static_cast<float>(s * dx + c * dy) + a.y);
  });
}

void Canvas::TiltVertical(int anchor, float degrees, float k) {
  const float H = static_cast<float>(height);
  if (anchor == 0) k = k / 2.0f;
  const float t = zarn::DegToRad(degrees);
  const float s = static_cast<float>(std::sin(static_cast<double>(t)));
  const float c = static_cast<float>(std::cos(static_cast<double>(t)));
  WarpCorners(*this, Transform::TiltVertical, anchor, [&](float dx, float dy, Point2 a) {
    return Point2(dx - ((s * dy * 2.0f) / H) * dx * k + a.x, c * dy + a.y);
  });
}

void Canvas::TiltHorizontal(int anchor, float degrees, float k) {
  const float W = static_cast<float>(width);
  if (anchor == 0) k = k / 2.0f;
  const float t = zarn::DegToRad(degrees);
  const float s = static_cast<float>(std::sin(static_cast<double>(t)));
  const float c = static_cast<float>(std::cos(static_cast<double>(t)));
  WarpCorners(*this, Transform::TiltHorizontal, anchor, [&](float dx, float dy, Point2 a) {
    return Point2(c * dx + a.x, dy - ((s * dx * 2.0f) / W) * dy * k + a.y);
  });
}

int Canvas::TileImage(int mode, float fx, float fy) {
  // NaN fails these tests too.
  if (!(fx >= 1.0f) || !(fy >= 1.0f)) return 0;
  if (fx == 1.0f && fy == 1.0f) return 0;
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  const int tw = zarn::TruncToInt32(W / fx);
  const int th = zarn::TruncToInt32(H / fy);
  // The tile's memory comes first: short of it the picture is left as it
  // was rather than shrunk and not tiled.
  BMM_Color_64* tile = nullptr;
  if (tw >= 1 && th >= 1) {
    tile = static_cast<BMM_Color_64*>(platform::AllocateZeroed(
        static_cast<std::size_t>(tw) * static_cast<std::size_t>(th), sizeof(BMM_Color_64)));
    if (!tile) return 0;
  }
  Scale(*this, 2, 1.0f / fx, 1.0f / fy);
  // An empty tile pastes nothing; stopping here also bounds the tile counts
  // below by the canvas size (fx <= W, fy <= H).
  if (!tile) return 1;
  CopyBlock(0, 0, tw, th, tile);
  const double nx = std::ceil(static_cast<double>(fx));
  const double ny = std::ceil(static_cast<double>(fy));
  switch (mode) {
    case 0:
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) PasteBlock(i * tw, j * th, tw, th, tile);
      break;
    case 1:
      for (int i = 1; i < nx + 1; ++i)
        for (int j = 1; j < ny + 1; ++j) PasteBlock(width - i * tw, height - j * th, tw, th, tile);
      break;
    case 2:
      for (int i = 0; i < nx; ++i)
        for (int j = 1; j < ny + 1; ++j) PasteBlock(i * tw, height - j * th, tw, th, tile);
      break;
    case 3:
      for (int i = 1; i < nx + 1; ++i)
        for (int j = 0; j < ny; ++j) PasteBlock(width - i * tw, j * th, tw, th, tile);
      break;
    default:
      break;
  }
  std::free(tile);
  return 1;
}
