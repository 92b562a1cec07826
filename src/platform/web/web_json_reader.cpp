// The JSON reader of the browser build: simdjson has no web build here, so nlohmann's DOM (header
// only, in text order) reads the same records by the same rules, with the same messages. The
// desktop reader is data/json_reader.cpp.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/data/json_locate.hpp"
#include "platform/data/json_reader.hpp"
#include "platform/data/json_walk.hpp"

namespace arrowsong {

namespace json_detail {

using Json = nlohmann::ordered_json;
using element = const Json*;

enum class element_type { ARRAY, OBJECT, INT64, UINT64, DOUBLE, STRING, BOOL, NULL_VALUE };

// nlohmann keeps every non-negative integer unsigned; simdjson, whose rules the game was written
// against, only those beyond int64.
element_type TypeOf(element v) {
  switch (v->type()) {
    case Json::value_t::array: return element_type::ARRAY;
    case Json::value_t::object: return element_type::OBJECT;
    case Json::value_t::number_integer: return element_type::INT64;
    case Json::value_t::number_unsigned:
      return v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int64_t>::max())
                 ? element_type::UINT64
                 : element_type::INT64;
    case Json::value_t::number_float: return element_type::DOUBLE;
    case Json::value_t::string: return element_type::STRING;
    case Json::value_t::boolean: return element_type::BOOL;
    default: return element_type::NULL_VALUE;
  }
}
int64_t AsInt64(element v) {
  return v->is_number_unsigned() ? static_cast<int64_t>(v->get<std::uint64_t>())
                                 : v->get<int64_t>();
}

class Cursor : public CursorOf<element> {
 public:
  using CursorOf<element>::CursorOf;
  element_type type() const { return TypeOf(value()); }
};

namespace {

std::string Shown(element v) {
  switch (TypeOf(v)) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64: return std::to_string(AsInt64(v));
    case element_type::UINT64: return std::to_string(v->get<std::uint64_t>());
    case element_type::DOUBLE: {
      // This libc++ has no floating-point to_chars; the library's own shortest form matches it.
      return ShownDouble(Json(v->get<double>()).dump());
    }
    case element_type::STRING: return ShownString(v->get_ref<const std::string&>());
    case element_type::BOOL: return v->get<bool>() ? "true" : "false";
    case element_type::NULL_VALUE: return "null";
  }
  return "a value";
}

[[noreturn]] void Expected(const Cursor& c, std::string_view what) {
  c.Fail("expected " + std::string(what) + ", got " + Shown(c.value()));
}

float ToFloat(const Cursor& c) {
  const element v = c.value();
  switch (c.type()) {
    case element_type::INT64: return static_cast<float>(AsInt64(v));
    case element_type::UINT64: return static_cast<float>(v->get<std::uint64_t>());
    case element_type::DOUBLE: {
      const double d = v->get<double>();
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
  switch (c.type()) {
    case element_type::INT64: {
      const int64_t i = AsInt64(v);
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
  if (c.type() != element_type::BOOL) Expected(c, "true or false");
  return c.value()->get<bool>();
}

bool IsNull(const Cursor& c) { return c.type() == element_type::NULL_VALUE; }

const Json& ToArray(const Cursor& c, std::string_view what) {
  if (c.type() != element_type::ARRAY) Expected(c, what);
  return *c.value();
}

// Our own locator names the fault in the same words as on the desktop.
[[noreturn]] void FailSyntax(std::string_view text) {
  JsonSyntaxFault fault = LocateJsonFault(text);
  if (fault.problem.empty()) {
    fault.offset = text.size();
    fault.problem = "the JSON library refused the text";
  }
  const JsonLineColumn at = LineColumnAt(text, fault.offset);
  throw JsonError("line " + std::to_string(at.line) + ", column " + std::to_string(at.column),
                  fault.problem);
}

// The parsed document lives until the next parse on this thread, as simdjson's parser does.
element Parse(std::string_view text) {
  thread_local Json document;
  // The locator holds the desktop parser's rules (a number beyond 64 bits, a NUL after the value),
  // where this library is more lenient; what it refuses is refused here too.
  if (!LocateJsonFault(text).problem.empty()) FailSyntax(text);
  document = Json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) FailSyntax(text);
  return &document;
}

}  // namespace

void Read(Cursor& c, float& out) { out = ToFloat(c); }
void Read(Cursor& c, std::int32_t& out) { out = ToInt32(c); }
void Read(Cursor& c, bool& out) { out = ToBool(c); }

void Read(Cursor& c, std::string& out) {
  if (IsNull(c)) return;
  if (c.type() != element_type::STRING) Expected(c, "a string");
  out = c.value()->get<std::string>();
}

void Read(Cursor& c, std::optional<std::int32_t>& out) { ReadOptional(c, out, ToInt32, IsNull); }

void Read(Cursor& c, std::optional<bool>& out) { ReadOptional(c, out, ToBool, IsNull); }

void Read(Cursor& c, std::vector<std::string>& out) {
  if (IsNull(c)) return;
  const auto array = ToArray(c, "an array of strings");
  out.clear();
  out.reserve(array.size());
  std::size_t i = 0;
  for (const Json& e : array) {
    Cursor item(&e, &c, i++);
    if (item.type() != element_type::STRING) Expected(item, "a string");
    out.emplace_back(e.get<std::string>());
  }
}

void Read(Cursor& c, JsonUntypedList& out) {
  if (IsNull(c)) return;
  out.count = ToArray(c, "an array").size();
}

void ReadRows(Cursor& c, JsonNumberRows& out, std::size_t minRowLength) {
  if (IsNull(c)) return;
  const Json& rows = ToArray(c, "an array");
  out.clear();
  // Most rows are as short as allowed; the buffer grows for the others.
  out.reserveValues(rows.size() * std::max<std::size_t>(minRowLength, 1));
  std::size_t i = 0;
  for (const Json& r : rows) {
    const Cursor row(&r, &c, i++);
    const Json& numbers = ToArray(row, "an array of numbers");
    std::size_t j = 0;
    for (const Json& n : numbers) out.AddValue(ToFloat(Cursor(&n, &row, j++)));
    out.EndRow();
    if (j < minRowLength) {
      row.Fail("expected at least " + std::to_string(minRowLength) + " numbers, got " +
               std::to_string(j));
    }
  }
}

void ReadArray(Cursor& c, void* list, void (*resize)(void*, std::size_t),
               void (*each)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return;
  const auto array = ToArray(c, "an array");
  resize(list, array.size());
  std::size_t i = 0;
  for (const Json& e : array) {
    Cursor item(&e, &c, i);
    each(item, list, i);
    ++i;
  }
}

std::uint64_t ReadObject(Cursor& c, const std::vector<std::string>& names, void* record,
                         void (*read)(Cursor&, void*, std::size_t)) {
  if (IsNull(c)) return 0;
  if (c.type() != element_type::OBJECT) Expected(c, "an object");

  PropertyChoice<element> choice(names);
  for (const auto& [key, value] : c.value()->items()) choice.Offer(key, &value);
  return choice.ReadChosen(c, record, read, IsNull);
}

void ReadDocument(std::string_view text, void* out, void (*read)(Cursor&, void*)) {
  Cursor root(Parse(text));
  read(root, out);
}

}  // namespace json_detail

void CheckJson(std::string_view text) { (void)json_detail::Parse(text); }

}  // namespace arrowsong
