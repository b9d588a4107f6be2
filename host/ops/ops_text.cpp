// Glyph text as a runner operation. The UTF-8 text is drawn in a code
// page's bytes (text_request.h), so double-byte scripts come out as whole
// glyphs; a newline starts the next line one line height lower. font= names
// a face, or a file saved by `zarn configure --font` (the 60-byte font
// record, height and all).
#include <climits>
#include <cstdint>
#include <string>

#include "canvas/canvas.h"
#include "host/ops/registry.h"
#include "host/ops/text_request.h"
#include "platform/gdi.h"

namespace zarn::ops {
namespace {

// Rows from one line's top to the next: the font's cell and external leading.
int LineStep(const LOGFONTA& font) {
  HFONT handle = platform::CreateFontIndirectA(&font);
  HDC dc = platform::GetDC(nullptr);
  HGDIOBJ kept = platform::SelectObject(dc, handle);
  TEXTMETRICA metrics{};
  const bool known = platform::GetTextMetricsA(dc, &metrics);
  platform::SelectObject(dc, kept);
  platform::DeleteObject(handle);
  platform::ReleaseDC(nullptr, dc);
  const int step = known ? metrics.tmHeight + metrics.tmExternalLeading : 0;
  return step > 0 ? step : (font.lfHeight < 0 ? -font.lfHeight : font.lfHeight);
}

bool DrawText(Canvas& canvas, const Args& args, std::string& error) {
  TextRequest request;
  if (!PrepareText(args.Text("text"), args.Text("font"), args.Int("height"), args.Int("codepage"),
                   request, error))
    return false;
  canvas.SetFont(request.font);
  canvas.SetDrawColor(args.Color("color"));
  platform::SetMultiByteCodePage(request.codePage);
  const std::string& text = request.bytes;
  const long long step = LineStep(canvas.font);
  long long y = args.Int("y");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (y >= INT32_MIN && y <= INT32_MAX)
      canvas.PrintText(args.Int("x"), static_cast<int>(y), CStr(text.substr(start, end - start).c_str()));
    y += step;
    start = end + 1;
  }
  platform::SetMultiByteCodePage(0);
  return true;
}

}  // namespace

void AddTextOperations(Catalogue& c) {
  c.Add(
      {"text",
       "text",
       "text in a font: one line per newline, top of the first line at (x, y)",
       {Text("text", "Zarn", "text (UTF-8); a newline starts a line"),
        Int("x", "0", "column of the first glyph's cell"), Int("y", "0", "row of the top of the first line"),
        Text("font", "", "face name, or a font saved by configure --font; default: the code page's face"),
        Int("height", "28", "cell height in pixels, or minus the em height").Range(-2048, 2048),
        Int("codepage", "0", "code page the text is drawn in; 0 the first of 1252, 949, 932, 936, 950 that holds it")
            .OneOf({0, 932, 936, 949, 950, 1252}),
        Color("color", "#ffffff", "text colour (#rrggbb or r,g,b,a)")},
       OnCanvas<Canvas>(DrawText),
       {"text=Zarn text 28\n\xED\x95\x9C\xEA\xB8\x80 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8", "x=8", "y=20",
        "color=#ffffff"},
       Output::Drawing});
}

}  // namespace zarn::ops
