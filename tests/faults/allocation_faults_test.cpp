// Every registered operation, run with each of its allocations refused in
// turn (the first, then the second, ... until a run makes fewer than n). A
// refusal may end only in one of two ways: the full result, or the failure
// reaching the caller ("not enough memory" with the picture unchanged; for
// text, the "Memory Error" box it shows itself, after which the lines before
// it may stay). The table says which an operation is allowed: one that
// cannot be refused part-way must give the full result every time its own
// memory is refused. Never a crash, never a picture left unchanged or half
// made while the caller hears "done"; the sanitizer build checks that
// nothing leaks.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "host/ops/registry.h"
#include "hostsdk/scene.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "support/bitmaps.h"

namespace {

using zarn::ops::Args;
using zarn::ops::Operation;
using zarn::ops::Status;

constexpr int kWidth = 48;
constexpr int kHeight = 32;
constexpr long long kMostAllocations = 20000;

struct Outcome {
  Status status;
  std::string error;
  std::vector<BMM_Color_64> pixels;
  long long allocations;
  int memoryBoxes;  // "Memory Error" boxes shown
};

int memoryBoxes = 0;

// For the operations that mark scene nodes: a camera at the origin looking
// down -z and one node in front of it.
struct SampleScene {
  SampleScene() : info(kWidth, kHeight, 90.0f) { scene.PlaceNode("ball", Point3(1, 1, -10)); }
  Scene scene;
  CameraRenderInfo info;
};

Outcome RunWithFault(const Operation& op, const Args& args, long long failAt) {
  auto picture = zarntest::SampleBitmap(kWidth, kHeight);
  static SampleScene sample;
  zarn::ops::Context context;
  if (op.needsScene) {
    static_cast<MemoryStorage*>(picture->Storage())->SetRenderInfo(&sample.info);
    context.scene = &sample.scene;
  }
  Outcome run;
  memoryBoxes = 0;
  // Set before the count starts; counting a box allocates nothing.
  platform::SetMessageBoxHook([](HWND, LPCSTR, LPCSTR caption, UINT) {
    if (std::string_view(caption) == "Memory Error") ++memoryBoxes;
    return IDOK;
  });
  platform::FailAllocation(failAt);
  run.status = zarn::ops::Apply(op, *picture, args, context, run.error);
  run.allocations = platform::AllocationsCounted();
  platform::FailAllocation(0);
  platform::SetMessageBoxHook(nullptr);
  run.memoryBoxes = memoryBoxes;
  run.pixels = zarntest::Pixels(*picture);
  return run;
}

std::string CaseName(const testing::TestParamInfo<const Operation*>& info) {
  std::string name;
  for (char c : info.param->name)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

std::vector<const Operation*> AllOperations() {
  std::vector<const Operation*> out;
  for (const Operation& op : zarn::ops::Operations().All()) out.push_back(&op);
  return out;
}

// What a refused allocation may lead to, besides the canvas's own refusal
// ("not enough memory for the canvas", picture unchanged).
enum class OnRefusal {
  FullResult,  // the operation needs no memory of its own, or does without it
  Reported,    // "not enough memory", picture unchanged
  MemoryBox,   // the text's own "Memory Error" box; lines before it may stay
};

struct Row {
  const char* name;
  OnRefusal onRefusal;
  // Arguments that make the operation change this small picture, where its
  // gallery tile's would not; empty for the gallery's.
  std::vector<std::string> args;
};

const std::vector<Row>& Table() {
  using enum OnRefusal;
  static const std::vector<Row> rows = {
      {"line", FullResult, {}},
      {"hline", FullResult, {}},
      {"vline", FullResult, {}},
      {"box", FullResult, {}},
      {"fill-box", FullResult, {}},
      {"ellipse", FullResult, {}},
      {"circle", FullResult, {}},
      {"fill-circle", FullResult, {}},
      {"arc", FullResult, {}},
      {"pie", FullResult, {}},
      {"poly-spiral", FullResult, {}},
      {"l-shape", FullResult, {}},
      {"l-tiling", FullResult, {}},
      {"l-cascade", FullResult, {}},
      {"koch-line", FullResult, {}},
      {"koch-triangle", FullResult, {"cx=24", "cy=16", "r=14"}},
      {"levy", FullResult, {}},
      {"dragon", FullResult, {}},
      {"hilbert", FullResult, {}},
      {"hilbert-square", FullResult, {}},
      {"fractal-line", FullResult, {}},
      {"tree", FullResult, {}},
      {"polygon", FullResult, {"cx=24", "cy=16", "r=14", "n=7"}},
      {"polygon-web", FullResult, {"cx=24", "cy=16", "r=14", "n=9"}},
      {"rose", FullResult, {}},
      {"superellipse", FullResult, {}},
      {"hrun", Reported, {}},
      {"vrun", Reported, {}},
      {"mask", Reported, {"x=4", "y=20", "bands=1", "color=#60ffff"}},
      {"clear", FullResult, {}},
      {"copy-block", Reported, {"x=0", "y=0", "w=16", "h=16", "to-x=24", "to-y=12"}},
      {"reduce", Reported, {}},
      {"reduce-centered", Reported, {}},
      {"warp", FullResult, {}},
      {"scale", FullResult, {}},
      {"rotate", FullResult, {}},
      {"tilt-vertical", FullResult, {}},
      {"tilt-horizontal", FullResult, {}},
      {"tile", Reported, {}},
      {"saturation", FullResult, {}},
      {"mosaic", FullResult, {}},
      {"mandelbrot", FullResult, {}},
      {"blur", FullResult, {}},
      {"depth-blur", FullResult, {}},
      {"depth-grey", FullResult, {}},
      {"star", FullResult, {"cx=24", "cy=16", "radius=12", "rays=6", "start-degrees=15", "color=#ffd070"}},
      {"sparkle", FullResult, {}},
      {"convolve", Reported, {}},
      {"node-marker", Reported, {}},
      {"mirror-horizontal", FullResult, {}},
      {"mirror-vertical", FullResult, {}},
      {"text", MemoryBox, {}},
      // The Windows build's own: GDI reads the resource, the seam refuses
      // only the canvas.
      {"logo", FullResult, {}},
  };
  return rows;
}

// The text's glyph memory comes through the seam natively; the Windows
// build's GlobalAlloc is the system's, which the seam cannot refuse, so its
// memory box cannot be brought about there.
bool GlyphMemoryRefusable() {
  platform::FailAllocation(1);
  HGLOBAL block = platform::GlobalAlloc(GMEM_ZEROINIT, 16);
  platform::FailAllocation(0);
  if (block) platform::GlobalFree(block);
  return block == nullptr;
}

const Row* FindRow(const std::string& name) {
  for (const Row& row : Table())
    if (name == row.name) return &row;
  return nullptr;
}

class AllocationFaults : public testing::TestWithParam<const Operation*> {};

TEST_P(AllocationFaults, EveryRefusalEndsAsTheTableSays) {
  const Operation& op = *GetParam();
  const Row* row = FindRow(op.name);
  ASSERT_NE(row, nullptr) << op.name << " has no row in the table";
  Args args;
  std::string error;
  ASSERT_TRUE(zarn::ops::ParseArgs(op, row->args.empty() ? op.galleryArgs : row->args, args, error)) << error;
  const std::vector<BMM_Color_64> before = zarntest::Pixels(*zarntest::SampleBitmap(kWidth, kHeight));
  Outcome clean = RunWithFault(op, args, 0);
  // Gallery arguments made for a larger tile may leave this picture; the
  // defaults then.
  if (clean.status != Status::Done) {
    ASSERT_TRUE(zarn::ops::ParseArgs(op, {}, args, error)) << error;
    clean = RunWithFault(op, args, 0);
  }
  if (clean.status != Status::Done) GTEST_SKIP() << op.name << " does not run here: " << clean.error;
  const std::string canvasRefused = op.name + ": not enough memory for the canvas";
  bool reported = false, boxed = false, ownMemory = false;
  long long n = 1;
  for (; n <= kMostAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    const Outcome run = RunWithFault(op, args, n);
    if (run.allocations < n) {
      EXPECT_EQ(run.status, Status::Done);
      EXPECT_EQ(run.pixels, clean.pixels);
      break;
    }
    if (run.status == Status::Failed && run.error == canvasRefused) {
      EXPECT_EQ(run.pixels, before);
    } else if (run.status == Status::Failed) {
      ownMemory = reported = true;
      EXPECT_NE(row->onRefusal, OnRefusal::FullResult) << run.error;
      EXPECT_NE(run.error.find("not enough memory"), std::string::npos) << run.error;
      EXPECT_EQ(run.pixels, before);
    } else {
      ownMemory = true;
      EXPECT_EQ(run.status, Status::Done);
      if (run.memoryBoxes > 0 && row->onRefusal == OnRefusal::MemoryBox) {
        boxed = true;
      } else {
        EXPECT_EQ(run.pixels, clean.pixels) << "the caller heard \"done\" for work not done";
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_LE(n, kMostAllocations) << "still allocating after " << kMostAllocations;
  // A refusal of the operation's own memory must be told from the full
  // result, so the picture has to change.
  if (ownMemory) {
    EXPECT_NE(clean.pixels, before) << "the arguments leave this picture unchanged";
  }
  if (row->onRefusal == OnRefusal::Reported) {
    EXPECT_TRUE(reported) << "no refusal was reported: the row should say FullResult";
  }
  if (row->onRefusal == OnRefusal::MemoryBox && GlyphMemoryRefusable()) {
    EXPECT_TRUE(boxed) << "no refusal showed the box";
  }
}

TEST(AllocationFaultTable, NamesOnlyRegisteredOperations) {
  for (const Row& row : Table()) {
    // The logo is registered only where modules carry bitmap resources.
    if (std::string_view(row.name) == "logo" && !platform::HasModuleResources()) continue;
    EXPECT_NE(zarn::ops::Operations().Find(row.name), nullptr) << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, AllocationFaults, testing::ValuesIn(AllOperations()), CaseName);

}  // namespace
