// Blur, depth of field and star glow as runner operations. The blurs and
// the sparkle read the picture as loaded and report each row to the
// context's window, so `zarn apply` shows their progress and stops them on
// Ctrl-C.
#include <string>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "host/ops/common.h"
#include "host/ops/registry.h"

namespace zarn::ops {
namespace {

// Checks the id and requests the object-id channel when one id is chosen; each caller reads the id
// again from args.
bool SelectId(Canvas &canvas, const Args &args, std::string &error) {
  int id = -1;
  return SelectObjectId(canvas, args, id, error);
}

// Requests the float (depth) channel; without it the depth operations fail before changing
// anything.
bool NeedDepth(Canvas &canvas, std::string &error) {
  if (canvas.RequestChannel(BMM_CHAN_FLOAT)) return true;
  error = "the image has no depth channel (use an EXR with a Z channel)";
  return false;
}

// Appends the three star parameters after the caller's own, so star and sparkle share names,
// defaults and ranges.
std::vector<Param> StarParams(std::vector<Param> params) {
  params.push_back(Int("radius", "16", "spike length in pixels").Range(1, Canvas::kMaxStarRadius));
  params.push_back(Int("rays", "4", "number of spikes").Range(1, Canvas::kMaxStarRays));
  params.push_back(Float("start-degrees", "0", "angle of the first spike, counter-clockwise from up"));
  return params;
}

// Fails with the SelectObjectId message, before any blurring, when the chosen id's channel is
// missing.
bool RunBlur(SourceCanvas &canvas, const Args &args, std::string &error) {
  if (!SelectId(canvas, args, error)) return false;
  canvas.Blur(args.Int("id"), args.Int("radius"));
  return true;
}

bool RunDepthBlur(SourceCanvas &canvas, const Args &args, std::string &error) {
  // The id is checked before depth, so an image missing both channels reports the object-id one.
  if (!SelectId(canvas, args, error) || !NeedDepth(canvas, error)) return false;
  canvas.DepthBlur(args.Int("id"), args.Float("focus"), args.Float("range"), args.Int("max-radius"));
  return true;
}

bool RunDepthGrey(Canvas &canvas, const Args &args, std::string &error) {
  // Needs both the chosen id's channel and the depth channel, checked in the same order as
  // depth-blur.
  if (!SelectId(canvas, args, error) || !NeedDepth(canvas, error)) return false;
  canvas.DepthToGrey(args.Int("id"));
  return true;
}

bool RunStar(Canvas &canvas, const Args &args, std::string &) {
  // No channel is needed; the table keeps radius and rays within Canvas::kMaxStarRadius and
  // kMaxStarRays.
  canvas.DrawStar(args.Int("cx"), args.Int("cy"), args.Color("color"), args.Int("radius"), args.Int("rays"),
                  args.Float("start-degrees"));
  return true;
}

bool RunSparkle(SourceCanvas &canvas, const Args &args, std::string &error) {
  if (!SelectId(canvas, args, error)) return false;
  // use-colour is 0 or 1: with 1 every star takes color, with 0 each takes its own pixel's colour.
  canvas.Sparkle(args.Int("id"), args.Int("use-colour"), args.Color("color"), args.Int("radius"),
                 args.Int("threshold"), args.Int("rays"), args.Float("start-degrees"));
  return true;
}

}  // namespace

// blur, depth-blur and sparkle run on a SourceCanvas; depth-grey and star run on a plain Canvas.
void AddGlowOperations(Catalogue &c) {
  c.Add(Operation{
      "blur",
      "blur",
      "replace each pixel by the mean of the square around it (cut at the "
      "edges)",
      {Int("radius", "4", "half the side of the square; 0 leaves the picture as it is").AtLeast(0), ObjectIdParam()},
      OnCanvas<SourceCanvas>(RunBlur),
      {"radius=6"}});
  // With the gallery's focus=12 and range=60, the largest radius is reached 30 away from the
  // focus, at distance 42 on the far side.
  c.Add(Operation{
      "depth-blur",
      "blur",
      "blur by distance from a focus depth (needs a depth channel: an EXR with "
      "Z)",
      {Float("focus", "10", "distance (-z) kept sharp"),
       Float("range", "100", "distance span: max-radius is reached range/2 from the focus").Above(0),
       Int("max-radius", "8", "largest blur radius").AtLeast(0), ObjectIdParam()},
      OnCanvas<SourceCanvas>(RunDepthBlur),
      {"focus=12", "range=60", "max-radius=6"}});
  c.Add(Operation{"depth-grey",
                  "blur",
                  "show the depth channel as grey: nearest white, farthest and "
                  "no depth transparent",
                  {ObjectIdParam()},
                  OnCanvas<Canvas>(RunDepthGrey),
                  {}});
  c.Add(Operation{"star",
                  "glow",
                  "add a star of fading spikes around one pixel",
                  StarParams({Int("cx", "64", "centre column"), Int("cy", "64", "centre row"),
                              Color("color", "#ffffff", "light added at the centre (r,g,b,a or #rrggbbaa)")}),
                  OnCanvas<Canvas>(RunStar),
                  {"cx=96", "cy=64", "radius=56", "rays=6", "start-degrees=15", "color=#ffd070"}});
  c.Add(Operation{
      "sparkle",
      "glow",
      "add a star on every pixel at least as bright as the threshold",
      StarParams(
          {Int("threshold", "240", "brightness (largest of r, g, b on 0-255) a pixel needs").Range(0, 255),
           Int("use-colour", "0", "1: stars in color; 0: in the pixel's own colour").OneOf({0, 1}),
           Color("color", "#ffffff", "star colour when use-colour=1"), ObjectIdParam()}),
      OnCanvas<SourceCanvas>(RunSparkle),
      {"threshold=255", "radius=12", "rays=4", "start-degrees=45", "use-colour=1", "color=#0c0a08"}});
}

}  // namespace zarn::ops
