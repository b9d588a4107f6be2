/*
 * Helpers shared by the operation files: parameter words for messages, the object-id parameter and
 * its channel check, and hex-digit values.
 */
#include "host/ops/common.h"

namespace zarn::ops {

std::string Word(const std::string& name, int v) { return name + "=" + std::to_string(v); }

Param ObjectIdParam() { return Int("id", "-1", "object id of the pixels to change; -1 for all"); }

bool SelectObjectId(Canvas& canvas, const Args& args, int& id, std::string& error) {
  id = args.Int("id");
  // With id -1 no channel is requested, so images without one still pass.
  if (id == -1 || canvas.RequestChannel(BMM_CHAN_U16)) return true;
  error = Word("id", id) + ": the image has no object-id channel";
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace zarn::ops
