// What the text operation hands the toolkit. The user types UTF-8; the
// toolkit draws multi-byte text in a code page, in a font whose character
// set is that code page's, so the face chosen can draw it. Everything that
// would draw something other than the text asked for is refused here with a
// message naming the characters or the face: no '?', no missing-glyph boxes.
#pragma once
#include <string>

#include "platform/win.h"

namespace zarn::ops {

// The code pages the text operation can use, in the order codepage=0 tries
// them: the first that holds every character of the text is taken.
inline constexpr int kTextCodePages[] = {1252, 949, 932, 936, 950};

struct TextRequest {
  std::string bytes;  // the text in codePage, newlines kept
  int codePage = 0;
  LOGFONTA font{};    // lfCharSet is codePage's character set
};

// Builds the request from UTF-8 text, a face name (empty for the code page's
// own face) or a saved 60-byte font record, the cell height (used with a face
// name) and a code page (0: chosen as above). False with `error` naming the
// bad value: not UTF-8, characters no code page (or not the given one) holds,
// an unknown face or one that cannot draw the text's characters.
bool PrepareText(const std::string& utf8, const std::string& font, int height, int codePage,
                 TextRequest& request, std::string& error);

// The face the text is drawn in when font= is not given.
const char* DefaultTextFace(int codePage);

}  // namespace zarn::ops
