#include "menus/text_scroller.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/input.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {

std::vector<std::string> TextScroller::Wrap(const std::string& line, size_t width) {
  std::vector<std::string> out;
  std::string rest = line;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = rest.find(' ', width);
    if (cut == std::string::npos) break;
    const size_t end = rest.find_last_not_of(' ', cut);
    out.push_back(rest.substr(0, end == std::string::npos ? 0 : end + 1));
    const size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? "" : rest.substr(next);
  }
  if (!rest.empty() || out.empty()) out.push_back(rest);
  return out;
}

bool TextScroller::GoesOn(const std::string& previous, const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  if (previous.size() < kJoinFrom || first == std::string::npos) return false;
  // A list's next item starts a line of its own.
  const char c = line[first];
  if (c == '*' || c == '-' || c == '=' || c == '(') return false;
  if (std::isdigit(static_cast<unsigned char>(c))) {
    const size_t after = line.find_first_not_of("0123456789", first);
    if (after != std::string::npos && (line[after] == '.' || line[after] == ')')) return false;
  }
  return true;
}

void TextScroller::SetText(const std::string& text, size_t width) {
  // The source's lines, with those wrapped for a wider page joined back into their paragraphs.
  std::vector<std::string> source;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!source.empty() && GoesOn(source.back(), line))
      source.back() += " " + line.substr(line.find_first_not_of(' '));
    else
      source.push_back(std::move(line));
    start = end + 1;
  }
  lines_.clear();
  for (const std::string& line : source)
    for (std::string& part : Wrap(line, width)) lines_.push_back(std::move(part));
  // No empty line after the text's last newline.
  while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
  first_ = 0;
  Show();
}

int TextScroller::maxFirst() const {
  return std::max(0, static_cast<int>(lines_.size()) - static_cast<int>(rows.size()));
}

void TextScroller::ScrollTo(int first) {
  first_ = std::clamp(first, 0, maxFirst());
  Show();
}

void TextScroller::OnPointerDown() {
  dragging_ = true;
  dragStartPointer_ = Input::mousePosition().y;
  dragStartFirst_ = first_;
}

void TextScroller::OnPointerUp() { dragging_ = false; }

void TextScroller::Update() {
  if (const float wheel = Input::mouseScrollDelta(); wheel != 0)
    ScrollTo(first_ - static_cast<int>(std::lround(wheel)) * wheelLines);
  const int held = (Input::GetKey(Key::DownArrow) ? 1 : 0) - (Input::GetKey(Key::UpArrow) ? 1 : 0);
  if (held != 0) {
    // A press moves one line at once; holding it goes on at a steady pace.
    if (Input::GetKeyDown(held > 0 ? Key::DownArrow : Key::UpArrow)) heldLines_ = held;
    heldLines_ += held * keyLinesPerSecond * Time::unscaledDeltaTime;
    const int whole = static_cast<int>(heldLines_);
    if (whole != 0) {
      heldLines_ -= whole;
      ScrollTo(first_ + whole);
    }
  } else {
    heldLines_ = 0;
  }
  if (dragging_) {
    // A finger moving up brings later lines into view. Screen pixels to reference units first.
    const float scale = std::max(1e-6f, std::abs(transform().lossyScale().y));
    const float moved = (Input::mousePosition().y - dragStartPointer_) / scale;
    ScrollTo(dragStartFirst_ + static_cast<int>(std::lround(moved / lineHeight)));
  }
}

void TextScroller::Show() {
  for (size_t i = 0; i < rows.size(); ++i) {
    Text* row = rows[i].get();
    if (!row) continue;
    const size_t line = static_cast<size_t>(first_) + i;
    row->text = line < lines_.size() ? lines_[line] : "";
  }
  if (RectTransform* t = thumb.get(); t && !lines_.empty()) {
    // The thumb's length is the share of the text on screen, its place how far down it is.
    const float shown = std::min(1.0f, static_cast<float>(rows.size()) / lines_.size());
    const float height = std::max(24.0f, trackHeight * shown);
    const float along = maxFirst() > 0 ? static_cast<float>(first_) / maxFirst() : 0;
    t->sizeDelta.y = height;
    t->anchoredPosition.y = trackHeight / 2 - height / 2 - along * (trackHeight - height);
  }
}

}  // namespace arrowsong
