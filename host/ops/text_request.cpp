/*
 * Turns UTF-8 text and a font choice into a TextRequest for the toolkit's text drawing.
 * PrepareText decodes the text, then picks a code page: either the one requested or the first in
 * kTextCodePages that holds every character. Holding all of them means each character has an
 * encoding there, and those encodings are collected into request.bytes. It then builds the font
 * record, either from a saved record file or from a face name and height, and sets the record's
 * charset from kCodePageFonts. Finally CheckFace asks GDI which face is really selected and which
 * glyphs it lacks. The code page comes first because the default face and the charset both depend
 * on it; any refusal fills `error` and returns false.
 */
#include "host/ops/text_request.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/gdi.h"

namespace zarn::ops {
namespace {

// Faces installed by the set-up; the Windows runner's prefix maps the usual
// Windows names onto the same files.
struct CodePageFont {
  int codePage;
  BYTE charset;
  const char* face;
};
// The code pages a request may name; FontFor searches this list in order and gives nullptr for any
// other page, which DefaultTextFace turns into an empty face name.
constexpr CodePageFont kCodePageFonts[] = {
    {1252, ANSI_CHARSET, "Liberation Sans"}, {949, HANGEUL_CHARSET, "NanumGothic"},
    {932, SHIFTJIS_CHARSET, "IPAGothic"},    {936, GB2312_CHARSET, "SimSun"},
    {950, CHINESEBIG5_CHARSET, "MingLiU"},
};

const CodePageFont* FontFor(int codePage) {
  for (const CodePageFont& entry : kCodePageFonts)
    if (entry.codePage == codePage) return &entry;
  return nullptr;
}

std::string CharacterName(std::uint32_t c) {
  char name[16];
  // Gives at least four hex digits, so 0xE9 prints as "U+00E9" and 0x1F600 as "U+1F600"; the
  // 16-byte buffer fits the longest, "U+FFFFFFFF".
  std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(c));
  return name;
}

std::string CharacterList(const std::vector<std::uint32_t>& characters) {
  std::string list;
  for (std::uint32_t c : characters) list += (list.empty() ? "" : ", ") + CharacterName(c);
  return list;
}

// The text between quotes, with control characters escaped so the message
// cannot steer a terminal.
std::string Quoted(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    // Only bytes below 0x20 and DEL are escaped, so a newline shows as \x0A; bytes of 0x80 and up
    // pass through untouched and multi-byte UTF-8 characters stay readable.
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The characters the code page does not hold, each once, in order.
std::vector<std::uint32_t> NotIn(int codePage, const std::vector<std::uint32_t>& characters,
                                 std::string* bytes) {
  std::vector<std::uint32_t> missing;
  std::string one;
  for (std::uint32_t c : characters) {
    // When `bytes` is given, the encoding of each held character is appended to it in text order;
    // missing characters add nothing to it.
    if (platform::EncodeInCodePage(c, codePage, one)) {
      if (bytes) *bytes += one;
    } else if (std::find(missing.begin(), missing.end(), c) == missing.end()) {
      missing.push_back(c);
    }
  }
  return missing;
}

bool ChooseCodePage(const std::string& utf8, const std::vector<std::uint32_t>& characters,
                    int requested, TextRequest& request, std::string& error) {
  // A requested code page is the only one tried, and its bytes are gathered in the same pass as
  // the check.
  if (requested != 0) {
    const auto missing = NotIn(requested, characters, &request.bytes);
    if (!missing.empty()) {
      error = Quoted(utf8) + " has characters code page " + std::to_string(requested) +
              " does not hold: " + CharacterList(missing);
      return false;
    }
    request.codePage = requested;
    return true;
  }
  // After each page, inNone keeps only the characters that page also lacks, so at the end it holds
  // those no page has. Example: if page A lacks {x} and page B lacks {y}, inNone goes {x} then
  // empty, and the message says more than one page is needed.
  std::vector<std::uint32_t> inNone = characters;
  // The code page that lacks the fewest characters, for when each is held
  // by some code page but no one holds them all.
  int nearest = 0;
  std::vector<std::uint32_t> nearestLacks;
  for (int codePage : kTextCodePages) {
    const auto missing = NotIn(codePage, characters, nullptr);
    if (missing.empty()) {
      // Bytes are gathered only in a second pass over the winning page, so pages that fail never
      // append to request.bytes.
      NotIn(codePage, characters, &request.bytes);
      request.codePage = codePage;
      return true;
    }
    // The strict < keeps the earlier page on a tie, so the nearest page is the first with the
    // fewest gaps.
    if (nearest == 0 || missing.size() < nearestLacks.size()) {
      nearest = codePage;
      nearestLacks = missing;
    }
    std::erase_if(inNone, [&](std::uint32_t c) {
      return std::find(missing.begin(), missing.end(), c) == missing.end();
    });
  }
  // A repeated character would otherwise be listed once for each time it appears in the text.
  std::vector<std::uint32_t> once;
  for (std::uint32_t c : inNone)
    if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
  if (once.empty()) {
    error = Quoted(utf8) + " needs more than one code page; the toolkit draws text in one, and the nearest, " +
            std::to_string(nearest) + ", lacks " + CharacterList(nearestLacks);
    return false;
  }
  error = Quoted(utf8) + " has characters no supported code page holds: " + CharacterList(once);
  return false;
}

// The saved record when path is a 60-byte file; false when it is no file.
bool ReadFontFile(const std::string& path, LOGFONTA& record, bool& isFile) {
  std::error_code ec;
  const std::filesystem::path fontFile = platform::PathFromUtf8(path);
  // An empty string or a path that is no regular file leaves isFile false, and ChooseFont then
  // treats the string as a face name.
  isFile = !path.empty() && std::filesystem::is_regular_file(fontFile, ec);
  if (!isFile) return false;
  // A record read from a file keeps its own height; the height argument applies only to a face
  // name.
  if (std::filesystem::file_size(fontFile, ec) != sizeof(LOGFONTA) || ec) return false;
  std::FILE* file = platform::OpenUtf8(path, "rb");
  if (!file) return false;
  const bool read = std::fread(&record, sizeof(record), 1, file) == 1;
  std::fclose(file);
  return read;
}

bool ChooseFont(const std::string& font, int height, LOGFONTA& record, std::string& error) {
  bool isFile = false;
  // A path to an existing file of the wrong size, or one that cannot be read, is refused instead
  // of being taken as a face name.
  if (ReadFontFile(font, record, isFile)) return true;
  if (isFile) {
    error = "font=" + font + ": not a saved font record (60 bytes)";
    return false;
  }
  // Refusing names that do not fit keeps at least one zero byte after the copy, because the record
  // is cleared first.
  if (font.size() >= LF_FACESIZE) {
    error = "font=" + font + ": a face name has at most 31 characters";
    return false;
  }
  std::memset(&record, 0, sizeof(record));
  record.lfHeight = height;
  record.lfWeight = FW_NORMAL;
  std::memcpy(record.lfFaceName, font.data(), font.size());
  return true;
}

bool SameFaceName(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The faces that can draw the text, the code page's own face first.
std::string FaceList(std::vector<std::string> faces, int codePage) {
  const std::string own = DefaultTextFace(codePage);
  auto it = std::find(faces.begin(), faces.end(), own);
  // Rotating just the own face to the front keeps every other face in its original order.
  if (it != faces.end()) std::rotate(faces.begin(), it, it + 1);
  constexpr std::size_t kShown = 8;
  std::string list;
  for (std::size_t i = 0; i < faces.size() && i < kShown; ++i)
    list += (i ? ", " : "") + faces[i];
  // At most eight names are shown; with 11 faces the text ends "and 3 more".
  if (faces.size() > kShown) list += " and " + std::to_string(faces.size() - kShown) + " more";
  return list.empty() ? "none installed" : list;
}

// The face that will draw: the one asked for, holding a glyph for every
// character.
bool CheckFace(const TextRequest& request, bool faceAskedFor,
               const std::vector<std::uint32_t>& characters, std::string& error) {
  // strnlen keeps the read inside the 32-byte field, since a record loaded from a file may have no
  // terminating zero.
  const std::string asked(request.font.lfFaceName, strnlen(request.font.lfFaceName, LF_FACESIZE));
  HFONT handle = platform::CreateFontIndirectA(&request.font);
  HDC dc = platform::GetDC(nullptr);
  if (!handle || !dc) {
    // Only memory keeps a font or a device context from being made here.
    if (handle) platform::DeleteObject(handle);
    if (dc) platform::ReleaseDC(nullptr, dc);
    error = "not enough memory for the font";
    return false;
  }
  // The previous object goes back into the DC before the font is deleted, so the handle is never
  // deleted while selected.
  HGDIOBJ kept = platform::SelectObject(dc, handle);
  char used[LF_FACESIZE] = {};
  platform::GetTextFaceA(dc, LF_FACESIZE, used);
  const std::vector<std::uint32_t> missing = platform::MissingGlyphs(dc, characters);
  platform::SelectObject(dc, kept);
  platform::DeleteObject(handle);
  platform::ReleaseDC(nullptr, dc);
  // An empty used-face name is taken as the font not being realized at all.
  if (used[0] == '\0') {
    error = "not enough memory for the font";
    return false;
  }
  const bool sameFace = SameFaceName(asked, used);
  // Only a face that was asked for, by name or by record file, must match; a default face that GDI
  // replaces passes here and is judged by its glyphs alone.
  if (faceAskedFor && !sameFace) {
    const std::string serving =
        FaceList(platform::FacesWithGlyphs(characters, request.font.lfCharSet), request.codePage);
    // FaceKnown tells apart a face that is not installed from one that exists but cannot draw this
    // code page.
    if (!platform::FaceKnown(asked))
      error = "font=" + asked + ": no such face here; faces that can draw this text: " + serving;
    else
      error = "font=" + asked + " cannot draw this text (code page " +
              std::to_string(request.codePage) + "); faces that can: " + serving;
    return false;
  }
  if (!missing.empty()) {
    error = "face " + std::string(used) + " has no glyph for " + CharacterList(missing);
    return false;
  }
  return true;
}

}  // namespace

const char* DefaultTextFace(int codePage) {
  const CodePageFont* entry = FontFor(codePage);
  return entry ? entry->face : "";
}

bool PrepareText(const std::string& utf8, const std::string& font, int height, int codePage,
                 TextRequest& request, std::string& error) {
  // The request is cleared first, so fields from an earlier call never carry over.
  request = TextRequest{};
  std::vector<std::uint32_t> characters;
  if (!platform::DecodeUtf8(utf8, characters)) {
    error = "the text is not UTF-8";
    return false;
  }
  // 0 means choose the code page automatically; any other value must be a page listed in
  // kCodePageFonts.
  if (codePage != 0 && !FontFor(codePage)) {
    error = "codepage=" + std::to_string(codePage) + ": not available here";
    return false;
  }
  if (!ChooseCodePage(utf8, characters, codePage, request, error)) return false;
  const bool faceAskedFor = !font.empty();
  if (!ChooseFont(faceAskedFor ? font : DefaultTextFace(request.codePage), height, request.font,
                  error))
    return false;
  // The character set says how the font reads the bytes.
  request.font.lfCharSet = FontFor(request.codePage)->charset;
  // Line ends are the operation's, not glyphs.
  std::erase(characters, static_cast<std::uint32_t>('\n'));
  return CheckFace(request, faceAskedFor, characters, error);
}

}  // namespace zarn::ops
