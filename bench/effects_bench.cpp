// Raster effects on a whole frame, each beside memcpy of the same frame
// (8 bytes a pixel) measured in the same run; the ratios are printed at the
// end.
#include <benchmark/benchmark.h>

#include <memory>

#include "canvas/canvas.h"
#include "frames.h"
#include "ratio_report.h"

namespace {

using zarnbench::BM_MemcpyFrame;
using zarnbench::RampFrame;

// Runs op on a canvas over the ramp frame.
template <typename Op>
void OnFrame(benchmark::State& state, Op op) {
  // Built once per benchmark, outside the timed loop; range(0) and range(1) are the width and
  // height that Sizes registers, 1920 and 1080.
  auto bitmap = RampFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Canvas canvas(nullptr, nullptr, bitmap.get());
  zarnbench::TimeOnCanvas(state, canvas, op);
}

void BM_WarpRotate30(benchmark::State& state) {
  OnFrame(state, [](Canvas& c) { c.RotateImage(0, 30.0f); });
}
void BM_ScaleBy1(benchmark::State& state) {
  // A factor of 1 on both axes, set beside the 0.7 case below so the two can be compared.
  OnFrame(state, [](Canvas& c) { c.ScaleImage(0, 1.0f, 1.0f); });
}
void BM_ScaleBy0_7(benchmark::State& state) {
  OnFrame(state, [](Canvas& c) { c.ScaleImage(0, 0.7f, 0.7f); });
}
void BM_TiltVertical30(benchmark::State& state) {
  OnFrame(state, [](Canvas& c) { c.TiltVertical(0, 30.0f, 0.5f); });
}
void BM_Reduce(benchmark::State& state) {
  OnFrame(state, [](Canvas& c) { c.Reduce(0, 0, 0.5f, 0.5f); });
}
// The cell size arrives through BENCHMARK_CAPTURE as an extra argument, 16 or 64 below, and the
// lambda captures it by value.
void BM_Mosaic(benchmark::State& state, int cell) {
  OnFrame(state, [cell](Canvas& c) { c.Mosaic(cell, cell, -1); });
}
void BM_AdjustSaturation(benchmark::State& state) {
  OnFrame(state, [](Canvas& c) { c.AdjustSaturation(50, -1); });
}
void BM_Mandelbrot256(benchmark::State& state) {
  // The last two arguments are taken from the canvas itself, so they match whatever frame size the
  // benchmark was registered with.
  OnFrame(state, [](Canvas& c) { c.RenderMandelbrot(-2.5f, -1.25f, 1.0f, 1.25f, 256, c.width, c.height); });
}

// Every benchmark in the run, the memcpy baseline included, applies this, so each ratio compares
// work on the same 1920x1080 frame in milliseconds of wall time.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The baseline must stay registered under this exact name, because main passes that name to
// RunWithRatios.
BENCHMARK(BM_MemcpyFrame)->Apply(Sizes);
BENCHMARK(BM_WarpRotate30)->Apply(Sizes);
BENCHMARK(BM_ScaleBy1)->Apply(Sizes);
BENCHMARK(BM_ScaleBy0_7)->Apply(Sizes);
BENCHMARK(BM_TiltVertical30)->Apply(Sizes);
BENCHMARK(BM_Reduce)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Mosaic, cell16, 16)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Mosaic, cell64, 64)->Apply(Sizes);
BENCHMARK(BM_AdjustSaturation)->Apply(Sizes);
BENCHMARK(BM_Mandelbrot256)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) { return zarnbench::RunWithRatios(argc, argv, "BM_MemcpyFrame"); }
