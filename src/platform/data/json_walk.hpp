#pragma once
// What the JSON reader does the same way over either library's parsed document (simdjson's tape on
// the desktop, nlohmann's tree in the browser): the path to a value for its messages, how a value
// is shown in them, and which property fills which declared name. Only the two readers include it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/data/json_reader.hpp"

namespace arrowsong::json_detail {

// A value and the way to it. The path is only spelled out when something goes wrong.
template <class Value>
class CursorOf {
 public:
  CursorOf(Value value, const CursorOf* parent, std::string_view key)
      : value_(value), parent_(parent), key_(key) {}
  CursorOf(Value value, const CursorOf* parent, std::size_t index)
      : value_(value), parent_(parent), index_(index), isIndex_(true) {}
  explicit CursorOf(Value value) : value_(value) {}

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
  const CursorOf* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
};

// null reads as absent, anything else as the value `to` makes of it.
template <class Cursor, class T>
void ReadOptional(Cursor& c, std::optional<T>& out, T (*to)(const Cursor&),
                  bool (*isNull)(const Cursor&)) {
  if (isNull(c))
    out.reset();
  else
    out = to(c);
}

// A string as a message shows it: quoted, and cut after 40 characters.
inline std::string ShownString(std::string_view s) {
  constexpr std::size_t kShownLength = 40;
  std::string shown = "\"";
  shown.append(s.substr(0, kShownLength));
  if (s.size() > kShownLength) shown += "...";
  shown += '"';
  return shown;
}

// A double's shortest form as a message shows it: 1e2 is not an integer here, so "100" is "100.0".
inline std::string ShownDouble(std::string shortest) {
  if (shortest.find_first_of(".e") == std::string::npos) shortest += ".0";
  return shortest;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Finds, for every declared name of a record, the property that fills it: the last exact
// spelling, else the last spelling that differs only in case. Fed the object's properties in text
// order; the reader then reads the chosen ones in declared order.
template <class Value>
class PropertyChoice {
 public:
  static constexpr std::size_t kMaxNames = 64;

  explicit PropertyChoice(const std::vector<std::string>& names) : names_(names) {}

  void Offer(std::string_view key, Value value) {
    // Properties mostly come in the declared order, so the exact search starts after the last
    // match.
    const std::size_t n = names_.size();
    std::size_t match = n;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = next_ + k < n ? next_ + k : next_ + k - n;
      if (key == names_[i]) {
        match = i;
        break;
      }
    }
    // A spelling in another case fills a name declared before the exact one, as long as that name
    // has not met its exact spelling yet.
    for (std::size_t i = 0; i < match; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (!(exact_ & bit) && EqualsIgnoringCase(key, names_[i])) {
        slots_.values[i] = value;
        found_ |= bit;
      }
    }
    if (match < n) {
      slots_.values[match] = value;
      found_ |= std::uint64_t{1} << match;
      exact_ |= std::uint64_t{1} << match;
      next_ = match + 1 < n ? match + 1 : 0;
    }
  }

  // Reads the chosen properties in declared order, each through a cursor under `parent`; returns
  // one bit per declared name that was present (null is absent).
  template <class Cursor>
  std::uint64_t ReadChosen(Cursor& parent, void* record, void (*read)(Cursor&, void*, std::size_t),
                           bool (*isNull)(const Cursor&)) const {
    std::uint64_t present = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (!(found_ & bit)) continue;
      Cursor value(slots_.values[i], &parent, std::string_view(names_[i]));
      if (!isNull(value)) present |= bit;
      read(value, record, i);
    }
    return present;
  }

 private:
  const std::vector<std::string>& names_;
  // Left unset: only the slots of found names are read, and clearing 64 of them for every object
  // of a long chart showed in its reading time.
  union Slots {
    Slots() {}
    Value values[kMaxNames];
  };
  static_assert(std::is_trivially_destructible_v<Value> && std::is_trivially_copyable_v<Value>);
  Slots slots_;
  std::uint64_t found_ = 0, exact_ = 0;
  std::size_t next_ = 0;
};

}  // namespace arrowsong::json_detail
