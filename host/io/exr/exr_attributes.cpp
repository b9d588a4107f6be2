// An EXR part's header attributes as text, for front ends that show or
// hand them on (the Python module's Image.header).
#include <sstream>

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelListAttribute.h>
#include <OpenEXR/ImfCompressionAttribute.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>

#include "host/io/exr/exr_private.h"
#include "host/io/image_io.h"

namespace zarn::io {
namespace {

// Indexes the names by the enum's integer value; a negative value or one past the table's end
// reads as "unknown".
const char* CompressionName(Imf::Compression c) {
  static const char* const names[] = {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"};
  const int i = static_cast<int>(c);
  return i >= 0 && i < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[i] : "unknown";
}

template <class T>
const T* As(const Imf::Attribute& a) {
  // Null when the attribute is not a T, so Text can try each type in turn.
  return dynamic_cast<const T*>(&a);
}

std::string Text(const Imf::Attribute& a) {
  std::ostringstream s;
  // String values return at once, made printable; every other type is written into s and returned
  // at the end.
  if (auto* v = As<Imf::StringAttribute>(a)) return Printable(v->value());
  if (auto* v = As<Imf::IntAttribute>(a)) s << v->value();
  else if (auto* v = As<Imf::FloatAttribute>(a)) s << v->value();
  else if (auto* v = As<Imf::DoubleAttribute>(a)) s << v->value();
  else if (auto* v = As<Imf::Box2iAttribute>(a))
    s << "(" << v->value().min.x << ", " << v->value().min.y << ") - (" << v->value().max.x << ", "
      << v->value().max.y << ")";
  else if (auto* v = As<Imf::Box2fAttribute>(a))
    s << "(" << v->value().min.x << ", " << v->value().min.y << ") - (" << v->value().max.x << ", "
      << v->value().max.y << ")";
  else if (auto* v = As<Imf::V2iAttribute>(a)) s << "(" << v->value().x << ", " << v->value().y << ")";
  else if (auto* v = As<Imf::V2fAttribute>(a)) s << "(" << v->value().x << ", " << v->value().y << ")";
  else if (auto* v = As<Imf::V3fAttribute>(a))
    s << "(" << v->value().x << ", " << v->value().y << ", " << v->value().z << ")";
  else if (auto* v = As<Imf::CompressionAttribute>(a)) s << CompressionName(v->value());
  else if (auto* v = As<Imf::LineOrderAttribute>(a))
    s << (v->value() == Imf::INCREASING_Y ? "increasing y" : v->value() == Imf::DECREASING_Y ? "decreasing y" : "random y");
  else if (auto* v = As<Imf::ChannelListAttribute>(a)) {
    // Indexed by the channel's pixel type value; any other value prints "?". A list reads like "R
    // half, Z float".
    const char* types[] = {"uint", "half", "float"};
    bool first = true;
    // The increment also clears first, so only the first entry goes without the leading comma.
    for (auto c = v->value().begin(); c != v->value().end(); ++c, first = false) {
      const int t = static_cast<int>(c.channel().type);
      s << (first ? "" : ", ") << Printable(c.name()) << " " << (t >= 0 && t < 3 ? types[t] : "?");
    }
  } else if (auto* v = As<Imf::M44fAttribute>(a)) {
    // All sixteen entries, row by row, separated by single spaces with none before the first.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) s << (r || c ? " " : "") << v->value()[r][c];
  } else if (auto* v = As<Imf::StringVectorAttribute>(a)) {
    bool first = true;
    for (const std::string& e : v->value()) {
      s << (first ? "" : ", ") << Printable(e);
      first = false;
    }
  } else {
    // Any type not handled above shows as its type name in angle brackets.
    s << "<" << Printable(a.typeName()) << ">";
  }
  return s.str();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> HeaderAttributes(const Image& image) {
  std::vector<std::pair<std::string, std::string>> out;
  // The part index must fall within the headers held; an EXR image without headers or with a part
  // out of range falls through and, not being PNG, gets an empty list.
  if (image.type == FileType::Exr && image.exrHeaders && image.exrPart >= 0 &&
      static_cast<std::size_t>(image.exrPart) < image.exrHeaders->parts.size()) {
    const Imf::Header& header = image.exrHeaders->parts[static_cast<std::size_t>(image.exrPart)];
    // One pair per attribute, in the header's own iteration order, with both name and value made
    // printable.
    for (auto it = header.begin(); it != header.end(); ++it) out.emplace_back(Printable(it.name()), Text(it.attribute()));
    return out;
  }
  if (image.type == FileType::Png) {
    out.emplace_back("bit depth", std::to_string(image.pngDepth));
    out.emplace_back("channels", std::to_string(image.pngChannels));
    // After bit depth and channel count comes each kept chunk's name and raw bytes, shown as text.
    for (const PngChunk& c : image.pngChunks)
      out.emplace_back(Printable(c.name), Printable(std::string(c.data.begin(), c.data.end())));
  }
  // Any other file type answers an empty list.
  return out;
}

}  // namespace zarn::io
