#pragma once
// The song's flow: whether it has started, whether it stands still (paused, counting in or over),
// the pause and the resume of music and time together, the end decision and how long it ran.

#include <optional>

#include "platform/core/object.hpp"

namespace arrowsong {

class SongClock;

// An Object, so the components it is handed to hold a Ref that reads empty once it is gone.
class SongFlow : public Object {
 public:
  explicit SongFlow(SongClock& clock) : clock_(&clock) {}
  // A copy that runs `clock`.
  SongFlow(const SongFlow& other, SongClock& clock) : SongFlow(other) { clock_ = &clock; }

  // The notes are scheduled and the music plays; false until the song starts and after it is left.
  bool started = false;
  // Paused, counting in or decided: presses are not taken and the bar holds.
  bool stopped = false;

  // The moment the music starts; false (and nothing done) if the song has started already.
  bool Begin();
  // The chart is scheduled: the song clock runs and the song has started.
  void MarkStarted();
  // The music and the song clock stop and go on together: game time, the music's volume and its
  // playback are held or let go as one.
  static void HoldMusicAndTime(bool hold);
  void Pause();
  void Resume();
  // The scene is about to go: the song neither plays nor reads a time any more.
  void Leave();

  // The end decision once a frame, from the danger bar as shown: lost past its top, otherwise
  // over when the deciding track has played out, won if the bar ends under its start. Empty while
  // the song goes on; once decided the song stops.
  std::optional<bool> Decide(float shownBar);

  // Real time at which the chart's time 0 falls (the moment the notes were scheduled).
  double startRealTime() const { return startReal_; }
  // Game seconds from the start to the end decision (or to now while playing).
  double seconds() const;

 private:
  SongClock* clock_;
  double startGameTime_ = 0, endTime_ = -1;
  double startReal_ = 0;
};

}  // namespace arrowsong
