#include "platform/data/json_reader.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/data/json_locate.hpp"

namespace arrowsong {

namespace json_detail {

// A value of the parsed document, read straight off simdjson's tape (its documented layout: one
// word per value with the type in the top byte; numbers carry their bits in the next word;
// containers hold the index just past their end and, below that, their length; strings an offset
// into the string buffer, where a 32-bit length precedes the bytes). Walking the tape directly
// costs about half of what the element API does, and the rows of a long chart are most of a read.
class Value {
 public:
  Value() = default;
  Value(const simdjson::dom::document* doc, std::size_t at) : doc_(doc), at_(at) {}

  static char TypeOf(std::uint64_t word) { return static_cast<char>(word >> 56); }
  char type() const { return TypeOf(word()); }
  bool IsArray() const { return type() == '['; }
  bool IsObject() const { return type() == '{'; }
  bool IsNull() const { return type() == 'n'; }
  bool IsBool() const { return type() == 't' || type() == 'f'; }
  bool IsString() const { return type() == '"'; }

  bool AsBool() const { return type() == 't'; }
  std::int64_t AsInt64() const { return Next<std::int64_t>(); }
  std::uint64_t AsUint64() const { return Next<std::uint64_t>(); }
  double AsDouble() const { return Next<double>(); }
  std::string_view AsString() const {
    const std::uint8_t* at = doc_->string_buf.get() + (word() & kPayload);
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return {reinterpret_cast<const char*>(at + sizeof length), length};
  }

  // Where the value after this one starts.
  std::size_t end() const {
    switch (type()) {
      case '[':
      case '{': return static_cast<std::uint32_t>(word());
      case 'l':
      case 'u':
      case 'd': return at_ + 2;
      default: return at_ + 1;
    }
  }
  // An array's elements, or an object's keys and values one after the other.
  Value first() const { return {doc_, at_ + 1}; }
  Value after() const { return {doc_, end()}; }
  // Where a container's contents stop (its closing word).
  std::size_t last() const { return end() - 1; }
  std::size_t at() const { return at_; }
  const std::uint64_t* tape() const { return doc_->tape.get(); }
  // Another value of the same document.
  Value At(std::size_t at) const { return {doc_, at}; }
  // The length of an array or the number of an object's properties.
  std::size_t size() const {
    const std::size_t counted = (word() >> 32) & 0xFFFFFF;
    if (counted < 0xFFFFFF) return counted;
    std::size_t n = 0;  // the tape stops counting there
    const std::size_t stride = IsObject() ? 2 : 1;
    for (Value v = first(); v.at_ < last(); v = stride == 2 ? v.after().after() : v.after()) ++n;
    return n;
  }

 private:
  static constexpr std::uint64_t kPayload = 0x00FFFFFFFFFFFFFF;
  std::uint64_t word() const { return doc_->tape[at_]; }
  template <class T>
  T Next() const {
    T x;
    std::memcpy(&x, &doc_->tape[at_ + 1], sizeof x);
    return x;
  }

  // Left unset by the default constructor: a record's 64 slots for its properties are made for
  // every object of a chart, and clearing them showed in its reading time.
  const simdjson::dom::document* doc_;
  std::size_t at_;
};

// A value and the way to it. The path is only spelled out when something goes wrong.
class Cursor {
 public:
  Cursor(Value value, const Cursor* parent, std::string_view key)
      : value_(value), parent_(parent), key_(key) {}
  Cursor(Value value, const Cursor* parent, std::size_t index)
      : value_(value), parent_(parent), index_(index), isIndex_(true) {}
  explicit Cursor(Value value) : value_(value) {}

  Value value() const { return value_; }

  std::string Path() const {
    std::string path;
    AppendPath(path);
    return path.empty() ? std::string("(root)") : path;
  }

  [[noreturn]] void Fail(const std::string& problem) const { throw JsonError(Path(), problem); }

 private:
  void AppendPath(std::string& path) const {
    if (parent_ == nullptr) return;
    parent_->AppendPath(path);
    if (isIndex_) {
      path += '[';
      path += std::to_string(index_);
      path += ']';
    } else {
      if (!path.empty()) path += '.';
      path += key_;
    }
  }

  Value value_;
  const Cursor* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
};

namespace {

constexpr std::size_t kShownStringLength = 40;

std::string Shown(Value v) {
  switch (v.type()) {
    case '[': return "an array";
    case '{': return "an object";
    case 'l': return std::to_string(v.AsInt64());
    case 'u': return std::to_string(v.AsUint64());
    case 'd': {
      std::array<char, 32> buf{};
      auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v.AsDouble());
      std::string shown(buf.data(), r.ptr);
      // 1e2 is not an integer here; do not show it as one.
      if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
      return shown;
    }
    case '"': {
      const std::string_view s = v.AsString();
      std::string shown = "\"";
      shown.append(s.substr(0, kShownStringLength));
      if (s.size() > kShownStringLength) shown += "...";
      shown += '"';
      return shown;
    }
    case 't': return "true";
    case 'f': return "false";
    case 'n': return "null";
  }
  return "a value";
}

[[noreturn]] void Expected(const Cursor& c, std::string_view what) {
  c.Fail("expected " + std::string(what) + ", got " + Shown(c.value()));
}

float ToFloat(const Cursor& c) {
  const Value v = c.value();
  switch (v.type()) {
    case 'l': return static_cast<float>(v.AsInt64());
    case 'u': return static_cast<float>(v.AsUint64());
    case 'd': {
      const double d = v.AsDouble();
      // Converting a double beyond float's range is undefined behaviour, and no such value is
      // meant.
      if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) {
        c.Fail("number out of range for a 32-bit float, got " + Shown(v));
      }
      return static_cast<float>(d);
    }
    default: Expected(c, "a number");
  }
}

std::int32_t ToInt32(const Cursor& c) {
  const Value v = c.value();
  switch (v.type()) {
    case 'l': {
      const int64_t i = v.AsInt64();
      if (i < std::numeric_limits<std::int32_t>::min() ||
          i > std::numeric_limits<std::int32_t>::max()) {
        c.Fail("integer out of 32-bit range, got " + Shown(v));
      }
      return static_cast<std::int32_t>(i);
    }
    case 'u': c.Fail("integer out of 32-bit range, got " + Shown(v));
    default: Expected(c, "an integer");
  }
}

bool ToBool(const Cursor& c) {
  if (!c.value().IsBool()) Expected(c, "true or false");
  return c.value().AsBool();
}

bool IsNull(const Cursor& c) { return c.value().IsNull(); }

Value ToArray(const Cursor& c, std::string_view what) {
  if (!c.value().IsArray()) Expected(c, what);
  return c.value();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One parser per thread, kept between reads so its buffers are reused.
simdjson::dom::parser& Parser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

[[noreturn]] void FailSyntax(std::string_view text, simdjson::error_code code) {
  JsonSyntaxFault fault = LocateJsonFault(text);
  if (fault.problem.empty()) {
    // The library refused something the locator accepts (a text too large for it); say so at the
    // text's end.
    fault.offset = text.size();
    fault.problem = simdjson::error_message(code);
  }
  const JsonLineColumn at = LineColumnAt(text, fault.offset);
  throw JsonError("line " + std::to_string(at.line) + ", column " + std::to_string(at.column),
                  fault.problem);
}

// The parser reads a little past the text's end, so the text is copied into a padded buffer; it is
// kept between reads so a long chart does not fault in fresh pages every time.
const char* Padded(std::string_view text) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t capacity = 0;
  const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
  if (needed > capacity) {
    buffer = std::make_unique<char[]>(needed);
    capacity = needed;
  }
  std::memcpy(buffer.get(), text.data(), text.size());
  std::memset(buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  return buffer.get();
}

Value Parse(std::string_view text) {
  simdjson::dom::parser& parser = Parser();
  simdjson::dom::element root;
  const simdjson::error_code code = parser.parse(Padded(text), text.size(), false).get(root);
  if (code != simdjson::SUCCESS) FailSyntax(text, code);
  // The root value follows the tape's opening word.
  return Value(&parser.doc, 1);
}

}  // namespace

void Read(Cursor& c, float& out) { out = ToFloat(c); }
void Read(Cursor& c, std::int32_t& out) { out = ToInt32(c); }
void Read(Cursor& c, bool& out) { out = ToBool(c); }

void Read(Cursor& c, std::string& out) {
  if (IsNull(c)) return;
  if (!c.value().IsString()) Expected(c, "a string");
  out = std::string(c.value().AsString());
}

void Read(Cursor& c, std::optional<std::int32_t>& out) {
  if (IsNull(c)) {
    out.reset();
    return;
  }
  out = ToInt32(c);
}

void Read(Cursor& c, std::optional<bool>& out) {
  if (IsNull(c)) {
    out.reset();
    return;
  }
  out = ToBool(c);
}

void Read(Cursor& c, std::vector<std::string>& out) {
  if (IsNull(c)) return;
  const Value array = ToArray(c, "an array of strings");
  out.clear();
  out.reserve(array.size());
  std::size_t i = 0;
  for (Value e = array.first(); e.at() < array.last(); e = e.after()) {
    Cursor item(e, &c, i++);
    if (!e.IsString()) Expected(item, "a string");
    out.emplace_back(e.AsString());
  }
}

void Read(Cursor& c, JsonUntypedList& out) {
  if (IsNull(c)) return;
  out.count = ToArray(c, "an array").size();
}

void ReadRows(Cursor& c, JsonNumberRows& out, std::size_t minRowLength) {
  if (IsNull(c)) return;
  const Value rows = ToArray(c, "an array");
  out.clear();
  // The rows of a long chart are most of its text, so they are read off the tape words directly.
  // Every number takes two words, so half the words between the brackets is room enough for all;
  // what is not written is given back at the end.
  const std::uint64_t* tape = rows.tape();
  const std::size_t stop = rows.last();
  float* const first = out.Extend((stop - rows.at()) / 2);
  float* to = first;
  std::size_t i = 0;
  for (std::size_t at = rows.at() + 1; at < stop; ++i) {
    const Value r = rows.At(at);
    if (!r.IsArray()) Expected(Cursor(r, &c, i), "an array of numbers");
    const std::size_t rowEnd = static_cast<std::uint32_t>(tape[at]);
    // Every number takes two words; anything else fails, so the row goes two words at a time.
    std::size_t j = 0;
    for (std::size_t n = at + 1; n + 1 < rowEnd; n += 2, ++j) {
      const char type = Value::TypeOf(tape[n]);
      double d;
      std::memcpy(&d, &tape[n + 1], sizeof d);
      if (type == 'l') {
        std::int64_t k;
        std::memcpy(&k, &tape[n + 1], sizeof k);
        *to++ = static_cast<float>(k);
      } else if (type == 'd' && std::fabs(d) <= double(std::numeric_limits<float>::max())) {
        *to++ = static_cast<float>(d);
      } else {
        const Cursor row(r, &c, i);
        *to++ = ToFloat(Cursor(rows.At(n), &row, j));
      }
    }
    out.EndRow(j);
    if (j < minRowLength) {
      Cursor(r, &c, i).Fail("expected at least " + std::to_string(minRowLength) + " numbers, got " +
                            std::to_string(j));
    }
    at = rowEnd;
  }
  out.Unextend(static_cast<std::size_t>(first + (stop - rows.at()) / 2 - to));
}

void ReadArray(Cursor& c, void* list, void (*resize)(void*, std::size_t),
               void (*each)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return;
  const Value array = ToArray(c, "an array");
  resize(list, array.size());
  std::size_t i = 0;
  for (Value e = array.first(); e.at() < array.last(); e = e.after()) {
    Cursor item(e, &c, i);
    each(item, list, i);
    ++i;
  }
}

std::uint64_t ReadObject(Cursor& c, const std::vector<std::string>& names, void* record,
                         void (*read)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return 0;
  if (!c.value().IsObject()) Expected(c, "an object");

  // First find, for every declared name, the property that fills it: the last exact spelling,
  // else the last spelling that differs only in case. Then read them in declared order.
  constexpr std::size_t kMax = 64;
  // Only the slots of found names are read.
  std::array<Value, kMax> chosen;
  std::uint64_t found = 0;
  std::uint64_t exact = 0;
  const Value object = c.value();
  // Properties mostly come in the declared order, so the search starts after the last match.
  std::size_t next = 0;
  for (Value key = object.first(); key.at() < object.last(); key = key.after().after()) {
    const std::string_view name = key.AsString();
    const Value value = key.after();
    std::size_t match = names.size();
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::size_t i = next + k < names.size() ? next + k : next + k - names.size();
      if (name == names[i]) {
        match = i;
        break;
      }
    }
    // A spelling in another case fills a name declared before the exact one, as long as that name
    // has not met its exact spelling yet.
    for (std::size_t i = 0; i < match; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (!(exact & bit) && EqualsIgnoringCase(name, names[i])) {
        chosen[i] = value;
        found |= bit;
      }
    }
    if (match < names.size()) {
      chosen[match] = value;
      found |= std::uint64_t{1} << match;
      exact |= std::uint64_t{1} << match;
      next = match + 1 < names.size() ? match + 1 : 0;
    }
  }

  std::uint64_t present = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (!(found & bit)) continue;
    Cursor value(chosen[i], &c, std::string_view(names[i]));
    if (!IsNull(value)) present |= bit;
    read(value, record, i);
  }
  return present;
}

void ReadDocument(std::string_view text, void* out, void (*read)(Cursor&, void*)) {
  Cursor root(Parse(text));
  read(root, out);
}

}  // namespace json_detail

void CheckJson(std::string_view text) { (void)json_detail::Parse(text); }

}  // namespace arrowsong
