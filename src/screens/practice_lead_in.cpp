/*
 * Polls the game each frame and rewrites its two texts only when the loop count or the count-in
 * number changes, so a tick sounds once per number.
 */
#include "screens/practice_lead_in.hpp"

#include <string>

#include "content/game_sounds.hpp"
#include "gameplay/game_manager.hpp"

namespace arrowsong {

void PracticeLeadIn::Update() {
  const GameManager* gm = game.get();
  if (Text* line = info.get(); gm && line && gm->flow().loops() != infoLoops_) {
    // The count starts at -1, so the line is also written for loop 0, shown as pass 1.
    infoLoops_ = gm->flow().loops();
    const PlayOptions& o = gm->choice.options;
    line->text = o.looping()
                     ? "PRACTICE \u00b7 A " + ClockText(o.loopA) + " \u2013 B " +
                           ClockText(o.loopB) + " \u00b7 PASS " + std::to_string(infoLoops_ + 1)
                     : "PRACTICE \u00b7 FROM " + ClockText(o.startSeconds);
  }
  // Stays 0 before the start and once the song is decided, which hides the number.
  int n = 0;
  if (gm && gm->flow().started && !gm->flow().decided())
    n = gm->flow().CountInAt(gm->clock().songTime());
  if (n == shown_) return;
  shown_ = n;
  if (Text* t = label.get()) {
    t->gameObject()->SetActive(n > 0);
    t->text = n > 0 ? std::to_string(n) : "";
  }
  if (n > 0) PlaySound(n == 1 ? GameSound::TickLast : GameSound::Tick);
}

}  // namespace arrowsong
