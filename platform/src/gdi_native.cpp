// Glyph text's Win32 calls over fontconfig and FreeType. Fonts are looked up
// as the Windows font mapper would weigh them: a font that cannot show the
// requested character set loses to one that can, whatever its name; within
// that, the face name, then weight and slant. Sizes follow GDI: a positive
// height is the cell height (ascent plus descent from the OS/2 table), a
// negative one the em height.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gdi_seam.h"
#include "platform/gdi.h"

// One font handle: the record it was made from, the FreeType face opened for it (null when none
// could be found or sized), its size, its metrics and its cache of rendered glyphs.
struct HFONT__ {
  LOGFONTA record{};
  FT_Face face = nullptr;
  // What GetTextFaceA answers: the name asked for when it names this face.
  std::string reportedFace;
  // Pixels per em, set by OpenFace and clamped to 1 through kMaxPixelsPerEm.
  int ppem = 0;
  // Code page double-byte codes are converted with: the character set's own,
  // or the process's for DEFAULT_CHARSET and the like.
  int codePage = 0;
  // Filled once by FillMetrics when the face opens; GetTextMetricsA copies it out unchanged.
  TEXTMETRICA metrics{};
  // ok stays false when loading or rendering failed; the entry still stays cached, so later
  // queries for that code fail without rendering again.
  struct Glyph {
    GLYPHMETRICS metrics{};
    std::vector<unsigned char> bits;  // rows padded to 4 bytes
    bool ok = false;
  };
  // Keyed by character code, or by glyph index with kIndexKey set.
  std::map<UINT, Glyph> glyphs;
};

// A context only remembers its window and the font selected into it; GetDC starts it on stockFont.
struct HDC__ {
  HWND window = nullptr;
  HFONT__* font = nullptr;
};

namespace platform {
namespace {

// A glyph larger than this many pixels per em would only make huge bitmaps.
constexpr int kMaxPixelsPerEm = 2048;
// Once a font holds this many glyphs, its whole cache is dropped before the next one is added.
constexpr std::size_t kGlyphCacheLimit = 512;

std::mutex gdiMutex;  // FreeType's library and faces are not thread-safe
// Created by the first OpenFace and kept for the process.
FT_Library library = nullptr;
bool fontconfigReady = false;
HFONT__ stockFont;  // what a new context has selected: no face
// Every call looks a handle up in fonts or contexts before using it, so a handle that is unknown
// or already released gets the failure value.
std::set<HFONT__*> fonts;
std::set<HDC__*> contexts;

// The record behind an HGLOBAL; locks counts GlobalLock calls not yet matched by GlobalUnlock.
struct Block {
  unsigned char* bytes;
  SIZE_T size;
  int locks;
};
std::set<Block*> blocks;

// 0 means follow the locale; set only by SetMultiByteCodePage.
int codePageOverride = 0;

// Reads the first non-empty of LC_ALL, LC_CTYPE and LANG on every call. For example "zh_TW.UTF-8"
// gives language "zh" and territory "TW", so 950; "ko_KR.UTF-8" gives 949; unset or "C" gives
// 1252.
int CodePageFromLocale() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string locale;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // The language is the text before the first '_', '.' or '@'.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  const std::size_t underscore = locale.find('_');
  // The territory is the two characters after the underscore.
  const std::string territory =
      underscore == std::string::npos ? "" : locale.substr(underscore + 1, 2);
  if (language == "ko") return 949;
  if (language == "ja") return 932;
  if (language == "zh") return territory == "TW" || territory == "HK" ? 950 : 936;
  return 1252;
}

// Lead bytes of the double-byte code pages.
bool LeadByteOf(int codePage, unsigned char c) {
  // Single-byte code pages have no lead bytes. For example 0xA0 is a lead byte in 949 but not in
  // 932, whose second range starts at 0xE0.
  switch (codePage) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

// Code pages reach iconv as names such as "CP949".
std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

// One converter per code page, kept for the process. Caller holds gdiMutex.
iconv_t Converter(int codePage) {
  // Never destroyed: the converters stay reachable until the process ends.
  static auto* converters = new std::map<int, iconv_t>;
  // A failed iconv_open is stored as well, so a code page iconv does not know is not retried for
  // the rest of the process.
  auto it = converters->find(codePage);
  if (it != converters->end()) return it->second;
  iconv_t cd = iconv_open("UTF-32LE", IconvName(codePage).c_str());
  // If storing the descriptor runs out of memory, it is closed and the exception passes on;
  // GetGlyphOutlineA catches it.
  try {
    (*converters)[codePage] = cd;
  } catch (const std::bad_alloc&) {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    throw;
  }
  return cd;
}

// Opens and closes a throwaway converter, leaving the cache in Converter untouched.
bool CodePageKnown(int codePage) {
  iconv_t cd = iconv_open("UTF-32LE", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Without an override, the environment is read again on every call.
int ProcessCodePage() { return codePageOverride ? codePageOverride : CodePageFromLocale(); }

// The character's Unicode value; 0 when the code page has none for it.
std::uint32_t ToUnicode(int codePage, UINT code) {
  // ASCII passes through without iconv. A code above 0xFF is split into its lead and trail bytes:
  // 0xB0A1 becomes the bytes B0 A1.
  if (code < 0x80) return code;
  char in[2];
  std::size_t inLeft = 0;
  if (code > 0xFF) {
    in[0] = static_cast<char>((code >> 8) & 0xFF);
    in[1] = static_cast<char>(code & 0xFF);
    inLeft = 2;
  } else {
    in[0] = static_cast<char>(code);
    inLeft = 1;
  }
  iconv_t cd = Converter(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  // The converter is shared between calls, so its shift state is reset first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof(out);
  // All input must be used and exactly one 4-byte UTF-32 character produced; a lone lead byte or a
  // code that maps to two characters gives 0.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0 || sizeof(out) - outLeft != 4)
    return 0;
  // UTF-32LE: the first byte is the lowest.
  return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
         static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

// A character set not listed gives 0, which makes RenderGlyph use the process's code page at the
// moment it draws.
int CharsetCodePage(BYTE charset) {
  switch (charset) {
    case ANSI_CHARSET:
      return 1252;
    case SHIFTJIS_CHARSET:
      return 932;
    case HANGEUL_CHARSET:
      return 949;
    case GB2312_CHARSET:
      return 936;
    case CHINESEBIG5_CHARSET:
      return 950;
    default:
      return 0;
  }
}

// fontconfig language tags; null puts no language into the match.
const char* CharsetLanguage(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET:
      return "ja";
    case HANGEUL_CHARSET:
      return "ko";
    case GB2312_CHARSET:
      return "zh-cn";
    case CHINESEBIG5_CHARSET:
      return "zh-tw";
    default:
      return nullptr;
  }
}

// A font file and the face's index inside it (collections hold several), plus the name
// GetTextFaceA will answer.
struct FontFile {
  std::string path;
  int index = 0;
  std::string reportedFace;
};

// Compares ignoring case.
bool SameName(const FcChar8* a, const std::string& b) {
  return FcStrCmpIgnoreCase(a, reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

// True when fontconfig takes `face` as a name of the matched font: the
// font's own family, or one the configuration binds to the name (metric
// aliases such as Arial for Liberation Sans), not a weak fallback.
bool NameBindsTo(const std::string& face, FcPattern* match) {
  // Runs the configuration's substitutions on a pattern holding only the name, keeps the family
  // names bound more strongly than weak, then checks each family of the matched font against them.
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  std::vector<std::string> bound;
  FcPatternIter iter;
  if (FcPatternFindIter(pattern, &iter, FC_FAMILY)) {
    const int count = FcPatternIterValueCount(pattern, &iter);
    for (int i = 0; i < count; ++i) {
      FcValue value;
      FcValueBinding binding = FcValueBindingWeak;
      if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) == FcResultMatch &&
          value.type == FcTypeString && binding != FcValueBindingWeak)
        bound.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
  }
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    for (const std::string& name : bound)
      if (SameName(family, name)) return true;
  return false;
}

// Caller holds gdiMutex.
bool Match(const std::string& face, int weight, bool italic, const char* language, FontFile& found,
           bool& coversLanguage) {
  // A face name constrains only the family; with no name the character set's language is asked for
  // instead.
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!face.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  else if (language)
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  // The record's weight is on the OpenType scale (400 normal, 700 bold); fontconfig uses its own
  // scale.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only outline fonts, since the face is sized to whatever pixels per em the record asks.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Configuration first, then defaults, before FcFontMatch sees the pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int index = 0;
  // A match with no file counts as no match, and found is left as it was.
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    found.path = reinterpret_cast<const char*>(file);
    found.index = index;
    FcChar8* family = nullptr;
    found.reportedFace = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
                             ? reinterpret_cast<const char*>(family)
                             : "";
    // The matched family is reported unless the name asked for binds to this font.
    if (!face.empty() && NameBindsTo(face, match)) found.reportedFace = face;
    // Stays true when no language was asked or the match lists no languages. A different territory
    // still counts: asking "zh-tw" of a font listing only "zh-cn" gives FcLangDifferentTerritory.
    coversLanguage = true;
    FcLangSet* languages = nullptr;
    if (language && FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch)
      coversLanguage = FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) !=
                       FcLangDifferentLang;
  }
  FcPatternDestroy(match);
  return ok;
}

// Caller holds gdiMutex.
bool FontconfigReady() {
  // FcInit is tried again on each call until it succeeds.
  if (!fontconfigReady) fontconfigReady = FcInit() == FcTrue;
  return fontconfigReady;
}

// Caller holds gdiMutex.
bool FindFontFile(const LOGFONTA& record, FontFile& found) {
  // Only successful lookups are cached, and never cleared: a font installed later is not seen for
  // a key already looked up.
  static std::map<std::tuple<std::string, int, bool, int>, FontFile> cache;
  const std::string face(record.lfFaceName, strnlen(record.lfFaceName, LF_FACESIZE));
  // Zero or negative means 400; above 1000 is cut to 1000, so FW_BOLD stays 700.
  const int weight = record.lfWeight <= 0 ? 400 : std::min<int>(record.lfWeight, 1000);
  const bool italic = record.lfItalic != 0;
  const auto key = std::make_tuple(face, weight, italic, static_cast<int>(record.lfCharSet));
  auto it = cache.find(key);
  if (it != cache.end()) {
    found = it->second;
    return true;
  }
  if (!FontconfigReady()) return false;
  const char* language = CharsetLanguage(record.lfCharSet);
  bool covers = true;
  if (!Match(face, weight, italic, language, found, covers)) return false;
  // The character set outweighs the name.
  if (!covers) Match("", weight, italic, language, found, covers);
  cache[key] = found;
  return true;
}

long RoundScaled(FT_Long units, FT_Fixed scale) { return (FT_MulFix(units, scale) + 32) >> 6; }

// Ascent and descent come from the OS/2 table's usWin values when the table is there (FreeType
// marks a missing one with version 0xFFFF) and not both zero, else from the face.
void FillMetrics(HFONT__& font) {
  FT_Face face = font.face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  long winAscent = face->ascender;
  long winDescent = -face->descender;
  if (os2 && os2->version != 0xFFFFu && (os2->usWinAscent || os2->usWinDescent)) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  const FT_Fixed yScale = face->size->metrics.y_scale;
  const FT_Fixed xScale = face->size->metrics.x_scale;
  TEXTMETRICA& tm = font.metrics;
  tm = TEXTMETRICA{};
  tm.tmAscent = static_cast<LONG>(RoundScaled(winAscent, yScale));
  tm.tmDescent = static_cast<LONG>(RoundScaled(winDescent, yScale));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // What the cell holds beyond the em.
  tm.tmInternalLeading = tm.tmHeight - font.ppem;
  if (hhea) {
    // The hhea line gap less whatever the usWin values already add beyond hhea's extent; for
    // example a gap of 67 with usWin summing 2000 and hhea 1900 gives -33, floored to 0.
    const long gap =
        hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = static_cast<LONG>(std::max(0L, RoundScaled(gap, yScale)));
  }
  tm.tmAveCharWidth = os2 && os2->version != 0xFFFFu
                          ? static_cast<LONG>(RoundScaled(os2->xAvgCharWidth, xScale))
                          : 0;
  tm.tmMaxCharWidth = static_cast<LONG>(RoundScaled(face->max_advance_width, xScale));
  // The weight asked for, not the face's own.
  tm.tmWeight = font.record.lfWeight > 0 ? font.record.lfWeight : 400;
  // Fixed at 96 dpi, like the screen.
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = font.record.lfItalic;
  tm.tmUnderlined = font.record.lfUnderline;
  tm.tmStruckOut = font.record.lfStrikeOut;
  tm.tmPitchAndFamily = font.record.lfPitchAndFamily;
  tm.tmCharSet = font.record.lfCharSet;
}

// Caller holds gdiMutex.
bool OpenFace(HFONT__& font) {
  // A failed FreeType start leaves library null, so the next font tries again.
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return false;
  }
  FontFile file;
  // With no file found the face stays null; the handle is still made.
  if (!FindFontFile(font.record, file)) return false;
  font.reportedFace = file.reportedFace;
  if (FT_New_Face(library, file.path.c_str(), file.index, &font.face) != 0) {
    font.face = nullptr;
    return false;
  }
  // Character codes are turned into Unicode before lookup, so the Unicode map is wanted; a face
  // without one keeps its default.
  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE);
  const long long height = font.record.lfHeight;
  long long ppem = 0;
  // Negative: the em height itself. Positive: the cell height scaled to the em, rounded. For
  // example height 20, 2048 units per em and a cell of 2400 units: (20 * 2048 + 1200) / 2400 = 17
  // pixels per em.
  if (height < 0) {
    ppem = -height;
  } else {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
    long long cell = font.face->ascender - font.face->descender;
    if (os2 && os2->version != 0xFFFFu && (os2->usWinAscent || os2->usWinDescent))
      cell = static_cast<long long>(os2->usWinAscent) + os2->usWinDescent;
    // Height 0 asks for the default size, a 16-pixel cell.
    const long long wanted = height == 0 ? 16 : height;
    // Guards the division against a face with no usable extent.
    if (cell <= 0) cell = font.face->units_per_EM;
    ppem = (wanted * font.face->units_per_EM + cell / 2) / cell;
  }
  // -3000 becomes 2048; a tiny height that rounds to 0 becomes 1.
  font.ppem = static_cast<int>(std::clamp<long long>(ppem, 1, kMaxPixelsPerEm));
  // A face that cannot be sized is closed, leaving the handle without one.
  if (FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(font.ppem)) != 0) {
    FT_Done_Face(font.face);
    font.face = nullptr;
    return false;
  }
  FillMetrics(font);
  return true;
}

// Glyph indices are cached beside character codes, under this bit.
constexpr UINT kIndexKey = 0x80000000u;

// Renders the glyph of code (a glyph index when byIndex) into GDI's shapes.
// Caller holds gdiMutex.
const HFONT__::Glyph& RenderGlyph(HFONT__& font, UINT code, bool byIndex) {
  // Codes reaching here are at most 0xFFFF, so the top bit is free to tell indices apart.
  const UINT key = byIndex ? code | kIndexKey : code;
  auto it = font.glyphs.find(key);
  if (it != font.glyphs.end()) return it->second;
  // The reference returned is copied by GetGlyphOutlineA before the lock is released, so clearing
  // here never leaves it dangling.
  if (font.glyphs.size() >= kGlyphCacheLimit) font.glyphs.clear();
  // The entry exists before rendering starts, so a failure below leaves it with ok false.
  HFONT__::Glyph& glyph = font.glyphs[key];
  const int codePage = font.codePage ? font.codePage : ProcessCodePage();
  // A character code goes through the code page to Unicode; a code with no Unicode value is looked
  // up as 0.
  const FT_UInt index =
      byIndex ? code : FT_Get_Char_Index(font.face, ToUnicode(codePage, code));
  // Hinting for 1-bit output, as GGO_BITMAP is.
  if (FT_Load_Glyph(font.face, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
  FT_GlyphSlot slot = font.face->glyph;
  // FreeType renders an outline without contours (a space) as one clear
  // pixel; GDI has no bitmap for it.
  const bool blank = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours == 0;
  // A glyph already loaded as a bitmap (embedded in the font) is used as it is.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && !blank &&
      FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The advance is 26.6 fixed; rounded to whole pixels.
  glyph.metrics.gmCellIncX = static_cast<short>((slot->advance.x + 32) >> 6);
  glyph.metrics.gmCellIncY = 0;
  if (blank || bitmap.width == 0 || bitmap.rows == 0) {
    // Nothing to draw: GDI answers a 1 x 1 box and an empty bitmap.
    glyph.metrics.gmBlackBoxX = 1;
    glyph.metrics.gmBlackBoxY = 1;
    glyph.metrics.gmptGlyphOrigin = POINT{0, 0};
    glyph.ok = true;
    return glyph;
  }
  glyph.metrics.gmBlackBoxX = bitmap.width;
  glyph.metrics.gmBlackBoxY = bitmap.rows;
  // bitmap_top counts up from the baseline, which is how GDI places the origin too.
  glyph.metrics.gmptGlyphOrigin = POINT{slot->bitmap_left, slot->bitmap_top};
  // Each row is rounded up to 32 bits: a width of 33 pixels takes 8 bytes.
  const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 31) / 32 * 4;
  glyph.bits.assign(stride * bitmap.rows, 0);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // The signed cast keeps row times pitch correct when FreeType's pitch is negative.
    const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    unsigned char* target = glyph.bits.data() + row * stride;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Only the row's own bytes are copied; the padding stays zero from assign.
      std::memcpy(target, source, (bitmap.width + 7) / 8);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      // Gray pixels at half intensity or more become set bits; other pixel modes leave the rows
      // clear.
      for (unsigned col = 0; col < bitmap.width; ++col)
        if (source[col] >= 128) target[col / 8] |= static_cast<unsigned char>(0x80 >> (col % 8));
    }
  }
  glyph.ok = true;
  return glyph;
}

// The stock font and a font without a face both count as none, so every query on them fails.
HFONT__* FontOf(HDC dc) {
  if (!dc || !contexts.count(dc)) return nullptr;
  HFONT__* font = dc->font;
  return font && font != &stockFont && font->face ? font : nullptr;
}

}  // namespace

// These stand in for C calls, which answer failure and never throw: a
// shortage of memory gives the failure value and leaves nothing behind.

HFONT CreateFontIndirectA(const LOGFONTA* record) {
  // A null record makes no handle.
  if (!record) return nullptr;
  std::lock_guard<std::mutex> lock(gdiMutex);
  std::unique_ptr<HFONT__> font;
  try {
    font = std::make_unique<HFONT__>();
    font->record = *record;
    font->codePage = CharsetCodePage(record->lfCharSet);
    // A font with no face still makes a handle, as GDI's always does; its
    // queries then fail.
    OpenFace(*font);
    fonts.insert(font.get());
    seam::Made(seam::Kind::Font);
    return font.release();
  } catch (const std::bad_alloc&) {
    // The face is not owned by the unique_ptr that frees the record, so it is closed by hand.
    if (font && font->face) FT_Done_Face(font->face);
    return nullptr;
  }
}

HDC GetDC(HWND window) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  try {
    auto dc = std::make_unique<HDC__>();
    dc->window = window;
    // As with GDI's default selection, queries fail until a real font is selected.
    dc->font = &stockFont;
    contexts.insert(dc.get());
    seam::Made(seam::Kind::Context);
    return dc.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  // The window is not checked; only the context decides.
  if (!dc || !contexts.erase(dc)) return 0;
  delete dc;
  seam::Released(seam::Kind::Context);
  return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  auto* font = static_cast<HFONT__*>(object);
  // The stock font is accepted though it is not in fonts, so a caller can put back what a new
  // context had. Any other unknown object answers null and changes nothing.
  if (!dc || !contexts.count(dc) || (font != &stockFont && !fonts.count(font))) return nullptr;
  HFONT__* previous = dc->font;
  dc->font = font;
  return previous;
}

// The stock font is never in fonts, so it is never deleted.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  auto* font = static_cast<HFONT__*>(object);
  if (!fonts.count(font)) return FALSE;
  for (HDC__* dc : contexts)
    if (dc->font == font) return FALSE;
  fonts.erase(font);
  if (font->face) FT_Done_Face(font->face);
  delete font;
  seam::Released(seam::Kind::Font);
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  HFONT__* font = FontOf(dc);
  if (!font || !metrics) return FALSE;
  *metrics = font->metrics;
  return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       LPVOID buffer, const MAT2* matrix) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  HFONT__* font = FontOf(dc);
  if (!font || !metrics || !matrix) return GDI_ERROR;
  // 1.0 in FIXED is value 1 with fract 0.
  const bool identity = matrix->eM11.value == 1 && matrix->eM11.fract == 0 &&
                        matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
                        matrix->eM12.value == 0 && matrix->eM12.fract == 0 &&
                        matrix->eM21.value == 0 && matrix->eM21.fract == 0;
  const bool byIndex = (format & GGO_GLYPH_INDEX) != 0;
  // The flag is stripped so that format can be compared with the two supported ones.
  format &= ~GGO_GLYPH_INDEX;
  // Codes above 0xFFFF are refused: a double-byte code fits in two bytes, and the top bit stays
  // free for kIndexKey.
  if (!identity || code > 0xFFFF) return GDI_ERROR;
  // An index past the face's glyphs is refused before FreeType sees it.
  if (byIndex && code >= static_cast<UINT>(font->face->num_glyphs)) return GDI_ERROR;
  if (format != GGO_METRICS && format != GGO_BITMAP) return GDI_ERROR;
  // The test seam applies only to character codes asked for as bitmaps.
  if (format == GGO_BITMAP && !byIndex && seam::GlyphBitmapFails(code)) return GDI_ERROR;
  const HFONT__::Glyph* rendered = nullptr;
  try {
    rendered = &RenderGlyph(*font, code, byIndex);
  } catch (const std::bad_alloc&) {
    // not cached half-made: the next query tries again
    font->glyphs.erase(byIndex ? code | kIndexKey : code);
    return GDI_ERROR;
  }
  const HFONT__::Glyph& glyph = *rendered;
  if (!glyph.ok) return GDI_ERROR;
  *metrics = glyph.metrics;
  // Metrics only: no bitmap size is reported.
  if (format == GGO_METRICS) return 0;
  const DWORD size = static_cast<DWORD>(glyph.bits.size());
  // A null buffer or zero size asks only the size; the metrics are filled all the same. A blank
  // glyph answers 0.
  if (!buffer || bufferSize == 0) return size;
  // A buffer too small gets nothing and the error.
  if (bufferSize < size) return GDI_ERROR;
  if (size) std::memcpy(buffer, glyph.bits.data(), size);
  return size;
}

int GetTextFaceA(HDC dc, int size, LPSTR name) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  HFONT__* font = FontOf(dc);
  if (!font || !name || size <= 0) return 0;
  // Cut to leave room for the terminator: size 4 and "Arial" give "Ari" and 3.
  const std::size_t n = std::min(font->reportedFace.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(name, font->reportedFace.data(), n);
  name[n] = '\0';
  return static_cast<int>(n);
}

std::string FontFamilyOf(HDC dc) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  HFONT__* font = FontOf(dc);
  // Empty for a context without a usable font or a face without a family name.
  return font && font->face->family_name ? font->face->family_name : "";
}

std::vector<std::uint32_t> MissingGlyphs(HDC dc, const std::vector<std::uint32_t>& characters) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  HFONT__* font = FontOf(dc);
  std::vector<std::uint32_t> missing;
  // The characters are Unicode and looked up as they are, not through any code page; with no font
  // every one is missing.
  for (std::uint32_t c : characters)
    if (!font || FT_Get_Char_Index(font->face, c) == 0) missing.push_back(c);
  return missing;
}

// Matches at normal weight, upright and with no language; the face is known only when the reported
// name equals it ignoring case, which Match sets when the name binds. An unknown name falls back
// to some other family and reports that, so it fails here.
bool FaceKnown(const std::string& face) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  if (face.empty() || !FontconfigReady()) return false;
  FontFile found;
  bool covers = true;
  return Match(face, 400, false, nullptr, found, covers) && SameName(
      reinterpret_cast<const FcChar8*>(found.reportedFace.c_str()), face);
}

// Lists every scalable font whose character set holds all the characters, limited to the character
// set's language where it has one.
std::vector<std::string> FacesWithGlyphs(const std::vector<std::uint32_t>& characters, BYTE charset) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  std::vector<std::string> names;
  if (!FontconfigReady()) return names;
  FcCharSet* wanted = FcCharSetCreate();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  // If any of the three cannot be made, the list answers empty.
  if (wanted && pattern && objects) {
    for (std::uint32_t c : characters) FcCharSetAddChar(wanted, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (const char* language = CharsetLanguage(charset))
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
          names.emplace_back(reinterpret_cast<const char*>(family));
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (wanted) FcCharSetDestroy(wanted);
  // Several files (weights, slants) share a family, so names are sorted and repeats dropped.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The seam is asked before any memory is taken, so a refused call leaves nothing behind.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (!seam::AllowGlobalAlloc()) return nullptr;
  // Exactly the bytes asked for, none for none, so a read past them shows.
  void* memory = bytes == 0                ? std::malloc(0)
                 : (flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1)
                                           : std::malloc(bytes);
  // malloc(0) may answer null; one byte is taken instead so that a zero-size block still has its
  // own handle.
  if (!memory && bytes == 0) memory = std::malloc(1);
  if (!memory) return nullptr;
  // Flags other than GMEM_ZEROINIT are not looked at; the handle is the Block itself.
  auto* block = new (std::nothrow) Block{static_cast<unsigned char*>(memory), bytes, 0};
  try {
    if (!block) throw std::bad_alloc();
    // Only the registration is under the mutex; the memory is taken outside it.
    std::lock_guard<std::mutex> lock(gdiMutex);
    blocks.insert(block);
  } catch (const std::bad_alloc&) {
    delete block;
    std::free(memory);
    return nullptr;
  }
  // Counted only once registered, so a failed call leaves the counts unchanged.
  seam::Made(seam::Kind::GlobalBlock);
  return block;
}

// Every lock answers the same pointer and adds one to the count.
LPVOID GlobalLock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  auto* block = static_cast<Block*>(handle);
  if (!blocks.count(block)) return nullptr;
  ++block->locks;
  return block->bytes;
}

// TRUE while locks remain after this one, as on Win32: with two locks the first unlock answers
// TRUE and the second FALSE. Unlocking a block that is not locked answers FALSE and changes
// nothing.
BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  auto* block = static_cast<Block*>(handle);
  if (!blocks.count(block) || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

// An unknown handle comes back as the failure value; a known block is freed whatever its lock
// count.
HGLOBAL GlobalFree(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  auto* block = static_cast<Block*>(handle);
  if (!blocks.erase(block)) return handle;
  std::free(block->bytes);
  delete block;
  seam::Released(seam::Kind::GlobalBlock);
  return nullptr;
}

// The hook is asked first; natively type and owner are otherwise not used, and a null text or
// caption prints as empty.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  int answer = 0;
  if (seam::Hooked(owner, text, caption, type, answer)) return answer;
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}

HWND GetActiveWindow() { return nullptr; }

int MultiByteCodePage() {
  std::lock_guard<std::mutex> lock(gdiMutex);
  return ProcessCodePage();
}

// A code page is accepted only when iconv can open a converter for it; 0 always is, and goes back
// to the locale.
bool SetMultiByteCodePage(int codePage) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  if (codePage != 0 && !CodePageKnown(codePage)) return false;
  codePageOverride = codePage;
  return true;
}

// Without an override the locale is read again on each call.
bool IsLeadByte(unsigned char c) {
  std::lock_guard<std::mutex> lock(gdiMutex);
  return LeadByteOf(ProcessCodePage(), c);
}

namespace {
// An iconv descriptor closed on every way out.
class Iconv {
 public:
  // Opens a converter from `from` to `to`; Ok tells whether that worked, and only an open one is
  // closed.
  Iconv(const std::string& to, const char* from) : cd_(iconv_open(to.c_str(), from)) {}
  ~Iconv() {
    if (Ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  operator iconv_t() const { return cd_; }

 private:
  iconv_t cd_;
};
}  // namespace

// A fresh converter per call, so nothing is shared and no lock is taken. On any failure characters
// stays empty, since it is cleared first and filled only after a full conversion.
bool DecodeUtf8(const std::string& utf8, std::vector<std::uint32_t>& characters) {
  characters.clear();
  Iconv decode("UTF-32LE", "UTF-8");
  if (!decode.Ok()) return false;
  // iconv takes a non-const input pointer, so the bytes are copied.
  std::vector<char> in(utf8.begin(), utf8.end());
  // Each character takes at least one UTF-8 byte and gives four UTF-32 bytes, so four per input
  // byte always fits; "é" (C3 A9) gives the single character 0xE9.
  std::vector<char> wide(utf8.size() * 4 + 4);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = wide.data();
  std::size_t outLeft = wide.size();
  // An invalid sequence, or one cut off at the end, fails the whole text.
  if (iconv(decode, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft)
    return false;
  const std::size_t count = (wide.size() - outLeft) / 4;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(wide.data() + i * 4);
    characters.push_back(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                         static_cast<std::uint32_t>(b[2]) << 16 |
                         static_cast<std::uint32_t>(b[3]) << 24);
  }
  return true;
}

// The character is written as four UTF-32LE bytes; a fresh converter per call, so no lock is
// needed. A code page iconv does not know answers false.
bool EncodeInCodePage(std::uint32_t character, int codePage, std::string& bytes) {
  bytes.clear();
  Iconv encode(IconvName(codePage), "UTF-32LE");
  if (!encode.Ok()) return false;
  unsigned char in[4] = {static_cast<unsigned char>(character), static_cast<unsigned char>(character >> 8),
                         static_cast<unsigned char>(character >> 16),
                         static_cast<unsigned char>(character >> 24)};
  char out[8];
  char* inPtr = reinterpret_cast<char*>(in);
  std::size_t inLeft = sizeof(in);
  char* outPtr = out;
  std::size_t outLeft = sizeof(out);
  // Without //TRANSLIT a character the code page lacks is refused, not
  // replaced by a look-alike.
  if (iconv(encode, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft)
    return false;
  // The bytes iconv wrote: "A" for 'A', two bytes for a Hangul syllable in 949.
  bytes.assign(out, sizeof(out) - outLeft);
  return true;
}

}  // namespace platform
