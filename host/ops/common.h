// Small pieces several operation families share: how a parameter is named
// in a message, the object-id parameter and its check, and hex digits.
#pragma once

#include <string>

#include "canvas/canvas.h"
#include "host/ops/registry.h"

namespace zarn::ops {

// "name=value", as the user typed it on the command line.
std::string Word(const std::string& name, int v);

// The optional object id: -1 selects every pixel.
Param ObjectIdParam();

// Reads `id` and asks for the object-id channel when a single id is chosen;
// false with a message when the image has none.
bool SelectObjectId(Canvas& canvas, const Args& args, int& id, std::string& error);

// 0-15 for a hex digit of either case, -1 for anything else.
int HexDigit(char c);

}  // namespace zarn::ops
