#pragma once
// Fills plain records from JSON text by property name. A record declares its properties once, in
// a static Describe:
//
//   struct Card {
//     std::string songNames;
//     int32_t price = 0;
//     static void Describe(JsonSchema<Card>& s) {
//       s.Field("songNames", &Card::songNames);
//       s.Field("price", &Card::price);
//     }
//   };
//   Card card = ReadJson<Card>(text);
//
// A property matches its exact name first, else a name that differs only in letter case (an exact
// spelling wins when both are present). Undeclared properties are ignored; absent ones keep the
// member's default. A value of the wrong type throws JsonError naming its path.
//
// Member types: float, int32_t, bool, std::string, std::optional<int32_t>, std::optional<bool>,
// std::vector<std::string>, JsonNumberRows, JsonUntypedList, a nested record
// and std::vector of a record. `null` reads as absent for strings, lists, records and optionals;
// for a plain number or bool it is an error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace arrowsong {

// Text that is not JSON, or JSON that does not fit the record. `where` is the JSON path of the
// offending value ("song.notes[2].sectionNotes[0][1]", "(root)" for the whole document), or
// "line L, column C" when the text is not JSON at all. what() is "where: problem".
class JsonError : public std::runtime_error {
 public:
  JsonError(std::string where, std::string problem);
  const std::string& where() const { return where_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string where_;
  std::string problem_;
};

// A list whose elements nobody reads: any array is accepted and only its length kept.
struct JsonUntypedList {
  std::size_t count = 0;
};

// Rows of numbers (a chart's note entries), stored flat: one buffer of values, and where each row
// starts only once rows differ in length (a chart's rows are nearly always alike), so a chart of
// many rows costs one allocation per list rather than one per row. A row reads like a small
// vector of floats (size, [], at, iteration) and converts to one where a copy is wanted.
class JsonNumberRows {
 public:
  class Row {
   public:
    Row(const float* values, std::size_t count) : values_(values), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    float operator[](std::size_t i) const { return values_[i]; }
    // Throws std::out_of_range, as a vector's at() does.
    float at(std::size_t i) const;
    const float* begin() const { return values_; }
    const float* end() const { return values_ + count_; }
    operator std::vector<float>() const { return std::vector<float>(begin(), end()); }
    friend bool operator==(const Row& a, const std::vector<float>& b);

   private:
    const float* values_;
    std::size_t count_;
  };

  class Iterator {
   public:
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const JsonNumberRows* rows, std::size_t i) : rows_(rows), i_(i) {}
    Row operator*() const { return (*rows_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const JsonNumberRows* rows_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return rowCount_; }
  bool empty() const { return rowCount_ == 0; }
  Row operator[](std::size_t i) const {
    if (starts_.empty()) return Row(values_.data() + i * stride_, stride_);
    return Row(values_.data() + starts_[i], starts_[i + 1] - starts_[i]);
  }
  Row at(std::size_t i) const;
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

  void clear();
  void reserveValues(std::size_t values) { values_.reserve(values); }
  void AddValue(float v) { values_.push_back(v); }
  // Closes the row that the values added since the last one make.
  void EndRow() { CloseRow(values_.size()); }
  // Room for `count` more values, written through the pointer and closed row by row with
  // EndRow(length): a reader that knows the sizes up front pays no growth check per value.
  float* Extend(std::size_t count) {
    const std::size_t at = values_.size();
    values_.resize(at + count);
    return values_.data() + at;
  }
  void EndRow(std::size_t length) { CloseRow(written_ + length); }
  // Gives back room that Extend made and no row took.
  void Unextend(std::size_t count) { values_.resize(values_.size() - count); }
  void AddRow(const std::vector<float>& row);

  operator std::vector<std::vector<float>>() const;
  friend bool operator==(const JsonNumberRows& a, const JsonNumberRows& b);
  friend bool operator==(const JsonNumberRows& a, const std::vector<std::vector<float>>& b);

 private:
  void CloseRow(std::size_t end) {
    const std::size_t length = end - written_;
    if (rowCount_ == 0)
      stride_ = static_cast<std::uint32_t>(length);
    else if (!starts_.empty() || length != stride_)
      NoteUnevenRow(end);
    written_ = end;
    ++rowCount_;
  }
  void NoteUnevenRow(std::size_t end);
  std::vector<float> values_;
  std::size_t written_ = 0;  // values that closed rows hold
  std::size_t rowCount_ = 0;
  std::uint32_t stride_ = 0;           // the length of every row while they are alike
  std::vector<std::uint32_t> starts_;  // else row i holds values_[starts_[i], starts_[i + 1])
};

// Which declared properties a record's text held (null counts as absent). A record that needs to
// tell "absent" from "default" declares a member of this type with JsonSchema::Presence.
class JsonPresence {
 public:
  JsonPresence() = default;
  JsonPresence(std::uint64_t bits, const std::vector<std::string>* names)
      : bits_(bits), names_(names) {}
  // `name` is the declared name, not the spelling used in the text.
  bool Has(std::string_view name) const;

 private:
  std::uint64_t bits_ = 0;
  const std::vector<std::string>* names_ = nullptr;
};

template <class T>
class JsonSchema;

template <class T>
concept JsonRecord = std::is_default_constructible_v<T> && requires(JsonSchema<T>& s) {
  T::Describe(s);
};

namespace json_detail {

// One value being read, with the path that leads to it. Defined in json_reader.cpp, so the JSON
// library stays out of every header.
class Cursor;

void Read(Cursor& value, float& out);
void Read(Cursor& value, std::int32_t& out);
void Read(Cursor& value, bool& out);
void Read(Cursor& value, std::string& out);
void Read(Cursor& value, std::optional<std::int32_t>& out);
void Read(Cursor& value, std::optional<bool>& out);
void Read(Cursor& value, std::vector<std::string>& out);
void Read(Cursor& value, JsonUntypedList& out);
// Rows of numbers; each row must hold at least `minRowLength` of them.
void ReadRows(Cursor& value, JsonNumberRows& out, std::size_t minRowLength);
inline void Read(Cursor& value, JsonNumberRows& out) { ReadRows(value, out, 0); }

// Calls `each` for every element of an array (null reads as an empty one), after `resize`.
void ReadArray(Cursor& value, void* list, void (*resize)(void* list, std::size_t n),
               void (*each)(Cursor& element, void* list, std::size_t index));

// Matches an object's properties against `names` and calls `read` for each one found, in the
// declared order. Returns one bit per declared name that was present (null is absent).
std::uint64_t ReadObject(Cursor& value, const std::vector<std::string>& names, void* record,
                         void (*read)(Cursor& value, void* record, std::size_t property));

// Parses `text` and calls `read` on its root value; throws JsonError.
void ReadDocument(std::string_view text, void* out, void (*read)(Cursor& root, void* out));

template <class T>
struct IsRecordList : std::false_type {};
template <JsonRecord R>
struct IsRecordList<std::vector<R>> : std::true_type {};

template <JsonRecord T>
void ReadRecord(Cursor& value, T& out);

template <class M>
void ReadMember(Cursor& value, M& out) {
  if constexpr (JsonRecord<M>) {
    ReadRecord(value, out);
  } else if constexpr (IsRecordList<M>::value) {
    using R = typename M::value_type;
    ReadArray(
        value, &out, [](void* list, std::size_t n) { static_cast<M*>(list)->resize(n); },
        [](Cursor& element, void* list, std::size_t i) {
          ReadRecord<R>(element, (*static_cast<M*>(list))[i]);
        });
  } else {
    Read(value, out);
  }
}

}  // namespace json_detail

template <class T>
class JsonSchema {
 public:
  // Declares property `name` (at most 64 per record) read into `member`.
  template <class M>
  JsonSchema& Field(std::string name, M T::*member) {
    return Add(std::move(name),
               [member](json_detail::Cursor& v, T& r) { json_detail::ReadMember(v, r.*member); });
  }
  // Rows of numbers of which each must hold at least `minRowLength`.
  JsonSchema& Field(std::string name, JsonNumberRows T::*member, std::size_t minRowLength) {
    return Add(std::move(name), [member, minRowLength](json_detail::Cursor& v, T& r) {
      json_detail::ReadRows(v, r.*member, minRowLength);
    });
  }
  // The member that records which declared properties were present.
  JsonSchema& Presence(JsonPresence T::*member) {
    presence_ = member;
    return *this;
  }

  const std::vector<std::string>& names() const { return names_; }

 private:
  JsonSchema& Add(std::string name, std::function<void(json_detail::Cursor&, T&)> read) {
    if (names_.size() >= 64)
      throw std::logic_error("a JSON record declares more than 64 properties");
    names_.push_back(std::move(name));
    readers_.push_back(std::move(read));
    return *this;
  }

  std::vector<std::string> names_;
  std::vector<std::function<void(json_detail::Cursor&, T&)>> readers_;
  JsonPresence T::*presence_ = nullptr;

  template <JsonRecord R>
  friend void json_detail::ReadRecord(json_detail::Cursor& value, R& out);
};

// The schema a record declares, built once.
template <JsonRecord T>
const JsonSchema<T>& SchemaOf() {
  static const JsonSchema<T> schema = [] {
    JsonSchema<T> s;
    T::Describe(s);
    return s;
  }();
  return schema;
}

namespace json_detail {

template <JsonRecord T>
void ReadRecord(Cursor& value, T& out) {
  const JsonSchema<T>& schema = SchemaOf<T>();
  const std::uint64_t present =
      ReadObject(value, schema.names_, &out, [](Cursor& v, void* record, std::size_t i) {
        SchemaOf<T>().readers_[i](v, *static_cast<T*>(record));
      });
  if (schema.presence_ != nullptr) out.*schema.presence_ = JsonPresence(present, &schema.names_);
}

}  // namespace json_detail

// Reads a whole document into a declared record. Throws JsonError.
template <JsonRecord T>
T ReadJson(std::string_view text) {
  T out{};
  json_detail::ReadDocument(text, &out, [](json_detail::Cursor& root, void* o) {
    json_detail::ReadRecord(root, *static_cast<T*>(o));
  });
  return out;
}

// Throws JsonError, with line and column, unless `text` is one well-formed JSON value.
void CheckJson(std::string_view text);

}  // namespace arrowsong
