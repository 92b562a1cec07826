#pragma once
// The count-in of a practice: over the lead-in before the section (at the start and before each
// pass of its loop) "3", "2", "1" show over the lanes, each with a tick, on the song clock, so the
// player comes in on the section's first note. A line under the header says all along that this
// is a practice, of which section, and which pass of its loop is playing.

#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class GameManager;

class PracticeLeadIn : public Component {
 public:
  Ref<GameManager> game;
  Ref<Text> label;
  Ref<Text> info;

  void Update() override;
  // The number shown (0: none).
  int shown() const { return shown_; }

 private:
  int shown_ = 0;
  int infoLoops_ = -1;
};

}  // namespace arrowsong
