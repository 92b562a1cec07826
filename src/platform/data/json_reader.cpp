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

using simdjson::dom::element;
using simdjson::dom::element_type;

// A value and the way to it. The path is only spelled out when something goes wrong.
class Cursor {
 public:
  Cursor(element value, const Cursor* parent, std::string_view key)
      : value_(value), parent_(parent), key_(key) {}
  Cursor(element value, const Cursor* parent, std::size_t index)
      : value_(value), parent_(parent), index_(index), isIndex_(true) {}
  explicit Cursor(element value) : value_(value) {}

  element value() const { return value_; }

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

  element value_;
  const Cursor* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
};

namespace {

constexpr std::size_t kShownStringLength = 40;

std::string Shown(element v) {
  switch (v.type()) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64: return std::to_string(int64_t(v));
    case element_type::UINT64: return std::to_string(uint64_t(v));
    case element_type::DOUBLE: {
      std::array<char, 32> buf{};
      auto r = std::to_chars(buf.data(), buf.data() + buf.size(), double(v));
      std::string shown(buf.data(), r.ptr);
      // 1e2 is not an integer here; do not show it as one.
      if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
      return shown;
    }
    case element_type::STRING: {
      const std::string_view s = v.get_string().value_unsafe();
      std::string shown = "\"";
      shown.append(s.substr(0, kShownStringLength));
      if (s.size() > kShownStringLength) shown += "...";
      shown += '"';
      return shown;
    }
    case element_type::BOOL: return bool(v) ? "true" : "false";
    case element_type::NULL_VALUE: return "null";
  }
  return "a value";
}

[[noreturn]] void Expected(const Cursor& c, std::string_view what) {
  c.Fail("expected " + std::string(what) + ", got " + Shown(c.value()));
}

float ToFloat(const Cursor& c) {
  const element v = c.value();
  switch (v.type()) {
    case element_type::INT64: return static_cast<float>(int64_t(v));
    case element_type::UINT64: return static_cast<float>(uint64_t(v));
    case element_type::DOUBLE: {
      const double d = double(v);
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
  const element v = c.value();
  switch (v.type()) {
    case element_type::INT64: {
      const int64_t i = int64_t(v);
      if (i < std::numeric_limits<std::int32_t>::min() ||
          i > std::numeric_limits<std::int32_t>::max()) {
        c.Fail("integer out of 32-bit range, got " + Shown(v));
      }
      return static_cast<std::int32_t>(i);
    }
    case element_type::UINT64: c.Fail("integer out of 32-bit range, got " + Shown(v));
    default: Expected(c, "an integer");
  }
}

bool ToBool(const Cursor& c) {
  if (c.value().type() != element_type::BOOL) Expected(c, "true or false");
  return bool(c.value());
}

bool IsNull(const Cursor& c) { return c.value().type() == element_type::NULL_VALUE; }

simdjson::dom::array ToArray(const Cursor& c, std::string_view what) {
  if (c.value().type() != element_type::ARRAY) Expected(c, what);
  return c.value().get_array().value_unsafe();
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

element Parse(std::string_view text) {
  element root;
  const simdjson::error_code code = Parser().parse(Padded(text), text.size(), false).get(root);
  if (code != simdjson::SUCCESS) FailSyntax(text, code);
  return root;
}

}  // namespace

void Read(Cursor& c, float& out) { out = ToFloat(c); }
void Read(Cursor& c, std::int32_t& out) { out = ToInt32(c); }
void Read(Cursor& c, bool& out) { out = ToBool(c); }

void Read(Cursor& c, std::string& out) {
  if (IsNull(c)) return;
  if (c.value().type() != element_type::STRING) Expected(c, "a string");
  out = std::string(c.value().get_string().value_unsafe());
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
  const auto array = ToArray(c, "an array of strings");
  out.clear();
  out.reserve(array.size());
  std::size_t i = 0;
  for (element e : array) {
    Cursor item(e, &c, i++);
    if (e.type() != element_type::STRING) Expected(item, "a string");
    out.emplace_back(e.get_string().value_unsafe());
  }
}

void Read(Cursor& c, JsonUntypedList& out) {
  if (IsNull(c)) return;
  out.count = ToArray(c, "an array").size();
}

void ReadRows(Cursor& c, JsonNumberRows& out, std::size_t minRowLength) {
  if (IsNull(c)) return;
  const auto rows = ToArray(c, "an array");
  out.clear();
  // Most rows are as short as allowed; the buffer grows for the others.
  out.reserveValues(rows.size() * std::max<std::size_t>(minRowLength, 1));
  std::size_t i = 0;
  for (element r : rows) {
    if (r.type() != element_type::ARRAY) Expected(Cursor(r, &c, i), "an array of numbers");
    // Held by value: value_unsafe() on the temporary result hands back a reference into it.
    const simdjson::dom::array numbers = r.get_array().value_unsafe();
    std::size_t j = 0;
    for (element n : numbers) {
      double d;
      if (n.get_double().get(d) == simdjson::SUCCESS && std::fabs(d) < 0x1p53) {
        out.AddValue(static_cast<float>(d));
      } else {
        const Cursor row(r, &c, i);
        out.AddValue(ToFloat(Cursor(n, &row, j)));
      }
      ++j;
    }
    out.EndRow();
    if (j < minRowLength) {
      Cursor(r, &c, i).Fail("expected at least " + std::to_string(minRowLength) + " numbers, got " +
                            std::to_string(j));
    }
    ++i;
  }
}

void ReadArray(Cursor& c, void* list, void (*resize)(void*, std::size_t),
               void (*each)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return;
  const auto array = ToArray(c, "an array");
  resize(list, array.size());
  std::size_t i = 0;
  for (element e : array) {
    Cursor item(e, &c, i);
    each(item, list, i);
    ++i;
  }
}

std::uint64_t ReadObject(Cursor& c, const std::vector<std::string>& names, void* record,
                         void (*read)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return 0;
  if (c.value().type() != element_type::OBJECT) Expected(c, "an object");

  // First find, for every declared name, the property that fills it: the last exact spelling,
  // else the last spelling that differs only in case. Then read them in declared order.
  constexpr std::size_t kMax = 64;
  // Left unset: only the slots of found names are read, and clearing 64 of them for every object
  // of a long chart showed in its reading time.
  union Slot {
    Slot() {}
    element value;
  };
  static_assert(std::is_trivially_copyable_v<element>);
  std::array<Slot, kMax> chosen;
  std::uint64_t found = 0;
  std::uint64_t exact = 0;
  const simdjson::dom::object object = c.value().get_object().value_unsafe();
  for (const auto field : object) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (field.key == names[i]) {
        chosen[i].value = field.value;
        found |= bit;
        exact |= bit;
        break;
      }
      if (!(exact & bit) && EqualsIgnoringCase(field.key, names[i])) {
        chosen[i].value = field.value;
        found |= bit;
      }
    }
  }

  std::uint64_t present = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (!(found & bit)) continue;
    Cursor value(chosen[i].value, &c, std::string_view(names[i]));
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
