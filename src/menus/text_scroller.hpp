#pragma once
// A long text read a screenful at a time (the About panel's licences): the text is broken into
// lines once, and a fixed column of rows shows the lines from `first()`. It scrolls by the mouse
// wheel, by a finger dragging it, and by the up and down keys or pad buttons held.

#include <string>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class TextScroller : public Component {
 public:
  std::vector<Ref<Text>> rows;  // top first; each shows one line
  Ref<RectTransform> thumb;     // the scroll bar's thumb, moved along its track
  float trackHeight = 0;
  float lineHeight = 22;  // reference units between rows, for dragging
  int wheelLines = 3;     // lines per wheel notch
  float keyLinesPerSecond = 30;

  // Breaks `text` at its newlines and, past `width` characters, at the last space before it. Text
  // wrapped for a wider page (a licence's 72 or 79 columns) is first joined back into its
  // paragraphs: a line at least kJoinFrom long goes on in the next, unless that one is empty or
  // starts a list's item.
  void SetText(const std::string& text, size_t width);
  static constexpr size_t kJoinFrom = 60;
  static bool GoesOn(const std::string& previous, const std::string& line);
  // Breaks one line as SetText does: a word longer than `width` stays whole on its own line.
  static std::vector<std::string> Wrap(const std::string& line, size_t width);

  const std::vector<std::string>& lines() const { return lines_; }
  int first() const { return first_; }
  int maxFirst() const;
  void ScrollTo(int first);

  void Update() override;
  void OnPointerDown() override;
  void OnPointerUp() override;

 private:
  void Show();
  std::vector<std::string> lines_;
  int first_ = 0;
  double heldLines_ = 0;  // a held key's scrolling, in lines, not yet applied
  bool dragging_ = false;
  float dragStartPointer_ = 0;
  int dragStartFirst_ = 0;
};

}  // namespace arrowsong
