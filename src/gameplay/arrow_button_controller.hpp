#pragma once
// Turns lane presses (the lane buttons and the four arrow keys) into hits and misses. A press is
// judged at its own time (its event's stamp on the song clock) against the earliest unjudged note
// of its lane whose window holds that time.

#include <memory>

#include "content/replay.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

struct PressResult;
class LaneReceptor;
class Scorer;
class SongFlow;

class ArrowButtonController : public Component {
 public:
  Ref<Animator> bfAnimC;
  // Parts of the scene's song, handed over as the scene is built: presses go to the scorer while
  // the flow lets them.
  Ref<Scorer> scorer;
  Ref<const SongFlow> flow;
  // A struck note sounds the hit effect (the player's setting, read as the song is set up).
  bool hitSound = true;
  // A struck note buzzes the phone or pad (the player's setting, off unless chosen).
  bool haptics = false;

  // Lane 0 left, 1 down, 2 up, 3 right: the press and release of that lane, at the stamp of the
  // event being handled (the frame's time when there is none).
  void PressLane(int lane);
  void ReleaseLane(int lane);
  // The same at a stamp on the audio device's clock (kNoStamp: this frame).
  void PressLaneAt(int lane, double stamp);
  void ReleaseLaneAt(int lane, double stamp);

  // A replay being watched: its presses and releases play the lanes as they come due on the song
  // clock, and the player's are not taken.
  std::shared_ptr<const Replay> watching;
  // Plays the watched replay's events that have come due by `songTime`.
  void FeedReplay(double songTime);

  void Update() override;

 private:
  // How a press shows: the receptor, the character, the sounds.
  void ShowPress(int lane, const PressResult& result);
  void ReleaseAt(int lane, double songTime);
  size_t watchNext_ = 0;
};

}  // namespace arrowsong
