/*
 * Wraps the Win32 GDI, global-memory and message-box calls the program uses, and adds text helpers
 * for code pages, UTF-8 and font faces. Font, device-context and global-block wrappers report each
 * successful creation or release to seam under a kind, and seam can make glyph bitmaps, global
 * allocations or message boxes return early. A process-wide code-page override, when set, takes
 * the place of the system ANSI code page for lead-byte checks. The face queries call GDI directly,
 * so their contexts and fonts are never reported to seam.
 */
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gdi_seam.h"
#include "platform/gdi.h"

namespace platform {
namespace {
// Zero means no override is set; any other value has already passed GetCPInfo in
// SetMultiByteCodePage.
std::atomic<int> codePageOverride{0};
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  HFONT handle = ::CreateFontIndirectA(font);
  if (handle) seam::Made(seam::Kind::Font);
  return handle;
}

HDC GetDC(HWND window) {
  HDC dc = ::GetDC(window);
  if (dc) seam::Made(seam::Kind::Context);
  return dc;
}

int ReleaseDC(HWND window, HDC dc) {
  const int released = ::ReleaseDC(window, dc);
  if (released) seam::Released(seam::Kind::Context);
  return released;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return ::SelectObject(dc, object); }

// Only glyph text's fonts come here, so every deletion is a font.
BOOL DeleteObject(HGDIOBJ object) {
  const BOOL deleted = ::DeleteObject(object);
  if (deleted) seam::Released(seam::Kind::Font);
  return deleted;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) { return ::GetTextMetricsA(dc, metrics); }

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       LPVOID buffer, const MAT2* matrix) {
  // Only bitmap requests can be made to fail, so outline and metrics queries for the same code
  // still reach GDI.
  if (format == GGO_BITMAP && seam::GlyphBitmapFails(code)) return GDI_ERROR;
  return ::GetGlyphOutlineA(dc, code, format, metrics, bufferSize, buffer, matrix);
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A refused allocation returns nullptr without calling GDI, just as a real out-of-memory failure
  // would.
  if (!seam::AllowGlobalAlloc()) return nullptr;
  HGLOBAL block = ::GlobalAlloc(flags, bytes);
  if (block) seam::Made(seam::Kind::GlobalBlock);
  return block;
}

LPVOID GlobalLock(HGLOBAL block) { return ::GlobalLock(block); }

BOOL GlobalUnlock(HGLOBAL block) { return ::GlobalUnlock(block); }

HGLOBAL GlobalFree(HGLOBAL block) {
  HGLOBAL left = ::GlobalFree(block);
  // GlobalFree returns null on success and the handle on failure, so only a null result for a
  // non-null block counts as a release.
  if (!left && block) seam::Released(seam::Kind::GlobalBlock);
  return left;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  int answer = 0;
  // When seam handles the box, its answer is returned and no window is shown.
  if (seam::Hooked(owner, text, caption, type, answer)) return answer;
  return ::MessageBoxA(owner, text, caption, type);
}

HWND GetActiveWindow() { return ::GetActiveWindow(); }

int MultiByteCodePage() {
  const int chosen = codePageOverride.load();
  return chosen ? chosen : static_cast<int>(GetACP());
}

bool SetMultiByteCodePage(int codePage) {
  if (codePage == 0) {
    codePageOverride = 0;
    return true;
  }
  CPINFO info;
  // A code page the system cannot describe is rejected and leaves any earlier override in place.
  if (!GetCPInfo(static_cast<UINT>(codePage), &info)) return false;
  codePageOverride = codePage;
  return true;
}

bool IsLeadByte(unsigned char c) {
  return IsDBCSLeadByteEx(static_cast<UINT>(MultiByteCodePage()), c) != FALSE;
}

bool DecodeUtf8(const std::string& utf8, std::vector<std::uint32_t>& characters) {
  characters.clear();
  if (utf8.empty()) return true;
  // Keeps the byte count within int, the length type MultiByteToWideChar takes.
  if (utf8.size() > static_cast<std::size_t>(INT_MAX / 2)) return false;
  const int length = static_cast<int>(utf8.size());
  // The first call only measures; MB_ERR_INVALID_CHARS makes malformed input return 0, which fails
  // the whole decode.
  const int wide =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> units(static_cast<std::size_t>(wide));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, units.data(), wide);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(units[i]);
    // Valid UTF-8 only gives whole surrogate pairs.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[++i]);
      characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      characters.push_back(unit);
    }
  }
  return true;
}

bool EncodeInCodePage(std::uint32_t character, int codePage, std::string& bytes) {
  bytes.clear();
  // The code pages here hold no character outside the basic plane.
  if (character > 0xFFFF || (character >= 0xD800 && character < 0xE000)) return false;
  const wchar_t unit = static_cast<wchar_t>(character);
  char out[8];
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS together with the usedDefault check turns a character the code page lacks
  // into a failure rather than a look-alike or default byte.
  const int n = WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, &unit, 1,
                                    out, sizeof(out), nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  bytes.assign(out, static_cast<std::size_t>(n));
  return true;
}

int GetTextFaceA(HDC dc, int size, LPSTR name) { return ::GetTextFaceA(dc, size, name); }

std::string FontFamilyOf(HDC dc) {
  // A null buffer makes GDI return the size needed, which covers the structure plus the name
  // strings stored after it.
  const UINT size = ::GetOutlineTextMetricsA(dc, 0, nullptr);
  if (size < sizeof(OUTLINETEXTMETRICA)) return "";
  std::vector<char> bytes(size);
  auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(bytes.data());
  if (!::GetOutlineTextMetricsA(dc, size, metrics)) return "";
  // The name is stored inside the same block, at this offset from its start.
  const auto offset = reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName);
  // A zero offset or one past the block means no usable family name, so the result is empty
  // instead of a read outside the buffer.
  if (offset == 0 || offset >= size) return "";
  return std::string(bytes.data() + offset, strnlen(bytes.data() + offset, size - offset));
}

std::vector<std::uint32_t> MissingGlyphs(HDC dc, const std::vector<std::uint32_t>& characters) {
  std::vector<std::uint32_t> missing;
  for (std::uint32_t c : characters) {
    // GGI_MARK_NONEXISTING_GLYPHS writes 0xFFFF for an absent glyph, and characters above 0xFFFF
    // cannot be looked up as one UTF-16 unit, so both count as missing.
    WORD index = 0xFFFF;
    const wchar_t unit = static_cast<wchar_t>(c);
    if (c > 0xFFFF ||
        ::GetGlyphIndicesW(dc, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
        index == 0xFFFF)
      missing.push_back(c);
  }
  return missing;
}

namespace {
int CALLBACK CountFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 0;  // one is enough
}
int CALLBACK CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM names) {
  // '@' names are the same faces turned for vertical writing.
  if (font->lfFaceName[0] != '@')
    reinterpret_cast<std::set<std::string>*>(names)->insert(font->lfFaceName);
  // Returning nonzero keeps the enumeration going over every face.
  return 1;
}
}  // namespace

bool FaceKnown(const std::string& face) {
  // Names that would not fit in lfFaceName with their terminator are reported unknown.
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTA query{};
  query.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(query.lfFaceName, face.c_str(), face.size() + 1);
  int count = 0;
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExA(dc, &query, &CountFace, reinterpret_cast<LPARAM>(&count), 0);
  ::ReleaseDC(nullptr, dc);
  return count > 0;
}

std::vector<std::string> FacesWithGlyphs(const std::vector<std::uint32_t>& characters, BYTE charset) {
  LOGFONTA query{};
  query.lfCharSet = charset;
  std::set<std::string> names;
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExA(dc, &query, &CollectFace, reinterpret_cast<LPARAM>(&names), 0);
  // The set removes repeated names and sorts them, so the result is sorted and holds each face at
  // most once.
  std::vector<std::string> serving;
  for (const std::string& name : names) {
    LOGFONTA record{};
    record.lfHeight = 16;
    record.lfCharSet = charset;
    // The size bound keeps the last byte zero, so the face name stays terminated.
    std::memcpy(record.lfFaceName, name.c_str(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1));
    HFONT font = ::CreateFontIndirectA(&record);
    if (!font) continue;
    HGDIOBJ kept = ::SelectObject(dc, font);
    char used[LF_FACESIZE] = {};
    ::GetTextFaceA(dc, LF_FACESIZE, used);
    // GDI can silently substitute another face, so the font counts only if the selected face's
    // name matches the one asked for and every character has a glyph.
    if (name == used && MissingGlyphs(dc, characters).empty()) serving.push_back(name);
    ::SelectObject(dc, kept);
    ::DeleteObject(font);
  }
  ::ReleaseDC(nullptr, dc);
  return serving;
}

}  // namespace platform
