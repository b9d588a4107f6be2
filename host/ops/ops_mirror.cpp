// The two mirror operations of the canvas, as runner operations.
#include "canvas/canvas.h"
#include "host/ops/registry.h"

namespace zarn::ops {
namespace {

// Both mirrors take no parameters, so any key=value word fails in ParseArgs as an unknown
// parameter.
bool MirrorHorizontal(Canvas& canvas, const Args&, std::string&) {
  canvas.MirrorHorizontal();
  return true;
}

bool MirrorVertical(Canvas& canvas, const Args&, std::string&) {
  canvas.MirrorVertical();
  return true;
}

}  // namespace

// Both are registered with Output::Moves and with empty parameter and gallery lists.
void AddMirrorOperations(Catalogue& c) {
  c.Add({"mirror-horizontal",
         "mirror",
         "mirror left-right (swap columns)",
         {},
         OnCanvas<Canvas>(MirrorHorizontal),
         {},
         Output::Moves});
  c.Add({"mirror-vertical",
         "mirror",
         "mirror top-bottom (swap rows)",
         {},
         OnCanvas<Canvas>(MirrorVertical),
         {},
         Output::Moves});
}

}  // namespace zarn::ops
