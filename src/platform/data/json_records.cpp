// What the JSON reader's errors, presence bits and number rows do, whichever library parses the
// text (simdjson on the desktop, nlohmann-json in the browser build).
#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/data/json_reader.hpp"

namespace arrowsong {

JsonError::JsonError(std::string where, std::string problem)
    : std::runtime_error(where + ": " + problem),
      where_(std::move(where)),
      problem_(std::move(problem)) {}

bool JsonPresence::Has(std::string_view name) const {
  if (names_ == nullptr) return false;
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == name) return (bits_ >> i) & 1u;
  }
  return false;
}

float JsonNumberRows::Row::at(std::size_t i) const {
  if (i >= count_)
    throw std::out_of_range("row index " + std::to_string(i) + " of " + std::to_string(count_));
  return values_[i];
}

bool operator==(const JsonNumberRows::Row& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

JsonNumberRows::Row JsonNumberRows::at(std::size_t i) const {
  if (i >= size())
    throw std::out_of_range("row " + std::to_string(i) + " of " + std::to_string(size()));
  return (*this)[i];
}

void JsonNumberRows::clear() {
  values_.clear();
  starts_.clear();
  rowCount_ = 0;
  stride_ = 0;
  written_ = 0;
}

void JsonNumberRows::NoteUnevenRow(std::size_t end) {
  // Called before the row count counts the row just closed: rows so far are all `stride_` long,
  // unless starts were already kept.
  if (starts_.empty()) {
    starts_.reserve(rowCount_ + 2);
    for (std::size_t k = 0; k <= rowCount_; ++k)
      starts_.push_back(static_cast<std::uint32_t>(k * stride_));
  }
  starts_.push_back(static_cast<std::uint32_t>(end));
}

void JsonNumberRows::AddRow(const std::vector<float>& row) {
  for (float v : row) AddValue(v);
  EndRow();
}

JsonNumberRows::operator std::vector<std::vector<float>>() const {
  std::vector<std::vector<float>> rows;
  rows.reserve(size());
  for (const Row r : *this) rows.emplace_back(r.begin(), r.end());
  return rows;
}

bool operator==(const JsonNumberRows& a, const JsonNumberRows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!std::equal(a[i].begin(), a[i].end(), b[i].begin(), b[i].end())) return false;
  return true;
}

bool operator==(const JsonNumberRows& a, const std::vector<std::vector<float>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace arrowsong
