/*
 * Keeps one fixed list of codecs, built on first use, and picks a codec by file type, by a path's
 * extension or by probing bytes, each search taking the first match in list order. The name and
 * byte searches return null when nothing matches, while the type search falls back to the first
 * codec in the list.
 */
#include <algorithm>
#include <cctype>

#include "host/io/codec.h"

namespace zarn::io {

bool Codec::EncodeTo(const Image& image, std::FILE* file, std::string& error) const {
  std::vector<std::uint8_t> bytes;
  // Encoding goes into memory first, and the write is skipped when encoding fails, so a failed
  // encode writes nothing to the file.
  return Encode(image, bytes, error) && WriteBytes(file, bytes, error);
}

const std::vector<const Codec*>& Codecs() {
  static const std::vector<const Codec*> codecs{&PngCodec(), &ExrCodec()};
  return codecs;
}

const Codec& CodecFor(FileType type) {
  for (const Codec* codec : Codecs())
    if (codec->Type() == type) return *codec;
  return *Codecs().front();
}

const Codec* CodecForName(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last slash or backslash belongs to a folder name, so "out.d/pic" has no
  // extension and gives null.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const Codec* codec : Codecs())
    if (ext == codec->Extension()) return codec;
  return nullptr;
}

const Codec* CodecForBytes(const std::vector<std::uint8_t>& bytes) {
  for (const Codec* codec : Codecs())
    if (codec->Probe(bytes)) return codec;
  return nullptr;
}

std::string UnknownTypeMessage() {
  std::string list;
  const std::vector<const Codec*>& codecs = Codecs();
  for (std::size_t i = 0; i < codecs.size(); ++i) {
    // With three codecs whose extensions are a, b and c, the list reads ".a, .b or .c".
    if (i > 0) list += i + 1 == codecs.size() ? " or " : ", ";
    list += std::string(".") + codecs[i]->Extension();
  }
  return "cannot tell the image type from the name (use " + list + ")";
}

bool TypeFromName(const std::string& path, FileType& type) {
  const Codec* codec = CodecForName(path);
  if (!codec) return false;
  type = codec->Type();
  return true;
}

}  // namespace zarn::io
