/*
 * Turns key=value words into typed, range-checked arguments for registered operations, and runs
 * those operations. Each Param describes one parameter, and ParseArgs checks both the given words
 * and the defaults against an operation's table, storing the results in Args, whose typed getters
 * throw when a body reads a name or kind its table lacks. Catalogue keeps operations unique by
 * name, and Apply runs one, turns exceptions into messages and puts the operation name in front.
 * OnBitmap wraps a body so that a failed or aborted run puts the picture back, and Args::Moved
 * shifts coordinate parameters by an offset.
 */
#include "host/ops/registry.h"

#include "host/ops/common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zarn::ops {
namespace {

// strto* skip leading blanks and accept a sign; a value is the whole word.
bool StartsClean(const std::string& text) {
  // For example, " 5" is refused here, though strtoll would accept it.
  return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

bool ParseFloat(const std::string& text, float& out) {
  if (!StartsClean(text)) return false;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Trailing text refuses the word: "1.5x" fails, "1.5" passes.
  if (*end != '\0') return false;
  out = v;  // overflow gives inf, refused as not finite
  return true;
}

// Out-of-range words come back clamped to the long long range, so the range
// check names the side they are on.
bool ParseWhole(const std::string& text, long long& out) {
  if (!StartsClean(text)) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // For example, "12abc" fails here, while "99999999999" parses and is refused later by the range
  // check.
  if (*end != '\0') return false;
  out = v;
  return true;
}

// Accepts #rrggbb or #rrggbbaa, with 8-bit digits widened to 16 bits, or three or four decimal
// parts in 0..65535; alpha defaults to 65535.
bool ParseColor(const std::string& text, BMM_Color_64& out) {
  if (!text.empty() && text[0] == '#') {
    const std::string hex = text.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    std::uint16_t c[4] = {0, 0, 0, 65535};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
      const int hi = HexDigit(hex[2 * i]);
      const int lo = HexDigit(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      c[i] = static_cast<std::uint16_t>((hi * 16 + lo) * 257);  // 0xff -> 0xffff
    }
    // For example, "#ff8000" gives 65535, 32896, 0 and alpha 65535.
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  std::uint16_t c[4] = {0, 0, 0, 65535};
  std::size_t start = 0;
  int n = 0;
  while (n < 4) {
    const std::size_t comma = text.find(',', start);
    const std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long v = 0;
    // Each part is parsed on its own, so "255, 0,0" fails on the blank after the first comma.
    if (!ParseWhole(part, v) || v < 0 || v > 65535) return false;
    c[n++] = static_cast<std::uint16_t>(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Two parts, such as "1,2", are refused; three parts leave alpha at 65535.
  if (n < 3 || (n == 4 && text.find(',', start) != std::string::npos)) return false;
  out = {c[0], c[1], c[2], c[3]};
  return true;
}


// "sharpen, emboss, edge, box3"
std::string ListNames(const std::vector<NamedList>& lists) {
  std::string text;
  for (std::size_t i = 0; i < lists.size(); ++i) text += (i ? ", " : "") + lists[i].name;
  return text;
}

// Whole numbers separated by commas, each parsed as ParseWhole does.
bool ParseList(const std::string& text, std::vector<long long>& out) {
  // out is cleared first; an empty text or an empty part between commas fails, so "1,,2" is
  // refused.
  out.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    long long v = 0;
    if (!ParseWhole(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return false;
    out.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool IsOddSquare(std::size_t n) {
  // The square root is rounded before the check: 9 gives side 3 and passes, 4 gives side 2 and
  // fails, 0 gives side 0 and fails.
  const auto side = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(n))));
  return side % 2 == 1 && side * side == n;
}

// Whole numbers as they are written; others as short as they stay exact
// enough to read.
std::string Number(double v) {
  char text[48];
  // For example, 3.0 prints "3" and 2.5 prints "2.5", while 1e20, though whole, prints "1e+20"
  // because it is past 1e15.
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(v));
  else
    std::snprintf(text, sizeof(text), "%.9g", v);
  return text;
}

std::string ChoicesText(const std::vector<int>& choices) {
  std::string text = "one of ";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(choices[i]);
  }
  return text;
}

// The kinds whose values are stored as int, and so bounded to the int range.
bool Whole(Kind kind) { return kind == Kind::Int || kind == Kind::IntList; }

// Whole numbers are 32-bit whatever the table says.
double Lowest(const Param& p) {
  // A bound wider than int, or an infinite one, becomes INT_MIN or INT_MAX here.
  return Whole(p.kind) ? std::max(p.min, static_cast<double>(INT_MIN)) : p.min;
}
double Highest(const Param& p) {
  return Whole(p.kind) ? std::min(p.max, static_cast<double>(INT_MAX)) : p.max;
}

// Empty when the number is accepted, else why not ("is below 0").
std::string OutOfRange(const Param& p, double v) {
  // Choices, when set, replace the bounds entirely: only a listed value passes.
  if (!p.choices.empty()) {
    if (std::find(p.choices.begin(), p.choices.end(), v) == p.choices.end())
      return "is not " + ChoicesText(p.choices);
    return "";
  }
  const double lo = Lowest(p), hi = Highest(p);
  // minExcluded makes the lower bound exclusive: with lo 0, v 0 gives "is not above 0".
  if (p.minExcluded && !(v > lo)) return "is not above " + Number(lo);
  if (v < lo) return "is below " + Number(lo);
  if (v > hi) return "is above " + Number(hi);
  return "";
}

}  // namespace

// The wording used in "is not ..." messages and in the error from Args::Get.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Float:
      return "a number";
    case Kind::Int:
      return "a whole number";
    case Kind::Color:
      return "a colour (#rrggbb, #rrggbbaa or r,g,b[,a] in 0..65535)";
    case Kind::Text:
      return "text";
    case Kind::IntList:
      return "a list of whole numbers";
  }
  // Reached only for values outside the listed kinds.
  return "";
}

// Readable text for the accepted range; it is empty for text and colour and for numbers with no
// bound.
std::string Param::RangeText() const {
  if (kind == Kind::IntList) {
    std::string text = oddSquare ? "a list of 1, 9, 25, 49 ... numbers" : "numbers separated by commas";
    if (!lists.empty()) text += ", or one of " + ListNames(lists);
    return text;
  }
  if (kind != Kind::Float && kind != Kind::Int) return "";
  if (!choices.empty()) return ChoicesText(choices);
  // An Int bound counts only inside the int range, and a Float bound only when it is finite; with
  // min 1 and max 4096, an Int reads "1 to 4096".
  const bool low = kind == Kind::Int ? min > INT_MIN : std::isfinite(min);
  const bool high = kind == Kind::Int ? max < INT_MAX : std::isfinite(max);
  if (minExcluded && low && high) return "above " + Number(min) + ", at most " + Number(max);
  if (minExcluded && low) return "above " + Number(min);
  if (low && high) return Number(min) + " to " + Number(max);
  if (low) return "at least " + Number(min);
  if (high) return "at most " + Number(max);
  return "";
}

namespace {
// Sets only the four common fields; bounds, choices and flags keep Param's defaults.
Param Make(std::string name, Kind kind, std::string defaultValue, std::string help) {
  Param p;
  p.name = std::move(name);
  p.kind = kind;
  p.defaultValue = std::move(defaultValue);
  p.help = std::move(help);
  return p;
}
}  // namespace

Param Float(std::string name, std::string defaultValue, std::string help) {
  return Make(std::move(name), Kind::Float, std::move(defaultValue), std::move(help));
}
Param Int(std::string name, std::string defaultValue, std::string help) {
  return Make(std::move(name), Kind::Int, std::move(defaultValue), std::move(help));
}
Param Color(std::string name, std::string defaultValue, std::string help) {
  return Make(std::move(name), Kind::Color, std::move(defaultValue), std::move(help));
}
Param Text(std::string name, std::string defaultValue, std::string help) {
  return Make(std::move(name), Kind::Text, std::move(defaultValue), std::move(help));
}
Param IntList(std::string name, std::string defaultValue, std::string help) {
  return Make(std::move(name), Kind::IntList, std::move(defaultValue), std::move(help));
}

// A duplicate name throws std::logic_error, so a table mistake shows up at registration.
void Catalogue::Add(Operation operation) {
  if (Find(operation.name)) throw std::logic_error("operation registered twice: " + operation.name);
  operations_.push_back(std::move(operation));
}

// A linear search in registration order; null when nothing matches.
const Operation* Catalogue::Find(std::string_view name) const {
  for (const Operation& op : operations_)
    if (op.name == name) return &op;
  return nullptr;
}

// Throws std::logic_error when the name is absent or has another kind; an optional parameter that
// was not given is absent, so reading it without checking Has throws.
const Args::Value& Args::Get(std::string_view name, Kind kind) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.kind != kind)
    throw std::logic_error("the operation reads " + std::string(KindName(kind)) + " '" + std::string(name) +
                           "', which its table does not have");
  return it->second;
}

// 1 for the listed column names, 2 for the listed row names, and 0 for anything else and for every
// kind that is not a number.
int Param::Axis() const {
  static const char* const kX[] = {"x", "x0", "x1", "x2", "cx", "to-x"};
  static const char* const kY[] = {"y", "y0", "y1", "y2", "cy", "to-y"};
  if (kind != Kind::Float && kind != Kind::Int) return 0;
  for (const char* n : kX)
    if (name == n) return 1;
  for (const char* n : kY)
    if (name == n) return 2;
  return 0;
}

Args Args::Moved(const Operation& operation, int dx, int dy) const {
  Args moved = *this;
  if (dx == 0 && dy == 0) return moved;
  for (const Param& p : operation.params) {
    const int axis = p.Axis();
    const auto it = moved.values_.find(p.name);
    // Parameters that are not coordinates, and optional ones that were not given, are left alone.
    if (axis == 0 || it == moved.values_.end()) continue;
    const int by = axis == 1 ? dx : dy;
    Value& v = it->second;
    if (v.kind == Kind::Float) {
      // Float sums are formed in double and narrowed back to float.
      v.f = static_cast<float>(static_cast<double>(v.f) + by);
    } else if (v.kind == Kind::Int) {
      // Int sums are clamped: x=2147483000 moved by 1000 stays at 2147483647.
      v.i = static_cast<int>(std::clamp<long long>(static_cast<long long>(v.i) + by, INT_MIN, INT_MAX));
    }
  }
  return moved;
}

float Args::Float(std::string_view name) const { return Get(name, Kind::Float).f; }
int Args::Int(std::string_view name) const { return Get(name, Kind::Int).i; }
BMM_Color_64 Args::Color(std::string_view name) const { return Get(name, Kind::Color).color; }
const std::string& Args::Text(std::string_view name) const { return Get(name, Kind::Text).text; }
const std::vector<int>& Args::IntList(std::string_view name) const { return Get(name, Kind::IntList).list; }
const std::string& Args::ListName(std::string_view name) const { return Get(name, Kind::IntList).listName; }
bool Args::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

// args is cleared first, so a false return leaves only the values parsed before the failing
// parameter.
bool ParseArgs(const Operation& operation, const std::vector<std::string>& words, Args& args,
               std::string& error) {
  args.values_.clear();
  args.operation_ = operation.name;
  std::map<std::string, std::string, std::less<>> given;
  for (const std::string& word : words) {
    const std::size_t eq = word.find('=');
    // "x" and "=5" are both refused; the value after the first "=" may itself contain "=".
    if (eq == std::string::npos || eq == 0) {
      error = operation.name + ": expected key=value, got '" + word + "'";
      return false;
    }
    const std::string key = word.substr(0, eq);
    if (std::none_of(operation.params.begin(), operation.params.end(),
                     [&](const Param& p) { return p.name == key; })) {
      error = operation.name + ": unknown parameter '" + key + "'";
      return false;
    }
    // emplace reports a repeated key, as in x=1 x=2.
    if (!given.emplace(key, word.substr(eq + 1)).second) {
      error = operation.name + ": parameter '" + key + "' given twice";
      return false;
    }
  }
  // Defaults pass the same checks, so a table with a bad default fails loudly.
  for (const Param& p : operation.params) {
    auto it = given.find(p.name);
    // An optional parameter that was not given stays out of args, so Has can tell it apart.
    if (it == given.end() && p.optional) continue;
    const std::string& text = it == given.end() ? p.defaultValue : it->second;
    Args::Value value;
    value.kind = p.kind;
    // The raw text is kept for every kind, and Text parameters use it as their value.
    value.text = text;
    bool parsed = true;
    std::string why;
    switch (p.kind) {
      case Kind::Float:
        parsed = ParseFloat(text, value.f);
        // strtof yields inf on overflow, so "1e40" parses and is then refused here as not finite.
        if (parsed && !std::isfinite(value.f))
          why = "is not a finite number";
        else if (parsed)
          why = OutOfRange(p, value.f);
        break;
      case Kind::Int: {
        long long v = 0;
        parsed = ParseWhole(text, v);
        if (parsed) why = OutOfRange(p, static_cast<double>(v));
        // The clamp keeps the cast defined; an out-of-range value has already set why, so it is
        // never stored.
        value.i = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
        break;
      }
      case Kind::Color:
        parsed = ParseColor(text, value.color);
        break;
      case Kind::Text:
        break;
      case Kind::IntList: {
        const auto named =
            std::find_if(p.lists.begin(), p.lists.end(), [&](const NamedList& l) { return l.name == text; });
        std::vector<long long> numbers;
        // A list name wins over parsing, and its values pass the same size and range checks.
        if (named != p.lists.end()) {
          value.listName = named->name;
          numbers.assign(named->values.begin(), named->values.end());
        } else if (!ParseList(text, numbers)) {
          error = operation.name + ": " + p.name + "='" + text + "' is not " + KindName(p.kind) +
                  " separated by commas" + (p.lists.empty() ? "" : " or one of " + ListNames(p.lists));
          return false;
        }
        // For example, "1,2,3,4" has 4 values and is refused, while 9 values pass.
        if (p.oddSquare && !IsOddSquare(numbers.size())) {
          error = operation.name + ": " + p.name + " has " + std::to_string(numbers.size()) +
                  (numbers.size() == 1 ? " value" : " values") +
                  "; a square of odd side is needed (1, 9, 25, 49 ... values)";
          return false;
        }
        for (const long long v : numbers) {
          why = OutOfRange(p, static_cast<double>(v));
          if (!why.empty()) {
            // The message names the first bad number; with max 255, for example, it reads "holds
            // 300, which is above 255".
            why = "holds " + std::to_string(v) + ", which " + why;
            break;
          }
          value.list.push_back(static_cast<int>(v));
        }
        break;
      }
    }
    // The Color kind reaches here on a bad colour; Text never fails.
    if (!parsed) {
      error = operation.name + ": " + p.name + "='" + text + "' is not " + KindName(p.kind);
      return false;
    }
    if (!why.empty()) {
      error = operation.name + ": " + p.name + "=" + text + " " + why;
      return false;
    }
    args.values_[p.name] = std::move(value);
  }
  return true;
}

// The pixels of every row are saved before body runs, and any status but Done writes them back, so
// failed or aborted drawing leaves the picture as it was.
Runner OnBitmap(std::function<Status(Bitmap&, const Args&, const Context&, std::string&)> body) {
  return [body](Bitmap& bitmap, const Args& args, const Context& context, std::string& error) {
    const int w = bitmap.Width(), h = bitmap.Height();
    // The snapshot holds one BMM_Color_64 per pixel, w x h in all.
    std::vector<BMM_Color_64> kept(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      if (bitmap.FetchRow(0, y, w, kept.data() + static_cast<std::size_t>(y) * w) != 1) {
        error = "the host cannot read row " + std::to_string(y) + " of the picture";
        return Status::Failed;
      }
    const Status status = body(bitmap, args, context, error);
    if (status != Status::Done)
      for (int y = 0; y < h; ++y) bitmap.PutPixels(0, y, w, kept.data() + static_cast<std::size_t>(y) * w);
    return status;
  };
}

// Runs the operation with exceptions turned into messages; the result stays Failed unless run
// returns normally.
Status Apply(const Operation& operation, Bitmap& bitmap, const Args& args, const Context& context,
             std::string& error) {
  Status status = Status::Failed;
  // bad_alloc is caught before std::exception, which it derives from, so memory failures get their
  // own message.
  try {
    status = operation.run(bitmap, args, context, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Failed messages get the operation name in front, Aborted replaces any text with "aborted", and
  // Done leaves error as it is.
  if (status == Status::Failed) error = operation.name + ": " + error;
  if (status == Status::Aborted) error = operation.name + ": aborted";
  return status;
}

}  // namespace zarn::ops
