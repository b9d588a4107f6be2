/*
 * Draws regular polygons, full polygon webs, roses and superellipses as pen paths: each figure
 * works its points out from angles one at a time and sends them through MovePen, then DrawLineTo
 * (or DrawLine for the web's diagonals). PolygonVertex is the one source of polygon vertices, so
 * MakePolygonPoints, DrawRegularPolygon and DrawPolygonWeb agree point for point. The two curves
 * take their resolution from the canvas's arcSegments and refuse counts past fixed caps.
 */
#include <cmath>
#include <cstdint>
#include <new>

#include "canvas/arith.h"
#include "canvas/canvas.h"

namespace {

constexpr float kTwoPi = 6.28318548f;
constexpr float kHalfPi = 1.57079637f;
// Both MakePolygonPoints and DrawRegularPolygon refuse any side count above this.
constexpr int kMaxPolygonSides = 1 << 24;
// n (n - 3) lines: about 2^24 for 4096 sides.
constexpr int kMaxWebSides = 4096;
// Cap on DrawRose's segment count, tested on a 64-bit product so that arcSegments * k cannot
// overflow before the check.
constexpr std::int64_t kMaxCurveSegments = std::int64_t{1} << 24;

float Cos(float t) {
  return static_cast<float>(std::cos(static_cast<double>(t)));
}
float Sin(float t) {
  return static_cast<float>(std::sin(static_cast<double>(t)));
}

float Power(float base, double e) {
  // A tiny negative cosine or sine (t just past a quarter's end) has no real
  // power for a non-whole exponent: take it as 0. A whole exponent's power
  // is real and stands.
  if (base < 0.0f && !(e == std::floor(e)))
    base = 0.0f;
  return static_cast<float>(std::pow(static_cast<double>(base), e));
}

// MovePen to point(0), then DrawLineTo each of point(1 .. count - 1).
template <class Point>
void DrawPolylineThrough(Canvas &canvas, int count, Point point) {
  const Point2 first = point(0);
  canvas.MovePen(first.x, first.y);
  for (int i = 1; i < count; ++i) {
    const Point2 p = point(i);
    canvas.DrawLineTo(p.x, p.y);
  }
}

} // namespace

// Angles start at -pi/2, so vertex 0 is (cx, cy - r), and i = n comes round to vertex 0 again,
// which closes an outline. Example: n = 4, i = 1 gives t = 0, the point (cx + r, cy).
Point2 Canvas::PolygonVertex(float cx, float cy, float r, int n, int i) {
  const float step = kTwoPi / static_cast<float>(n);
  const float t = static_cast<float>(i) * step - kHalfPi;
  return Point2(Cos(t) * r + cx, Sin(t) * r + cy);
}

Point2 *Canvas::MakePolygonPoints(float cx, float cy, float r, int n) const {
  if (n < 3 || n > kMaxPolygonSides)
    return nullptr;
  // Holds n + 1 points, the last repeating the first so the array draws a closed outline; the
  // caller owns it and frees it with delete[].
  auto *points = new (std::nothrow) Point2[static_cast<std::size_t>(n) + 1];
  if (!points)
    return nullptr;
  for (int i = 0; i <= n; ++i)
    points[i] = PolygonVertex(cx, cy, r, n, i);
  return points;
}

void Canvas::DrawPolyline(const Point2 *points, int count) {
  if (!points || count < 1)
    return;
  MovePen(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i)
    DrawLineTo(points[i].x, points[i].y);
}

// The figures work their vertices out as they go rather than through
// MakePolygonPoints, so they need no memory and are never refused.
void Canvas::DrawRegularPolygon(float cx, float cy, float r, int n) {
  if (n < 3 || n > kMaxPolygonSides)
    return;
  DrawPolylineThrough(*this, n + 1, [&](int i) { return PolygonVertex(cx, cy, r, n, i); });
}

void Canvas::DrawPolygonWeb(float cx, float cy, float r, int n) {
  if (n > kMaxWebSides)
    return;
  if (n < 3)
    return;
  const auto point = [&](int i) { return PolygonVertex(cx, cy, r, n, i); };
  DrawPolylineThrough(*this, n + 1, point);
  for (int i = 0; i < n; ++i) {
    // Each vertex gets n - 3 lines, drawn after the closed outline.
    for (int j = 0; j < n - 3; ++j) {
      const Point2 a = point(i);
      const Point2 b = point((i + j + 2) % (n + 1));
      DrawLine(a.x, a.y, b.x, b.y);
    }
  }
}

void Canvas::DrawRose(float cx, float cy, float radius, int k) {
  const std::int32_t s = arcSegments;
  if (s < 1)
    return;
  // t runs count * step, about pi in all: s = 16 and k = 4 give 32 segments of 2pi / 64 each. A k
  // of 0 or below gives no segments, only the pen move.
  const std::int64_t count = static_cast<std::int64_t>(s) * k / 2;
  if (count > kMaxCurveSegments)
    return;
  const float step = (kTwoPi / static_cast<float>(k)) / static_cast<float>(s);
  const auto kf = static_cast<float>(k);
  auto point = [&](float t, float &x, float &y) {
    const float ck = Cos(kf * t);
    x = ck * Cos(t) * radius;
    y = ck * Sin(t) * radius;
  };
  float t = 0.0f, x, y;
  point(t, x, y);
  // Offsets are truncated toward zero before the centre is added, so each point sits a whole
  // number of units from it.
  MovePen(std::trunc(x) + cx, std::trunc(y) + cy);
  for (std::int64_t i = 0; i < count; ++i) {
    t = t + step;
    point(t, x, y);
    DrawLineTo(std::trunc(x) + cx, std::trunc(y) + cy);
  }
}

void Canvas::DrawSuperellipse(float cx, float cy, float a, float b, float n) {
  const std::int32_t s = arcSegments;
  if (s < 2 || s > (1 << 22))
    return;
  float t = 0.0f;
  // With e = 2 / n, n = 2 gives e = 1, an ordinary ellipse, and larger n square it off.
  const double e = 2.0 / static_cast<double>(n);
  float x, y;
  auto point = [&]() {
    x = Power(Cos(t), e) * a;
    y = Power(Sin(t), e) * b;
  };
  point();
  MovePen(std::trunc(x) + cx, cy - std::trunc(y));
  // Each of the four loops spans one quarter in s - 1 steps, t rising then falling, while the
  // signs of x and y mirror it into the next quadrant. For example, s = 2 visits the offsets (a,
  // 0), (0, -b), (-a, 0), (0, b) and returns to (a, 0).
  const float step = (kHalfPi - 0.0f) / static_cast<float>(s - 1);
  for (int i = 0; i < s - 1; ++i) {
    t = t + step;
    point();
    DrawLineTo(cx + std::trunc(x), cy - std::trunc(y));
  }
  for (int i = 0; i < s - 1; ++i) {
    t = t - step;
    point();
    DrawLineTo(cx - std::trunc(x), cy - std::trunc(y));
  }
  for (int i = 0; i < s - 1; ++i) {
    t = t + step;
    point();
    DrawLineTo(cx - std::trunc(x), cy + std::trunc(y));
  }
  for (int i = 0; i < s - 1; ++i) {
    t = t - step;
    point();
    DrawLineTo(cx + std::trunc(x), cy + std::trunc(y));
  }
}
